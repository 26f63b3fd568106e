/** @file surface.h  16-bit Surfaces made from the bitmap resources, the 2D canvas that
 *  draws into the frame being composed, and the set of 23 Surfaces of the game. */
#pragma once

#include "platform/platform.h"

#include "resource_ids.h"

#include <cstddef>
#include <cstdint>

/** A 16-bit image, row-major, top row first, rows exactly `width` pixels apart. */
struct Surface {
    uint16_t* pixels = nullptr; ///< owned; null when the pixels could not be made
    int32_t width = 0;
    int32_t height = 0;
};

/** Colour key meaning "no key" for blitCopy (and so blitKeyed) and for depth-scaled sprites:
 *  every pixel is written. blitKeyedBlend takes it as a real key and skips 0xFFFF pixels. */
constexpr uint32_t NoColourKey = 0xFFFF;

/** The one 2D drawing context: the display description and the destination frame. */
class Canvas2D {
  public:
    /** Reads the display description through GXGetDisplayProperties. */
    Canvas2D();

    void setDestination(uint16_t* pixelZero);
    /** 24-bit colour (red bits 0..7, green 8..15, blue 16..23) -> 16-bit pixel. */
    uint16_t packColour(uint32_t colour) const;

    // Blitters. (dx, dy) top-left destination pixel, w x h size, (sx, sy) top-left of
    // the source rectangle, which must lie wholly inside the source.
    bool blitCopy(int dx, int dy, int w, int h, const Surface* source, int sx, int sy,
                  uint32_t key);
    bool blitOpaque(int dx, int dy, int w, int h, const Surface* source, int sx, int sy);
    bool blitKeyed(int dx, int dy, int w, int h, const Surface* source, uint32_t key, int sx,
                   int sy);
    bool blitBlend(int dx, int dy, int w, int h, const Surface* source, int sx, int sy,
                   float alpha);
    bool blitKeyedBlend(int dx, int dy, int w, int h, const Surface* source, int sx, int sy,
                        float alpha, uint32_t key);
    bool blitMasked(int dx, int dy, int w, int h, const Surface* source, const Surface* mask,
                    int sx, int sy);
    void darkenFrame();
    void invertFrame();

    GXDisplayProperties display{};
    uint16_t* destination = nullptr;
    int32_t xStep = 0;
    int32_t yStep = 0;
};

/** Decodes an uncompressed palettised bitmap file (4 or 8 bits per pixel) and packs it
 *  into a new Surface with the canvas's packColour. Null for no bytes; a Surface with
 *  null pixels when the bytes are not a bitmap this decoder accepts. */
Surface* loadSurface(const Canvas2D& canvas, const uint8_t* bitmap, size_t size);
/** Every pixel of s becomes the low 16 bits of value. */
void fillSurface(Surface* s, uint32_t value);
void freeSurface(Surface* s);

/** The 23 Surfaces, in creation order. */
struct SurfaceSet {
    Surface* arena = nullptr;
    Surface* orbBody = nullptr;
    Surface* ballFrames = nullptr;
    Surface* ballMask = nullptr;
    Surface* sparkMask = nullptr;
    Surface* sparkColour = nullptr;
    Surface* orbShadow = nullptr;
    Surface* highScoresBg = nullptr;
    Surface* mainMenuBg = nullptr;
    Surface* optionsBg = nullptr;
    Surface* logo = nullptr;
    Surface* gridBg = nullptr;
    Surface* font = nullptr;
    Surface* coilLightColours = nullptr;
    Surface* coilLightMask = nullptr;
    Surface* boltFrames = nullptr;
    Surface* soundIcon = nullptr;
    Surface* barOn = nullptr;
    Surface* barOff = nullptr;
    Surface* lightningFrames = nullptr;
    Surface* shardWhite = nullptr;
    Surface* shardMask = nullptr;
    Surface* hudPanel = nullptr;
};

/** The bitmap of each Surface of the set, in creation order. */
constexpr int kSurfaceBitmaps[23] = {BitmapArena,         BitmapOrbBody,
                                     BitmapBallFrames,    BitmapBallMask,
                                     BitmapSparkMask,     BitmapSparkMask,
                                     BitmapOrbShadow,     BitmapHighScoresBg,
                                     BitmapMainMenuBg,    BitmapOptionsBg,
                                     BitmapLogo,          BitmapGridBg,
                                     BitmapFont,          BitmapCoilLightColours,
                                     BitmapCoilLightMask, BitmapBoltFrames,
                                     BitmapSoundIcon,     BitmapBarOn,
                                     BitmapBarOff,        BitmapLightningFrames,
                                     BitmapShardMask,     BitmapShardMask,
                                     BitmapHudPanel};

/** Makes all 23 Surfaces from the bitmap resources, then fills shardWhite with 0xFFFF. */
void loadSurfaceSet(const Canvas2D& canvas, SurfaceSet& set);
/** Frees every Surface of the set and sets the pointers to null. */
void freeSurfaceSet(SurfaceSet& set);
