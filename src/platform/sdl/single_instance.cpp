/** @file single_instance.cpp  The lock of the data folder and the request to come forward.
 *
 *  The lock is a POSIX record lock on the whole of "vemraball.lock": the system releases
 *  it when the process ends, also when it is killed, and tells a later copy which process
 *  holds it. That copy sends the holder SIGUSR1, which the holder turns into raising its
 *  window at its next pass (only a flag is touched inside the signal handler). The signal
 *  goes only to the process the kernel names as the holder of a lock in the player's own
 *  data folder, which only a running game takes. */
#include "platform/sdl/single_instance.h"

#include "base/log.h"
#include "platform/sdl/sdl_state.h"

#include <cerrno>
#include <csignal>
#include <string>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>
#define VEMRA_INSTANCE_LOCK 1
#endif

#include <climits>
#include <cstdlib>
#include <cstring>

namespace sdlbackend {

namespace {

enum class Claim { NotTried, Held, Refused };

Claim claim = Claim::NotTried;

/** Set by SIGUSR1: a later copy asks this one to come to the front. */
volatile std::sig_atomic_t comeForward = 0;

/** The longest path a later copy may hand over, and how long a copy waits for the other. */
constexpr size_t kLongestHandedPath = 4096;
constexpr int kHandOffWaitMs = 2000;

/** The socket later copies hand files to, while this copy holds the lock; -1 when none. */
int handOffSocket = -1;

#ifdef VEMRA_INSTANCE_LOCK

void onComeForward(int /*signal*/) { comeForward = 1; }

/** The data folder, with its trailing '/': where the program file of
 *  getModuleFileName lies. */
std::string dataFolder()
{
    char path[4096];
    const size_t length = getModuleFileName(path, sizeof path);
    const std::string file(path, length);
    const size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

/** Listens for SIGUSR1 unless whoever started the game ignores or handles it. Before
 *  the lock is taken: a later copy may signal as soon as the lock is held. */
void listenForLaterCopies()
{
    struct sigaction current {};
    if (sigaction(SIGUSR1, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = onComeForward;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

/** This copy may not run: the holder is asked to come forward, or the player told. */
void refuse(pid_t holder)
{
    if (holder > 0 && kill(holder, SIGUSR1) == 0) {
        logging::info("the game is already running (process %ld); its window is brought to "
                      "the front",
                      static_cast<long>(holder));
        return;
    }
    constexpr const char* kRunning = "Vemra Ball is already running.";
    logging::info("%s", kRunning);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Vemra Ball", kRunning, nullptr);
}

std::string lockPath() { return dataFolder() + "vemraball.lock"; }
std::string socketPath() { return dataFolder() + "vemraball.sock"; }

bool socketAddress(sockaddr_un* address)
{
    const std::string path = socketPath();
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false; // no hand-off: too long
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

/** Whether the process at the other end of `fd` is one of this user's. */
bool peerIsThisUser(int fd)
{
#ifdef SO_PEERCRED
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return getpeereid(fd, &uid, &gid) == 0 && uid == getuid();
#endif
}

void setWait(int fd, int ms)
{
    timeval wait{};
    wait.tv_sec = ms / 1000;
    wait.tv_usec = (ms % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

/** With the lock held: listens for later copies (a socket left by a copy that ended is
 *  this copy's to replace). Only this user may connect (the file is 0600, and each
 *  connection's peer is checked). Without it the game runs as before. */
void listenForHandOffs()
{
    sockaddr_un address{};
    if (!socketAddress(&address)) return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    unlink(address.sun_path);
    const mode_t before = umask(0077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(before);
    if (!bound || listen(fd, 4) != 0) {
        close(fd);
        return;
    }
    handOffSocket = fd;
}

/** Reads one line (without its newline) of at most kLongestHandedPath bytes. */
bool readLine(int fd, std::string* line)
{
    line->clear();
    char c = 0;
    while (line->size() <= kLongestHandedPath) {
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return false;
        if (c == '\n') return true;
        line->push_back(c);
    }
    return false;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

Claim lockDataFolder()
{
    const std::string path = lockPath();
    // Kept open for the life of the process: closing it would release the lock.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Claim::Held; // no lock to be had: run as before
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &whole) == 0) {
        listenForHandOffs();
        return Claim::Held;
    }
    if (errno != EACCES && errno != EAGAIN) {
        close(fd);
        return Claim::Held; // locks not supported here
    }
    struct flock holder {};
    holder.l_type = F_WRLCK;
    holder.l_whence = SEEK_SET;
    const pid_t pid =
        fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK ? holder.l_pid : 0;
    close(fd);
    refuse(pid);
    return Claim::Refused;
}

#endif

} // namespace

bool claimSingleInstance()
{
    if (claim == Claim::NotTried) {
#ifdef VEMRA_INSTANCE_LOCK
        listenForLaterCopies();
        claim = lockDataFolder();
        // This copy owns the data folder now: its log goes there too.
        if (claim == Claim::Held) logging::keepFile(dataFolder() + "vemraball.log");
#else
        claim = Claim::Held;
#endif
    }
    return claim == Claim::Held;
}

void takeHandedFiles()
{
#ifdef VEMRA_INSTANCE_LOCK
    if (handOffSocket < 0) return;
    for (;;) {
        const int fd = accept(handOffSocket, nullptr, nullptr);
        if (fd < 0) return; // none waiting
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        // The accepted socket may have inherited the listener's non-blocking mode.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        setWait(fd, kHandOffWaitMs);
        std::string path;
        if (peerIsThisUser(fd) && readLine(fd, &path) && !path.empty() && path[0] == '/' &&
            path.find('\0') == std::string::npos) {
            writeAll(fd, "ok\n");
            device::dropFile(path);
        }
        close(fd);
    }
#endif
}

bool handToRunningCopy(const std::string& file, long* holder)
{
#ifdef VEMRA_INSTANCE_LOCK
    // Only while a copy holds the lock: a socket file without one is left from a copy that
    // ended.
    const int lock = open(lockPath().c_str(), O_RDWR | O_CLOEXEC);
    if (lock < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held = fcntl(lock, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(lock);
    if (!held) return false;
    *holder = static_cast<long>(probe.l_pid);
    sockaddr_un address{};
    struct stat status {};
    if (!socketAddress(&address) || lstat(address.sun_path, &status) != 0 ||
        !S_ISSOCK(status.st_mode) || status.st_uid != getuid())
        return false;
    char absolute[PATH_MAX];
    if (realpath(file.c_str(), absolute) == nullptr) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    setWait(fd, kHandOffWaitMs);
    std::string answer;
    const bool taken = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       peerIsThisUser(fd) && writeAll(fd, std::string(absolute) + "\n") &&
                       readLine(fd, &answer) && answer == "ok";
    close(fd);
    return taken;
#else
    (void)file;
    (void)holder;
    return false;
#endif
}

void comeForwardWhenAsked(Window* window)
{
    if (comeForward == 0) return;
    comeForward = 0;
    if (window == nullptr || window->sdl == nullptr) return;
    if ((SDL_GetWindowFlags(window->sdl.get()) & SDL_WINDOW_MINIMIZED) != 0)
        SDL_RestoreWindow(window->sdl.get());
    SDL_RaiseWindow(window->sdl.get());
}

} // namespace sdlbackend
