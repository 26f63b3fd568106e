/** @file pictures.cpp  The list of bitmaps and how each is palettised. */
#include "pictures.h"

#include "font.h"
#include "resource_ids.h"

namespace assetgen {

namespace {

// Builds the game's list of bitmaps by painting each picture and palettising it as its kind
// demands, keeping both the painting and the result. The kind picks the route: a mask keeps
// coverage alone and ignores the colour count and dithering, the others go through quantise with
// or without a key. Order matters inside makePictures, since the lightning is painted over colours
// read back from the finished arena.
Picture make(int number, const char* name, PictureKind kind, Image painting, int colours = 256,
             Dither dither = Dither::None)
{
    Picture p;
    p.number = number;
    p.name = name;
    p.kind = kind;
    p.painting = std::move(painting);
    // Reads p.painting, because the parameter has just been moved from.
    switch (kind) {
    case PictureKind::Mask: p.bitmap = greyMask(p.painting); break;
    case PictureKind::Opaque: p.bitmap = quantise(p.painting, {colours, dither, Key::None}); break;
    case PictureKind::KeyedBlack:
        p.bitmap = quantise(p.painting, {colours, dither, Key::Black});
        break;
    case PictureKind::KeyedRed: p.bitmap = quantise(p.painting, {colours, dither, Key::Red}); break;
    }
    return p;
}

/** A rectangle of a palettised picture as the colours it shows. */
Image coloursOf(const IndexedImage& img, int x0, int y0, int w, int h)
{
    // The rectangle must lie inside the picture, as colourAt does not check. The result has the
    // palette's colours, dithering included, not those of the painting.
    Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb8 c = img.colourAt(x0 + x, y0 + y);
            out.at(x, y) = {static_cast<float>(c.r), static_cast<float>(c.g),
                            static_cast<float>(c.b)};
        }
    return out;
}

} // namespace

std::vector<Picture> makePictures()
{
    std::vector<Picture> list;
    // Painted once and used for two bitmaps each, a mask and its colours, so the two line up pixel
    // for pixel.
    const Image ball = paintBallFrames();
    const Image coil = paintCoilLights();
    // Has to be the first entry pushed, because the next statement reads its bitmap through
    // list.back().
    list.push_back(
        make(BitmapArena, "arena", PictureKind::Opaque, paintArena(), 256, Dither::Diffuse));
    // The lightning is painted as light over the middle of the arena, where it is drawn.
    const Image underLightning = coloursOf(list.back().bitmap, kBallCellX, kBallCellY, 32, 32);
    list.push_back(make(BitmapOrbBody, "orbBody", PictureKind::KeyedBlack, paintOrbBody()));
    list.push_back(make(BitmapBallMask, "ballMask", PictureKind::Mask, ball));
    // The ordered pattern depends on position modulo 4, so cells 32 pixels apart get the same
    // offsets and unchanged parts look alike from frame to frame. Diffused error would depend on
    // the neighbouring pixels as well.
    list.push_back(
        make(BitmapBallFrames, "ballFrames", PictureKind::Opaque, ball, 256, Dither::Ordered));
    list.push_back(
        make(BitmapLogo, "logo", PictureKind::Opaque, paintLogo(), 256, Dither::Diffuse));
    list.push_back(make(BitmapSparkMask, "sparkMask", PictureKind::Mask, paintSparkGlow()));
    // Sixteen colours select the 4-bit format: pure red at entry 0 and up to 15 for the shadow.
    list.push_back(make(BitmapOrbShadow, "orbShadow", PictureKind::KeyedRed, paintOrbShadow(), 16));
    list.push_back(make(BitmapHighScoresBg, "highScoresBg", PictureKind::Opaque, paintHighScores(),
                        256, Dither::Diffuse));
    list.push_back(make(BitmapMainMenuBg, "mainMenuBg", PictureKind::Opaque, paintMainMenu(), 256,
                        Dither::Diffuse));
    list.push_back(make(BitmapOptionsBg, "optionsBg", PictureKind::Opaque, paintOptions(), 256,
                        Dither::Diffuse));
    list.push_back(
        make(BitmapGridBg, "gridBg", PictureKind::Opaque, paintGrid(), 256, Dither::Diffuse));
    list.push_back(make(BitmapFont, "font", PictureKind::KeyedBlack, makeFontSheet()));
    list.push_back(make(BitmapCoilLightMask, "coilLightMask", PictureKind::Mask, coil));
    // Opaque, so colours are kept even where coverage is low; the opacity is in the mask above.
    list.push_back(make(BitmapCoilLightColours, "coilLightColours", PictureKind::Opaque, coil));
    list.push_back(
        make(BitmapBoltFrames, "boltFrames", PictureKind::KeyedBlack, paintBoltFrames()));
    list.push_back(make(BitmapSoundIcon, "soundIcon", PictureKind::KeyedBlack, paintSoundIcon()));
    list.push_back(make(BitmapBarOff, "barOff", PictureKind::KeyedBlack, paintBar(false)));
    list.push_back(make(BitmapBarOn, "barOn", PictureKind::KeyedBlack, paintBar(true)));
    // Receives the arena as palettised, so the light is added to the colours that are really on
    // screen beneath it.
    list.push_back(make(BitmapLightningFrames, "lightningFrames", PictureKind::KeyedBlack,
                        paintLightningFrames(underLightning)));
    list.push_back(make(BitmapShardMask, "shardMask", PictureKind::Mask, paintShardFrames()));
    list.push_back(make(BitmapHudPanel, "hudPanel", PictureKind::Opaque, paintHudPanel(), 256,
                        Dither::Diffuse));
    return list;
}

} // namespace assetgen
