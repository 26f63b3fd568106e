/** @file identities.cpp  Game identities for runs stored before them. */
#include "identities.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Replays stored runs that lack a game identity and records the identity each replay yields, in
// batches of up to 256 ids. Each batch gets its own threads, which claim runs through a shared
// index and are joined before the next batch is fetched. Counters, log and first failure are
// shared under one mutex; a failure is rethrown to the caller.
IdentityUpgrade identifyStoredRuns(Storage& storage, const VerifierProgram& program, int workers,
                                   std::ostream& log)
{
    IdentityUpgrade upgrade;
    int64_t after = 0;
    bool announced = false;
    while (true) {
        const std::vector<int64_t> ids = storage.runsWithoutIdentity(after, 256);
        if (ids.empty()) break;
        // Runs that yield no identity stay without one, so the cursor has to move past them or the
        // loop could fetch them again forever.
        after = ids.back();
        if (!announced) {
            log << "vemraball-scores: giving runs stored before game identities theirs\n";
            announced = true;
        }
        std::atomic<size_t> next{0};
        std::mutex mutex;
        std::exception_ptr failure;
        const auto work = [&] {
            try {
                for (size_t i = next++; i < ids.size(); i = next++) {
                    const auto bytes = storage.replay(ids[i]);
                    const Verification v = bytes ? runVerifier(program, *bytes) : Verification{};
                    const auto game = digestFromHex(v.game);
                    // Taken only after the replay has run, so verifications overlap while identity
                    // writes, counts and log lines go one at a time.
                    std::lock_guard lock(mutex);
                    if (v.kind != Verification::Verified || !v.ended || !game) {
                        ++upgrade.unplayed;
                        log << "vemraball-scores: run " << ids[i]
                            << " keeps its old digest: its replay gives no game identity"
                            << (v.reason.empty() ? "" : " (" + v.reason + ")") << "\n";
                        continue;
                    }
                    const int64_t holder = storage.setIdentity(ids[i], *game);
                    if (holder == ids[i]) {
                        ++upgrade.identified;
                    } else {
                        ++upgrade.copies;
                        log << "vemraball-scores: run " << ids[i] << " plays the game of run "
                            << holder << "; it is kept as a copy, off the boards\n";
                    }
                }
            } catch (...) {
                // Unwinding has already released the loop's lock, so locking again here cannot
                // deadlock.
                std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
                // Makes the other workers stop once they finish their current run.
                next = ids.size();
            }
        };
        std::vector<std::thread> threads;
        // Zero or negative workers still gives one thread; with none, the batch would be skipped
        // unprocessed.
        for (int k = 0; k < std::max(1, workers); ++k)
            threads.emplace_back(work);
        for (std::thread& t : threads)
            t.join();
        if (failure) std::rethrow_exception(failure);
    }
    if (announced)
        log << "vemraball-scores: " << upgrade.identified << " runs identified, " << upgrade.copies
            << " copies, " << upgrade.unplayed << " kept as they were\n";
    return upgrade;
}
