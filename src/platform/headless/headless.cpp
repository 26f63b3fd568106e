/** @file headless.cpp  The scripted backend: no window system, no audio hardware. It
 *  keeps real frame memory and a real message queue, so that a run of the game under
 *  it behaves as on the desktop, minus the pixels reaching a screen. */
#include "platform/headless/headless.h"

#include <cstring>
#include <deque>
#include <memory>

struct PlatformWindow {
    WindowProc proc = nullptr;
};

struct WaveDevice {
    uint32_t volume = 0;
};

namespace {

struct Backend {
    uint32_t tick = 1000;
    std::string modulePath = "./vemraball-headless";
    std::string className;
    WindowProc classProc = nullptr;
    std::unique_ptr<PlatformWindow> window;
    bool failWindow = false;
    std::deque<Message> queue;
    std::function<void()> hook;
    bool displayOpen = false;
    bool drawing = false;
    uint16_t screen[headless::kWidth * headless::kHeight] = {};
    uint16_t presented[headless::kWidth * headless::kHeight] = {};
    uint64_t presents = 0;
    uint32_t waveDevices = 1;
    std::unique_ptr<WaveDevice> wave;
    uint32_t lastVolume = 0;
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
    Backend& b = backend();
    b.tick = 1000;
    b.className.clear();
    b.classProc = nullptr;
    b.window.reset();
    b.failWindow = false;
    b.queue.clear();
    b.hook = nullptr;
    b.displayOpen = false;
    b.drawing = false;
    b.presents = 0;
    b.waveDevices = 1;
    b.wave.reset();
    b.lastVolume = 0;
    b.soundLog.clear();
}

void setTick(uint32_t t) { backend().tick = t; }
void advanceClock(uint32_t ms) { backend().tick += ms; }
uint32_t tick() { return backend().tick; }
void setModulePath(const std::string& path) { backend().modulePath = path; }

void postMessage(uint32_t message, uint32_t wparam, uint32_t lparam)
{
    Backend& b = backend();
    if (!b.window) return;
    b.queue.push_back(Message{b.window.get(), message, wparam, lparam});
}

size_t queuedMessages() { return backend().queue.size(); }
void setPassHook(std::function<void()> hook) { backend().hook = std::move(hook); }
WindowHandle window() { return backend().window.get(); }
void failNextWindow(bool fail) { backend().failWindow = fail; }

const uint16_t* presentedFrame()
{
    const Backend& b = backend();
    return b.presents > 0 ? b.presented : nullptr;
}

uint64_t presentCount() { return backend().presents; }
bool displayOpen() { return backend().displayOpen; }

std::vector<SoundEvent> takeSoundLog()
{
    std::vector<SoundEvent> log;
    log.swap(backend().soundLog);
    return log;
}

void setWaveDeviceCount(uint32_t count) { backend().waveDevices = count; }
uint32_t deviceVolume() { return backend().lastVolume; }
bool waveDeviceOpen() { return backend().wave != nullptr; }

} // namespace headless

// --- display library --------------------------------------------------------

int GXOpenInput() { return 1; }

GXKeyList GXGetDefaultKeys(int /*options*/)
{
    GXKeyList list{};
    const auto put = [&list](size_t offset, uint16_t code) {
        list.bytes[offset] = static_cast<uint8_t>(code & 0xFF);
        list.bytes[offset + 1] = static_cast<uint8_t>(code >> 8);
    };
    put(0, 38);  // up
    put(12, 40); // down
    put(24, 37); // left
    put(36, 39); // right
    put(48, 80); // first application button: 'P'
    put(60, 81);
    put(72, 82);
    put(84, 13); // start: Enter
    return list;
}

int GXOpenDisplay(WindowHandle window, uint32_t /*flags*/)
{
    if (window == nullptr) return 0;
    backend().displayOpen = true;
    return 1;
}

GXDisplayProperties GXGetDisplayProperties()
{
    return GXDisplayProperties{headless::kWidth, headless::kHeight, 2, headless::kWidth * 2, 16,
                               kfDirect565};
}

void* GXBeginDraw()
{
    Backend& b = backend();
    if (!b.displayOpen) return nullptr;
    b.drawing = true;
    return b.screen;
}

int GXEndDraw()
{
    Backend& b = backend();
    if (!b.drawing) return 0;
    b.drawing = false;
    std::memcpy(b.presented, b.screen, sizeof b.screen);
    ++b.presents;
    return 1;
}

int GXCloseDisplay()
{
    backend().displayOpen = false;
    return 1;
}

int GXCloseInput() { return 1; }

// --- windows and messages ---------------------------------------------------

bool registerWindowClass(const char* className, uint32_t /*classStyle*/, WindowProc proc)
{
    if (className == nullptr || proc == nullptr) return false;
    backend().className = className;
    backend().classProc = proc;
    return true;
}

WindowHandle createWindow(const char* className, const char* /*title*/, uint32_t /*style*/)
{
    Backend& b = backend();
    if (b.failWindow || className == nullptr || b.classProc == nullptr || b.className != className)
        return nullptr;
    b.window = std::make_unique<PlatformWindow>();
    b.window->proc = b.classProc;
    return b.window.get();
}

bool setFullScreen(WindowHandle window, uint32_t /*flags*/) { return window != nullptr; }
bool moveWindow(WindowHandle window, int, int, int, int, bool) { return window != nullptr; }
bool showWindow(WindowHandle window, int) { return window != nullptr; }
bool updateWindow(WindowHandle window) { return window != nullptr; }

bool getWindowRect(WindowHandle window, WindowRect* rect)
{
    if (window == nullptr || rect == nullptr) return false;
    *rect = WindowRect{0, 0, headless::kWidth, headless::kHeight};
    return true;
}

bool peekMessage(Message* message, WindowHandle window)
{
    Backend& b = backend();
    if (b.hook) b.hook();
    if (b.queue.empty()) return false;
    for (auto it = b.queue.begin(); it != b.queue.end(); ++it) {
        if (window == nullptr || it->window == window) {
            *message = *it;
            b.queue.erase(it);
            return true;
        }
    }
    return false;
}

void translateMessage(const Message& /*message*/) {}

intptr_t dispatchMessage(const Message& message)
{
    if (message.window == nullptr || message.window != backend().window.get()) return 0;
    return message.window->proc(message.window, message.message, message.wparam, message.lparam);
}

intptr_t defWindowProc(WindowHandle, uint32_t, uint32_t, uint32_t) { return 0; }

bool destroyWindow(WindowHandle window)
{
    Backend& b = backend();
    if (window == nullptr || window != b.window.get()) return false;
    WindowProc proc = window->proc;
    proc(window, kMsgDestroy, 0, 0);
    // The window is gone: its queued messages go with it.
    b.queue.clear();
    b.window.reset();
    return true;
}

void postQuitMessage(int /*exitCode*/) {}

uint32_t getTickCount() { return backend().tick; }

size_t getModuleFileName(char* buffer, size_t capacity)
{
    if (buffer == nullptr || capacity == 0) return 0;
    const std::string& path = backend().modulePath;
    const size_t n = path.size() < capacity - 1 ? path.size() : capacity - 1;
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return n;
}

// --- wave output ------------------------------------------------------------

uint32_t waveOutGetNumDevs() { return backend().waveDevices; }

uint32_t waveOutOpen(WaveOutHandle* device, int /*deviceId*/, const WaveFormat* format)
{
    Backend& b = backend();
    if (device == nullptr || format == nullptr || b.waveDevices == 0 || b.wave) return 1;
    b.wave = std::make_unique<WaveDevice>();
    *device = b.wave.get();
    return 0;
}

uint32_t waveOutPrepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t)
{
    if (device == nullptr || header == nullptr) return 1;
    header->flags |= kWaveHeaderPrepared;
    return 0;
}

uint32_t waveOutWrite(WaveOutHandle device, WaveHeader* header, uint32_t)
{
    if (device == nullptr || header == nullptr || !(header->flags & kWaveHeaderPrepared)) return 1;
    backend().soundLog.push_back({header->data, header->length});
    return 0;
}

uint32_t waveOutUnprepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t)
{
    if (device == nullptr || header == nullptr) return 1;
    header->flags &= ~kWaveHeaderPrepared;
    return 0;
}

uint32_t waveOutReset(WaveOutHandle device)
{
    if (device == nullptr) return 1;
    backend().soundLog.push_back({nullptr, 0});
    return 0;
}

uint32_t waveOutSetVolume(WaveOutHandle device, uint32_t volume)
{
    if (device == nullptr) return 1;
    device->volume = volume;
    backend().lastVolume = volume;
    return 0;
}

uint32_t waveOutClose(WaveOutHandle device)
{
    Backend& b = backend();
    if (device == nullptr || device != b.wave.get()) return 1;
    b.wave.reset();
    return 0;
}
