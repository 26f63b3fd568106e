/** @file wave_fixture.h  WAVE files as the game's resources store them, and a resource
 *  table of nine of them, one for each sound effect. */
#pragma once

#include "base/byte_order.h"
#include "platform/resources.h"
#include "sound/sound.h"

#include <array>
#include <cstdint>
#include <vector>

namespace testsupport {

/** An 8-bit mono PCM WAVE: "fmt " (18 bytes) at 12, "fact" at 38, "data" at 50 with its
 *  `samples` bytes of `fill` at 58, then a pad byte when their count is odd. */
inline std::vector<uint8_t> makeWave(uint32_t samples, uint8_t fill = 0x80, uint32_t rate = 16000)
{
    std::vector<uint8_t> b;
    LeWriter out(b);
    out.tag("RIFF");
    out.u32(0); // the RIFF size, set below
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(18);
    out.u16(1); // PCM
    out.u16(1); // mono
    out.u32(rate);
    out.u32(rate); // bytes a second
    out.u16(1);    // block size
    out.u16(8);    // bits a sample
    out.u16(0);    // no extra format bytes
    out.tag("fact");
    out.u32(4);
    out.u32(samples);
    out.tag("data");
    out.u32(samples);
    b.insert(b.end(), samples, fill);
    if (samples & 1) b.push_back(0);
    putLe32(b.data() + 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

/** Nine WAVE files as the resources of the nine effects, in the order of SoundId. */
struct WaveResources {
    std::array<std::vector<uint8_t>, 9> waves;
    std::array<ResourceEntry, 9> entries{};

    /** The table of the first `count` effects' files, as they are now. */
    ResourceTable table(size_t count = 9)
    {
        for (size_t i = 0; i < 9; ++i)
            entries[i] = ResourceEntry{kSoundWaveIds[i], ResourceType::Wave, waves[i].data(),
                                       waves[i].size()};
        return ResourceTable{entries.data(), count};
    }
};

} // namespace testsupport
