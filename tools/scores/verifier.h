/** @file verifier.h  Playing submitted replays again, each in a process of its own.
 *
 *  The replay player keeps the game's state in globals, so one process plays one replay.
 *  A verifier program reads the replay on its standard input and either prints one line
 *  of JSON on its standard output and exits 0:
 *
 *    {"score":N,"name":"ABC","passes":N,"gameTime":N,"frameHash":"...","ended":B,"version":N}
 *
 *  (the line of `vemraball-headless --replay`; the server's own worker adds "game": the
 *  SHA-256 of the game the replay holds, whatever bytes hold it, in 64 hexadecimal digits)
 *
 *  or prints one line "vemraball-headless: replay: REASON" on its standard error and
 *  exits 2 (a REASON that starts with "another simulation version" marks a replay of
 *  another build's simulation), or exits 3 when it ran out of memory. The server's own
 *  `--verify-worker` mode is such a program; `--verifier PATH` names another.
 *
 *  Each process runs under limits set before it starts: CPU time (then it is killed), an
 *  address-space limit, no core files, and a wall-clock limit after which it is killed;
 *  it gets an empty environment, no descriptor but its three pipes, its own network
 *  namespace where the system allows one, and the user of `program.user` (see
 *  sandbox.h). A process killed by SIGSYS broke its system-call filter: Failed.
 *  At most `workers` run at once and at most `queue` more wait; beyond that a run is
 *  turned away at once. A run waiting or being verified holds no thread of its
 *  submitter: the pool's own `workers` threads start the processes and call back. */
#pragma once

#include "sandbox.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct Verification {
    enum Kind {
        Verified,     ///< played; the fields below hold the result
        Refused,      ///< not a valid replay (reason says why)
        OtherVersion, ///< a replay of another simulation version
        TooSlow,      ///< over the CPU-time or wall-clock limit
        TooLarge,     ///< over the memory limit
        Failed,       ///< the verifier broke (crashed, or answered something unreadable)
    };
    Kind kind = Failed;
    std::string reason; ///< one printable line, when not Verified

    bool ended = false;
    uint32_t score = 0;
    std::string name;
    int64_t passes = 0;
    uint32_t gameTime = 0;
    std::string frameHash;
    uint32_t version = 0;
    std::string game;  ///< the game's digest in hexadecimal, when the verifier gives one
    int64_t cpuMs = 0; ///< CPU time the verifier process used (user and system)
};

struct VerifierProgram {
    std::string path;              ///< the executable
    std::vector<std::string> args; ///< its arguments (without its name)
    int cpuSeconds = 10;
    int memoryMb = 0;    ///< 0: no limit
    int wallSeconds = 0; ///< 0: three times the CPU time and five seconds more
    WorkerUser user;     ///< whom it runs as (resolveWorkerUser); default: the server's user
};

/** Reads what a verifier process left: how it ended (a wait status), its standard output
 *  and standard error. */
Verification interpretVerifier(const VerifierProgram& program, int waitStatus, bool killedByClock,
                               const std::string& out, const std::string& err);

/** Runs the program on the replay and waits for its verdict. */
Verification runVerifier(const VerifierProgram& program, const std::string& replay);

class VerifierPool {
  public:
    VerifierPool(VerifierProgram program, int workers, int queue);
    /** Waits for the verifications running; those still waiting end as Failed. */
    ~VerifierPool();

    using Done = std::function<void(Verification)>;
    /** Queues the replay and returns at once; `done` is called on one of the pool's
     *  threads with the verdict. False (and `done` is never called) when `queue` runs wait
     *  already or the pool is draining. */
    bool submit(std::string replay, Done done);

    /** Verifies the replay, waiting for a worker when all are busy; nothing when `queue`
     *  runs wait already. */
    std::optional<Verification> verify(const std::string& replay);

    /** Takes no more runs: those waiting end as Failed, and this returns when the running
     *  ones have been called back. */
    void drain();

    struct Load {
        int running = 0;
        int waiting = 0;
    };
    Load load() const;
    int workers() const { return workers_; }

  private:
    struct Job {
        std::string replay;
        Done done;
    };
    void work();

    VerifierProgram program_;
    int workers_;
    int queue_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    int running_ = 0;
    bool draining_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
