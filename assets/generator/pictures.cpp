/** @file pictures.cpp  The list of bitmaps and how each is palettised. */
#include "pictures.h"

#include "font.h"
#include "resource_ids.h"

#include <algorithm>
#include <optional>

namespace assetgen {

namespace {

// Palettises a painting the way its kind asks and keeps both in the Picture. Masks go through
// greyMask, so `colours` and `dither` have no effect on them. Dither defaults to None here, unlike
// in QuantiseOptions, so a picture that wants dithering has to ask for it.
Picture make(int number, const char* name, PictureKind kind, Image painting, int colours = 256,
             Dither dither = Dither::None)
{
    Picture p;
    p.number = number;
    p.name = name;
    p.kind = kind;
    // From here on the pixels are in p.painting and the parameter is moved from, so the cases
    // below must read the member.
    p.painting = std::move(painting);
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
    // Colours are read through the palette, so they are the quantised ones and not those of the
    // painting. Coverage stays at the constructor's 1. colourAt checks no bounds, so the rectangle
    // must lie inside the picture.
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

std::vector<Picture> makeSmallPictures(const std::vector<int>& numbers)
{
    // A plain search: repeated numbers still give one picture, and numbers that no test asks about
    // are ignored.
    const auto wanted = [&](int number) {
        return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
    };
    // Paintings that two pictures share are painted once, when the first of them is made.
    std::optional<Image> ball, coil;
    // Returns a reference to the cached painting. The by-value parameter of make() copies it, so
    // moving that copy into one Picture leaves the cache whole for the next.
    const auto ballPainting = [&]() -> const Image& {
        if (!ball) ball = paintBallFrames();
        return *ball;
    };
    const auto coilPainting = [&]() -> const Image& {
        if (!coil) coil = paintCoilLights();
        return *coil;
    };
    // Nothing sorts this list: pictures come out in the order of the tests below, whatever the
    // order of `numbers`. A new picture has to go at its place by number to keep the order the
    // header gives.
    std::vector<Picture> list;
    if (wanted(BitmapOrbBody))
        list.push_back(make(BitmapOrbBody, "orbBody", PictureKind::KeyedBlack, paintOrbBody()));
    // The mask takes the coverage and ballFrames the colours of one painting, so the cells of the
    // two line up.
    if (wanted(BitmapBallMask))
        list.push_back(make(BitmapBallMask, "ballMask", PictureKind::Mask, ballPainting()));
    if (wanted(BitmapBallFrames))
        list.push_back(make(BitmapBallFrames, "ballFrames", PictureKind::Opaque, ballPainting(),
                            256, Dither::Ordered));
    if (wanted(BitmapSparkMask))
        list.push_back(make(BitmapSparkMask, "sparkMask", PictureKind::Mask, paintSparkGlow()));
    if (wanted(BitmapOrbShadow))
        list.push_back(
            make(BitmapOrbShadow, "orbShadow", PictureKind::KeyedRed, paintOrbShadow(), 16));
    if (wanted(BitmapCoilLightMask))
        list.push_back(
            make(BitmapCoilLightMask, "coilLightMask", PictureKind::Mask, coilPainting()));
    if (wanted(BitmapCoilLightColours))
        list.push_back(
            make(BitmapCoilLightColours, "coilLightColours", PictureKind::Opaque, coilPainting()));
    if (wanted(BitmapBoltFrames))
        list.push_back(
            make(BitmapBoltFrames, "boltFrames", PictureKind::KeyedBlack, paintBoltFrames()));
    if (wanted(BitmapSoundIcon))
        list.push_back(
            make(BitmapSoundIcon, "soundIcon", PictureKind::KeyedBlack, paintSoundIcon()));
    if (wanted(BitmapBarOff))
        list.push_back(make(BitmapBarOff, "barOff", PictureKind::KeyedBlack, paintBar(false)));
    if (wanted(BitmapBarOn))
        list.push_back(make(BitmapBarOn, "barOn", PictureKind::KeyedBlack, paintBar(true)));
    if (wanted(BitmapShardMask))
        list.push_back(make(BitmapShardMask, "shardMask", PictureKind::Mask, paintShardFrames()));
    if (wanted(BitmapHudPanel))
        list.push_back(make(BitmapHudPanel, "hudPanel", PictureKind::Opaque, paintHudPanel(), 256,
                            Dither::Diffuse));
    return list;
}

std::vector<Picture> makePictures(const std::vector<int>& numbers)
{
    const auto wanted = [&](int number) {
        return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
    };
    // Both functions get the full list of numbers, and each picks out the ones it has a test for.
    std::vector<Picture> list = makeSmallPictures(numbers);
    // The lightning is painted as light over the middle of the arena, where it is drawn:
    // it needs the arena's picture, made even where the arena itself is not wanted.
    std::optional<Picture> arena;
    if (wanted(BitmapArena) || wanted(BitmapLightningFrames))
        arena = make(BitmapArena, "arena", PictureKind::Opaque, paintArena(), 256, Dither::Diffuse);
    // A copy, because the lightning below still reads the arena's bitmap.
    if (wanted(BitmapArena)) list.push_back(*arena);
    if (wanted(BitmapLogo))
        list.push_back(
            make(BitmapLogo, "logo", PictureKind::Opaque, paintLogo(), 256, Dither::Diffuse));
    if (wanted(BitmapHighScoresBg))
        list.push_back(make(BitmapHighScoresBg, "highScoresBg", PictureKind::Opaque,
                            paintHighScores(), 256, Dither::Diffuse));
    if (wanted(BitmapMainMenuBg))
        list.push_back(make(BitmapMainMenuBg, "mainMenuBg", PictureKind::Opaque, paintMainMenu(),
                            256, Dither::Diffuse));
    if (wanted(BitmapOptionsBg))
        list.push_back(make(BitmapOptionsBg, "optionsBg", PictureKind::Opaque, paintOptions(), 256,
                            Dither::Diffuse));
    if (wanted(BitmapGridBg))
        list.push_back(
            make(BitmapGridBg, "gridBg", PictureKind::Opaque, paintGrid(), 256, Dither::Diffuse));
    if (wanted(BitmapFont))
        list.push_back(make(BitmapFont, "font", PictureKind::KeyedBlack, makeFontSheet()));
    if (wanted(BitmapLightningFrames)) {
        // The arena is set whenever this branch runs, since the condition that makes it includes
        // the lightning's number. The cell covers pixels 104 to 135 both ways. It comes from the
        // bitmap, so the light is painted over the colours left after palettising.
        const Image under = coloursOf(arena->bitmap, kBallCellX, kBallCellY, 32, 32);
        list.push_back(make(BitmapLightningFrames, "lightningFrames", PictureKind::KeyedBlack,
                            paintLightningFrames(under)));
    }
    // Needed because the large pictures were appended after the small ones: the arena, for
    // example, follows every small picture until this sort.
    std::stable_sort(list.begin(), list.end(),
                     [](const Picture& a, const Picture& b) { return a.number < b.number; });
    return list;
}

// A number listed here also needs a test in makeSmallPictures or makePictures, or it is silently
// left out. A picture tested there but not listed here is missing from the full set.
std::vector<int> pictureNumbers()
{
    return {BitmapArena,
            BitmapOrbBody,
            BitmapBallMask,
            BitmapBallFrames,
            BitmapLogo,
            BitmapSparkMask,
            BitmapOrbShadow,
            BitmapHighScoresBg,
            BitmapMainMenuBg,
            BitmapOptionsBg,
            BitmapGridBg,
            BitmapFont,
            BitmapCoilLightMask,
            BitmapCoilLightColours,
            BitmapBoltFrames,
            BitmapSoundIcon,
            BitmapBarOff,
            BitmapBarOn,
            BitmapLightningFrames,
            BitmapShardMask,
            BitmapHudPanel};
}

std::vector<Picture> makePictures() { return makePictures(pictureNumbers()); }

} // namespace assetgen
