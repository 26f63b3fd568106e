/** @file main.cpp  vemraball-scores: the score server. Plays every submitted replay again
 *  and keeps its own result on a board; serves the web build beside the API. Run with
 *  --help for its settings; docs/scores-api.md describes the API. */
#include "identities.h"
#include "server.h"
#include "verify_worker.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

/** Removes expired session tokens once an hour until told to stop. */
class SessionSweeper {
  public:
    SessionSweeper(Storage& storage, int hours)
        : thread_([this, &storage, hours] {
              const int64_t age = int64_t(hours) * 3600 * 1000;
              std::unique_lock lock(mutex_);
              while (!stopping_) {
                  lock.unlock();
                  try {
                      storage.purgeSessions(age);
                  } catch (const StorageError& e) {
                      std::cerr << "vemraball-scores: storage: " << e.what() << "\n";
                  }
                  lock.lock();
                  wake_.wait_for(lock, std::chrono::hours(1), [this] { return stopping_; });
              }
          })
    {
    }
    ~SessionSweeper()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

/** vemraball-verify beside this program's file, held open so that the verifiers started
 *  later are the one found now, even if the file is replaced meanwhile: its path through
 *  the descriptor, or empty when there is none. */
std::string verifierBeside()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string path(self, size_t(n));
    path = path.substr(0, path.rfind('/') + 1) + "vemraball-verify";
    if (access(path.c_str(), X_OK) != 0) return "";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? "" : "/proc/self/fd/" + std::to_string(fd);
}

/** The CPUs this process may run on (its affinity, as taskset or a container's cpuset
 *  set it), not the machine's. */
int usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

/** Raises the limit of open files to what the system allows this process, and returns how
 *  many connections fit under it (besides the files, sockets and pipes of the server
 *  itself). */
int connectionRoom()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 1024;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    const rlim_t reserve = 256;
    return files.rlim_cur > reserve + 16
               ? static_cast<int>(std::min<rlim_t>(files.rlim_cur - reserve, 1 << 20))
               : 16;
}

} // namespace

int main(int argc, char** argv)
{
    ServerSettings settings;
    std::string error;
    if (!parseSettings(std::vector<std::string>(argv + 1, argv + argc), &settings, &error)) {
        std::cerr << "vemraball-scores: " << error << "\n" << settingsUsage();
        return 2;
    }
    if (settings.help) {
        std::cout << settingsUsage();
        return 0;
    }
    if (settings.version) {
        std::cout << "vemraball-scores " << VEMRA_VERSION << "\n";
        return 0;
    }
    if (settings.verifyWorker) return runVerifyWorker();
    // Two malloc arenas, not eight per core: the threads' idle arenas were most of the
    // server's memory, and it is no slower with two.
    mallopt(M_ARENA_MAX, 2);

    ProxyTrust proxies;
    if (!proxies.configure(settings.trustedProxies, &error)) {
        std::cerr << "vemraball-scores: --trusted-proxy: " << error << "\n";
        return 2;
    }
    VerifierProgram program;
    program.cpuSeconds = settings.verifyCpuSeconds;
    program.memoryMb = settings.verifyMemoryMb;
    if (!resolveWorkerUser(settings.workerUser, &program.user, &error)) {
        std::cerr << "vemraball-scores: --worker-user: " << error << "\n";
        return 2;
    }
    if (!settings.verifier.empty()) {
        program.path = settings.verifier;
    } else if (const std::string beside = verifierBeside(); !beside.empty()) {
        program.path = beside;
    } else if (haveBuiltInVerifier()) {
        // The running program itself, even if its file is replaced while it runs.
        program.path = "/proc/self/exe";
        program.args = {"--verify-worker"};
    } else {
        std::cerr << "vemraball-scores: this build has no replay player; name a verifier "
                     "with --verifier PATH\n";
        return 2;
    }
    const int cpus = usableCpus();
    const int workers = settings.workers > 0 ? settings.workers : cpus;
    if (settings.ioThreads == 0) settings.ioThreads = std::min(cpus, 4);
    const int room = connectionRoom();
    if (settings.maxConnections > room) {
        std::cerr << "vemraball-scores: at most " << room
                  << " connections fit under the limit of open files (ulimit -n)\n";
        settings.maxConnections = room;
    }

    // Signals are taken by one thread (below); every other thread, and every verifier
    // started from them, inherits the mask (verifiers clear it).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<Storage> storage;
    try {
        storage = openStorage(settings.db, std::min(settings.threads + readThreads(settings), 24));
    } catch (const StorageError& e) {
        std::cerr << "vemraball-scores: " << e.what() << "\n";
        return 1;
    }
    // Before the first request: a copy of a stored game must meet the game's identity.
    try {
        identifyStoredRuns(*storage, program, workers, std::cerr);
    } catch (const StorageError& e) {
        std::cerr << "vemraball-scores: " << e.what() << "\n";
        return 1;
    }
    VerifierPool verifiers(program, workers, settings.queue);
    ScoreServer server(settings, proxies, *storage, verifiers);
    const int port = server.bind();
    if (port < 0) {
        std::cerr << "vemraball-scores: cannot listen on " << settings.host << ":" << settings.port
                  << "\n";
        return 1;
    }
    const bool v6 = settings.host.find(':') != std::string::npos;
    std::cout << "vemraball-scores: serving http://" << (v6 ? "[" : "") << settings.host
              << (v6 ? "]" : "") << ":" << port << "/ (storage: " << storage->engine()
              << ", verifiers: " << workers << ")" << std::endl;

    SessionSweeper sweeper(*storage, settings.sessionHours);
    std::thread signals([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    const bool served = server.serve();
    // Wakes the signal thread when the server stopped on its own.
    pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
    return served ? 0 : 1;
}
