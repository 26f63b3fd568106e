/** @file screen_mode.cpp  Entering a screen mode, the carousel's turn between the four
 *  main screens, and the Intro's light fade and camera flight. */
#include "frontend/screen_mode.h"

#include "game/game.h"
#include "program/program.h"
#include "program/world.h"
#include "sound/sound.h"

#include <cmath>

namespace {

/** Leaving play for a menu (or entering play) freezes the game's clocks. */
void pauseGame()
{
    if (game.paused == 0) {
        game.paused = 1;
        game.pauseStartTick = program.clock.tick;
    }
}

void setCamera(Vec3 eye, Vec3 target, float rollCos)
{
    frontend.camera.eye = eye;
    frontend.camera.target = target;
    frontend.camera.rollCos = rollCos;
    frontend.camera.rollSin = 0.0f;
}

void setMainLight(float specular, float directionZ)
{
    for (float& s : program.MainLight.specular)
        s = specular;
    program.MainLight.direction = Vec3{-0.5f, 0.5f, directionZ};
    renderer.setLight(0, program.MainLight);
}

} // namespace

double faceAngle(int32_t mode)
{
    switch (mode) {
    case MainMenu: return kFaceMainMenu;
    case HighScores: return kFaceHighScores;
    case Playing:
    case NameEntry: return kFacePlaying;
    default: return kFaceOptions;
    }
}

void setScreenMode(int32_t mode)
{
    frontend.ScreenMode = mode;
    switch (mode) {
    case Playing:
    case NameEntry:
        pauseGame();
        // The target lies a hair below the eye's depth so the view axis is not vertical.
        setCamera({0.0f, 300.0f, -48.0f}, {0.0f, 0.0f, -48.01f}, -1.0f);
        renderer.cullMode = CullNone;
        setMainLight(0.8f, 0.70710677f);
        break;
    case Turning:
        pauseGame();
        renderer.cullMode = CullCounterClockwise;
        setCamera({0.0f, 0.01f, -64.0f}, {0.0f, 0.0f, 0.0f}, -1.0f);
        setMainLight(0.9f, -0.70710677f);
        stopSound();
        break;
    case Intro:
        setCamera({300.0f, 170.0f, 200.0f}, {0.0f, 5.0f, 0.0f}, 1.0f);
        renderer.cullMode = CullCounterClockwise;
        renderer.setLight(0, program.IntroLight);
        break;
    case MainMenu:
    case HighScores:
    case Options:
        frontend.PendingMode = mode;
        frontend.CarouselAngle = faceAngle(mode);
        frontend.CarouselTarget = frontend.CarouselAngle;
        break;
    default: break;
    }
}

void startTurning(int32_t mode)
{
    setScreenMode(Turning);
    frontend.PendingMode = mode;
    // The turn starts from the face last reached; it always goes the direct way.
    frontend.CarouselTarget = faceAngle(mode);
}

void carouselStep()
{
    FrontEndState& f = frontend;
    // A turn whose target equals its start (never started by the menus) still ends.
    if (f.CarouselTarget == f.CarouselAngle && f.ScreenMode != Turning) return;
    const float dt = program.clock.dt;
    const double gap = std::fabs(f.CarouselTarget - f.CarouselAngle);
    if (gap < 0.02) {
        if (f.CarouselOffset <= 1.0f) {
            f.CarouselAngle = f.CarouselTarget;
            f.CarouselOffset = 0.0f;
            setScreenMode(f.PendingMode);
        } else {
            f.CarouselOffset = f.CarouselOffset - f.CarouselOffset * dt * 5.0f;
        }
    } else if (f.CarouselOffset < 10.0f) {
        f.CarouselOffset = f.CarouselOffset + (15.0f - f.CarouselOffset) * dt * 5.0f;
    } else {
        // A frame of 0.4 s or more throws the angle at least as far past the target as it
        // was before: steady frames that long would swing wider and wider and the turn
        // would never end, so such a frame lands on the target instead. Every shorter
        // frame takes the formula as it stands (a long one overshoots and the turn comes
        // back from the other side; a frame of no time leaves the angle where it is).
        if (static_cast<double>(dt) * 5.0 >= 2.0) {
            f.CarouselAngle = f.CarouselTarget;
        } else {
            f.CarouselAngle = f.CarouselAngle +
                              (f.CarouselTarget - f.CarouselAngle) * static_cast<double>(dt) * 5.0;
        }
    }
}

void introStep()
{
    if (frontend.ScreenMode != Intro) return;
    const float dt = program.clock.dt;
    LightRecord& light = program.IntroLight;
    // Each colour is judged by its red component; a component may pass its limit by one step.
    const auto fadeUp = [dt](float(&colour)[3], float limit) {
        if (colour[0] < limit)
            for (float& c : colour)
                c = c + dt * 0.2f;
    };
    fadeUp(light.ambient, 0.8f);
    fadeUp(light.diffuse, 0.9f);
    fadeUp(light.specular, 0.8f);
    renderer.setLight(0, light);

    // The eye flies in a straight line to (-120, 0, 32) at 80 units per second.
    Vec3& eye = frontend.camera.eye;
    const float dx = eye.x + 120.0f;
    const float dy = eye.y;
    const float dz = eye.z - 32.0f;
    const float squares = dy * dy + dx * dx + dz * dz;
    const float dist = static_cast<float>(std::sqrt(static_cast<double>(squares)));
    if (dist > 1.0f) {
        const float inv = 1.0f / dist;
        eye.x = eye.x - dx * inv * dt * 80.0f;
        eye.z = eye.z - dz * inv * dt * 80.0f;
        eye.y = eye.y - dy * inv * dt * 80.0f;
    } else {
        frontend.IntroTimer = frontend.IntroTimer + dt;
        if (frontend.IntroTimer >= 3.0f) setScreenMode(MainMenu);
    }
}
