/** @file sdl_audio.cpp  The wave-output device: one SDL audio device fed by our own
 *  callback from our own queue of buffers, so that a write appends, a reset empties the
 *  queue at once and the volume applies at once to what plays. No audio device (or none
 *  that opens) means silence, never an error of the game. */
#include "platform/sdl/sdl_state.h"

#include <memory>

namespace sdlbackend {

namespace {

constexpr uint16_t kAudioBufferSamples = 512;

// Result codes of the wave-output operations.
constexpr uint32_t kWaveOk = 0;
constexpr uint32_t kWaveError = 1;
constexpr uint32_t kWaveBadDevice = 2;
constexpr uint32_t kWaveAllocated = 4;
constexpr uint32_t kWaveBadFormat = 32;

void audioCallback(void* userdata, Uint8* stream, int length)
{
    auto* device = static_cast<WaveDevice*>(userdata);
    device->queue.fill(stream, length > 0 ? static_cast<size_t>(length) : 0);
}

/** Holds the audio thread off the device's queue while the game changes it. */
class AudioLock {
  public:
    explicit AudioLock(const WaveDevice& device) : id_(device.id)
    {
        if (id_ != 0) SDL_LockAudioDevice(id_);
    }
    ~AudioLock()
    {
        if (id_ != 0) SDL_UnlockAudioDevice(id_);
    }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;

  private:
    SDL_AudioDeviceID id_;
};

bool isLiveDevice(WaveOutHandle device)
{
    return device != nullptr && device == backend().wave.get();
}

} // namespace

void closeAudioDevice(WaveDevice& device)
{
    if (device.id != 0) SDL_CloseAudioDevice(device.id);
    device.id = 0;
    device.queue.clear();
}

} // namespace sdlbackend

using sdlbackend::AudioLock;
using sdlbackend::Backend;
using sdlbackend::backend;
using sdlbackend::isLiveDevice;
using sdlbackend::kAudioBufferSamples;
using sdlbackend::kWaveAllocated;
using sdlbackend::kWaveBadDevice;
using sdlbackend::kWaveBadFormat;
using sdlbackend::kWaveError;
using sdlbackend::kWaveOk;

uint32_t waveOutGetNumDevs()
{
    Backend& b = backend();
    if (!sdlbackend::startAudio()) return 0;
    const int count = SDL_GetNumAudioDevices(0);
    if (count > 0) return static_cast<uint32_t>(count);
    if (b.wave && b.wave->id != 0) return 1;
    // The list may be unknown (-1) or empty while the default device still opens.
    SDL_AudioSpec want{};
    want.freq = 16000;
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = kAudioBufferSamples;
    const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (probe == 0) return 0;
    SDL_CloseAudioDevice(probe);
    return 1;
}

uint32_t waveOutOpen(WaveOutHandle* device, int deviceId, const WaveFormat* format)
{
    Backend& b = backend();
    if (device == nullptr || format == nullptr) return kWaveError;
    if (b.wave) return kWaveAllocated;
    if (format->formatTag != 1 || format->channels != 1 ||
        (format->bitsPerSample != 8 && format->bitsPerSample != 16) || format->samplesPerSec == 0 ||
        format->samplesPerSec > 384000)
        return kWaveBadFormat;
    if (!sdlbackend::startAudio()) return kWaveBadDevice;
    const char* name = nullptr;
    if (deviceId != kWaveMapper) {
        name = SDL_GetAudioDeviceName(deviceId, 0);
        if (name == nullptr) return kWaveBadDevice;
    }
    const bool eightBit = format->bitsPerSample == 8;
    auto opened = std::make_unique<WaveDevice>();
    opened->queue = sdlbackend::WaveQueue(eightBit ? sdlbackend::SampleFormat::Unsigned8
                                                   : sdlbackend::SampleFormat::Signed16);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format->samplesPerSec);
    want.format = eightBit ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = 1;
    want.samples = kAudioBufferSamples;
    want.callback = sdlbackend::audioCallback;
    want.userdata = opened.get();
    // SDL converts our format to whatever the hardware plays.
    opened->id = SDL_OpenAudioDevice(name, 0, &want, nullptr, 0);
    if (opened->id == 0) return kWaveBadDevice;
    SDL_PauseAudioDevice(opened->id, 0);
    b.wave = std::move(opened);
    *device = b.wave.get();
    return kWaveOk;
}

uint32_t waveOutPrepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t)
{
    if (!isLiveDevice(device) || header == nullptr) return kWaveError;
    header->flags |= kWaveHeaderPrepared;
    return kWaveOk;
}

uint32_t waveOutWrite(WaveOutHandle device, WaveHeader* header, uint32_t)
{
    if (!isLiveDevice(device) || header == nullptr || !(header->flags & kWaveHeaderPrepared))
        return kWaveError;
    AudioLock lock(*device);
    device->queue.append(header);
    return kWaveOk;
}

uint32_t waveOutUnprepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t)
{
    if (!isLiveDevice(device) || header == nullptr) return kWaveError;
    {
        // A buffer that is still queued stops playing here, before its memory can go.
        AudioLock lock(*device);
        device->queue.remove(header);
    }
    header->flags &= ~kWaveHeaderPrepared;
    return kWaveOk;
}

uint32_t waveOutReset(WaveOutHandle device)
{
    if (!isLiveDevice(device)) return kWaveError;
    AudioLock lock(*device);
    device->queue.clear();
    return kWaveOk;
}

uint32_t waveOutSetVolume(WaveOutHandle device, uint32_t volume)
{
    if (!isLiveDevice(device)) return kWaveError;
    AudioLock lock(*device);
    device->queue.setVolume(static_cast<uint16_t>(volume & 0xFFFF));
    return kWaveOk;
}

uint32_t waveOutClose(WaveOutHandle device)
{
    Backend& b = backend();
    if (!isLiveDevice(device)) return kWaveError;
    sdlbackend::closeAudioDevice(*device);
    b.wave.reset();
    return kWaveOk;
}
