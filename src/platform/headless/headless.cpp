/** @file headless.cpp  The scripted backend: no window system, no audio hardware. The
 *  device layer keeps real frame memory and a real message queue, so that a run of the
 *  game under it behaves as on the desktop, minus the pixels reaching a screen; this port
 *  adds a virtual clock, the program's passStarting hook (hooks.h) at every pass, which
 *  runs a script's next commands, and a log of what the
 *  sound device was asked to play. */
#include "platform/headless/headless.h"

#include "platform/device.h"
#include "platform/hooks.h"
#include "platform/port.h"

namespace {

struct Backend {
    uint32_t tick = 1000;
    std::string modulePath = "./vemraball-headless";
    bool failWindow = false;
    bool minimizes = false;
    uint32_t minimized = 0;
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
    b.minimizes = false;
    b.minimized = 0;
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
void setMinimizes(bool minimizes) { backend().minimizes = minimizes; }
uint32_t minimizedCount() { return backend().minimized; }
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
    const ProgramHooks& hooks = programHooks();
    if (hooks.passStarting != nullptr) hooks.passStarting(hooks.context);
}

bool handToRunningCopy(const std::string& /*path*/, long* /*holder*/) { return false; }

bool hasFeature(Feature feature) { return feature == Feature::Minimize && backend().minimizes; }

bool minimizeWindow()
{
    Backend& b = backend();
    if (!b.minimizes) return false;
    ++b.minimized;
    return true;
}

void presentFrame(const uint16_t* /*pixels*/) {}

uint32_t ticks() { return backend().tick; }

std::string programPath() { return backend().modulePath; }

bool openWindow(const char* /*title*/, bool /*visible*/) { return !backend().failWindow; }
void closeWindow() {}
void showWindow(bool /*visible*/) {}
void setWindowTitle(const char* /*title*/) {}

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
