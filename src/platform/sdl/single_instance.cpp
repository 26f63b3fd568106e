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
#include <sys/types.h>
#include <unistd.h>
#define VEMRA_INSTANCE_LOCK 1
#endif

namespace sdlbackend {

namespace {

enum class Claim { NotTried, Held, Refused };

Claim claim = Claim::NotTried;

/** Set by SIGUSR1: a later copy asks this one to come to the front. */
volatile std::sig_atomic_t comeForward = 0;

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

Claim lockDataFolder()
{
    const std::string path = dataFolder() + "vemraball.lock";
    // Kept open for the life of the process: closing it would release the lock.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Claim::Held; // no lock to be had: run as before
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &whole) == 0) return Claim::Held;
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
