/** @file sound.cpp  The wave-output device and the nine effects: each WAVE resource is
 *  copied once at start-up, its "data" chunk is prepared on the device, and playing an
 *  effect queues that buffer. */
#include "sound/sound.h"

#include "base/byte_order.h"

#include <algorithm>
#include <cstring>
#include <vector>

WaveOutHandle soundDevice = nullptr;
SoundEffect soundEffects[9];

namespace {

constexpr uint32_t kHeaderSize = sizeof(WaveHeader);
constexpr int kFormatWaveId = WaveDeflect; ///< the effect whose format the device is opened with
constexpr size_t kFormatOffset = 20;
constexpr size_t kFormatEnd = 36;
constexpr size_t kFirstChunk = 12;
constexpr size_t kChunkHeader = 8;

/** Finds the samples of the "data" chunk of a RIFF WAVE file. Chunks are walked from
 *  offset 12, each followed by a pad byte when its size is odd. False when the bytes are
 *  not a RIFF WAVE file, when no "data" chunk lies within them, or when the "data"
 *  chunk claims more bytes than there are. */
bool findDataChunk(const uint8_t* bytes, size_t size, size_t* offset, uint32_t* length)
{
    if (size < kFirstChunk || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    size_t at = kFirstChunk;
    while (size - at >= kChunkHeader) {
        const uint32_t chunkSize = getLe32(bytes + at + 4);
        const size_t body = at + kChunkHeader;
        if (std::memcmp(bytes + at, "data", 4) == 0) {
            if (chunkSize > size - body) return false;
            *offset = body;
            *length = chunkSize;
            return true;
        }
        const uint64_t next = uint64_t{body} + chunkSize + (chunkSize & 1u);
        if (next > size) return false;
        at = static_cast<size_t>(next);
    }
    return false;
}

} // namespace

void openSound()
{
    // The device takes the format of the first effect: the fields at offsets 20..35 of
    // its file (the body of its "fmt " chunk) and no extra bytes.
    const ResourceBytes first = findResource(kFormatWaveId, ResourceType::Wave);
    if (first.data != nullptr && first.size >= kFormatEnd) {
        const std::vector<uint8_t> copy(first.data, first.data + first.size);
        const uint8_t* f = copy.data() + kFormatOffset;
        WaveFormat format{};
        format.formatTag = getLe16(f);
        format.channels = getLe16(f + 2);
        format.samplesPerSec = getLe32(f + 4);
        format.avgBytesPerSec = getLe32(f + 8);
        format.blockAlign = getLe16(f + 12);
        format.bitsPerSample = getLe16(f + 14);
        format.extraSize = 0;

        // Any device that can play the format; as many attempts as there are devices.
        const uint32_t devices = waveOutGetNumDevs();
        for (uint32_t attempt = 0; attempt < devices; ++attempt) {
            WaveOutHandle device = nullptr;
            if (waveOutOpen(&device, kWaveMapper, &format) == 0) {
                soundDevice = device;
                break;
            }
        }
    }
    for (int i = 0; i < 9; ++i) {
        load(soundEffects[i], kSoundWaveIds[i], soundDevice);
        prepare(soundEffects[i]);
    }
}

bool load(SoundEffect& effect, int resourceId, WaveOutHandle device)
{
    if (effect.data != nullptr) release(effect);
    effect.header = WaveHeader{};
    effect.device = device;

    const ResourceBytes resource = findResource(resourceId, ResourceType::Wave);
    if (resource.data == nullptr || resource.size == 0) return false;
    size_t offset = 0;
    uint32_t length = 0;
    if (!findDataChunk(resource.data, resource.size, &offset, &length)) return false;

    effect.data = new uint8_t[resource.size];
    std::memcpy(effect.data, resource.data, resource.size);
    effect.header.data = effect.data + offset;
    effect.header.length = length;
    return true;
}

void prepare(SoundEffect& effect)
{
    if (effect.data == nullptr) return;
    waveOutPrepareHeader(effect.device, &effect.header, kHeaderSize);
}

void playEffect(SoundEffect& effect)
{
    if (effect.data == nullptr) return;
    waveOutWrite(effect.device, &effect.header, kHeaderSize);
}

void stopSound() { waveOutReset(soundDevice); }

void release(SoundEffect& effect)
{
    if (effect.data != nullptr) waveOutUnprepareHeader(effect.device, &effect.header, kHeaderSize);
    delete[] effect.data;
    effect.data = nullptr;
    effect.header = WaveHeader{};
}

void closeSound()
{
    stopSound();
    for (SoundEffect& effect : soundEffects)
        release(effect);
    waveOutClose(soundDevice);
    soundDevice = nullptr;
}

uint32_t deviceVolumeFor(int32_t volume)
{
    // Squared in 64 bits: a volume from the settings file can be any 32-bit value.
    const int64_t squared = int64_t{volume} * volume;
    return static_cast<uint32_t>(std::min<int64_t>(squared, 65535));
}

void setDeviceVolume(int32_t volume) { waveOutSetVolume(soundDevice, deviceVolumeFor(volume)); }

int waveIdOfSamples(const uint8_t* data)
{
    if (data == nullptr) return -1;
    for (int i = 0; i < 9; ++i)
        if (soundEffects[i].header.data == data) return kSoundWaveIds[i];
    return -1;
}
