/** @file sdl_owners.h  Owners of SDL's objects: each window, renderer, texture, surface,
 *  game controller and audio device the backend opens is held by one owner, which releases
 *  it once (at reset() or when the owner goes), so no path leaks one or frees it twice.
 *
 *  Nothing of SDL may run once the X display is gone (display_loss.h): that path ends the
 *  process with _exit(), which runs no destructor, and the backend's state (sdl_state.h)
 *  is never destroyed, so its owners release their objects only when the backend closes
 *  them on purpose, before SDL_Quit(). */
#pragma once

#include <SDL.h>

#include <memory>
#include <utility>

namespace sdlbackend {

struct SdlDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
    void operator()(SDL_GameController* controller) const { SDL_GameControllerClose(controller); }
};

using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using SdlRendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using SdlTexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;
using SdlSurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter>;
using SdlControllerPtr = std::unique_ptr<SDL_GameController, SdlDeleter>;

/** An open audio device (SDL names it by a number; 0 is none). */
class SdlAudioDevice {
  public:
    SdlAudioDevice() = default;
    explicit SdlAudioDevice(SDL_AudioDeviceID id) : id_(id) {}
    ~SdlAudioDevice() { reset(); }
    SdlAudioDevice(SdlAudioDevice&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    SdlAudioDevice& operator=(SdlAudioDevice&& other) noexcept
    {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    SDL_AudioDeviceID get() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    /** Closes the device: its callback has returned and is not called again. */
    void reset()
    {
        if (id_ != 0) SDL_CloseAudioDevice(id_);
        id_ = 0;
    }

  private:
    SDL_AudioDeviceID id_ = 0;
};

} // namespace sdlbackend
