/** @file sandbox.h  What a verifier process is kept from.
 *
 *  A verifier plays a replay that anybody may have made, so its process gets nothing it
 *  does not need. Before the program starts (runVerifier, between fork and exec):
 *
 *  - an empty environment: nothing of the server's (PGPASSWORD, say) passes;
 *  - a network namespace of its own, where the system allows one (the server runs as
 *    root, or unprivileged user namespaces are on): no interface but a loopback that is
 *    down;
 *  - when the server runs as root, an unprivileged user (`nobody`, or --worker-user) with
 *    no supplementary groups, checked by trying to become root again;
 *  - no new privileges: no set-user-ID program or file capability gives it any.
 *
 *  The server's own worker then shuts itself in (installWorkerFilter) before it reads the
 *  replay: a system-call filter that lets through only what playing a replay needs. Any
 *  other call (a socket, a file opened, a program started, a process made, memory made
 *  executable) kills the process with SIGSYS, which the server takes as a failed
 *  verification. */
#pragma once

#include <string>
#include <sys/types.h>

/** The user a verifier runs as. */
struct WorkerUser {
    bool change = false; ///< false: the server's own (it does not run as root)
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
};

/** The user verifiers run as: `name` (empty: `nobody`) when this process runs as root,
 *  the server's own user otherwise. Returns false with a one-line *error when the user
 *  does not exist or is root itself. */
bool resolveWorkerUser(const std::string& name, WorkerUser* user, std::string* error);

/** The environment of a verifier: empty. (In a build with the sanitizers, their options
 *  alone: reports without the symbolizer, a program that the filter would not let the
 *  worker start.) */
char* const* workerEnvironment();

/** Between fork and exec, in the child: the network namespace, the user, no new
 *  privileges. Only async-signal-safe calls. Returns nullptr, or the step that failed. */
const char* enterSandbox(const WorkerUser& user);

/** In the verifier process, once it runs: no new privileges and the system-call filter
 *  (for good: nothing lifts it). Returns false with a one-line *error when the system
 *  refuses it. */
bool installWorkerFilter(std::string* error);
