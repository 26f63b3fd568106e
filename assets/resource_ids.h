/** @file resource_ids.h  The numbers of the game's resources. The generator writes each
 *  resource under its number and the game looks it up by the same number (with its type:
 *  bitmap, WAVE or model), so both sides name them from this one list. */
#pragma once

/** The 21 bitmaps. */
enum BitmapResource : int {
    BitmapArena = 101,
    BitmapOrbBody = 103,
    BitmapBallMask = 104,
    BitmapBallFrames = 105,
    BitmapLogo = 106,
    BitmapSparkMask = 107, ///< loaded twice: the spark mask and the spark colours
    BitmapOrbShadow = 108,
    BitmapHighScoresBg = 113,
    BitmapMainMenuBg = 114,
    BitmapOptionsBg = 115,
    BitmapGridBg = 116,
    BitmapFont = 118,
    BitmapCoilLightMask = 122,
    BitmapCoilLightColours = 123,
    BitmapBoltFrames = 124,
    BitmapSoundIcon = 127,
    BitmapBarOff = 128,
    BitmapBarOn = 129,
    BitmapLightningFrames = 135,
    BitmapShardMask = 137, ///< loaded twice: the shard mask and the white shards
    BitmapHudPanel = 138,
};

/** The nine WAVE sounds. */
enum WaveResource : int {
    WaveDeflect = 109, ///< also the format the wave-output device is opened with
    WaveArm = 125,
    WaveBallHit = 134,
    WaveExplosion = 139,
    WaveTick = 140,
    WaveTurn = 141,
    WaveSelect = 142,
    WaveDischarge = 143,
    WaveFire = 145,
};

/** The three models. */
enum ModelResource : int {
    ModelTurret = 102,
    ModelCarousel = 111,
    ModelEyeball = 121,
};
