/** @file fuzz_replay.cpp  Any bytes as a replay. The first byte chooses how they arrive:
 *  as a whole file (the reader must refuse it or read it within its bounds), or as the
 *  events of one run, packed into a valid file, so that the event parser and the player
 *  see them past the checksum: a replay that reads is played, and a replay that does not
 *  follow the program must be caught, never crash it or run without bound. */
#include "base/replay.h"
#include "headless/replay_player.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
constexpr uint64_t kPassesPlayed = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool asEvents = (data[0] & 1) != 0;
    std::vector<uint8_t> bytes;
    if (asEvents) {
        replay::Replay r;
        r.segments.resize(1);
        r.segments[0].stream.assign(data + 1, data + size);
        bytes = replay::encode(r);
    } else {
        bytes.assign(data + 1, data + size);
    }
    replay::Replay r;
    std::string reason;
    const replay::ReadError error = replay::decode(bytes.data(), bytes.size(), &r, &reason);
    if (error != replay::ReadError::None) {
        if (reason.empty()) std::abort(); // every refusal says why
        return 0;
    }
    const uint64_t passes = replay::passCount(r);
    if (passes > replay::kMaxPasses) std::abort();
    // Playing costs a frame a pass: short runs are played, which reaches every check of the
    // player (a long one only repeats the game's frames).
    if (passes > kPassesPlayed) return 0;
    const ReplayVerdict verdict = playReplay(bytes);
    if (verdict.status == ReplayVerdict::Ok && verdict.passes > replay::passCount(r)) std::abort();
    if (verdict.status != ReplayVerdict::Ok && verdict.reason.empty()) std::abort();
    return 0;
}
