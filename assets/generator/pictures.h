/** @file pictures.h  Every bitmap of the game: the backgrounds, the font sheet and the
 *  sprite sheets, painted and turned into palettised pictures. */
#pragma once

#include "palette.h"
#include "raster.h"

#include <string>
#include <vector>

namespace assetgen {

/** How the game uses a picture, which decides how it is palettised. */
enum class PictureKind {
    Opaque,     ///< copied as it is (backgrounds, colour sources of masked sprites)
    KeyedBlack, ///< black is see-through
    KeyedRed,   ///< pure red is see-through
    Mask,       ///< grey opacity mask
};

struct Picture {
    int number = 0;
    std::string name;
    PictureKind kind = PictureKind::Opaque;
    Image painting{1, 1}; ///< the picture as painted; coverage says where it is solid
    IndexedImage bitmap;  ///< what is written to the bitmap file
};

// Backgrounds (backgrounds.cpp), each 240 x 320 unless noted.
Image paintArena();
Image paintMainMenu();
Image paintHighScores();
Image paintOptions();
Image paintGrid();
Image paintLogo();     ///< 200 x 200, black around the emblem
Image paintHudPanel(); ///< 175 x 58, drawn at (65, 262) over the arena

// Sprites (sprites.cpp). Coverage marks the solid or opaque parts.
Image paintOrbBody();
Image paintOrbShadow();
Image paintBallFrames(); ///< 25 cells; coverage is the ball's mask
/** One frame (0..24) of the ball painted into a size x size picture that spans `view`
 *  units of the ball's 32-unit design cell, centred on the ball: the 32-pixel cell of the
 *  sprite sheet (view 32), or the same ball at a higher resolution with room round it for
 *  its lightning (the program's icon). */
Image paintBall(int frame, int size, float view = 32.0f);
Image paintSparkGlow();  ///< 8 cells; coverage is the glow
Image paintCoilLights(); ///< 3 cells; coverage is the round light
Image paintBoltFrames();
Image paintSoundIcon();
Image paintBar(bool filled);
/** The lightning round the ball, 12 cells from full energy to empty, painted as light
 *  over `beneath`: the 32 x 32 picture the cells are always drawn over. */
Image paintLightningFrames(const Image& beneath);
Image paintShardFrames(); ///< 36 cells; coverage is the shard

/** The numbers of all 21 pictures, in bitmap-number order. */
std::vector<int> pictureNumbers();

/** All 21 pictures, in bitmap-number order, painted and palettised. */
std::vector<Picture> makePictures();
/** The pictures of the given numbers (others are left out), in bitmap-number order, each
 *  the same as makePictures makes it. */
std::vector<Picture> makePictures(const std::vector<int>& numbers);
/** The same for the pictures that take a few milliseconds to paint (the sprites, the icons,
 *  the bars and the panel of the play screen): the others are left out. Calling it links
 *  none of the painting of the large pictures (the backgrounds, the logo, the font sheet,
 *  the lightning over the arena). */
std::vector<Picture> makeSmallPictures(const std::vector<int>& numbers);

// Screen positions the play screen's art is built around.

/** Top-left corner of the 32 x 32 cell where the play screen draws the ball and its
 *  lightning, over the middle of the arena. */
constexpr int kBallCellX = 104, kBallCellY = 104;

/** The coil lights' centres. */
struct CoilSocket {
    int x, y;
};
constexpr CoilSocket kCoilSockets[4] = {{24, 26}, {215, 24}, {215, 210}, {26, 214}};

} // namespace assetgen
