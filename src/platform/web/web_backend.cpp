/** @file web_backend.cpp  The browser backend: the port of port.h inside a web page,
 *  built with Emscripten.
 *
 *  The frame is converted to RGBA and put on the page's canvas; keys come from the
 *  page's keyboard events (the same codes as on the desktop); the pointer, the touch
 *  screen and the page's own buttons are handled by this backend's JavaScript
 *  (library_vemra.js), which posts the messages through web_post; the wave-output device
 *  is Web Audio; files live in Emscripten's memory file system under /data and are
 *  written through to IndexedDB by the same JavaScript. The page's lifecycle (hidden,
 *  shown again) is the device's activation. */
#include "platform/device.h"
#include "platform/hooks.h"

#include "platform/pixel565.h"
#include "platform/port.h"

#include "platform/web/key_map.h"
#include "platform/web/web.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <string>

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
void webGameStarted();
void webPlayState(int playing);
void webWatchState(int watching, const char* name, uint32_t score, int speed, int paused,
                   int ended);
void webGameFinished(const uint8_t* replay, uint32_t size, const char* name);
}

namespace {

constexpr int kWidth = device::kWidth;
constexpr int kHeight = device::kHeight;
constexpr uint8_t kEscape = 27;

/** Web Audio takes no rate below this. */
constexpr uint32_t kLowestSampleRate = 3000;

struct Backend {
    bool installed = false;
    bool held[256] = {};     // keys down, released for the game when the page loses the focus
    bool escapeDown = false; // Escape pressed in this page; its release ends the program
    uint8_t rgba[kWidth * kHeight * 4] = {};
    uint16_t shown[kWidth * kHeight] = {}; // the frame on the canvas
    uint32_t uploads = 0; // frames put on the canvas (a frame equal to the last one is not)
    bool audioOpen = false;
};

Backend& backend()
{
    static Backend* instance = new Backend;
    return *instance;
}

/** The canvas's RGBA word (little-endian: red in the lowest byte, alpha 255) of every
 *  5-6-5 value, each channel widened by repeating its top bits so that 0xFFFF is white
 *  (the runner's PNG files use the same rule). Built once: a frame is then one load and
 *  one store a pixel. */
const uint32_t* rgbaWords()
{
    static uint32_t* table = [] {
        auto* words = new uint32_t[65536];
        for (uint32_t v = 0; v < 65536; ++v) {
            const Rgb888 c = widenRgb565(static_cast<uint16_t>(v));
            words[v] = 0xFF000000u | static_cast<uint32_t>(c.b) << 16 |
                       static_cast<uint32_t>(c.g) << 8 | c.r;
        }
        return words;
    }();
    return table;
}

void toRgba(const uint16_t* pixels, uint8_t* out)
{
    const uint32_t* words = rgbaWords();
    for (int i = 0; i < kWidth * kHeight; ++i)
        std::memcpy(out + 4 * i, &words[pixels[i]], sizeof(uint32_t));
}

/** Copies `frame` into `shown` and tells whether they were equal. Every word is compared
 *  and copied, without stopping at the first difference, so that the loop runs on
 *  WebAssembly's vector operations (the C library's memcmp goes a byte at a time there);
 *  one pass does both, so a changed frame costs no second copy. */
bool keepFrame(uint16_t* shown, const uint16_t* frame)
{
    constexpr size_t kWords = sizeof(uint16_t) * kWidth * kHeight / sizeof(uint64_t);
    uint64_t difference = 0;
    for (size_t i = 0; i < kWords; ++i) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, frame + 4 * i, sizeof x);
        std::memcpy(&y, shown + 4 * i, sizeof y);
        difference |= x ^ y;
        std::memcpy(shown + 4 * i, &x, sizeof x);
    }
    return difference == 0;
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
    if (device::window() == nullptr) return false;
    if (code == kEscape) {
        // As on the desktop, Escape never reaches the game: while a key is being captured
        // its press cancels the capture; otherwise its release is the device's
        // deactivation, which suspends a running game to its file and ends the program.
        if (down) {
            const bool capturing = keyCaptureActive();
            b.escapeDown = !capturing;
            if (capturing) web::post(kMsgCancelCapture, 0, 0);
        } else if (b.escapeDown) {
            b.escapeDown = false;
            web::post(kMsgActivate, 0, 0);
        }
        return mine;
    }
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
    if (device::window() == nullptr) return false;
    b.escapeDown = false;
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
    device::post(message, wparam, lparam);
}

void programStarted() { webProgramState(1); }
void programEnded() { webProgramState(0); }

void gameStarted() { webGameStarted(); }
void playing(bool inPlay) { webPlayState(inPlay ? 1 : 0); }

void watchState(bool watching, const char* name, uint32_t score, int speed, bool paused, bool ended)
{
    webWatchState(watching ? 1 : 0, name, score, speed, paused ? 1 : 0, ended ? 1 : 0);
}

void gameFinished(const uint8_t* replay, size_t size, const char* name)
{
    webGameFinished(replay, static_cast<uint32_t>(size), name);
}

void reset()
{
    device::reset();
    std::memset(backend().held, 0, sizeof backend().held);
    backend().escapeDown = false;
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

/** The page was hidden: the device's deactivation, handled before this returns. The
 *  program acts inside this event, not in a later frame: a hidden page gets no animation
 *  frames, its timers are held back, and the browser may freeze or discard it at any time
 *  after the event, so the game must be suspended to its file by then. */
EMSCRIPTEN_KEEPALIVE void web_page_hidden()
{
    if (device::window() == nullptr) return;
    web::post(kMsgActivate, 0, 0);
    const ProgramHooks& hooks = programHooks();
    if (hooks.endNow != nullptr) hooks.endNow(hooks.context);
}

/** The last frame handed over by GXEndDraw (240 x 320 pixels of 5-6-5, row-major), and
 *  how many frames were presented, so that the page's tests can compare the canvas with
 *  it. */
EMSCRIPTEN_KEEPALIVE const uint16_t* web_presented_frame() { return device::presentedFrame(); }
EMSCRIPTEN_KEEPALIVE uint32_t web_present_count()
{
    return static_cast<uint32_t>(device::presentCount());
}
/** How many frames were put on the canvas: a frame equal to the last one is not. */
EMSCRIPTEN_KEEPALIVE uint32_t web_upload_count() { return backend().uploads; }

} // extern "C"

// --- the port -----------------------------------------------------------------

namespace port {

void pumpEvents() {} // the page's events arrive between passes, through web::post

void presentFrame(const uint16_t* pixels)
{
    Backend& b = backend();
    // A frame equal to the one on the canvas is not converted and uploaded again: an idle
    // menu then costs the page little more than its animation frames.
    if (keepFrame(b.shown, pixels) && b.uploads > 0) return;
    ++b.uploads;
    toRgba(pixels, b.rgba);
    webPresent(b.rgba, kWidth, kHeight);
}

uint32_t ticks()
{
    // Milliseconds since the page was opened; the 32-bit value wraps as the device's does.
    return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

std::string programPath()
{
    // The data folder that library_vemra.js keeps in IndexedDB; the "program file" lies in it.
    return "/data/vemraball";
}

bool openWindow(const char* /*title*/, bool /*visible*/)
{
    install();
    std::memset(backend().held, 0, sizeof backend().held);
    backend().escapeDown = false;
    return true;
}

void closeWindow() {}
void showWindow(bool /*visible*/) {}
// What the page shows around the canvas it hears from the entry (web::watchState).
void setWindowTitle(const char* /*title*/) {}

// A page cannot send itself away, and its full screen is the page's (its own button).
bool hasFeature(Feature /*feature*/) { return false; }
bool handToRunningCopy(const std::string& /*path*/, long* /*holder*/) { return false; }
bool minimizeWindow() { return false; }

uint32_t audioDeviceCount() { return webAudioAvailable() != 0 ? 1 : 0; }

bool audioOpen(int /*deviceId*/, uint32_t samplesPerSec, int bitsPerSample)
{
    if (samplesPerSec < kLowestSampleRate) return false;
    if (webAudioOpen(samplesPerSec, bitsPerSample) == 0) return false;
    backend().audioOpen = true;
    return true;
}

void audioWrite(const WaveHeader* header)
{
    if (header->data != nullptr && header->length > 0) webAudioWrite(header->data, header->length);
}

void audioForget(const WaveHeader* header)
{
    if (header->data != nullptr) webAudioForget(header->data);
}

void audioReset() { webAudioReset(); }
void audioVolume(uint32_t volume) { webAudioVolume(volume & 0xFFFF); }

void audioClose()
{
    if (!backend().audioOpen) return;
    backend().audioOpen = false;
    webAudioClose();
}

} // namespace port
