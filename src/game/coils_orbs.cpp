/** @file coils_orbs.cpp  The coil cycle (rest, arm and blink, discharge) and the orbs: their
 *  release, the pull of the ball, the turret's deflection and the bounce off the ball. */
#include "game/game.h"

#include "base/numeric.h"
#include "base/random.h"
#include "program/program.h"
#include "sound/sound.h"

#include <cmath>

namespace {

constexpr float kCentre = 120.0f;
constexpr float kTurretRadius = 20.0f;
constexpr float kBallRadius = 24.0f;

/** The blink phase of a coil armed `h` ms ago: lit while (h * h / 1800000) is even, so
 *  the k-th change comes at sqrt(1800000 k) ms and the blinking quickens. The square
 *  wraps like the device's 32-bit multiply. */
int32_t blinkState(uint32_t h)
{
    const uint32_t q = (h * h) / 1800000u;
    return (q % 2u == 0u) ? 1 : 0;
}

void dischargeCoil(Coil& coil, uint32_t now)
{
    const uint32_t r = static_cast<uint32_t>(randomBelow(2000));
    coil.armedSoundPlayed = 0;
    coil.armTick = now + r + restDelay(); // the rest follows the pace before it drops
    game.gameSpeed -= 0.05f;
    // Orb or strike with equal chance, whether or not an orb slot is free.
    if (randomBelow(2) == 0) {
        spawnOrb(static_cast<float>(coil.x), static_cast<float>(coil.y));
    } else {
        strikeBall();
    }
    playGameEffect(SoundDischarge); // silent once the strike has started the explosion
}

} // namespace

void updateCoils()
{
    const uint32_t now = program.clock.tick;
    for (Coil& coil : game.coils) {
        if (!tickBefore(coil.armTick, now)) {
            // A flash end of 0 was never set (no bolt has hit the coil): ticks compare with
            // wrap-around, and from 2^31 on 0 would count as later than the tick.
            coil.state = coil.hitFlashEnd != 0 && tickBefore(now, coil.hitFlashEnd) ? 2 : 0;
            continue;
        }
        if (coil.armedSoundPlayed == 0) {
            coil.armedSoundPlayed = 1;
            playGameEffect(SoundArm);
        }
        const uint32_t h = now - coil.armTick;
        coil.state = blinkState(h);
        if (h > restDelay()) dischargeCoil(coil, now);
    }
}

bool spawnOrb(float x, float y)
{
    for (Orb& orb : game.orbs) {
        if (orb.active != 0) continue;
        orb.x = x;
        orb.y = y;
        orb.fade = 0.0f;
        orb.active = 1;
        orb.vx = kCentre - x;
        orb.vy = kCentre - y;
        return true;
    }
    return false;
}

bool orbContact(Orb& orb, float cx, float cy, float radius, float speed, float dt)
{
    // The point P of the orb's path nearest to the centre Q: the path (through p and
    // p + v) meets the line through Q along (-vy, vx). Lines as a x + b y = c.
    const float x1 = orb.x, y1 = orb.y;
    const float x2 = orb.x + orb.vx, y2 = orb.y + orb.vy;
    const float a1 = y1 - y2;
    const float b1 = x2 - x1;
    const float c1 = a1 * x1 + b1 * y1;
    const float x3 = cx, y3 = cy;
    const float x4 = cx - orb.vy, y4 = cy + orb.vx;
    const float a2 = y3 - y4;
    const float b2 = x4 - x3;
    const float c2 = a2 * x3 + b2 * y3;
    const float determinant = a1 * b2 - b1 * a2;
    if (determinant == 0.0f) return false; // the orb stands still
    const float px = (c1 * b2 - b1 * c2) / determinant;
    const float py = (a1 * c2 - c1 * a2) / determinant;

    const float qpx = cx - px, qpy = cy - py;
    const float miss2 = qpx * qpx + qpy * qpy;
    const float radius2 = radius * radius;
    if (!(miss2 < radius2)) return false; // the path passes outside the circle

    // Only now the square roots: the entry point E where the path first meets the circle.
    const float length =
        static_cast<float>(std::sqrt(static_cast<double>(orb.vx * orb.vx + orb.vy * orb.vy)));
    const float ux = orb.vx / length, uy = orb.vy / length;
    const float k = static_cast<float>(std::sqrt(static_cast<double>(radius2 - miss2)));
    const float ex = px - ux * k, ey = py - uy * k;

    // How many frames of this length until the orb reaches E (negative: E lies behind).
    const float alongX = ex - orb.x, alongY = ey - orb.y;
    const float t =
        std::fabs(alongX) >= std::fabs(alongY) ? alongX / (orb.vx * dt) : alongY / (orb.vy * dt);
    // Too far ahead or behind for this frame. A t that is not a number (an orb resting
    // exactly on E in a frame of no time) is no contact either.
    if (!(std::fabs(t) <= 1.5f)) return false;

    // Mirror the direction at the tangent in E and leave from E for the rest of the frame.
    const float nx = (ex - cx) / radius, ny = (ey - cy) / radius;
    const float dot = ux * nx + uy * ny;
    const float outx = ux - 2.0f * dot * nx, outy = uy - 2.0f * dot * ny;
    const float newSpeed = speed == kKeepSpeed ? length : speed;
    orb.vx = outx * newSpeed;
    orb.vy = outy * newSpeed;
    const float rest = 1.0f - std::fabs(t);
    orb.x = ex + orb.vx * dt * rest;
    orb.y = ey + orb.vy * dt * rest;
    return true;
}

void updateOrbs()
{
    const float dt = program.clock.dt;
    const Point2 muzzle = muzzlePoint();
    const float deflectSpeed =
        200.0f * static_cast<float>(std::sqrt(static_cast<double>(game.gameSpeed)));
    for (Orb& orb : game.orbs) {
        if (orb.active == 0) continue;

        // The pull grows with the square of the distance from the centre.
        const float dx = kCentre - orb.x, dy = kCentre - orb.y;
        const float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        orb.vx += dx * game.gameSpeed * dt * d * 0.05f;
        orb.vy += dy * game.gameSpeed * dt * d * 0.05f;

        bool bounced = false;
        if (orbContact(orb, muzzle.x, muzzle.y, kTurretRadius, deflectSpeed, dt)) {
            bounced = true;
            playGameEffect(SoundDeflect);
        }
        if (game.explosionEndTick == 0 &&
            orbContact(orb, kCentre, kCentre, kBallRadius, kKeepSpeed, dt)) {
            bounced = true;
            game.energy = wrapAdd(game.energy, -5);
            playGameEffect(SoundBallHit);
            if (game.energy <= 0) explodeBall();
        }
        if (!bounced) {
            orb.x += orb.vx * dt;
            orb.y += orb.vy * dt;
        }

        orb.vx *= 0.999f;
        orb.vy *= 0.999f;
        if (orb.fade < 1.0f) {
            orb.fade += 2.0f * dt;
            orb.vx *= 0.5f;
            orb.vy *= 0.5f;
        }
    }
}
