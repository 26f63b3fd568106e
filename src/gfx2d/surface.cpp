/** @file surface.cpp  The 2D canvas, colour packing, and the making, filling and freeing
 *  of Surfaces and of the game's set of 23 Surfaces. */
#include "gfx2d/surface.h"

#include "platform/pixel565.h"
#include "platform/resources.h"

#include "gfx2d/bitmap.h"

#include <algorithm>
#include <new>

// The display reports its pitches in bytes. Halving them gives steps in 16-bit pixels, so a row
// pitch of 480 bytes becomes a yStep of 240.
Canvas2D::Canvas2D()
    : display(GXGetDisplayProperties()), xStep(display.cbxPitch >> 1), yStep(display.cbyPitch >> 1)
{
}

void Canvas2D::setDestination(uint16_t* pixelZero) { destination = pixelZero; }

uint16_t Canvas2D::packColour(uint32_t colour) const
{
    // At any other depth the result is 0, the same value as packed black; loadSurface tests the
    // depth itself before it packs.
    if (display.cBPP != 16) return 0;
    // Green keeps five bits in both layouts, so bit 5 of a 5-6-5 pixel is always 0 and no
    // packed colour can equal NoColourKey.
    return packColourValue(colour, (display.ffFormat & kfDirect565) != 0,
                           (display.ffFormat & kfDirect555) != 0);
}

// Null comes back only for a null bitmap or when the Surface itself cannot be allocated. If
// decoding, the display depth or the pixel allocation fails, the caller still gets a Surface, one
// without an image, and must free it.
Surface* loadSurface(const Canvas2D& canvas, const uint8_t* bitmap, size_t size)
{
    if (bitmap == nullptr) return nullptr;
    Surface* surface = new (std::nothrow) Surface;
    if (surface == nullptr) return nullptr;

    const std::optional<IndexedBitmap> image = decodeIndexedBitmap(bitmap, size);
    if (!image || canvas.display.cBPP != 16) return surface;

    const size_t count = image->indices.size();
    surface->pixels = new (std::nothrow) uint16_t[count];
    if (surface->pixels == nullptr) return surface;
    // At most 256 colours: each palette colour is packed once, then every pixel is one
    // lookup.
    uint16_t packed[256];
    // Only the first colourCount entries are filled, so the lookup below relies on every decoded
    // index being under that count.
    for (uint32_t i = 0; i < image->colourCount; ++i)
        packed[i] = static_cast<uint16_t>(canvas.packColour(image->palette[i]));
    for (size_t i = 0; i < count; ++i)
        surface->pixels[i] = packed[image->indices[i]];
    // The size is set last, once the pixels exist.
    surface->width = image->width;
    surface->height = image->height;
    return surface;
}

void fillSurface(Surface* s, uint32_t value)
{
    if (s == nullptr || s->pixels == nullptr || s->width <= 0 || s->height <= 0) return;
    // Widening before the multiplication keeps large sizes from overflowing int. Only the low 16
    // bits of the value are stored: 0x1FFFF fills with 0xFFFF.
    std::fill_n(s->pixels, size_t(s->width) * size_t(s->height), static_cast<uint16_t>(value));
}

void freeSurface(Surface* s)
{
    if (s == nullptr) return;
    delete[] s->pixels;
    delete s;
}

namespace {

/** The members of SurfaceSet in creation order, matching kSurfaceBitmaps. */
constexpr LazySurface SurfaceSet::*kSurfaceMembers[23] = {
    &SurfaceSet::arena,         &SurfaceSet::orbBody,
    &SurfaceSet::ballFrames,    &SurfaceSet::ballMask,
    &SurfaceSet::sparkMask,     &SurfaceSet::sparkColour,
    &SurfaceSet::orbShadow,     &SurfaceSet::highScoresBg,
    &SurfaceSet::mainMenuBg,    &SurfaceSet::optionsBg,
    &SurfaceSet::logo,          &SurfaceSet::gridBg,
    &SurfaceSet::font,          &SurfaceSet::coilLightColours,
    &SurfaceSet::coilLightMask, &SurfaceSet::boltFrames,
    &SurfaceSet::soundIcon,     &SurfaceSet::barOn,
    &SurfaceSet::barOff,        &SurfaceSet::lightningFrames,
    &SurfaceSet::shardWhite,    &SurfaceSet::shardMask,
    &SurfaceSet::hudPanel,
};

} // namespace

// Any bitmap, resource or fill still pending is dropped, so a later get() returns this Surface and
// does not build another over it.
LazySurface& LazySurface::operator=(Surface* surface)
{
    surface_ = surface;
    bitmap_ = nullptr;
    resource_ = 0;
    filled_ = false;
    return *this;
}

// Nothing is decoded or copied here: the canvas and the bitmap bytes must stay valid until get()
// has run.
void LazySurface::makeOnUse(const Canvas2D& canvas, const uint8_t* bitmap, size_t size)
{
    release();
    canvas_ = &canvas;
    bitmap_ = bitmap;
    size_ = size;
}

void LazySurface::makeOnUse(const Canvas2D& canvas, int id)
{
    release();
    canvas_ = &canvas;
    resource_ = id;
}

bool LazySurface::present() const
{
    return surface_ != nullptr || bitmap_ != nullptr ||
           (resource_ != 0 && resourceListed(resource_, ResourceType::Bitmap));
}

void LazySurface::release()
{
    freeSurface(surface_);
    surface_ = nullptr;
    bitmap_ = nullptr;
    size_ = 0;
    resource_ = 0;
    canvas_ = nullptr;
    filled_ = false;
}

// Works in two stages, resource id to bytes, then bytes to Surface. Each source is cleared once
// used, so a failed load is not retried and later calls return the same pointer.
Surface* LazySurface::get() const
{
    if (resource_ != 0) {
        const ResourceBytes resource = findResource(resource_, ResourceType::Bitmap);
        resource_ = 0;
        bitmap_ = resource.data;
        size_ = resource.size;
    }
    if (bitmap_ != nullptr) {
        surface_ = loadSurface(*canvas_, bitmap_, size_);
        bitmap_ = nullptr;
        // The bitmap then supplies only the size, as the fill overwrites every decoded pixel.
        if (filled_) fillSurface(surface_, fillValue_);
    }
    return surface_;
}

void LazySurface::fill(uint32_t value)
{
    if (made()) {
        fillSurface(surface_, value);
        return;
    }
    // Every fill covers every pixel: only the last one before the Surface is made counts.
    filled_ = true;
    fillValue_ = value;
}

void loadSurfaceSet(const Canvas2D& canvas, SurfaceSet& set)
{
    freeSurfaceSet(set);
    for (int i = 0; i < 23; ++i)
        (set.*kSurfaceMembers[i]).makeOnUse(canvas, kSurfaceBitmaps[i]);
    // This must follow the loop, because makeOnUse releases the member and would discard a pending
    // fill.
    set.shardWhite.fill(0xFFFF);
}

void freeSurfaceSet(SurfaceSet& set)
{
    for (LazySurface SurfaceSet::*member : kSurfaceMembers)
        (set.*member).release();
}
