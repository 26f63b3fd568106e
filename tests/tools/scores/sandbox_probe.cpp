// A verifier for the sandbox's tests, run through runVerifier as the server runs its
// worker. Its input is one line, "sandbox-probe ACT [PORT]":
//
//   report PORT   tells what the process was given (user, groups, user namespace,
//                 descriptors, whether it reaches a listener on 127.0.0.1:PORT, the names
//                 in its environment), then
//                 shuts itself in with the worker's filter and writes the report as a
//                 refusal: "vemraball-headless: replay: probe KEY=VALUE ...", exit 2
//   play          shuts itself in, then allocates, fills and frees memory as a game does and
//                 answers a verdict (exit 0)
//   socket, unix-socket, exec, fork, thread, open-write, exec-memory, kill-other
//                 shuts itself in, then does what the worker's filter forbids; a call that
//                 comes back is reported as a refusal "the filter let ACT through"
#include "sandbox.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

int refuse(const std::string& reason)
{
    std::cerr << "vemraball-headless: replay: " << reason << "\n";
    return 2;
}

std::string report(int port)
{
    std::ostringstream text;
    text << "probe uid=" << getuid() << " euid=" << geteuid() << " gid=" << getgid()
         << " egid=" << getegid() << " groups=" << getgroups(0, nullptr);
    text << " root-again=" << (setuid(0) == 0 ? "yes" : "no");
    // The system's own user namespace maps every user to itself.
    std::string first, second, count;
    std::ifstream("/proc/self/uid_map") >> first >> second >> count;
    text << " user-namespace="
         << (first == "0" && second == "0" && count == "4294967295" ? "system" : "own");
    text << " no-new-privs=" << prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0);
    int open = 0;
    for (int fd = 3; fd < 1024; ++fd)
        open += fcntl(fd, F_GETFD) >= 0;
    text << " descriptors=" << open;
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool reached =
        s >= 0 && connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0) close(s);
    text << " network=" << (reached ? "reached" : "none");
    text << " env=";
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        text << (e == environ ? "" : ",") << entry.substr(0, entry.find('='));
    }
    return text.str();
}

int threadBody(void*) { return 0; }

} // namespace

int main()
{
    const std::string input((std::istreambuf_iterator<char>(std::cin)),
                            std::istreambuf_iterator<char>());
    std::istringstream words(input);
    std::string magic, act;
    int port = 0;
    words >> magic >> act >> port;
    if (magic != "sandbox-probe") return refuse("not a replay (no header)");

    std::string what;
    if (act == "report") what = report(port);
    std::string error;
    if (!installWorkerFilter(&error)) {
        std::cerr << "sandbox-probe: " << error << "\n";
        return 1;
    }
    if (act == "report") return refuse(what);
    if (act == "play") {
        std::vector<std::vector<uint8_t>> blocks;
        for (int i = 0; i < 64; ++i)
            blocks.emplace_back(size_t(1) << 20, static_cast<uint8_t>(i));
        blocks.resize(8);
        blocks.shrink_to_fit();
        std::cout << "{\"score\":1,\"name\":\"\",\"passes\":1,\"gameTime\":1,\"frameHash\":\"00\","
                     "\"ended\":true,\"version\":1}\n";
        return 0;
    }
    if (act == "socket") {
        socket(AF_INET, SOCK_STREAM, 0);
    } else if (act == "unix-socket") {
        socket(AF_UNIX, SOCK_STREAM, 0);
    } else if (act == "exec") {
        char name[] = "/bin/true";
        char* const argv[] = {name, nullptr};
        execve(name, argv, environ);
    } else if (act == "fork") {
        if (fork() == 0) _exit(0);
    } else if (act == "thread") {
        static char stack[64 * 1024];
        clone(threadBody, stack + sizeof stack,
              CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM,
              nullptr);
    } else if (act == "open-write") {
        open("/tmp/sandbox-probe-file", O_WRONLY | O_CREAT, 0600);
    } else if (act == "exec-memory") {
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    } else if (act == "kill-other") {
        kill(1, SIGTERM);
    } else {
        return refuse("unknown act " + act);
    }
    return refuse("the filter let " + act + " through");
}
