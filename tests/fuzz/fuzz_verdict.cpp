/** @file fuzz_verdict.cpp  Any bytes as what a verifier process left: the first byte picks
 *  how it ended (exit 0, 2, 3, another exit code or a signal from the second byte, or
 *  killed by the clock), then its standard output up to a zero byte and its standard
 *  error after it. The server's reading of them gives a verified run only with fields the
 *  board can store, and otherwise a reason of one printable line. */
#include "frontend/board_name.h"
#include "verifier.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isHex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    int status = 0;
    bool killedByClock = false;
    switch (data[0] % 6) {
    case 0: status = 0; break;
    case 1: status = 2 << 8; break;
    case 2: status = 3 << 8; break;
    case 3: status = data[1] << 8; break;
    case 4: status = 1 + data[1] % 126; break; // the signals a wait status can name
    default: killedByClock = true;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t split = rest.find('\0');
    const std::string out(rest.substr(0, split));
    const std::string err(split == std::string_view::npos ? "" : rest.substr(split + 1));

    VerifierProgram program;
    program.path = "/nonexistent/verifier";
    program.memoryMb = 256;
    const Verification v = interpretVerifier(program, status, killedByClock, out, err);
    if (v.kind == Verification::Verified) {
        if (!v.name.empty() && !isBoardName(v.name)) std::abort();
        if (v.frameHash.empty() || v.frameHash.size() > 64 || !isHex(v.frameHash)) std::abort();
        if (!v.game.empty() && (v.game.size() != 64 || !isHex(v.game))) std::abort();
        if (v.passes < 0) std::abort();
    } else {
        // The reason goes into a JSON answer or the log: one line of printable ASCII.
        if (v.reason.empty() || v.reason.size() > 400) std::abort();
        if (!std::all_of(v.reason.begin(), v.reason.end(),
                         [](char c) { return c >= 0x20 && c < 0x7f; }))
            std::abort();
    }
    return 0;
}
