// replay_variant KIND IN OUT [PASSES]: a replay made from a recorded one as a thief or an attacker
// would make it (tests/support/replay_edit.h), for the score server's tests:
//
//   renamed   the same game with other letters in its name entry
//   padded    the same game with a pass after the program ended
//   menus     the same game with quiet passes of 0 ms in the menus before it
//   frozen    the game followed by PASSES (three million) passes of a clock standing
//             still, before its name entry
#include "headless/replay_player.h"
#include "support/replay_edit.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: replay_variant renamed|padded|menus|frozen IN OUT [PASSES]\n";
        return 2;
    }
    const std::string kind = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const ReplayVerdict verdict = playReplay(bytes);
    if (verdict.status != ReplayVerdict::Ok || !verdict.ended) {
        std::cerr << "replay_variant: " << argv[2] << " is not a replay of a whole game\n";
        return 1;
    }
    std::vector<uint8_t> out;
    if (kind == "renamed")
        out = replay_edit::otherName(bytes, verdict);
    else if (kind == "padded")
        out = replay_edit::passAfterTheEnd(bytes, verdict);
    else if (kind == "menus")
        out = replay_edit::passesBeforeTheGame(bytes, verdict);
    else if (kind == "frozen")
        out = replay_edit::frozenClockAfterTheGame(bytes, verdict,
                                                   argc == 5 ? std::stoull(argv[4]) : 3000000);
    else {
        std::cerr << "replay_variant: unknown kind " << kind << "\n";
        return 2;
    }
    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return file ? 0 : 1;
}
