/** @file sdl_backend.cpp  The desktop backend: the platform of platform.h on SDL2.
 *
 *  One resizable window shows the 240 x 320 screen scaled up by whole pixels; the
 *  keyboard, the mouse (and touch, which SDL turns into mouse events) and game
 *  controllers become window messages; the wave-output device is one SDL audio device
 *  fed from our own queue of buffers. SDL is started on first use and shut down when
 *  the program exits. The display library's properties are constants, so they can be
 *  read while static objects are constructed, before anything of SDL runs. */
#include "platform/platform.h"

#include "platform/sdl/frame_pacer.h"
#include "platform/sdl/key_map.h"
#include "platform/sdl/message_queue.h"
#include "platform/sdl/wave_queue.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct PlatformWindow {
    WindowProc proc = nullptr;
    SDL_Window* sdl = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};

struct WaveDevice {
    SDL_AudioDeviceID id = 0;
    sdlbackend::WaveQueue queue;
};

namespace {

using sdlbackend::MessageQueue;

constexpr int kWidth = 240;
constexpr int kHeight = 320;
/** Room left for the window's title bar and frame when the first size is chosen. */
constexpr int kDecorationAllowance = 48;
/** A loss of focus that is undone within this time (a window manager's grab, the
 *  switch to full screen) does not deactivate the game. */
constexpr uint64_t kFocusLossGraceMs = 200;
constexpr uint16_t kAudioBufferSamples = 512;

// Result codes of the wave-output operations.
constexpr uint32_t kWaveOk = 0;
constexpr uint32_t kWaveError = 1;
constexpr uint32_t kWaveBadDevice = 2;
constexpr uint32_t kWaveAllocated = 4;
constexpr uint32_t kWaveBadFormat = 32;

struct Backend {
    bool exitHandlerSet = false;
    bool videoTried = false;
    bool videoReady = false;
    bool audioTried = false;
    bool audioReady = false;

    std::string className;
    WindowProc classProc = nullptr;
    std::unique_ptr<PlatformWindow> window;
    MessageQueue queue;
    bool hadFocus = false;
    bool focusLossPending = false;
    uint64_t focusLostAt = 0;
    bool leftButtonDown = false;
    bool swallowed[SDL_NUM_SCANCODES] = {}; // key-downs kept from the game, by scancode
    std::vector<SDL_GameController*> controllers;

    bool displayOpen = false;
    bool drawing = false;
    uint16_t screen[kWidth * kHeight] = {};
    sdlbackend::FramePacer pacer;
    uint64_t lastPresent = 0; // performance counter when the previous present began

    std::unique_ptr<WaveDevice> wave;

    bool modulePathKnown = false;
    std::string modulePath;
};

/** The backend's state lives until the process ends: static objects of the game may
 *  still call the platform while they are destroyed, after the exit handler ran. */
Backend& backend()
{
    static Backend* instance = new Backend;
    return *instance;
}

// --- start and end of SDL -----------------------------------------------------

void destroyWindowObjects(PlatformWindow& window)
{
    if (window.texture != nullptr) SDL_DestroyTexture(window.texture);
    if (window.renderer != nullptr) SDL_DestroyRenderer(window.renderer);
    if (window.sdl != nullptr) SDL_DestroyWindow(window.sdl);
    window.texture = nullptr;
    window.renderer = nullptr;
    window.sdl = nullptr;
}

void closeAudioDevice(WaveDevice& device)
{
    if (device.id != 0) SDL_CloseAudioDevice(device.id);
    device.id = 0;
    device.queue.clear();
}

/** Runs when the program exits: closes what is still open and ends SDL. Handles stay
 *  valid objects, so late calls of the game find a closed device, not freed memory. */
void shutDownSdl()
{
    Backend& b = backend();
    if (b.wave) closeAudioDevice(*b.wave);
    for (SDL_GameController* controller : b.controllers)
        SDL_GameControllerClose(controller);
    b.controllers.clear();
    if (b.window) destroyWindowObjects(*b.window);
    b.displayOpen = false;
    b.drawing = false;
    b.videoReady = false;
    b.audioReady = false;
    SDL_Quit();
}

void prepareSdl()
{
    Backend& b = backend();
    if (b.exitHandlerSet) return;
    b.exitHandlerSet = true;
    SDL_SetMainReady();
    std::atexit(shutDownSdl);
}

bool startVideo()
{
    Backend& b = backend();
    if (b.videoTried) return b.videoReady;
    b.videoTried = true;
    prepareSdl();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
#ifdef SDL_HINT_WINDOWS_DPI_AWARENESS
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    b.videoReady = true;
    // Controllers are welcome but not needed; those already plugged in arrive as
    // device-added events.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    return true;
}

bool startAudio()
{
    Backend& b = backend();
    if (b.audioTried) return b.audioReady;
    b.audioTried = true;
    prepareSdl();
    b.audioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return b.audioReady;
}

bool isLive(WindowHandle window) { return window != nullptr && window == backend().window.get(); }

// --- the window -------------------------------------------------------------

/** The largest whole-pixel scale at which the window, with its frame, fits the usable
 *  area of the desktop (at least 1). */
int initialScale()
{
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    const int byWidth = usable.w / kWidth;
    const int byHeight = (usable.h - kDecorationAllowance) / kHeight;
    const int scale = byWidth < byHeight ? byWidth : byHeight;
    return scale > 1 ? scale : 1;
}

void configurePacer(PlatformWindow& window)
{
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window.sdl);
    const int refresh =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    SDL_RendererInfo info{};
    const bool vsync = SDL_GetRendererInfo(window.renderer, &info) == 0 &&
                       (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    backend().pacer.configure(refresh, vsync);
}

bool createWindowObjects(PlatformWindow& window, const char* title, bool visible)
{
    const int scale = initialScale();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    window.sdl = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  kWidth * scale, kHeight * scale, flags);
    if (window.sdl == nullptr) return false;
    SDL_SetWindowMinimumSize(window.sdl, kWidth, kHeight);
    window.renderer =
        SDL_CreateRenderer(window.sdl, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (window.renderer == nullptr)
        window.renderer = SDL_CreateRenderer(window.sdl, -1, SDL_RENDERER_SOFTWARE);
    if (window.renderer == nullptr) return false;
    if (SDL_RenderSetLogicalSize(window.renderer, kWidth, kHeight) != 0) return false;
    SDL_RenderSetIntegerScale(window.renderer, SDL_TRUE);
    window.texture = SDL_CreateTexture(window.renderer, SDL_PIXELFORMAT_RGB565,
                                       SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (window.texture == nullptr) return false;
    SDL_SetTextureScaleMode(window.texture, SDL_ScaleModeNearest);
    configurePacer(window);
    // Black until the game presents its first frame.
    SDL_SetRenderDrawColor(window.renderer, 0, 0, 0, 255);
    SDL_RenderClear(window.renderer);
    SDL_RenderPresent(window.renderer);
    return true;
}

void toggleFullScreen(PlatformWindow& window)
{
    if (window.sdl == nullptr) return;
    const bool full = (SDL_GetWindowFlags(window.sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window.sdl, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void present(PlatformWindow& window)
{
    Backend& b = backend();
    if (window.renderer == nullptr || window.texture == nullptr) return;
    SDL_UpdateTexture(window.texture, nullptr, b.screen, kWidth * 2);
    SDL_SetRenderDrawColor(window.renderer, 0, 0, 0, 255);
    SDL_RenderClear(window.renderer);
    SDL_RenderCopy(window.renderer, window.texture, nullptr, nullptr);

    const double ticksPerMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    if (b.lastPresent != 0) {
        const double since = static_cast<double>(SDL_GetPerformanceCounter() - b.lastPresent);
        const uint32_t delay = b.pacer.delayBeforePresent(since / ticksPerMs);
        if (delay > 0) SDL_Delay(delay);
    }
    b.lastPresent = SDL_GetPerformanceCounter();
    SDL_RenderPresent(window.renderer);
    const uint64_t after = SDL_GetPerformanceCounter();
    b.pacer.presented(static_cast<double>(after - b.lastPresent) / ticksPerMs);
}

// --- events -----------------------------------------------------------------

void post(uint32_t message, uint32_t wparam, uint32_t lparam)
{
    Backend& b = backend();
    if (!b.window) return;
    b.queue.post(Message{b.window.get(), message, wparam, lparam});
}

/** Closing the window destroys it, as the platform's default handling of a close does:
 *  the window procedure receives kMsgDestroy at once. */
void closeRequested()
{
    Backend& b = backend();
    if (b.window) destroyWindow(b.window.get());
}

void onKey(const SDL_KeyboardEvent& event)
{
    Backend& b = backend();
    const SDL_Scancode scancode = event.keysym.scancode;
    const bool validScancode =
        static_cast<int>(scancode) >= 0 && static_cast<int>(scancode) < SDL_NUM_SCANCODES;
    if (event.type == SDL_KEYDOWN) {
        if (event.repeat != 0) return; // the game sees a held key, not a stream of presses
        if (sdlbackend::isFullScreenToggle(event.keysym.sym, event.keysym.mod)) {
            if (validScancode) b.swallowed[scancode] = true;
            if (b.window) toggleFullScreen(*b.window);
            return;
        }
    } else if (validScancode && b.swallowed[scancode]) {
        b.swallowed[scancode] = false;
        return;
    }
    const uint8_t code = sdlbackend::virtualKeyFor(event.keysym.sym, scancode);
    if (code == 0) return;
    post(event.type == SDL_KEYDOWN ? kMsgKeyDown : kMsgKeyUp, code, 0);
}

void onControllerAdded(int deviceIndex)
{
    Backend& b = backend();
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (SDL_GameController* controller : b.controllers)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == id) return;
    if (SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex))
        b.controllers.push_back(controller);
}

void onControllerRemoved(SDL_JoystickID id)
{
    Backend& b = backend();
    for (auto it = b.controllers.begin(); it != b.controllers.end(); ++it) {
        SDL_GameController* controller = *it;
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) != id) continue;
        // Buttons held when the controller goes are released, so no key stays down.
        for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
            const auto which = static_cast<SDL_GameControllerButton>(button);
            const uint8_t code = sdlbackend::virtualKeyForButton(button);
            if (code != 0 && SDL_GameControllerGetButton(controller, which) != 0)
                post(kMsgKeyUp, code, 0);
        }
        SDL_GameControllerClose(controller);
        b.controllers.erase(it);
        return;
    }
}

void onWindowEvent(const SDL_WindowEvent& event)
{
    Backend& b = backend();
    if (!b.window || b.window->sdl == nullptr || event.windowID != SDL_GetWindowID(b.window->sdl))
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        b.hadFocus = true;
        b.focusLossPending = false;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (b.hadFocus && !b.focusLossPending) {
            b.focusLossPending = true;
            b.focusLostAt = SDL_GetTicks64();
        }
        break;
    case SDL_WINDOWEVENT_CLOSE: closeRequested(); break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: configurePacer(*b.window); break;
    default: break;
    }
}

void onEvent(const SDL_Event& event)
{
    Backend& b = backend();
    switch (event.type) {
    case SDL_QUIT: closeRequested(); break;
    case SDL_WINDOWEVENT: onWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: onKey(event.key); break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT) break;
        b.leftButtonDown = true;
        post(kMsgStylusDown, 0, sdlbackend::stylusParam(event.button.x, event.button.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) break;
        b.leftButtonDown = false;
        post(kMsgStylusUp, 0, sdlbackend::stylusParam(event.button.x, event.button.y));
        break;
    case SDL_MOUSEMOTION:
        if (b.leftButtonDown)
            post(kMsgStylusMove, 0, sdlbackend::stylusParam(event.motion.x, event.motion.y));
        break;
    case SDL_CONTROLLERDEVICEADDED: onControllerAdded(event.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: onControllerRemoved(event.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (const uint8_t code = sdlbackend::virtualKeyForButton(event.cbutton.button))
            post(event.type == SDL_CONTROLLERBUTTONDOWN ? kMsgKeyDown : kMsgKeyUp, code, 0);
        break;
    default: break;
    }
}

void pumpEvents()
{
    Backend& b = backend();
    if (!b.videoReady) return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        onEvent(event);
    if (b.focusLossPending && SDL_GetTicks64() - b.focusLostAt >= kFocusLossGraceMs) {
        b.focusLossPending = false;
        b.hadFocus = false;
        post(kMsgActivate, 0, 0);
    }
}

// --- wave output ------------------------------------------------------------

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

// --- display library --------------------------------------------------------

int GXOpenInput()
{
    startVideo();
    return 1;
}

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
    // After the window is gone the frame has nowhere to go; the call still succeeds.
    if (b.window) present(*b.window);
    return 1;
}

int GXCloseDisplay()
{
    Backend& b = backend();
    b.displayOpen = false;
    b.drawing = false;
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

WindowHandle createWindow(const char* className, const char* title, uint32_t style)
{
    Backend& b = backend();
    // One game window at a time.
    if (className == nullptr || b.classProc == nullptr || b.className != className || b.window)
        return nullptr;
    if (!startVideo()) return nullptr;
    auto window = std::make_unique<PlatformWindow>();
    window->proc = b.classProc;
    if (!createWindowObjects(*window, title != nullptr ? title : "",
                             (style & kWindowVisible) != 0)) {
        destroyWindowObjects(*window);
        return nullptr;
    }
    b.queue.clear();
    b.hadFocus = false;
    b.focusLossPending = false;
    b.leftButtonDown = false;
    std::memset(b.swallowed, 0, sizeof b.swallowed);
    b.lastPresent = 0;
    b.window = std::move(window);
    return b.window.get();
}

// The game asks for a full-screen window of 240 x 320 at (0, 0). On the desktop the
// window keeps the size and place the backend gave it and the player's choice of full
// screen (F11, Alt+Enter); these calls are accepted for a live window.
bool setFullScreen(WindowHandle window, uint32_t /*flags*/) { return isLive(window); }
bool moveWindow(WindowHandle window, int, int, int, int, bool) { return isLive(window); }
bool updateWindow(WindowHandle window) { return isLive(window); }

bool showWindow(WindowHandle window, int showCommand)
{
    if (!isLive(window) || window->sdl == nullptr) return false;
    if (showCommand == 0)
        SDL_HideWindow(window->sdl);
    else
        SDL_ShowWindow(window->sdl);
    return true;
}

bool getWindowRect(WindowHandle window, WindowRect* rect)
{
    if (!isLive(window) || rect == nullptr) return false;
    // The game's window covers its 240 x 320 screen, whatever the size on the desktop.
    *rect = WindowRect{0, 0, kWidth, kHeight};
    return true;
}

bool peekMessage(Message* message, WindowHandle window)
{
    pumpEvents();
    return backend().queue.take(message, window);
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
    // The procedure may have destroyed the window itself meanwhile.
    if (!isLive(window)) return true;
    destroyWindowObjects(*window);
    b.queue.clear();
    b.window.reset();
    return true;
}

void postQuitMessage(int /*exitCode*/) {}

// --- time, program path -----------------------------------------------------

uint32_t getTickCount() { return static_cast<uint32_t>(SDL_GetTicks64()); }

size_t getModuleFileName(char* buffer, size_t capacity)
{
    if (buffer == nullptr || capacity == 0) return 0;
    Backend& b = backend();
    if (!b.modulePathKnown) {
        b.modulePathKnown = true;
        // The per-user data folder ($XDG_DATA_HOME/vemraball/ and the like), created
        // when missing; the "program file" lies in it.
        if (char* folder = SDL_GetPrefPath("", "vemraball")) {
            b.modulePath = std::string(folder) + "vemraball";
            SDL_free(folder);
        } else {
            b.modulePath = "./vemraball";
        }
    }
    const std::string& path = b.modulePath;
    const size_t n = path.size() < capacity - 1 ? path.size() : capacity - 1;
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return n;
}

// --- wave output ------------------------------------------------------------

uint32_t waveOutGetNumDevs()
{
    Backend& b = backend();
    if (!startAudio()) return 0;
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
    if (!startAudio()) return kWaveBadDevice;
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
    want.callback = audioCallback;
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
    closeAudioDevice(*device);
    b.wave.reset();
    return kWaveOk;
}
