/** @file worker_filter.cpp  The verifier's system-call filter (sandbox.h): apart from the
 *  rest of the sandbox, so that the verifier program links it without the server. */
#include "sandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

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
