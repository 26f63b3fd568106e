/** @file sandbox.cpp  The verifier's environment, user and namespaces (the filter is in
 *  worker_filter.cpp). */
#include "sandbox.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

bool resolveWorkerUser(const std::string& name, WorkerUser* user, std::string* error)
{
    const std::string wanted = name.empty() ? "nobody" : name;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    int code = 0;
    while ((code = getpwnam_r(wanted.c_str(), &entry, buffer.data(), buffer.size(), &found)) ==
               ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr) {
        *error = "the worker user " + wanted + " does not exist" +
                 (code != 0 ? std::string(" (") + std::strerror(code) + ")" : std::string());
        return false;
    }
    if (found->pw_uid == 0 || found->pw_gid == 0) {
        *error = "the worker user " + wanted +
                 " is root or in root's group; name an "
                 "unprivileged one";
        return false;
    }
    WorkerUser resolved;
    resolved.name = wanted;
    if (geteuid() == 0) {
        resolved.change = true;
        resolved.uid = found->pw_uid;
        resolved.gid = found->pw_gid;
    } else {
        // Only root can change users: verifiers run as the server's own.
        resolved.uid = geteuid();
        resolved.gid = getegid();
    }
    *user = resolved;
    return true;
}

char* const* workerEnvironment()
{
#if VEMRA_SCORES_SANITIZED
    static char options[] = "ASAN_OPTIONS=symbolize=0";
    static char* const environment[] = {options, nullptr};
#else
    static char* const environment[] = {nullptr};
#endif
    return environment;
}

const char* enterSandbox(const WorkerUser& user)
{
    if (user.change) {
        // Root may make a network namespace (not in a container without CAP_SYS_ADMIN:
        // there the system-call filter alone keeps the worker off the network).
        unshare(CLONE_NEWNET);
        // The raw calls change this process only, and the child of fork has one thread.
        if (syscall(SYS_setgroups, 0, nullptr) != 0) return "setgroups";
        if (syscall(SYS_setresgid, user.gid, user.gid, user.gid) != 0) return "setresgid";
        if (syscall(SYS_setresuid, user.uid, user.uid, user.uid) != 0) return "setresuid";
        // No way back: root's ids are gone from the real, effective and saved ones.
        if (syscall(SYS_setresuid, 0, 0, 0) == 0 || syscall(SYS_setresgid, 0, 0, 0) == 0 ||
            getuid() != user.uid || geteuid() != user.uid || getgid() != user.gid ||
            getegid() != user.gid)
            return "the change of user did not hold";
    } else {
        // An unprivileged user namespace, where the system allows one, may hold a network
        // namespace; the user has no mapping in it, so it gains nothing there.
        unshare(CLONE_NEWUSER | CLONE_NEWNET);
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return "no new privileges";
    return nullptr;
}
