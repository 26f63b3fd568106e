/** @file sandbox.cpp  The verifier's user, namespaces and system-call filter. */
#include "sandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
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

namespace {

/** Argument `index` of the call compared with `value` (after `mask`, for MASKED_EQ). */
scmp_arg_cmp argument(unsigned index, scmp_compare op, scmp_datum_t value, scmp_datum_t mask = 0)
{
    scmp_arg_cmp cmp{};
    cmp.arg = index;
    cmp.op = op;
    if (op == SCMP_CMP_MASKED_EQ) {
        cmp.datum_a = mask;
        cmp.datum_b = value;
    } else {
        cmp.datum_a = value;
    }
    return cmp;
}

scmp_arg_cmp equal(unsigned index, scmp_datum_t value)
{
    return argument(index, SCMP_CMP_EQ, value);
}

/** The bits of `mask` in the argument are those of `value`. */
scmp_arg_cmp bits(unsigned index, scmp_datum_t mask, scmp_datum_t value)
{
    return argument(index, SCMP_CMP_MASKED_EQ, value, mask);
}

struct Filter {
    scmp_filter_ctx ctx = nullptr;
    bool ok = true;
    ~Filter()
    {
        if (ctx != nullptr) seccomp_release(ctx);
    }
    // A call this machine does not have (open and fstat on arm64, say) has a negative
    // number: there is nothing to allow.
    void allow(int call)
    {
        if (call >= 0) ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0) == 0;
    }
    void allow(int call, scmp_arg_cmp condition)
    {
        if (call >= 0) ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, condition) == 0;
    }
};

} // namespace

bool installWorkerFilter(std::string* error)
{
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        *error = std::string("no new privileges: ") + std::strerror(errno);
        return false;
    }
    Filter f;
    f.ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (f.ctx == nullptr) {
        *error = "no system-call filter";
        return false;
    }
    const scmp_datum_t self = static_cast<scmp_datum_t>(getpid());
    const scmp_datum_t exec = PROT_EXEC;

    // The replay on standard input, the verdict on standard output, a reason on standard
    // error: the only descriptors the worker has, and it can make no others.
    f.allow(SCMP_SYS(read), equal(0, 0));
    f.allow(SCMP_SYS(write), equal(0, 1));
    f.allow(SCMP_SYS(write), equal(0, 2));
    // stdio asks what its streams are (fstat, isatty) before it buffers them.
    f.allow(SCMP_SYS(fstat));
    f.allow(SCMP_SYS(newfstatat), bits(3, AT_EMPTY_PATH, AT_EMPTY_PATH));
    f.allow(SCMP_SYS(ioctl), equal(1, TCGETS));
    // Memory, none of it made executable.
    f.allow(SCMP_SYS(brk));
    f.allow(SCMP_SYS(mmap), bits(2, exec, 0));
    f.allow(SCMP_SYS(mprotect), bits(2, exec, 0));
    f.allow(SCMP_SYS(munmap));
    f.allow(SCMP_SYS(mremap));
    f.allow(SCMP_SYS(madvise));
    // Locks of the C++ runtime, clocks, signals, and the way out (abort signals itself).
    f.allow(SCMP_SYS(futex));
    f.allow(SCMP_SYS(clock_gettime));
    f.allow(SCMP_SYS(gettimeofday));
    f.allow(SCMP_SYS(rt_sigreturn));
    f.allow(SCMP_SYS(rt_sigprocmask));
    f.allow(SCMP_SYS(rt_sigaction));
    f.allow(SCMP_SYS(getpid));
    f.allow(SCMP_SYS(gettid));
    f.allow(SCMP_SYS(tgkill), equal(0, self));
    f.allow(SCMP_SYS(exit));
    f.allow(SCMP_SYS(exit_group));
#if VEMRA_SCORES_SANITIZED
    // The sanitizers' runtime (measured: a game, a refused replay, a leak, an overflow): it
    // checks that memory is readable by writing it into a pipe, yields while it waits,
    // reads /proc/self/maps for its reports, and at the end the leak check stops this
    // process from a thread of its own (a clone that shares its memory) that traces it,
    // and nothing else. None of it in a release build.
    f.allow(SCMP_SYS(pipe2));
    f.allow(SCMP_SYS(write));
    f.allow(SCMP_SYS(read));
    f.allow(SCMP_SYS(close));
    f.allow(SCMP_SYS(sched_yield));
    f.allow(SCMP_SYS(open), bits(1, O_ACCMODE | O_CREAT, O_RDONLY));
    f.allow(SCMP_SYS(getdents));
    f.allow(SCMP_SYS(lseek));
    f.allow(SCMP_SYS(prctl));
    f.allow(SCMP_SYS(sigaltstack));
    f.allow(SCMP_SYS(clone), equal(0, CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_UNTRACED));
    f.allow(SCMP_SYS(ptrace), equal(1, self));
    f.allow(SCMP_SYS(wait4));
    f.allow(SCMP_SYS(getppid));
#endif
    if (!f.ok) {
        *error = "the system-call filter could not be made";
        return false;
    }
    const int loaded = seccomp_load(f.ctx);
    if (loaded != 0) {
        *error =
            std::string("the system refused the system-call filter: ") + std::strerror(-loaded);
        return false;
    }
    return true;
}
