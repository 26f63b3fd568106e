/** @file headless.cpp  The scripted backend: no window system, no audio hardware. The
 *  device layer keeps real frame memory and a real message queue, so that a run of the
 *  game under it behaves as on the desktop, minus the pixels reaching a screen; this port
 *  adds a virtual clock, a hook that runs the script once per pass and a log of what the
 *  sound device was asked to play. */
#include "platform/headless/headless.h"

#include "platform/device.h"
#include "platform/port.h"

namespace {

struct Backend {
    uint32_t tick = 1000;
    std::string modulePath = "./vemraball-headless";
    bool failWindow = false;
    std::function<void()> hook;
    uint32_t waveDevices = 1;
    std::vector<headless::SoundEvent> soundLog;
};

Backend& backend()
{
    static Backend instance;
    return instance;
}

} // namespace

namespace headless {

void reset()
{
    device::reset();
    Backend& b = backend();
    b.tick = 1000;
    b.failWindow = false;
    b.hook = nullptr;
    b.waveDevices = 1;
    b.soundLog.clear();
}

void setTick(uint32_t t) { backend().tick = t; }
void advanceClock(uint32_t ms) { backend().tick += ms; }
uint32_t tick() { return backend().tick; }
void setModulePath(const std::string& path) { backend().modulePath = path; }

void postMessage(uint32_t message, uint32_t wparam, uint32_t lparam)
{
    device::postExact(message, wparam, lparam);
}

size_t queuedMessages() { return device::queuedMessages(); }
void setPassHook(std::function<void()> hook) { backend().hook = std::move(hook); }
WindowHandle window() { return device::window(); }
void failNextWindow(bool fail) { backend().failWindow = fail; }

const uint16_t* presentedFrame() { return device::presentedFrame(); }
uint64_t presentCount() { return device::presentCount(); }
bool displayOpen() { return device::displayOpen(); }

std::vector<SoundEvent> takeSoundLog()
{
    std::vector<SoundEvent> log;
    log.swap(backend().soundLog);
    return log;
}

void setWaveDeviceCount(uint32_t count) { backend().waveDevices = count; }
uint32_t deviceVolume() { return device::waveVolume(); }
bool waveDeviceOpen() { return device::waveOpen(); }

} // namespace headless

// --- the port -----------------------------------------------------------------

namespace port {

void pumpEvents()
{
    Backend& b = backend();
    if (b.hook) b.hook();
}

void presentFrame(const uint16_t* /*pixels*/) {}

uint32_t ticks() { return backend().tick; }

std::string programPath() { return backend().modulePath; }

bool openWindow(const char* /*title*/, bool /*visible*/) { return !backend().failWindow; }
void closeWindow() {}
void showWindow(bool /*visible*/) {}

uint32_t audioDeviceCount() { return backend().waveDevices; }
bool audioOpen(int /*deviceId*/, uint32_t /*samplesPerSec*/, int /*bitsPerSample*/) { return true; }

void audioWrite(const WaveHeader* header)
{
    backend().soundLog.push_back({header->data, header->length});
}

void audioForget(const WaveHeader* /*header*/) {}
void audioReset() { backend().soundLog.push_back({nullptr, 0}); }
void audioVolume(uint32_t /*volume*/) {}
void audioClose() {}

} // namespace port
