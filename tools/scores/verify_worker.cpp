/** @file verify_worker.cpp  The built-in verifier process. */
#include "verify_worker.h"

#include "sandbox.h"

#include <iostream>

#if VEMRA_SCORES_PLAYER
#include "crypto.h"
#include "headless/replay_player.h"
#include "platform/replay.h"

#include <cerrno>
#include <new>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

/** The SHA-256 of the game a replay holds, whatever bytes hold it: its simulation version
 *  and the events of each segment, packed again the one way this build packs them. The
 *  summary in the file's header, the compression and other packings of the same events
 *  do not count, so a copy of someone's game in other bytes is still the same game. */
std::string gameDigest(const std::vector<uint8_t>& bytes)
{
    replay::Replay decoded;
    if (replay::decode(bytes.data(), bytes.size(), &decoded, nullptr) != replay::ReadError::None)
        return "";
    std::string canonical = "vemraball game " + std::to_string(decoded.simulationVersion);
    for (const replay::Segment& segment : decoded.segments) {
        replay::Segment packed;
        replay::SegmentWriter writer(&packed);
        replay::SegmentReader reader(segment);
        replay::Event event;
        while (reader.next(&event)) {
            switch (event.kind) {
            case replay::Event::Pass:
                writer.pass(event.took, event.message, event.wparam, event.lparam);
                break;
            case replay::Event::Tick: writer.tick(event.value); break;
            case replay::Event::FileOpen:
                writer.fileOpen(std::string(reinterpret_cast<const char*>(event.data), event.size),
                                event.value == 1);
                break;
            case replay::Event::FileRead:
                writer.fileRead(event.data, static_cast<uint32_t>(event.size), event.value == 1);
                break;
            case replay::Event::Answer: writer.answer(event.value == 1); break;
            }
        }
        writer.flush();
        canonical += "\nsegment " + std::to_string(packed.stream.size()) + "\n";
        canonical.append(packed.stream.begin(), packed.stream.end());
    }
    const Digest digest = sha256(canonical);
    return toHex(digest.data(), digest.size());
}

} // namespace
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
        std::ostringstream verdict;
        const int code = replayCommand(bytes, verdict, std::cerr);
        if (code != 0) return code;
        // The player's line, and the game's digest as one more field.
        std::string line = verdict.str();
        const size_t end = line.rfind('}');
        const std::string game = gameDigest(bytes);
        if (end != std::string::npos && !game.empty())
            line = line.substr(0, end) + ",\"game\":\"" + game + "\"}\n";
        std::cout << line << std::flush;
        return 0;
    } catch (const std::bad_alloc&) {
        // Over the memory limit the server set for this process.
        return 3;
    }
#else
    std::cerr << "vemraball-scores: this build has no replay player\n";
    return 1;
#endif
}
