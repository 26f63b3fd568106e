/** @file bolts.cpp  Firing bolts from the turret's muzzle and flying them; a bolt near a
 *  coil is absorbed and knocks an armed coil back to rest. */
#include "game/game.h"

#include "base/maths.h"
#include "base/numeric.h"
#include "base/random.h"
#include "program/program.h"

void fireBolt()
{
    for (Bolt& bolt : game.bolts) {
        if (bolt.active != 0) continue;
        bolt.active = 1;
        const maths::SinCos aim = maths::sinCos(game.aimAngle);
        const float s = static_cast<float>(aim.sin);
        const float c = static_cast<float>(aim.cos);
        bolt.x = s * 25.0f + 120.0f;
        bolt.y = 120.0f - c * 25.0f;
        bolt.vx = s * 200.0f;
        bolt.vy = -c * 200.0f;
        bolt.frame = 0;
        bolt.charge = 0.0f;
        return;
    }
}

void updateBolts()
{
    const float dt = program.clock.dt;
    const uint32_t now = program.clock.tick;
    for (Bolt& bolt : game.bolts) {
        if (bolt.active == 0) continue;

        for (Coil& coil : game.coils) {
            const float dx = static_cast<float>(coil.x) - bolt.x;
            const float dy = static_cast<float>(coil.y) - bolt.y;
            if (!(dx * dx + dy * dy < 2500.0f)) continue;
            // Within 50 pixels: the coil drains the bolt, armed or not. The bolt still
            // finishes this update after it has gone.
            bolt.charge -= 8.0f * dt;
            if (bolt.charge < 0.0f) bolt.active = 0;
            if (tickBefore(coil.armTick, now)) {
                coil.armedSoundPlayed = 0;
                coil.state = 2;
                coil.hitFlashEnd = now + 1000u;
                const uint32_t r = static_cast<uint32_t>(randomBelow(2000));
                coil.armTick = now + r + restDelay();
            }
        }

        bolt.x += bolt.vx * dt;
        bolt.y += bolt.vy * dt;
        bolt.frame = nextFrame(bolt.frame, 25);
        if (bolt.x < -8.0f || bolt.x > 248.0f || bolt.y < -8.0f || bolt.y > 328.0f) bolt.active = 0;
        if (bolt.charge < 1.0f) bolt.charge += 4.0f * dt;
    }
}
