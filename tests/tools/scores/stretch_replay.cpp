// stretch_replay IN OUT PASSES: a long replay made from a recorded one that rests in a menu
// before it ends: its last run of quiet passes (one code each: a pass without a message
// and the tick reading after it) is made longer until the replay holds PASSES passes. The
// program rests as long in playback, so the file is a few kilobytes that take as long to
// verify as hours of play: the kind of replay the server's CPU-time limit is for.
#include "base/replay.h"

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: stretch_replay IN OUT PASSES\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    replay::Replay r;
    std::string reason;
    if (replay::decode(bytes.data(), bytes.size(), &r, &reason) != replay::ReadError::None ||
        r.segments.empty() || r.segments.back().stream.empty()) {
        std::cerr << "stretch_replay: " << argv[1] << ": " << reason << "\n";
        return 1;
    }
    const uint64_t want = std::strtoull(argv[3], nullptr, 10);
    const uint64_t have = replay::passCount(r);
    std::vector<uint8_t>& stream = r.segments.back().stream;
    // The last run of at least 16 equal quiet codes (0x00..0x7F) from the end.
    size_t end = stream.size();
    size_t at = 0;
    while (end > 16 && at == 0) {
        const uint8_t code = stream[end - 1];
        size_t start = end - 1;
        while (start > 0 && stream[start - 1] == code)
            --start;
        if (code <= 0x7F && end - start >= 16)
            at = end;
        else
            end = start;
    }
    if (at == 0 || want <= have) {
        std::cerr << "stretch_replay: no rest to make longer in " << argv[1] << "\n";
        return 1;
    }
    stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), want - have, stream[at - 1]);
    const std::vector<uint8_t> out = replay::encode(r);
    replay::Replay check;
    if (replay::decode(out.data(), out.size(), &check, &reason) != replay::ReadError::None ||
        replay::passCount(check) != want) {
        std::cerr << "stretch_replay: the long replay does not read back: " << reason << "\n";
        return 1;
    }
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return 0;
}
