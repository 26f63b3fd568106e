/** @file web_backend.cpp  The browser backend: the platform of platform.h inside a web
 *  page, built with Emscripten.
 *
 *  The frame is converted to RGBA and put on the page's canvas; keys come from the
 *  page's keyboard events (the same codes as on the desktop); the pointer, the touch
 *  screen and the page's own buttons are handled by this backend's JavaScript
 *  (library_vemra.js), which posts the messages through web_post; the wave-output device
 *  is Web Audio; files live in Emscripten's memory file system under /data and are
 *  written through to IndexedDB by the same JavaScript. The page's lifecycle (hidden,
 *  shown again) is the device's activation. */
#include "platform/platform.h"

#include "platform/web/key_map.h"
#include "platform/web/web.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>

struct PlatformWindow {
    WindowProc proc = nullptr;
};

struct WaveDevice {
    bool open = true;
};

// The backend's JavaScript (library_vemra.js); each function is documented there.
extern "C" {
void webInstall();
void webPresent(const uint8_t* rgba, int width, int height);
int webAudioAvailable();
int webAudioOpen(uint32_t samplesPerSec, int bitsPerSample);
void webAudioWrite(const uint8_t* data, uint32_t length);
void webAudioForget(const uint8_t* data);
void webAudioReset();
void webAudioVolume(uint32_t level);
void webAudioClose();
void webProgramState(int running);
}

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;

// Result codes of the wave-output operations.
constexpr uint32_t kWaveOk = 0;
constexpr uint32_t kWaveError = 1;
constexpr uint32_t kWaveBadDevice = 2;
constexpr uint32_t kWaveAllocated = 4;
constexpr uint32_t kWaveBadFormat = 32;

struct Backend {
    bool installed = false;
    std::string className;
    WindowProc classProc = nullptr;
    std::unique_ptr<PlatformWindow> window;
    std::deque<Message> queue;
    bool held[256] = {}; // keys down, released for the game when the page loses the focus
    web::EndNowHandler endNow = nullptr;

    bool displayOpen = false;
    bool drawing = false;
    uint16_t screen[kWidth * kHeight] = {};
    uint16_t presented[kWidth * kHeight] = {};
    uint8_t rgba[kWidth * kHeight * 4] = {};
    uint32_t presents = 0;

    std::unique_ptr<WaveDevice> wave;
};

Backend& backend()
{
    static Backend* instance = new Backend;
    return *instance;
}

bool isLive(WindowHandle window) { return window != nullptr && window == backend().window.get(); }

/** 5-6-5 to 8-bit channels by repeating each channel's top bits, so that 0xFFFF is white
 *  (the runner's PNG files use the same rule). */
void toRgba(const uint16_t* pixels, uint8_t* out)
{
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const uint32_t p = pixels[i];
        const uint32_t r = (p >> 11) & 0x1F;
        const uint32_t g = (p >> 5) & 0x3F;
        const uint32_t b = p & 0x1F;
        out[4 * i] = static_cast<uint8_t>((r << 3) | (r >> 2));
        out[4 * i + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        out[4 * i + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        out[4 * i + 3] = 255;
    }
}

// --- keyboard ---------------------------------------------------------------

EM_BOOL onKey(int eventType, const EmscriptenKeyboardEvent* event, void* /*userData*/)
{
    Backend& b = backend();
    const bool down = eventType == EMSCRIPTEN_EVENT_KEYDOWN;
    if (webbackend::isFullScreenToggle(event->key, event->altKey != 0)) return false;
    const uint8_t code = webbackend::virtualKeyFor(event->key, event->code);
    const bool mine = !webbackend::leaveToBrowser(event->key, event->ctrlKey != 0,
                                                  event->altKey != 0, event->metaKey != 0);
    if (code == 0) return false;
    if (down && event->repeat != 0) return mine; // the game sees a held key, not a stream
    if (!b.window) return false;
    if (down) {
        b.held[code] = true;
    } else {
        if (!b.held[code]) return mine; // its key-down went to the browser or another page
        b.held[code] = false;
    }
    web::post(down ? kMsgKeyDown : kMsgKeyUp, code, 0);
    return mine;
}

/** The page lost the keyboard (another window or tab came to the front, a dialog opened):
 *  the keys held now will never report their release, so they are released here, and a
 *  running game pauses as on the desktop. */
EM_BOOL onBlur(int /*eventType*/, const EmscriptenFocusEvent* /*event*/, void* /*userData*/)
{
    Backend& b = backend();
    if (!b.window) return false;
    for (int code = 0; code < 256; ++code) {
        if (!b.held[code]) continue;
        b.held[code] = false;
        web::post(kMsgKeyUp, static_cast<uint32_t>(code), 0);
    }
    web::post(kMsgPauseRequest, 0, 0);
    return false;
}

void install()
{
    Backend& b = backend();
    if (b.installed) return;
    b.installed = true;
    const char* target = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(target, nullptr, false, onKey);
    emscripten_set_keyup_callback(target, nullptr, false, onKey);
    emscripten_set_blur_callback(target, nullptr, false, onBlur);
    webInstall();
}

} // namespace

// --- controls of the entry file and the page ----------------------------------

namespace web {

void post(uint32_t message, uint32_t wparam, uint32_t lparam)
{
    Backend& b = backend();
    if (!b.window) return;
    const Message m{b.window.get(), message, wparam, lparam};
    if (message == kMsgStylusMove && !b.queue.empty() && b.queue.back().message == kMsgStylusMove) {
        b.queue.back() = m; // the game takes one message a frame: keep the newest position
        return;
    }
    b.queue.push_back(m);
}

void setEndNowHandler(EndNowHandler handler) { backend().endNow = handler; }

void programStarted() { webProgramState(1); }
void programEnded() { webProgramState(0); }

void reset()
{
    Backend& b = backend();
    b.className.clear();
    b.classProc = nullptr;
    b.window.reset();
    b.queue.clear();
    std::memset(b.held, 0, sizeof b.held);
    b.displayOpen = false;
    b.drawing = false;
    if (b.wave) {
        webAudioClose();
        b.wave.reset();
    }
}

} // namespace web

extern "C" {

/** Posts a message from the page's JavaScript (pointer, touch, on-screen buttons). */
EMSCRIPTEN_KEEPALIVE void web_post(uint32_t message, uint32_t wparam, uint32_t lparam)
{
    web::post(message, wparam, lparam);
}

/** The key code the game binds to an action: 0 Fire, 1 Pause, 2 Left, 3 Right. */
EMSCRIPTEN_KEEPALIVE int web_bound_key(int action)
{
    const BoundKeys keys = boundKeys();
    switch (action) {
    case 0: return keys.fire;
    case 1: return keys.pause;
    case 2: return keys.left;
    case 3: return keys.right;
    default: return 0;
    }
}

/** The page was hidden: the device's deactivation, handled before this returns. */
EMSCRIPTEN_KEEPALIVE void web_page_hidden()
{
    Backend& b = backend();
    if (!b.window) return;
    web::post(kMsgActivate, 0, 0);
    if (b.endNow != nullptr) b.endNow();
}

/** The last frame handed over by GXEndDraw (240 x 320 pixels of 5-6-5, row-major), and
 *  how many frames were presented, so that the page's tests can compare the canvas with
 *  it. */
EMSCRIPTEN_KEEPALIVE const uint16_t* web_presented_frame() { return backend().presented; }
EMSCRIPTEN_KEEPALIVE uint32_t web_present_count() { return backend().presents; }

} // extern "C"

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
    if (!isLive(window)) return 0;
    backend().displayOpen = true;
    return 1;
}

GXDisplayProperties GXGetDisplayProperties()
{
    return GXDisplayProperties{kWidth, kHeight, 2, kWidth * 2, 16, kfDirect565};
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
    toRgba(b.presented, b.rgba);
    webPresent(b.rgba, kWidth, kHeight);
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
    if (className == nullptr || b.classProc == nullptr || b.className != className) return nullptr;
    install();
    b.window = std::make_unique<PlatformWindow>();
    b.window->proc = b.classProc;
    b.queue.clear();
    std::memset(b.held, 0, sizeof b.held);
    return b.window.get();
}

bool setFullScreen(WindowHandle window, uint32_t /*flags*/) { return isLive(window); }
bool moveWindow(WindowHandle window, int, int, int, int, bool) { return isLive(window); }
bool showWindow(WindowHandle window, int) { return isLive(window); }
bool updateWindow(WindowHandle window) { return isLive(window); }

bool getWindowRect(WindowHandle window, WindowRect* rect)
{
    if (!isLive(window) || rect == nullptr) return false;
    // The game's window covers its 240 x 320 screen, whatever the size on the page.
    *rect = WindowRect{0, 0, kWidth, kHeight};
    return true;
}

bool peekMessage(Message* message, WindowHandle window)
{
    Backend& b = backend();
    if (message == nullptr) return false;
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
    if (!isLive(message.window)) return 0;
    return message.window->proc(message.window, message.message, message.wparam, message.lparam);
}

intptr_t defWindowProc(WindowHandle, uint32_t, uint32_t, uint32_t) { return 0; }

bool destroyWindow(WindowHandle window)
{
    Backend& b = backend();
    if (!isLive(window)) return false;
    window->proc(window, kMsgDestroy, 0, 0);
    if (!isLive(window)) return true;
    b.queue.clear();
    b.window.reset();
    return true;
}

void postQuitMessage(int /*exitCode*/) {}

// --- time, program path -----------------------------------------------------

uint32_t getTickCount()
{
    // Milliseconds since the page was opened; the 32-bit value wraps as the device's does.
    return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

size_t getModuleFileName(char* buffer, size_t capacity)
{
    if (buffer == nullptr || capacity == 0) return 0;
    // The data folder that library_vemra.js keeps in IndexedDB; the "program file" lies in it.
    constexpr const char* kPath = "/data/vemraball";
    const size_t length = std::strlen(kPath);
    const size_t n = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(buffer, kPath, n);
    buffer[n] = '\0';
    return n;
}

// --- wave output ------------------------------------------------------------

uint32_t waveOutGetNumDevs() { return webAudioAvailable() != 0 ? 1 : 0; }

uint32_t waveOutOpen(WaveOutHandle* device, int /*deviceId*/, const WaveFormat* format)
{
    Backend& b = backend();
    if (device == nullptr || format == nullptr) return kWaveError;
    if (b.wave) return kWaveAllocated;
    if (format->formatTag != 1 || format->channels != 1 ||
        (format->bitsPerSample != 8 && format->bitsPerSample != 16) ||
        format->samplesPerSec < 3000 || format->samplesPerSec > 384000)
        return kWaveBadFormat;
    if (webAudioOpen(format->samplesPerSec, format->bitsPerSample) == 0) return kWaveBadDevice;
    b.wave = std::make_unique<WaveDevice>();
    *device = b.wave.get();
    return kWaveOk;
}

namespace {
bool isLiveDevice(WaveOutHandle device)
{
    return device != nullptr && device == backend().wave.get();
}
} // namespace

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
    if (header->data != nullptr && header->length > 0) webAudioWrite(header->data, header->length);
    return kWaveOk;
}

uint32_t waveOutUnprepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t)
{
    if (!isLiveDevice(device) || header == nullptr) return kWaveError;
    // A buffer that is still queued stops playing here, before its memory can go.
    if (header->data != nullptr) webAudioForget(header->data);
    header->flags &= ~kWaveHeaderPrepared;
    return kWaveOk;
}

uint32_t waveOutReset(WaveOutHandle device)
{
    if (!isLiveDevice(device)) return kWaveError;
    webAudioReset();
    return kWaveOk;
}

uint32_t waveOutSetVolume(WaveOutHandle device, uint32_t volume)
{
    if (!isLiveDevice(device)) return kWaveError;
    webAudioVolume(volume & 0xFFFF);
    return kWaveOk;
}

uint32_t waveOutClose(WaveOutHandle device)
{
    Backend& b = backend();
    if (!isLiveDevice(device)) return kWaveError;
    webAudioClose();
    b.wave.reset();
    return kWaveOk;
}
