// A stand-in verifier for the server's tests: it keeps the verifier's contract (replay on
// standard input; one JSON line and exit 0, or one "vemraball-headless: replay: REASON"
// line and exit 2, or exit 3 out of memory) for made-up replays, and misbehaves on
// request, which the real player never does on purpose. A made-up replay is text:
//
//   fake-replay
//   score N / name ABC / passes N / gameTime N / frameHash HEX / ended 0|1 / version N
//   nonce ANYTHING              (makes replays of the same game differ in their bytes)
//   game none                   (gives no game digest, as `vemraball-headless --replay`)
//   act refuse|other-version|spin|hog|crash|garbage|sleep|exit-4|block FILE
//
// Built without the sanitizers, so that the memory limit applies to it as to a release
// build of the real one.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

int main()
{
    const std::string input((std::istreambuf_iterator<char>(std::cin)),
                            std::istreambuf_iterator<char>());
    if (input.rfind("fake-replay\n", 0) != 0) {
        std::cerr << "vemraball-headless: replay: not a replay (no header)\n";
        return 2;
    }
    std::map<std::string, std::string> fields = {{"score", "60000"},
                                                 {"name", ""},
                                                 {"passes", "1800"},
                                                 {"gameTime", "60000"},
                                                 {"frameHash", "0123456789abcdef"},
                                                 {"ended", "1"},
                                                 {"version", "1"}};
    std::istringstream lines(input.substr(12));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        fields[line.substr(0, space)] = line.substr(space + 1);
    }
    const std::string act = fields["act"];
    if (act == "refuse") {
        std::cerr << "vemraball-headless: replay: checksum mismatch\n";
        return 2;
    }
    if (act == "other-version") {
        std::cerr << "vemraball-headless: replay: another simulation version (7, this build "
                     "plays 1)\n";
        return 2;
    }
    if (act == "spin") {
        volatile unsigned long n = 0;
        while (true)
            n = n + 1;
    }
    if (act == "sleep") {
        while (true)
            pause();
    }
    if (act == "hog") {
        try {
            std::vector<char*> blocks;
            while (true) {
                char* block = new char[16 << 20];
                for (size_t i = 0; i < (16u << 20); i += 4096)
                    block[i] = 1;
                blocks.push_back(block);
            }
        } catch (const std::bad_alloc&) {
            return 3;
        }
    }
    if (act == "crash") std::raise(SIGSEGV);
    if (act == "bad-game") {
        std::cout << "{\"score\":1,\"name\":\"\",\"passes\":1,\"gameTime\":1,\"frameHash\":"
                     "\"00\",\"ended\":true,\"version\":1,\"game\":\"1234\"}\n";
        return 0;
    }
    if (act == "garbage") {
        std::cout << "{\"score\": \"lots\"\n";
        return 0;
    }
    if (act == "exit-4") return 4;
    if (act.rfind("block ", 0) == 0) {
        // Holds its worker until the test creates the file.
        while (access(act.substr(6).c_str(), F_OK) != 0)
            usleep(10000);
    }
    // The game's digest: every field but the nonce, so that another nonce is the same game.
    std::string game;
    if (fields["game"] != "none") {
        for (uint64_t round = 0; round < 4; ++round) {
            uint64_t h = 14695981039346656037ull ^ round;
            for (const auto& [key, value] : fields)
                if (key != "nonce")
                    for (const char c : key + "=" + value + ";")
                        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
            game += hex;
        }
    }
    const bool ended = fields["ended"] == "1";
    std::cout << "{\"score\":" << (ended ? fields["score"] : "0") << ",\"name\":\""
              << fields["name"] << "\",\"passes\":" << fields["passes"]
              << ",\"gameTime\":" << fields["gameTime"] << ",\"frameHash\":\""
              << fields["frameHash"] << "\",\"ended\":" << (ended ? "true" : "false")
              << ",\"version\":" << fields["version"]
              << (game.empty() ? "" : ",\"game\":\"" + game + "\"") << "}\n";
    return 0;
}
