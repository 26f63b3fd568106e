/** @file verify_worker.cpp  The built-in verifier process. */
#include "verify_worker.h"

#include "sandbox.h"

#include <iostream>

#if VEMRA_SCORES_PLAYER
#include "headless/replay_player.h"

#include <cerrno>
#include <new>
#include <unistd.h>
#include <vector>

#endif

bool haveBuiltInVerifier() { return VEMRA_SCORES_PLAYER != 0; }

int runVerifyWorker()
{
#if VEMRA_SCORES_PLAYER
    // Shut in before the first byte of the replay is read; a worker that cannot be is of
    // no use.
    std::string error;
    if (!installWorkerFilter(&error)) {
        std::cerr << "vemraball-scores: " << error << "\n";
        return 1;
    }
    try {
        std::vector<uint8_t> bytes;
        uint8_t buffer[65536];
        while (true) {
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        // The player's line holds the game's identity ("game") when a game ended.
        const int code = replayCommand(bytes, std::cout, std::cerr);
        std::cout << std::flush;
        return code;
    } catch (const std::bad_alloc&) {
        // Over the memory limit the server set for this process.
        return 3;
    }
#else
    std::cerr << "vemraball-scores: this build has no replay player\n";
    return 1;
#endif
}
