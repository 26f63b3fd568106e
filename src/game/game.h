/** @file game.h  The state of a game: variables, the five pools and their records,
 *  and the operations that start, pause and advance a game. The state itself is
 *  `game`, a part of the world (program/world.h). */
#pragma once

#include "program/world.h"

#include <cstddef>
#include <cstdint>

/** Puts the four coils at their places in the arena (once, at program start). */
void placeCoils();
/** Starts a new game (pause state, ball frame, flash and glow untouched). */
void newGame();
/** Pauses a running game or resumes a paused one; returns the new `paused`. */
bool togglePause();
/** Launches one bolt from the muzzle if a slot is free. */
void fireBolt();
/** Places an orb at (x, y); false when all ten slots are in use. */
bool spawnOrb(float x, float y);
void strikeBall();
void explodeBall();
/** One step of the game simulation (bolts, coils, ball frame, orbs, shards, sparks,
 *  pace and glow). The frame update checks for the end of the game right after it. */
void gameStep();
/** Moves the game clock forward when it lies in the future (last step of every frame). */
void rebaseGameTimers();

/** A new game waits paused for its first step: its sparks stand at their start points
 *  (each trail gathered on its head) in the colour of the first glow update, so that the
 *  waiting picture is the one the first step continues from. */
void placeSparksForNewGame();

// The pieces of the game step, in the order gameStep runs them.

/** Moves the flying bolts; a bolt within 50 pixels of a coil drains and knocks an
 *  armed coil back to rest. */
void updateBolts();
/** Arms, blinks and discharges the four coils against the frame tick. */
void updateCoils();
/** Pulls, deflects, bounces, moves, damps and fades in the active orbs. */
void updateOrbs();
void updateShards();
/** Shifts each spark's trail and moves its head one step along its orbit. */
void updateSparks();
/** Raises the pace, picks the glow target and spark speeds from it, eases the glow
 *  colour and refills the spark colour surface. */
void updatePaceAndGlow();

// Helpers shared by the game's own files and the input handlers.

/** The rest of a coil after a discharge or a hit, and the time an armed coil blinks
 *  before it discharges: trunc(5000 / gameSpeed) milliseconds, taken modulo 2^32
 *  (defined for any gameSpeed: 0 gives 2^31 - 1, NaN gives 0). */
uint32_t restDelay();

struct Point2 {
    float x, y;
};
/** The muzzle: 25 pixels from the arena centre in the aim direction. */
Point2 muzzlePoint();

/** Speed argument of orbContact that keeps the orb's own speed. */
constexpr float kKeepSpeed = -1.0f;
/** Contact of an orb moving along its velocity with a circle of centre (cx, cy) and
 *  radius `radius`, `dt` seconds per frame. On contact the orb is mirrored at the
 *  circle's tangent, placed on its way out with the new speed (`speed`, or its own
 *  for kKeepSpeed) and true is returned; otherwise the orb is left as it was. */
bool orbContact(Orb& orb, float cx, float cy, float radius, float speed, float dt);

/** Plays a game effect (stopping what plays first) when sound is on and the ball is
 *  intact. */
void playGameEffect(int soundId);

/** Adds with wrap-around, as the device's 32-bit registers do (no overflow). */
inline int32_t wrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
/** An animation frame one step on, back to 0 when it reaches `count`. Frames restored
 *  from a file can hold any value; the step wraps instead of overflowing. */
inline int32_t nextFrame(int32_t frame, int32_t count)
{
    const int32_t next = wrapAdd(frame, 1);
    return next >= count ? 0 : next;
}
