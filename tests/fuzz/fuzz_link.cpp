/** @file fuzz_link.cpp  Any bytes as the text of a "#replay=" link: a text the link reader
 *  takes gives at most a replay file's bytes, and writing them as a link gives a text of
 *  the same length that reads back to them; the bytes then go to the replay reader as the
 *  page's watcher gives them. Any bytes also go the other way: written as a link and read
 *  back, they are the same bytes. */
#include "base/replay.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> bytes;
    if (replay::fromLinkText(text, &bytes)) {
        if (bytes.size() > replay::kMaxFileBytes || bytes.size() != text.size() * 3 / 4)
            std::abort();
        const std::string again = replay::toLinkText(bytes);
        std::vector<uint8_t> back;
        if (again.size() != text.size() || !replay::fromLinkText(again, &back) || back != bytes)
            std::abort();
        replay::Replay r;
        std::string reason;
        if (replay::decode(bytes.data(), bytes.size(), &r, &reason) != replay::ReadError::None &&
            reason.empty())
            std::abort(); // every refusal says why
    }

    if (size > replay::kMaxFileBytes) return 0;
    const std::vector<uint8_t> raw(data, data + size);
    std::vector<uint8_t> back;
    if (!replay::fromLinkText(replay::toLinkText(raw), &back) || back != raw) std::abort();
    return 0;
}
