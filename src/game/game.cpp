/** @file game.cpp  The game state, new game, pause and resume, the rebase of the game
 *  clock and the game step in its fixed order. */
#include "game/game.h"

#include "base/maths.h"
#include "base/numeric.h"
#include "base/random.h"
#include "program/program.h"
#include "program/world.h"
#include "sound/sound.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
/** -pi/4 held as a float, then widened: the aim of a new game. */
constexpr double kStartAim = static_cast<double>(-0.78539819f);

} // namespace

void newGame()
{
    const uint32_t start = getTickCount();
    program.clock.tick = start;

    for (int k = 0; k < 4; ++k) {
        Coil& coil = game.coils[k];
        coil.armTick =
            start + 2500u * static_cast<uint32_t>(k + 1) + static_cast<uint32_t>(randomBelow(5000));
        coil.armedSoundPlayed = 0;
    }
    for (Bolt& bolt : game.bolts)
        bolt.active = 0;
    for (Orb& orb : game.orbs)
        orb.active = 0;
    for (int k = 0; k < 64; ++k) {
        Spark& spark = game.sparks[k];
        // Sparks 1, 3, 5 and 7 start half an orbit ahead of their partners.
        spark.angle = (k % 16 == 8) ? kPi : 0.0f;
        spark.angularSpeed = kHalfPi;
        spark.visible = 1;
    }
    for (Shard& shard : game.shards)
        shard.active = 0;
    game.aimAngle = kStartAim;

    Orb& first = game.orbs[0];
    first.x = static_cast<float>(game.coils[0].x);
    first.y = static_cast<float>(game.coils[0].y);
    first.vx = 0.0f;
    first.vy = 0.0f;
    first.fade = 0.0f;
    first.active = 1;

    game.gameRunning = 1;
    ++highScores.gamesStarted;
    game.energy = 100;
    game.explosionEndTick = 0;
    game.gameStartTick = start;
    game.gameSpeed = 0.5f;
    placeSparksForNewGame();
}

bool togglePause()
{
    const bool wasPaused = game.paused != 0;
    game.paused = wasPaused ? 0 : 1;
    if (!wasPaused) {
        game.pauseStartTick = program.clock.tick;
    } else {
        // The pause does not count as time played, and the coils wait for it too. Hit
        // flashes and the explosion keep running on real time.
        const uint32_t pauseLength = program.clock.tick - game.pauseStartTick;
        for (Coil& coil : game.coils)
            coil.armTick += pauseLength;
        game.gameStartTick += pauseLength;
    }
    return game.paused != 0;
}

void rebaseGameTimers()
{
    // A game started while paused has its start in the past of the pause; resuming then
    // pushes its clock into the future. Restart the clock now and keep each coil's delay.
    // A start tick of 0 was never set: no game has been started or resumed yet (with
    // wrap-around comparison 0 would count as later than every tick from 2^31 on).
    const uint32_t now = program.clock.tick;
    if (game.gameStartTick == 0 || !tickBefore(now, game.gameStartTick)) return;
    const uint32_t shift = now - game.gameStartTick;
    for (Coil& coil : game.coils)
        coil.armTick += shift;
    game.gameStartTick = now;
    game.pauseStartTick = now;
}

uint32_t restDelay()
{
    // The wait is formed as a negative float turned into an unsigned tick offset; taken
    // modulo 2^32 that is the positive trunc(5000 / gameSpeed).
    return static_cast<uint32_t>(truncToInt32(5000.0f / game.gameSpeed));
}

Point2 muzzlePoint()
{
    const maths::SinCos aim = maths::sinCos(game.aimAngle);
    const float s = static_cast<float>(aim.sin);
    const float c = static_cast<float>(aim.cos);
    return {s * 25.0f + 120.0f, 120.0f - c * 25.0f};
}

void playGameEffect(int soundId)
{
    if (settings.SoundOn == 0 || game.explosionEndTick != 0) return;
    stopSound();
    playEffect(static_cast<SoundId>(soundId));
}

void gameStep()
{
    updateBolts();
    updateCoils();
    game.ballFrame = nextFrame(game.ballFrame, 25);
    updateOrbs();
    updateShards();
    updateSparks();
    updatePaceAndGlow();
}

void placeCoils()
{
    static constexpr int32_t kCoilPositions[4][2] = {{24, 26}, {215, 24}, {215, 210}, {26, 214}};
    for (int k = 0; k < 4; ++k) {
        game.coils[k].x = kCoilPositions[k][0];
        game.coils[k].y = kCoilPositions[k][1];
    }
}
