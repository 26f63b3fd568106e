/** @file device.cpp  The device layer: the operations of platform.h that are the same on
 *  every system, written once on top of the few that a port supplies (port.h).
 *
 *  One window class and one window at a time; a message queue that the main loop empties
 *  one message per pass; the display's frame memory, handed out between GXBeginDraw and
 *  GXEndDraw and shown by the port; the default key list; the wave-output device's checks,
 *  handle and result codes. */
#include "platform/device.h"

#include "platform/door.h"
#include "platform/hooks.h"
#include "platform/message_queue.h"
#include "platform/port.h"

#include <cstring>
#include <memory>
#include <string>

/** The game's window: the procedure its messages go to. What the system shows for it
 *  belongs to the port. */
struct PlatformWindow {
    WindowProc proc = nullptr;
    bool onPort = true; ///< the port shows it (not while the device is detached)
};

/** The open wave-output device. */
struct WaveDevice {
    uint32_t volume = 0;
    bool onPort = true; ///< the port plays it (not while the device is detached)
};

namespace {

// Result codes of the wave-output operations.
constexpr uint32_t kWaveOk = 0;
constexpr uint32_t kWaveError = 1;
constexpr uint32_t kWaveBadDevice = 2;
constexpr uint32_t kWaveAllocated = 4;
constexpr uint32_t kWaveBadFormat = 32;

constexpr uint32_t kWaveFormatPcm = 1;
constexpr uint32_t kHighestSampleRate = 384000;

struct Device {
    std::string className;
    WindowProc classProc = nullptr;
    std::unique_ptr<PlatformWindow> window;
    device::MessageQueue queue;

    bool displayOpen = false;
    bool drawing = false;
    /** The display's frame memory: GXBeginDraw hands it out, the game writes the frame
     *  into it, and GXEndDraw shows it as it is (no copy of its own). It keeps the last
     *  frame shown until the next one is written. */
    uint16_t presented[device::kWidth * device::kHeight] = {};
    uint64_t presents = 0;

    std::unique_ptr<WaveDevice> wave;
    uint32_t lastVolume = 0;
    bool detached = false;
};

/** Lives until the process ends: static objects of the game may still call the platform
 *  while they are destroyed. */
Device& state()
{
    static Device* instance = new Device;
    return *instance;
}

bool isLive(WindowHandle window) { return window != nullptr && window == state().window.get(); }

bool isLiveDevice(WaveOutHandle device)
{
    return device != nullptr && device == state().wave.get();
}

bool windowOnPort() { return state().window && state().window->onPort; }
bool waveOnPort(WaveOutHandle device) { return device->onPort; }

void putKey(GXKeyList& list, size_t offset, uint16_t code) { putLe16(list.bytes + offset, code); }

} // namespace

namespace device {

WindowHandle window() { return state().window.get(); }

void setWindowTitle(const std::string& title)
{
    if (windowOnPort()) port::setWindowTitle(title.c_str());
}

void post(uint32_t message, uint32_t wparam, uint32_t lparam)
{
    Device& d = state();
    if (d.window) d.queue.post(Message{d.window.get(), message, wparam, lparam});
}

void postExact(uint32_t message, uint32_t wparam, uint32_t lparam)
{
    Device& d = state();
    if (d.window) d.queue.postExact(Message{d.window.get(), message, wparam, lparam});
}

MessageQueue& queue() { return state().queue; }
size_t queuedMessages() { return state().queue.size(); }
void clearQueue() { state().queue.clear(); }

const uint16_t* presentedFrame()
{
    const Device& d = state();
    return d.presents > 0 ? d.presented : nullptr;
}

uint64_t presentCount() { return state().presents; }
bool displayOpen() { return state().displayOpen; }
bool waveOpen() { return state().wave != nullptr; }
uint32_t waveVolume() { return state().lastVolume; }

void setDetached(bool detached) { state().detached = detached; }
bool detached() { return state().detached; }

void reset()
{
    Device& d = state();
    if (d.wave && d.wave->onPort) port::audioClose();
    if (windowOnPort()) port::closeWindow();
    d.className.clear();
    d.classProc = nullptr;
    d.window.reset();
    d.queue.clear();
    d.displayOpen = false;
    d.drawing = false;
    d.presents = 0;
    d.wave.reset();
    d.lastVolume = 0;
    d.detached = false;
}

void dropFile(const std::string& path)
{
    // What the file is, and what follows, is the program's to say.
    const ProgramHooks& hooks = programHooks();
    if (hooks.fileDropped != nullptr) hooks.fileDropped(hooks.context, path);
}

} // namespace device

// --- display library --------------------------------------------------------

int GXOpenInput() { return 1; }
int GXCloseInput() { return 1; }

GXKeyList GXGetDefaultKeys(int /*options*/)
{
    GXKeyList list{};
    putKey(list, 0, 38);  // up
    putKey(list, 12, 40); // down
    putKey(list, 24, 37); // left
    putKey(list, 36, 39); // right
    putKey(list, 48, 80); // the first application button: 'P'
    putKey(list, 60, 81);
    putKey(list, 72, 82);
    putKey(list, 84, 13); // the start button: Enter
    return list;
}

int GXOpenDisplay(WindowHandle window, uint32_t /*flags*/)
{
    if (!isLive(window)) return 0;
    state().displayOpen = true;
    return 1;
}

GXDisplayProperties GXGetDisplayProperties()
{
    return GXDisplayProperties{device::kWidth, device::kHeight, 2, device::kWidth * 2, 16,
                               kfDirect565};
}

void* GXBeginDraw()
{
    Device& d = state();
    if (!d.displayOpen) return nullptr;
    d.drawing = true;
    return d.presented;
}

int GXEndDraw()
{
    Device& d = state();
    if (!d.drawing) return 0;
    d.drawing = false;
    ++d.presents;
    // After the window is gone the frame has nowhere to go; the call still succeeds.
    if (windowOnPort()) port::presentFrame(d.presented);
    return 1;
}

int GXCloseDisplay()
{
    Device& d = state();
    d.displayOpen = false;
    d.drawing = false;
    return 1;
}

// --- windows and messages ---------------------------------------------------

bool registerWindowClass(const char* className, uint32_t /*classStyle*/, WindowProc proc)
{
    if (className == nullptr || proc == nullptr) return false;
    state().className = className;
    state().classProc = proc;
    return true;
}

WindowHandle createWindow(const char* className, const char* title, uint32_t style)
{
    Device& d = state();
    if (className == nullptr || d.classProc == nullptr || d.className != className) return nullptr;
    // One game window at a time: a new one takes the place of the old one.
    if (d.window) {
        if (d.window->onPort) port::closeWindow();
        d.window.reset();
    }
    // The port sees the new window (its messages may be posted) while it opens its own.
    d.window = std::make_unique<PlatformWindow>();
    d.window->proc = d.classProc;
    d.window->onPort = !d.detached;
    d.queue.clear();
    if (d.window->onPort &&
        !port::openWindow(title != nullptr ? title : "", (style & kWindowVisible) != 0)) {
        d.window.reset();
        d.queue.clear();
        return nullptr;
    }
    return d.window.get();
}

// The game asks for a full-screen window of 240 x 320 at (0, 0). A port keeps the size and
// place it gave the window, and its own way to full screen (a port that has one accepts
// the full-screen call); the others are accepted for a live window.
bool setFullScreen(WindowHandle window, uint32_t /*flags*/)
{
    return isLive(window) && port::hasFeature(port::Feature::FullScreen);
}
bool moveWindow(WindowHandle window, int, int, int, int, bool) { return isLive(window); }
bool updateWindow(WindowHandle window) { return isLive(window); }

bool showWindow(WindowHandle window, int showCommand)
{
    if (!isLive(window)) return false;
    if (window->onPort) port::showWindow(showCommand != 0);
    return true;
}

bool getWindowRect(WindowHandle window, WindowRect* rect)
{
    if (!isLive(window) || rect == nullptr) return false;
    // The game's window covers its 240 x 320 screen, whatever its size on the system.
    *rect = WindowRect{0, 0, device::kWidth, device::kHeight};
    return true;
}

bool peekMessage(Message* message, WindowHandle window)
{
    if (!state().detached) port::pumpEvents();
    Device& d = state();
    if (door::playingBack()) {
        // A replay plays: the game takes the recorded message; what the port posts now is
        // the watcher's (its keys end or speed up the playback).
        Message live;
        while (d.queue.take(&live, nullptr))
            door::handLiveMessage(live);
        return door::pass(false, message, window);
    }
    if (message == nullptr) return false;
    const bool took = d.queue.take(message, window);
    return door::pass(took, message, window);
}

void translateMessage(const Message& /*message*/) {}

bool postMessage(WindowHandle window, uint32_t message, uint32_t wparam, uint32_t lparam)
{
    if (!isLive(window)) return false;
    state().queue.postExact(Message{window, message, wparam, lparam});
    return true;
}

intptr_t dispatchMessage(const Message& message)
{
    if (!isLive(message.window)) return 0;
    return message.window->proc(message.window, message.message, message.wparam, message.lparam);
}

intptr_t defWindowProc(WindowHandle, uint32_t, uint32_t, uint32_t) { return 0; }

bool destroyWindow(WindowHandle window)
{
    Device& d = state();
    if (!isLive(window)) return false;
    window->proc(window, kMsgDestroy, 0, 0);
    // The procedure may have destroyed the window itself meanwhile.
    if (!isLive(window)) return true;
    if (window->onPort) port::closeWindow();
    // The window is gone: its queued messages go with it.
    d.queue.clear();
    d.window.reset();
    return true;
}

void postQuitMessage(int /*exitCode*/) {}

// --- time, program path -----------------------------------------------------

uint32_t getTickCount() { return door::tick(port::ticks()); }

namespace device {

uint32_t realTicks() { return port::ticks(); }

void pumpLiveMessages()
{
    port::pumpEvents();
    Message live;
    while (state().queue.take(&live, nullptr))
        door::handLiveMessage(live);
}

} // namespace device

size_t getModuleFileName(char* buffer, size_t capacity)
{
    if (buffer == nullptr || capacity == 0) return 0;
    const std::string path = port::programPath();
    const size_t n = path.size() < capacity - 1 ? path.size() : capacity - 1;
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return n;
}

// --- wave output ------------------------------------------------------------

uint32_t waveOutGetNumDevs() { return port::audioDeviceCount(); }

uint32_t waveOutOpen(WaveOutHandle* handle, int deviceId, const WaveFormat* format)
{
    Device& d = state();
    if (handle == nullptr || format == nullptr) return kWaveError;
    if (d.wave) return kWaveAllocated;
    if (format->formatTag != kWaveFormatPcm || format->channels != 1 ||
        (format->bitsPerSample != 8 && format->bitsPerSample != 16) || format->samplesPerSec == 0 ||
        format->samplesPerSec > kHighestSampleRate)
        return kWaveBadFormat;
    const uint32_t devices = port::audioDeviceCount();
    if (devices == 0 ||
        (deviceId != kWaveMapper && (deviceId < 0 || static_cast<uint32_t>(deviceId) >= devices)))
        return kWaveBadDevice;
    if (!d.detached && !port::audioOpen(deviceId, format->samplesPerSec, format->bitsPerSample))
        return kWaveBadDevice;
    d.wave = std::make_unique<WaveDevice>();
    d.wave->onPort = !d.detached;
    *handle = d.wave.get();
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
    if (waveOnPort(device)) port::audioWrite(header);
    return kWaveOk;
}

uint32_t waveOutUnprepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t)
{
    if (!isLiveDevice(device) || header == nullptr) return kWaveError;
    // A buffer that is still queued stops playing here, before its memory can go.
    if (waveOnPort(device)) port::audioForget(header);
    header->flags &= ~kWaveHeaderPrepared;
    return kWaveOk;
}

uint32_t waveOutReset(WaveOutHandle device)
{
    if (!isLiveDevice(device)) return kWaveError;
    if (waveOnPort(device)) port::audioReset();
    return kWaveOk;
}

uint32_t waveOutSetVolume(WaveOutHandle device, uint32_t volume)
{
    if (!isLiveDevice(device)) return kWaveError;
    device->volume = volume;
    state().lastVolume = volume;
    if (waveOnPort(device)) port::audioVolume(volume);
    return kWaveOk;
}

uint32_t waveOutClose(WaveOutHandle device)
{
    if (!isLiveDevice(device)) return kWaveError;
    if (waveOnPort(device)) port::audioClose();
    state().wave.reset();
    return kWaveOk;
}
