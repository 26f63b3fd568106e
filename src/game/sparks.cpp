/** @file sparks.cpp  The ball's energy, its explosion into shards, the sparks circling it
 *  with their trails and the pace of the game with the sparks' glow. */
#include "game/game.h"

#include "base/maths.h"
#include "base/numeric.h"
#include "base/random.h"
#include "program/program.h"
#include "program/world.h"
#include "sound/sound.h"

#include <cstring>

namespace {

constexpr float kPi = 3.1415927f;
/** The glow target of the starting pace. */
constexpr Rgb kSlowGlow{0, 255, 64};

/** The heads of the sparks on the second and fourth orbits, whose speed follows every
 *  change of pace, and those on the first and third, which only change at the top pace. */
constexpr int kFollowingHeads[4] = {2, 3, 6, 7};
constexpr int kFastHeads[4] = {0, 1, 4, 5};

void setHeadSpeeds(const int (&heads)[4], float speed)
{
    for (int g : heads)
        game.sparks[8 * g].angularSpeed = speed;
}

uint32_t packedColour(Rgb colour)
{
    return static_cast<uint32_t>(colour.r) | (static_cast<uint32_t>(colour.g) << 8) |
           (static_cast<uint32_t>(colour.b) << 16);
}

} // namespace

void strikeBall()
{
    game.energy = wrapAdd(game.energy, -20);
    if (game.energy <= 0) explodeBall();
    game.strikeFlash = 1;
}

void explodeBall()
{
    if (game.explosionEndTick != 0) return;
    game.explosionEndTick = getTickCount() + 5000u;
    for (Shard& shard : game.shards) {
        shard.active = 1;
        shard.frame = randomBelow(36);
        shard.x = 120.0f;
        shard.y = 120.0f;
        shard.vx = static_cast<float>(randomBelow(200) - 100);
        shard.vy = static_cast<float>(randomBelow(200) - 100);
    }
    if (settings.SoundOn != 0) {
        stopSound();
        playEffect(SoundExplosion);
    }
}

void updateShards()
{
    const float dt = program.clock.dt;
    for (Shard& shard : game.shards) {
        if (shard.active == 0) continue;
        shard.x += shard.vx * dt;
        shard.y += shard.vy * dt;
        shard.frame = nextFrame(shard.frame, 36);
    }
}

void updateSparks()
{
    const float dt = program.clock.dt;
    for (int g = 0; g < 8; ++g) {
        Spark* const records = &game.sparks[8 * g];
        // The trail: each copy takes the place of the one before it, newest first.
        for (int j = 7; j >= 1; --j) {
            std::memcpy(&records[j], &records[j - 1], sizeof(Spark));
            records[j].trailIndex = j;
        }
        Spark& head = records[0];
        const float radius = static_cast<float>(46 + 19 * (g / 2));
        const double angle = static_cast<double>(head.angle);
        const maths::SinCos sc = maths::sinCos(angle);
        head.x = static_cast<float>(sc.sin) * radius + 122.0f;
        head.y = static_cast<float>(sc.cos) * radius + 120.0f;
        head.angle += head.angularSpeed * game.gameSpeed * dt;
    }
}

void placeSparksForNewGame()
{
    for (int g = 0; g < 8; ++g) {
        Spark* const records = &game.sparks[8 * g];
        const float radius = static_cast<float>(46 + 19 * (g / 2));
        const double angle = static_cast<double>(records[0].angle);
        const maths::SinCos sc = maths::sinCos(angle);
        const float x = static_cast<float>(sc.sin) * radius + 122.0f;
        const float y = static_cast<float>(sc.cos) * radius + 120.0f;
        for (int j = 0; j < 8; ++j) {
            records[j].x = x;
            records[j].y = y;
        }
    }
    // The colour the first glow update gives (at the starting pace the target is the
    // slow green); the glow colour itself moves only there.
    const Rgb target = kSlowGlow;
    const Rgb first{static_cast<uint8_t>((game.glowColour.r + target.r) / 2),
                    static_cast<uint8_t>((game.glowColour.g + target.g) / 2),
                    static_cast<uint8_t>((game.glowColour.b + target.b) / 2)};
    game.sparkPixel = canvas.packColour(packedColour(first));
    surfaces.sparkColour.fill(game.sparkPixel);
}

void updatePaceAndGlow()
{
    game.gameSpeed += 0.005f * program.clock.dt;
    const float h = game.gameSpeed - 0.5f;
    if (h > 1.0f) {
        game.glowTarget = Rgb{255, 0, 64};
        setHeadSpeeds(kFollowingHeads, -kPi);
        setHeadSpeeds(kFastHeads, kPi);
    } else if (h > 0.75f) {
        game.glowTarget = Rgb{255, 128, 64};
        setHeadSpeeds(kFollowingHeads, -kPi / 2.0f);
    } else if (h > 0.5f) {
        game.glowTarget = Rgb{255, 255, 64};
        setHeadSpeeds(kFollowingHeads, -kPi / 4.0f);
    } else if (h > 0.25f) {
        game.glowTarget = Rgb{128, 255, 64};
        setHeadSpeeds(kFollowingHeads, kPi / 4.0f);
    } else {
        game.glowTarget = kSlowGlow;
    }

    // Halfway towards the target, halves rounded down: a rising channel stops one short.
    game.glowColour.r = static_cast<uint8_t>((game.glowColour.r + game.glowTarget.r) / 2);
    game.glowColour.g = static_cast<uint8_t>((game.glowColour.g + game.glowTarget.g) / 2);
    game.glowColour.b = static_cast<uint8_t>((game.glowColour.b + game.glowTarget.b) / 2);

    game.sparkPixel = canvas.packColour(packedColour(game.glowColour));
    surfaces.sparkColour.fill(game.sparkPixel);
}
