/** @file sdl_audio.cpp  The sound output: one SDL audio device fed by our own
 *  callback from our own queue of buffers, so that a write appends, a reset empties the
 *  queue at once and the volume applies at once to what plays. No audio device (or none
 *  that opens) means silence, never an error of the game. */
#include "platform/sdl/sdl_state.h"

#include <memory>

namespace sdlbackend {

namespace {

constexpr uint16_t kAudioBufferSamples = 512;

void audioCallback(void* userdata, Uint8* stream, int length)
{
    auto* device = static_cast<AudioOutput*>(userdata);
    device->queue.fill(stream, length > 0 ? static_cast<size_t>(length) : 0);
}

/** Holds the audio thread off the device's queue while the game changes it. */
class AudioLock {
  public:
    explicit AudioLock(const AudioOutput& output) : id_(output.device.get())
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

} // namespace

void closeAudioDevice(AudioOutput& output)
{
    output.device.reset();
    output.queue.clear();
}

} // namespace sdlbackend

// --- the port -----------------------------------------------------------------

namespace port {

using sdlbackend::AudioLock;
using sdlbackend::Backend;
using sdlbackend::backend;
using sdlbackend::kAudioBufferSamples;

uint32_t audioDeviceCount()
{
    Backend& b = backend();
    if (!sdlbackend::startAudio()) return 0;
    const int count = SDL_GetNumAudioDevices(0);
    if (count > 0) return static_cast<uint32_t>(count);
    if (b.wave && b.wave->device) return 1;
    // The list may be unknown (-1) or empty while the default device still opens.
    SDL_AudioSpec want{};
    want.freq = 16000;
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = kAudioBufferSamples;
    const sdlbackend::SdlAudioDevice probe(SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0));
    return probe ? 1 : 0;
}

bool audioOpen(int deviceId, uint32_t samplesPerSec, int bitsPerSample)
{
    Backend& b = backend();
    if (!sdlbackend::startAudio()) return false;
    const char* name = nullptr;
    // An index is a name in SDL's list, when it has one (the list may be empty while the
    // default device opens).
    if (deviceId != kWaveMapper && SDL_GetNumAudioDevices(0) > 0) {
        name = SDL_GetAudioDeviceName(deviceId, 0);
        if (name == nullptr) return false;
    }
    const bool eightBit = bitsPerSample == 8;
    auto opened = std::make_unique<sdlbackend::AudioOutput>();
    opened->queue = sdlbackend::WaveQueue(eightBit ? sdlbackend::SampleFormat::Unsigned8
                                                   : sdlbackend::SampleFormat::Signed16);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(samplesPerSec);
    want.format = eightBit ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = 1;
    want.samples = kAudioBufferSamples;
    want.callback = sdlbackend::audioCallback;
    want.userdata = opened.get();
    // SDL converts our format to whatever the hardware plays.
    opened->device = sdlbackend::SdlAudioDevice(SDL_OpenAudioDevice(name, 0, &want, nullptr, 0));
    if (!opened->device) return false;
    SDL_PauseAudioDevice(opened->device.get(), 0);
    b.wave = std::move(opened);
    return true;
}

void audioWrite(const WaveHeader* header)
{
    Backend& b = backend();
    if (!b.wave) return;
    AudioLock lock(*b.wave);
    b.wave->queue.append(header);
}

void audioForget(const WaveHeader* header)
{
    Backend& b = backend();
    if (!b.wave) return;
    AudioLock lock(*b.wave);
    b.wave->queue.remove(header);
}

void audioReset()
{
    Backend& b = backend();
    if (!b.wave) return;
    AudioLock lock(*b.wave);
    b.wave->queue.clear();
}

void audioVolume(uint32_t volume)
{
    Backend& b = backend();
    if (!b.wave) return;
    AudioLock lock(*b.wave);
    b.wave->queue.setVolume(static_cast<uint16_t>(volume & 0xFFFF));
}

void audioClose()
{
    Backend& b = backend();
    if (!b.wave) return;
    sdlbackend::closeAudioDevice(*b.wave);
    b.wave.reset();
}

} // namespace port
