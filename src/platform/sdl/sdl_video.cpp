/** @file sdl_video.cpp  The game's window, the display library and the presentation of
 *  frames.
 *
 *  One resizable window shows the 240 x 320 screen scaled up by whole pixels; the frame
 *  the game presents is copied into an RGB565 streaming texture and presented, paced to
 *  the display's refresh rate. */
#include "platform/sdl/sdl_state.h"

#include <memory>

namespace sdlbackend {

namespace {

/** Room left for the window's title bar and frame when the first size is chosen. */
constexpr int kDecorationAllowance = 48;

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

} // namespace

bool isLive(WindowHandle window) { return window != nullptr && window == backend().window.get(); }

void destroyWindowObjects(PlatformWindow& window)
{
    if (window.texture != nullptr) SDL_DestroyTexture(window.texture);
    if (window.renderer != nullptr) SDL_DestroyRenderer(window.renderer);
    if (window.sdl != nullptr) SDL_DestroyWindow(window.sdl);
    window.texture = nullptr;
    window.renderer = nullptr;
    window.sdl = nullptr;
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

void toggleFullScreen(PlatformWindow& window)
{
    if (window.sdl == nullptr) return;
    const bool full = (SDL_GetWindowFlags(window.sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window.sdl, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

} // namespace sdlbackend

using sdlbackend::Backend;
using sdlbackend::backend;
using sdlbackend::isLive;
using sdlbackend::kHeight;
using sdlbackend::kWidth;

// --- display library --------------------------------------------------------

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
    if (b.window) sdlbackend::present(*b.window);
    return 1;
}

int GXCloseDisplay()
{
    Backend& b = backend();
    b.displayOpen = false;
    b.drawing = false;
    return 1;
}

// --- the window ---------------------------------------------------------------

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
    if (!sdlbackend::startVideo()) return nullptr;
    auto window = std::make_unique<PlatformWindow>();
    window->proc = b.classProc;
    if (!sdlbackend::createWindowObjects(*window, title != nullptr ? title : "",
                                         (style & kWindowVisible) != 0)) {
        sdlbackend::destroyWindowObjects(*window);
        return nullptr;
    }
    sdlbackend::resetEventState();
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

bool destroyWindow(WindowHandle window)
{
    Backend& b = backend();
    if (!isLive(window)) return false;
    window->proc(window, kMsgDestroy, 0, 0);
    // The procedure may have destroyed the window itself meanwhile.
    if (!isLive(window)) return true;
    sdlbackend::destroyWindowObjects(*window);
    b.queue.clear();
    b.window.reset();
    return true;
}
