/** @file suspend_file.cpp  The suspended-game file: 2132 bytes, little-endian, all times
 *  relative to the moment of suspension so that the game goes on from the same point
 *  whenever it is resumed:
 *       0    16  per coil: armTick - pauseStartTick (i32)
 *      16   280  the Orb pool (10 x 28)
 *     296  1536  the Spark pool (64 x 24)
 *    1832   280  the Bolt pool (10 x 28)
 *    2112     4  gameSpeed (f32)
 *    2116     8  aimAngle (f64)
 *    2124     4  pauseStartTick - gameStartTick (i32, the game time reached)
 *    2128     4  energy (i32) */
#include "frontend/suspend_file.h"

#include "frontend/screen_mode.h"
#include "game/game.h"
#include "game/records.h"
#include "program/program.h"

namespace {

constexpr size_t kCoilsOffset = 0;
constexpr size_t kOrbsOffset = 16;
constexpr size_t kSparksOffset = 296;
constexpr size_t kBoltsOffset = 1832;
constexpr size_t kSpeedOffset = 2112;
constexpr size_t kAimOffset = 2116;
constexpr size_t kTimeOffset = 2124;
constexpr size_t kEnergyOffset = 2128;
static_assert(kOrbsOffset + 10 * kOrbBytes == kSparksOffset &&
              kSparksOffset + 64 * kSparkBytes == kBoltsOffset &&
              kBoltsOffset + 10 * kBoltBytes == kSpeedOffset &&
              kEnergyOffset + 4 == kSuspendFileSize);

/** The game as the bytes of the file. */
void encodeGame(uint8_t* out)
{
    for (int k = 0; k < 4; ++k)
        putLe32(out + kCoilsOffset + 4 * k, game.coils[k].armTick - game.pauseStartTick);
    for (int i = 0; i < 10; ++i)
        encodeOrb(game.orbs[i], out + kOrbsOffset + kOrbBytes * i);
    for (int i = 0; i < 64; ++i)
        encodeSpark(game.sparks[i], out + kSparksOffset + kSparkBytes * i);
    for (int i = 0; i < 10; ++i)
        encodeBolt(game.bolts[i], out + kBoltsOffset + kBoltBytes * i);
    putLeF32(out + kSpeedOffset, game.gameSpeed);
    putLeF64(out + kAimOffset, game.aimAngle);
    putLe32(out + kTimeOffset, game.pauseStartTick - game.gameStartTick);
    putLeI32(out + kEnergyOffset, game.energy);
}

void readField(FileHandle file, uint8_t* bytes, size_t offset, uint32_t size)
{
    uint32_t done = 0;
    readFile(file, bytes + offset, size, &done);
}

} // namespace

void suspendGame()
{
    if (game.paused == 0) {
        game.paused = 1;
        game.pauseStartTick = program.clock.tick;
    }

    char path[kPathCapacity + 16];
    dataFilePath("mvemra.dat", path, sizeof path);
    // Create-new: a file left over from before is never overwritten (the game is lost).
    const FileHandle file = openFile(path, kGenericWrite, kCreateNew, kAttributeHidden);
    if (file != kInvalidFile) {
        uint8_t bytes[kSuspendFileSize];
        encodeGame(bytes);
        uint32_t done = 0;
        bool written = writeFile(file, bytes, kSuspendFileSize, &done);
        written = flushFile(file) && written;
        written = closeFile(file) && written;
        // A file cut short (a full disk) would resume a different game: remove it.
        if (!written) deleteFile(path);
    }
    program.Running = 0;
}

void resumeGame(FileHandle file)
{
    newGame();
    game.paused = 0;
    program.clock.tick = getTickCount();
    setScreenMode(Playing); // pauses: pauseStartTick is now the moment of resuming

    // Fields the file does not reach keep their new-game values: start from the bytes of
    // the new game and let each read overwrite what it reaches.
    uint8_t bytes[kSuspendFileSize];
    encodeGame(bytes);
    for (int k = 0; k < 4; ++k)
        readField(file, bytes, kCoilsOffset + 4 * k, 4);
    readField(file, bytes, kOrbsOffset, 10 * kOrbBytes);
    readField(file, bytes, kSparksOffset, 64 * kSparkBytes);
    readField(file, bytes, kBoltsOffset, 10 * kBoltBytes);
    readField(file, bytes, kSpeedOffset, 4);
    readField(file, bytes, kAimOffset, 8);
    readField(file, bytes, kTimeOffset, 4);
    readField(file, bytes, kEnergyOffset, 4);
    closeFile(file);

    for (int k = 0; k < 4; ++k)
        game.coils[k].armTick = game.pauseStartTick + getLe32(bytes + kCoilsOffset + 4 * k);
    for (int i = 0; i < 10; ++i)
        decodeOrb(bytes + kOrbsOffset + kOrbBytes * i, game.orbs[i]);
    for (int i = 0; i < 64; ++i)
        decodeSpark(bytes + kSparksOffset + kSparkBytes * i, game.sparks[i]);
    for (int i = 0; i < 10; ++i)
        decodeBolt(bytes + kBoltsOffset + kBoltBytes * i, game.bolts[i]);
    game.gameSpeed = getLeF32(bytes + kSpeedOffset);
    game.aimAngle = getLeF64(bytes + kAimOffset);
    game.gameStartTick = game.pauseStartTick - getLe32(bytes + kTimeOffset);
    game.energy = getLeI32(bytes + kEnergyOffset);
}
