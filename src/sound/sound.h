/** @file sound.h  The nine sound effects on one wave-output device. There is no
 *  mixing: an effect that must cut in calls stopSound first. */
#pragma once

#include "platform/platform.h"

#include "resource_ids.h"

#include <cstdint>

/** The effects, in the order of their static instances. */
enum SoundId : int {
    SoundDeflect = 0,   ///< an orb deflected by the turret
    SoundArm = 1,       ///< a coil arms
    SoundBallHit = 2,   ///< an orb hits the ball
    SoundExplosion = 3, ///< the ball explodes
    SoundSelect = 4,    ///< a menu item is chosen
    SoundTick = 5,      ///< a cursor or a setting moves
    SoundTurn = 6,      ///< the carousel turns
    SoundDischarge = 7, ///< a coil discharges
    SoundFire = 8,      ///< a bolt is fired
};

/** The WAVE of each effect, in the order of SoundId. */
constexpr int kSoundWaveIds[9] = {WaveDeflect, WaveArm,  WaveBallHit,   WaveExplosion, WaveSelect,
                                  WaveTick,    WaveTurn, WaveDischarge, WaveFire};

class SoundEffect {
  public:
    virtual ~SoundEffect() = default;
    WaveOutHandle device = nullptr;
    WaveHeader header{};
    uint8_t* data = nullptr; ///< heap copy of the whole WAVE resource
};

extern WaveOutHandle soundDevice;
extern SoundEffect soundEffects[9];

/** Opens the device with the format of the deflect WAVE and loads and prepares the nine effects. */
void openSound();
/** Copies the WAVE resource and points the header at its "data" chunk; false (nothing
 *  loaded) when the resource is missing or its chunks lie about their sizes. */
bool load(SoundEffect& effect, int resourceId, WaveOutHandle device);
void prepare(SoundEffect& effect);
/** Queues the effect on the device; does not stop what plays. */
void playEffect(SoundEffect& effect);
inline void playEffect(SoundId id) { playEffect(soundEffects[id]); }
/** Stops what plays and empties the device's queue. */
void stopSound();
void release(SoundEffect& effect);
/** Stops the device, releases the nine effects and closes the device. */
void closeSound();
/** min(volume * volume, 65535), squared without overflow for any 32-bit volume. */
uint32_t deviceVolumeFor(int32_t volume);
/** Device volume = min(volume * volume, 65535). */
void setDeviceVolume(int32_t volume);
/** The WAVE id of the effect whose samples start at `data`, or -1. */
int waveIdOfSamples(const uint8_t* data);
