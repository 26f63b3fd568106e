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

/** A Surface of the set, made from its bitmap when it is first used: drawn, read through
 *  `->` or compared with another Surface. So a program that never draws a picture never
 *  decodes it, and one that plays a replay without drawing decodes only what its last frame
 *  shows. What the first use makes is what loadSurface makes from the same bitmap with the
 *  same canvas (the canvas must outlive the Surface and keep its pixel format); a fill
 *  before then is kept and given to the new pixels, so the pixels are the same bytes as
 *  when every Surface was made at once. The set owns what it holds: freeSurfaceSet frees
 *  it. */
class LazySurface {
  public:
    LazySurface() = default;
    LazySurface(const LazySurface&) = delete;
    LazySurface& operator=(const LazySurface&) = delete;

    /** Holds `surface` (made already, or null) in place of what was held, which is not
     *  freed: as a plain pointer is set. */
    LazySurface& operator=(Surface* surface);
    /** The Surface to be made from `bitmap` with `canvas`, first freeing what was held; no
     *  bitmap (null) holds no Surface. */
    void makeOnUse(const Canvas2D& canvas, const uint8_t* bitmap, size_t size);
    /** The same for bitmap resource `id`, looked up only when the Surface is first used: a
     *  picture that the program paints after its start (resources.h) is not asked for
     *  before it is drawn. */
    void makeOnUse(const Canvas2D& canvas, int id);
    /** Frees what is held, made or not; holds nothing after. */
    void release();

    /** The Surface, made now if it was not yet; null where there is no bitmap (or no memory
     *  for the Surface record). */
    Surface* get() const;
    operator Surface*() const { return get(); }
    Surface* operator->() const { return get(); }
    /** Whether a Surface is held or still to be made, without making it. */
    bool present() const;
    /** Whether nothing is left to make: the Surface has been made, or there is none. */
    bool made() const { return bitmap_ == nullptr && resource_ == 0; }
    friend bool operator==(const LazySurface& s, std::nullptr_t) { return !s.present(); }

    /** fillSurface with `value`: now if the Surface is made, else when it is. */
    void fill(uint32_t value);

  private:
    mutable Surface* surface_ = nullptr;
    // Until the Surface is made: its bitmap (or the number of its resource, 0 for none) and
    // canvas, and the fill it then takes.
    mutable const uint8_t* bitmap_ = nullptr;
    mutable size_t size_ = 0;
    mutable int resource_ = 0;
    const Canvas2D* canvas_ = nullptr;
    bool filled_ = false;
    uint32_t fillValue_ = 0;
};

/** The 23 Surfaces, in creation order. */
struct SurfaceSet {
    LazySurface arena;
    LazySurface orbBody;
    LazySurface ballFrames;
    LazySurface ballMask;
    LazySurface sparkMask;
    LazySurface sparkColour;
    LazySurface orbShadow;
    LazySurface highScoresBg;
    LazySurface mainMenuBg;
    LazySurface optionsBg;
    LazySurface logo;
    LazySurface gridBg;
    LazySurface font;
    LazySurface coilLightColours;
    LazySurface coilLightMask;
    LazySurface boltFrames;
    LazySurface soundIcon;
    LazySurface barOn;
    LazySurface barOff;
    LazySurface lightningFrames;
    LazySurface shardWhite;
    LazySurface shardMask;
    LazySurface hudPanel;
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

/** Gives the 23 Surfaces their bitmap resources, each made on its first use (a missing
 *  resource leaves that Surface null), and shardWhite its fill with 0xFFFF. `canvas` packs
 *  the pixels when they are made: it must outlive the set's Surfaces. */
void loadSurfaceSet(const Canvas2D& canvas, SurfaceSet& set);
/** Frees every Surface of the set, made or not, and leaves each null. */
void freeSurfaceSet(SurfaceSet& set);
