/** @file fuzz_wave.cpp  Any bytes as WAVE resource 109: the device opens or not, every
 *  effect loads or loads nothing, and a loaded effect's samples lie inside its copy. */
#include "platform/headless/headless.h"
#include "platform/resources.h"
#include "sound/sound.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ResourceEntry entry{109, ResourceType::Wave, data, size};
    setResourceTable(ResourceTable{&entry, 1});
    openSound();
    SoundEffect& effect = soundEffects[0];
    if (effect.data != nullptr) {
        const uint8_t* begin = effect.data;
        const uint8_t* end = effect.data + size;
        if (effect.header.data < begin + 12 || effect.header.data > end ||
            effect.header.length > static_cast<size_t>(end - effect.header.data))
            std::abort();
        playEffect(effect);
    } else if (effect.header.data != nullptr || effect.header.length != 0) {
        std::abort();
    }
    stopSound();
    closeSound();
    headless::takeSoundLog();
    return 0;
}
