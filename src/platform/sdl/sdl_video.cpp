/** @file sdl_video.cpp  The game's window and the presentation of frames.
 *
 *  One resizable window shows the 240 x 320 screen scaled up by whole pixels, with the
 *  program's icon. A frame goes through SDL's renderer (an RGB565 streaming texture that
 *  the GPU scales) or, where OpenGL renders on the CPU, is enlarged by our own scaler into
 *  the window's surface (frame_scaler.h says why). Presents are paced to the display's
 *  refresh rate; a frame equal to the one on screen is not presented again, but the pass
 *  still waits its refresh period, so the loop never spins. */
#include "platform/sdl/sdl_state.h"

#include "platform/door.h"

#include "platform/sdl/single_instance.h"
#include "platform/sdl/window_icon.h"

#include <SDL_opengl.h>

#include <cstring>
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

/** The program's icon on the window (title bar, task switcher). */
void setIcon(SDL_Window* window)
{
    // SDL only reads the pixels: the surface borrows the constant array.
    const SdlSurfacePtr icon{SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(kWindowIconRgba), kWindowIconSize, kWindowIconSize, 32,
        kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32)};
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon.get());
}

/** True when the renderer draws on the CPU: SDL's software renderer, or OpenGL whose
 *  implementation is a software rasteriser. */
bool rendersInSoftware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer made its OpenGL context current when it was created.
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr || SDL_GL_GetCurrentContext() == nullptr) return false;
    return isSoftwareGl(reinterpret_cast<const char*>(getString(GL_RENDERER)));
}

/** Presents into the window's own surface from now on; false when it has none of 32 bits
 *  per pixel. */
bool useWindowSurface(Window& window)
{
    // SDL would otherwise back the surface with a texture of its own renderer: OpenGL
    // again. Read when the first window surface is made.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const SDL_Surface* surface = SDL_GetWindowSurface(window.sdl.get());
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
    window.useSurface = true;
    return true;
}

bool createRendererObjects(Window& window)
{
    if (window.renderer == nullptr)
        window.renderer.reset(SDL_CreateRenderer(window.sdl.get(), -1, SDL_RENDERER_SOFTWARE));
    if (window.renderer == nullptr) return false;
    if (SDL_RenderSetLogicalSize(window.renderer.get(), kWidth, kHeight) != 0) return false;
    SDL_RenderSetIntegerScale(window.renderer.get(), SDL_TRUE);
    window.texture.reset(SDL_CreateTexture(window.renderer.get(), SDL_PIXELFORMAT_RGB565,
                                           SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight));
    if (window.texture == nullptr) return false;
    SDL_SetTextureScaleMode(window.texture.get(), SDL_ScaleModeNearest);
    return true;
}

bool createWindowObjects(Window& window, const char* title, bool visible)
{
    const int scale = initialScale();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    window.sdl.reset(SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      kWidth * scale, kHeight * scale, flags));
    if (window.sdl == nullptr) return false;
    window.renderer.reset(SDL_CreateRenderer(window.sdl.get(), -1,
                                             SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    if (window.renderer != nullptr && rendersInSoftware(window.renderer.get()))
        window.renderer.reset();
    if (window.renderer != nullptr || !useWindowSurface(window)) {
        if (!createRendererObjects(window)) return false;
    }
    // After the renderer, which may have made the window anew for OpenGL: the new X11
    // window would have neither the icon nor the minimum size (one whole picture).
    setIcon(window.sdl.get());
    SDL_SetWindowMinimumSize(window.sdl.get(), kWidth, kHeight);
    configurePacer(window);
    window.shownValid = false;
    window.redrawNeeded = true;
    // Black until the game presents its first frame.
    if (window.useSurface) {
        SDL_Surface* surface = SDL_GetWindowSurface(window.sdl.get());
        if (surface == nullptr) return false;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window.sdl.get());
    } else {
        SDL_SetRenderDrawColor(window.renderer.get(), 0, 0, 0, 255);
        SDL_RenderClear(window.renderer.get());
        SDL_RenderPresent(window.renderer.get());
    }
    return true;
}

/** The palette from RGB565 to the surface's pixels: SDL's own conversion, the one its
 *  renderer applies to the texture, so both ways show the same colours. */
bool preparePalette(Window& window, const SDL_PixelFormat& format)
{
    if (!window.palette.empty() && window.paletteFormat == format.format) return true;
    std::vector<uint16_t> all(65536);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint16_t>(i);
    window.palette.assign(65536, 0);
    if (SDL_ConvertPixels(65536, 1, SDL_PIXELFORMAT_RGB565, all.data(), 65536 * 2, format.format,
                          window.palette.data(), 65536 * 4) != 0) {
        window.palette.clear();
        return false;
    }
    window.paletteFormat = format.format;
    return true;
}

/** Draws frame rows first..last into the window's surface (everything when `full`) and
 *  says which rectangle to show; false when there is no surface to draw into. */
bool drawIntoSurface(Window& window, const uint16_t* frame, int first, int last, bool full,
                     SDL_Rect* shown)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window.sdl.get());
    if (surface == nullptr || surface->format->BytesPerPixel != 4 ||
        !preparePalette(window, *surface->format))
        return false;
    const FramePlacement place = placeFrame(surface->w, surface->h);
    if (full) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    *shown = SDL_Rect{0, 0, surface->w, surface->h};
    // A surface smaller than the frame (never below the window's minimum size) shows black.
    if (place.left < 0 || place.top < 0) return true;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    const int top = place.top + first * place.scale;
    scaleRows(frame, window.palette.data(), first, last, place.scale,
              pixels + static_cast<ptrdiff_t>(top) * surface->pitch + place.left * 4,
              surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!full)
        *shown = SDL_Rect{place.left, top, kWidth * place.scale, (last - first + 1) * place.scale};
    return true;
}

void drawWithRenderer(Window& window, const uint16_t* frame, int first, int last)
{
    const SDL_Rect rows{0, first, kWidth, last - first + 1};
    SDL_UpdateTexture(window.texture.get(), &rows, frame + first * kWidth, kWidth * 2);
    SDL_SetRenderDrawColor(window.renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(window.renderer.get());
    SDL_RenderCopy(window.renderer.get(), window.texture.get(), nullptr, nullptr);
}

double msSince(uint64_t counter)
{
    const double ticksPerMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    return static_cast<double>(SDL_GetPerformanceCounter() - counter) / ticksPerMs;
}

/** A pass that presents nothing still takes one refresh period, so the loop never spins. */
void waitWithoutPresent()
{
    Backend& b = backend();
    if (b.lastPresent != 0) {
        const uint32_t delay = b.pacer.delayWithoutPresent(msSince(b.lastPresent));
        if (delay > 0) SDL_Delay(delay);
    }
    b.lastPresent = SDL_GetPerformanceCounter();
}

void present(Window& window, const uint16_t* frame)
{
    Backend& b = backend();
    if (window.useSurface ? window.sdl == nullptr
                          : window.renderer == nullptr || window.texture == nullptr)
        return;
    const bool full = window.redrawNeeded || !window.shownValid;
    int first = 0;
    int last = kHeight - 1;
    if (!full && !changedRows(frame, window.shown, &first, &last)) {
        waitWithoutPresent(); // the frame on screen is this frame
        return;
    }
    if (full) {
        first = 0;
        last = kHeight - 1;
    }
    SDL_Rect rect{};
    if (window.useSurface) {
        if (!drawIntoSurface(window, frame, first, last, full, &rect)) {
            window.shownValid = false;
            waitWithoutPresent();
            return;
        }
    } else {
        drawWithRenderer(window, frame, first, last);
    }
    std::memcpy(window.shown + first * kWidth, frame + first * kWidth,
                static_cast<size_t>(last - first + 1) * kWidth * 2);
    window.shownValid = true;
    window.redrawNeeded = false;

    if (b.lastPresent != 0) {
        const uint32_t delay = b.pacer.delayBeforePresent(msSince(b.lastPresent));
        if (delay > 0) SDL_Delay(delay);
    }
    b.lastPresent = SDL_GetPerformanceCounter();
    if (window.useSurface)
        SDL_UpdateWindowSurfaceRects(window.sdl.get(), &rect, 1);
    else
        SDL_RenderPresent(window.renderer.get());
    b.pacer.presented(msSince(b.lastPresent));
}

} // namespace

void destroyWindowObjects(Window& window)
{
    window.texture.reset();
    window.renderer.reset();
    window.sdl.reset();
}

void configurePacer(Window& window)
{
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window.sdl.get());
    const int refresh =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    // The window's surface is shown at once, never at the blank.
    SDL_RendererInfo info{};
    const bool vsync = window.renderer != nullptr &&
                       SDL_GetRendererInfo(window.renderer.get(), &info) == 0 &&
                       (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    backend().pacer.configure(refresh, vsync);
}

void frameNeedsRedraw()
{
    if (Window* window = backend().window.get()) window->redrawNeeded = true;
}

void windowToScreen(int x, int y, int* screenX, int* screenY)
{
    *screenX = x;
    *screenY = y;
    Window* window = backend().window.get();
    if (window == nullptr || !window->useSurface || window->sdl == nullptr) return;
    // Mouse positions come in window coordinates, the surface in pixels (HiDPI).
    const SDL_Surface* surface = SDL_GetWindowSurface(window->sdl.get());
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdl.get(), &width, &height);
    if (surface == nullptr || width <= 0 || height <= 0) return;
    const int64_t px = static_cast<int64_t>(x) * surface->w / width;
    const int64_t py = static_cast<int64_t>(y) * surface->h / height;
    placeFrame(surface->w, surface->h)
        .toFrame(static_cast<int>(px), static_cast<int>(py), screenX, screenY);
}

void toggleFullScreen(Window& window)
{
    if (window.sdl == nullptr) return;
    const bool full = (SDL_GetWindowFlags(window.sdl.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window.sdl.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

} // namespace sdlbackend

// --- the port -----------------------------------------------------------------

namespace port {

using sdlbackend::Backend;
using sdlbackend::backend;

void presentFrame(const uint16_t* pixels)
{
    if (Backend& b = backend(); b.window) sdlbackend::present(*b.window, pixels);
}

bool openWindow(const char* title, bool visible)
{
    Backend& b = backend();
    // One game for each data folder: a second copy leaves the window to the first. A
    // replay being watched writes no data file and needs no claim.
    if (!door::playingBack() && !sdlbackend::claimSingleInstance()) return false;
    if (!sdlbackend::startVideo()) return false;
    auto window = std::make_unique<sdlbackend::Window>();
    // On failure the window's owners release what was made.
    if (!sdlbackend::createWindowObjects(*window, title, visible)) return false;
    b.lastPresent = 0;
    b.window = std::move(window);
    sdlbackend::resetEventState(device::window());
    return true;
}

void closeWindow()
{
    Backend& b = backend();
    b.window.reset();
    sdlbackend::resetEventState(nullptr);
}

void setWindowTitle(const char* title)
{
    Backend& b = backend();
    if (b.window && b.window->sdl != nullptr) SDL_SetWindowTitle(b.window->sdl.get(), title);
}

void showWindow(bool visible)
{
    Backend& b = backend();
    if (!b.window || b.window->sdl == nullptr) return;
    if (visible)
        SDL_ShowWindow(b.window->sdl.get());
    else
        SDL_HideWindow(b.window->sdl.get());
}

} // namespace port
