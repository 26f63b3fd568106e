/** @file verifier.cpp  Verifier processes and the pool that bounds them. */
#include "verifier.h"

#include "names.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Caps on what runVerifier keeps of the child's standard output and standard error. Output past a
// cap is still read, then dropped.
constexpr size_t kMaxOut = 64 * 1024;
constexpr size_t kMaxErr = 4 * 1024;

/** The first line of the text, printable ASCII only, at most 300 characters. */
std::string oneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        if (c == '\n' || line.size() >= 300) break;
        // Other bytes are dropped, not replaced: "a\tb" gives "ab". The limit of 300 counts kept
        // characters only.
        if (c >= 0x20 && c < 0x7f) line.push_back(c);
    }
    return line;
}

// One to 64 hex digits in either case. A caller that needs an exact length checks it separately,
// as parseVerdict does for the game digest.
bool isHash(const std::string& text)
{
    if (text.empty() || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Returns false and leaves *value alone when the key is missing or holds a negative number, a
// fraction or another type. The range check comes before the cast, so 4294967296 read into a
// 32-bit unsigned field is refused instead of becoming 0.
template <class T> bool readUnsigned(const nlohmann::json& json, const char* key, T* value)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number_unsigned()) return false;
    const uint64_t v = it->get<uint64_t>();
    if (v > uint64_t(std::numeric_limits<T>::max())) return false;
    *value = static_cast<T>(v);
    return true;
}

Verification failed(const std::string& why)
{
    Verification v;
    v.kind = Verification::Failed;
    v.reason = why;
    return v;
}

// Turns the first line of the child's output into a Verified result. Each check that fails returns
// a fresh Failed result, so a half-filled one never reaches the caller.
Verification parseVerdict(const std::string& out)
{
    const size_t end = out.find('\n');
    // With exceptions turned off, malformed or empty text parses to a discarded value, which
    // is_object() then rejects.
    const nlohmann::json json = nlohmann::json::parse(out.substr(0, end), nullptr, false);
    if (!json.is_object()) return failed("the verifier's answer is not JSON");
    Verification v;
    v.kind = Verification::Verified;
    const auto name = json.find("name");
    const auto hash = json.find("frameHash");
    const auto ended = json.find("ended");
    if (!readUnsigned(json, "score", &v.score) || !readUnsigned(json, "passes", &v.passes) ||
        !readUnsigned(json, "gameTime", &v.gameTime) ||
        !readUnsigned(json, "version", &v.version) || name == json.end() || !name->is_string() ||
        hash == json.end() || !hash->is_string() || ended == json.end() || !ended->is_boolean())
        return failed("the verifier's answer lacks a field");
    v.name = name->get<std::string>();
    v.frameHash = hash->get<std::string>();
    v.ended = ended->get<bool>();
    // An empty name is accepted; only a non-empty one has to pass isBoardName.
    if (!v.name.empty() && !isBoardName(v.name))
        return failed("the verifier gave a name outside the game's letters");
    if (!isHash(v.frameHash)) return failed("the verifier gave a frame hash that is not one");
    // The digest is optional, but one that is present must be a string of exactly 64 hex digits.
    const auto game = json.find("game");
    if (game != json.end()) {
        if (!game->is_string() || game->get<std::string>().size() != 64 ||
            !isHash(game->get<std::string>()))
            return failed("the verifier gave a game digest that is not one");
        v.game = game->get<std::string>();
    }
    return v;
}

// The limit in real time. Without a positive wallSeconds it is derived from the CPU limit: 10 CPU
// seconds give 10 * 3 + 5 = 35 s.
int wallLimit(const VerifierProgram& program)
{
    return program.wallSeconds > 0 ? program.wallSeconds : program.cpuSeconds * 3 + 5;
}

/** write() to the verifier's standard input. The process may have ended without reading
 *  it: SIGPIPE is blocked in this thread for the write, and one it raised is taken away,
 *  so that the caller sees EPIPE instead of its process ending. */
ssize_t writeToChild(int fd, const char* data, size_t size)
{
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t n = write(fd, data, size);
    // Kept because the calls below may change errno, and runVerifier tells EAGAIN and EINTR from a
    // real failure by it.
    const int error = errno;
    if (n < 0 && error == EPIPE) {
        const timespec none{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return n;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// One pipe, with -1 for an end that is not open. The order of the two members matters, since pipe2
// stores the read end first and the write end second. There is no destructor: whoever opened the
// pipe closes its ends.
struct Pipe {
    int read = -1;
    int write = -1;
    bool open() { return pipe2(&read, O_CLOEXEC) == 0; }
    void close()
    {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
        read = write = -1;
    }
};

/** Writes "vemraball-scores: the verifier could not start: WHAT (ERRNO)" on standard
 *  error without allocating (errno as a number) and ends the child. */
[[noreturn]] void childFailed(const char* what)
{
    const int error = errno;
    char line[200];
    size_t n = 0;
    const auto add = [&](const char* text) {
        while (*text != 0 && n < sizeof line - 1)
            line[n++] = *text++;
    };
    add("vemraball-scores: the verifier could not start: ");
    add(what);
    char digits[16];
    int d = 0;
    // Digits come out lowest first and are copied backwards below: 13 is stored as '3', '1' and
    // printed as "13". The test d == 0 makes an errno of 0 print one digit.
    for (unsigned v = static_cast<unsigned>(error); d == 0 || v != 0; v /= 10)
        digits[d++] = static_cast<char>('0' + v % 10);
    add(" (errno ");
    while (d > 0 && n < sizeof line - 2)
        line[n++] = digits[--d];
    add(")\n");
    ssize_t ignored = write(2, line, n);
    (void)ignored;
    _exit(127);
}

/** The child's side between fork and exec: only calls that are safe there. */
[[noreturn]] void startChild(const Pipe& in, const Pipe& out, const Pipe& err, int programFd,
                             char* const* argv, char* const* envp, const VerifierProgram& program,
                             pid_t parent)
{
    // The pipe ends move to 0, 1 and 2 before descriptor 3 is overwritten, since one of them may
    // itself be number 3. No message is written on failure, because standard error may not be
    // connected yet.
    if (dup2(in.read, 0) < 0 || dup2(out.write, 1) < 0 || dup2(err.write, 2) < 0) _exit(127);
    // The program's descriptor (-1: start it by its path), which exec closes.
    if (programFd >= 0 && (dup2(programFd, 3) < 0 || fcntl(3, F_SETFD, FD_CLOEXEC) != 0))
        childFailed("dup2");
    // Nothing else of the server (its listening socket, its clients, the database) passes
    // into the verifier.
    if (syscall(SYS_close_range, 4U, ~0U, 0) != 0) {
        // Fallback for a kernel without close_range. It starts at 4 because 0 to 2 are the pipes
        // and 3 is the program.
        for (int fd = 4; fd < 65536; ++fd)
            close(fd);
    }
    // Blocked signals and ignored ones stay so across exec, so the verifier would otherwise
    // inherit the server's settings.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);

    // Reaching the soft limit raises SIGXCPU; a process that survives it gets SIGKILL one second
    // of CPU time later. interpretVerifier reads both signals as TooSlow.
    const rlim_t cpu = static_cast<rlim_t>(program.cpuSeconds);
    const rlimit cpuLimit{cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &cpuLimit);
    // Verifications take the CPU the server's own threads leave: when the cores are all
    // verifying, the board is still read and answered at once.
    setpriority(PRIO_PROCESS, 0, 10);
    if (program.memoryMb > 0) {
        const rlim_t bytes = static_cast<rlim_t>(program.memoryMb) * 1024 * 1024;
        const rlimit memoryLimit{bytes, bytes};
        setrlimit(RLIMIT_AS, &memoryLimit);
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (const char* failedStep = enterSandbox(program.user)) childFailed(failedStep);
    // A verifier never outlives the server (set after the change of user, which clears it).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the server ended before the prctl call, no death signal will come. The parent's id has
    // then changed, and the child ends itself here.
    if (getppid() != parent) _exit(127);
    if (programFd >= 0)
        fexecve(3, argv, envp);
    else
        execve(program.path.c_str(), argv, envp);
    childFailed("exec");
}

} // namespace

// Maps how the process ended to a result. The order matters: killedByClock is tested first,
// because the server's own SIGKILL would otherwise be reported as the CPU limit. Output is parsed
// only after exit code 0; codes 2 and 3 have their own meanings, and any other code is Failed.
Verification interpretVerifier(const VerifierProgram& program, int waitStatus, bool killedByClock,
                               const std::string& out, const std::string& err)
{
    Verification v;
    if (killedByClock) {
        v.kind = Verification::TooSlow;
        v.reason = "verifying the replay took longer than the limit of " +
                   std::to_string(wallLimit(program)) + " s";
        return v;
    }
    if (WIFSIGNALED(waitStatus) &&
        (WTERMSIG(waitStatus) == SIGXCPU || WTERMSIG(waitStatus) == SIGKILL)) {
        v.kind = Verification::TooSlow;
        v.reason = "verifying the replay took longer than the limit of " +
                   std::to_string(program.cpuSeconds) + " s of CPU time";
        return v;
    }
    if (WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGSYS)
        return failed("the verifier broke its system-call filter (killed by SIGSYS)");
    if (WIFSIGNALED(waitStatus))
        return failed("the verifier stopped on signal " + std::to_string(WTERMSIG(waitStatus)));
    const int code = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    if (code == 0) return parseVerdict(out);
    if (code == 3) {
        v.kind = Verification::TooLarge;
        v.reason = "verifying the replay needed more memory than the limit of " +
                   std::to_string(program.memoryMb) + " MB";
        return v;
    }
    // The reason is the first line of standard error without the program's prefix.
    // "vemraball-headless: replay: another simulation version" becomes OtherVersion; any other
    // text, or none, becomes Refused.
    if (code == 2) {
        std::string line = oneLine(err);
        const std::string prefix = "vemraball-headless: replay: ";
        if (line.rfind(prefix, 0) == 0) line = line.substr(prefix.size());
        if (line.empty()) line = "not a replay";
        v.kind = line.rfind("another simulation version", 0) == 0 ? Verification::OtherVersion
                                                                  : Verification::Refused;
        v.reason = line;
        return v;
    }
    return failed("the verifier exited with code " + std::to_string(code) + ": " + oneLine(err));
}

// Runs one verifier process from start to end and blocks the calling thread until it is reaped.
// The replay goes to its standard input while both outputs are collected, all under one deadline.
Verification runVerifier(const VerifierProgram& program, const std::string& replay)
{
    // Everything the child needs is made before fork: it may not allocate.
    std::vector<std::string> words;
    words.push_back(program.path);
    words.insert(words.end(), program.args.begin(), program.args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Nothing of the server's environment (a database password) passes.
    char* const* envp = workerEnvironment();

    // The program is started from this descriptor, so that the worker's user needs no way
    // to its path; a script is started from its path, since its interpreter reads it by
    // name.
    int programFd = open(program.path.c_str(), O_RDONLY | O_CLOEXEC);
    char head[2] = {0, 0};
    if (programFd >= 0 && pread(programFd, head, 2, 0) != 2) head[0] = 0;
    const bool script = head[0] == '#' && head[1] == '!';
    // A program that may be executed but not read cannot be opened with O_RDONLY. An O_PATH
    // descriptor is enough for fexecve; its first bytes stay unknown, so it is not treated as a
    // script.
    if (programFd < 0) programFd = open(program.path.c_str(), O_PATH | O_CLOEXEC);
    if (programFd < 0)
        return failed("the verifier " + program.path +
                      " cannot be opened: " + std::strerror(errno));
    // Closes the descriptor on each return path of the parent. The child leaves by exec or _exit,
    // which run no destructors.
    struct CloseProgram {
        int fd;
        ~CloseProgram() { close(fd); }
    } closeProgram{programFd};

    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) {
        in.close();
        out.close();
        err.close();
        return failed("no pipes for the verifier");
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        in.close();
        out.close();
        err.close();
        return failed("the verifier could not be started");
    }
    if (pid == 0)
        startChild(in, out, err, script ? -1 : programFd, argv.data(), envp, program, parent);

    // The parent must drop the child's ends. While it held the write ends, the reads below would
    // never see end of file.
    close(in.read);
    close(out.write);
    close(err.write);
    int inFd = in.write;
    // One thread serves all three pipes. A blocking write of a large replay could deadlock with a
    // child that is itself blocked writing output.
    setNonBlocking(inFd);
    setNonBlocking(out.read);
    setNonBlocking(err.read);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(wallLimit(program));
    std::string stdoutText, stderrText;
    size_t written = 0;
    bool outOpen = true, errOpen = true, killed = false;
    if (replay.empty()) {
        close(inFd);
        inFd = -1;
    }
    // Runs until both outputs reach end of file, not until the replay is written: a child may
    // answer or fail without reading all its input.
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // poll skips negative descriptors and gives them no events, so a closed pipe needs no
        // special case.
        pollfd fds[3] = {{inFd, POLLOUT, 0},
                         {outOpen ? out.read : -1, POLLIN, 0},
                         {errOpen ? err.read : -1, POLLIN, 0}};
        const int ready = poll(fds, 3, static_cast<int>(std::min<int64_t>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (inFd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = writeToChild(inFd, replay.data() + written, replay.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            // Closing the pipe after the last byte tells the child its input is complete. A write
            // error such as EPIPE also ends the writing, but the outputs are still read.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == replay.size()) {
                close(inFd);
                inFd = -1;
            }
        }
        char buffer[4096];
        for (int i = 1; i <= 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            const int fd = i == 1 ? out.read : err.read;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                std::string& text = i == 1 ? stdoutText : stderrText;
                const size_t cap = i == 1 ? kMaxOut : kMaxErr;
                // Appends only what still fits. With 3000 bytes of standard error held and 2000
                // read, 4096 - 3000 = 1096 are added; later reads add nothing but keep the pipe
                // drained, so the child cannot block on it.
                text.append(buffer,
                            std::min(static_cast<size_t>(n), cap - std::min(cap, text.size())));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                (i == 1 ? outOpen : errOpen) = false;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    close(out.read);
    close(err.read);

    // The pipes are closed, so the process is ending; one that lingers past the deadline
    // is killed.
    int status = 0;
    rusage usage{};
    while (true) {
        // Once the child has been killed the wait may block. Before that it polls about every
        // millisecond, so the deadline still applies to a process that closed its outputs but goes
        // on running.
        const pid_t done = wait4(pid, &status, killed ? 0 : WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return failed("the verifier was lost");
        if (done == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                killed = true;
            } else {
                usleep(1000);
            }
        }
    }
    Verification v = interpretVerifier(program, status, killed, stdoutText, stderrText);
    // User and system time together. Microseconds are summed before the division: 1.7 s and 0.6 s
    // give 1000 + 1300000 / 1000 = 2300 ms.
    v.cpuMs = (int64_t(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    return v;
}

VerifierPool::VerifierPool(VerifierProgram program, int workers, int queue)
    : program_(std::move(program)), workers_(std::max(1, workers)), queue_(std::max(0, queue))
{
    for (int i = 0; i < workers_; ++i)
        threads_.emplace_back([this] { work(); });
}

// Must not run on a worker thread, which would have to join itself. After drain() no job is left,
// so the workers wake, find the queue empty and return.
VerifierPool::~VerifierPool()
{
    drain();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

// Never waits. With 2 workers and a queue of 3, five unfinished jobs are accepted and a sixth is
// refused. On false, done is not called; on true it is called once, by a worker or by drain().
bool VerifierPool::submit(std::string replay, Done done)
{
    {
        std::lock_guard lock(mutex_);
        if (draining_ || running_ + int(jobs_.size()) >= workers_ + queue_) return false;
        jobs_.push_back(Job{std::move(replay), std::move(done)});
    }
    wake_.notify_one();
    return true;
}

void VerifierPool::work()
{
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Counted under the same lock that removed the job, so submit() and drain() never see it
        // missing from both counts.
        ++running_;
        lock.unlock();
        job.done(runVerifier(program_, job.replay));
        // Frees the replay and the callback before the job stops counting as running, so nothing
        // the callback captured is still held when drain() returns.
        job = Job{};
        lock.lock();
        --running_;
        idle_.notify_all();
    }
}

// The blocking form of submit(); nullopt means the pool refused the replay.
std::optional<Verification> VerifierPool::verify(const std::string& replay)
{
    std::mutex m;
    std::condition_variable ready;
    std::optional<Verification> verdict;
    const bool queued = submit(replay, [&](Verification v) {
        std::lock_guard lock(m);
        verdict = std::move(v);
        // Notifies while holding m: the waiting thread cannot return and destroy these locals
        // until the callback lets go of the lock.
        ready.notify_one();
    });
    if (!queued) return std::nullopt;
    std::unique_lock lock(m);
    ready.wait(lock, [&] { return verdict.has_value(); });
    return verdict;
}

// Refuses new jobs, answers the queued ones as Failed and waits for the running ones. It must not
// be called from a done callback on a worker: that job still counts as running, so the wait would
// never end.
void VerifierPool::drain()
{
    std::deque<Job> dropped;
    {
        std::unique_lock lock(mutex_);
        draining_ = true;
        dropped.swap(jobs_);
    }
    // Called without the lock, so a callback may use load() or submit() without deadlock.
    for (Job& job : dropped)
        job.done(failed("the server stopped before the replay was verified"));
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0 && jobs_.empty(); });
}

VerifierPool::Load VerifierPool::load() const
{
    std::lock_guard lock(mutex_);
    return {running_, int(jobs_.size())};
}
