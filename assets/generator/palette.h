/** @file palette.h  Turning painted canvases into palettised pictures: a palette of at
 *  most 256 (or 16) colours per picture, chosen by median cut, and dithering.
 *
 *  The game keeps five bits per channel (its packing drops the low three bits of red,
 *  green and blue), so every palette colour is one of the 32 levels per channel that
 *  survive the packing exactly, and the dithering works in those levels. */
#pragma once

#include "raster.h"

#include <cstdint>
#include <vector>

namespace assetgen {

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};

/** A palettised picture, top row first. */
struct IndexedImage {
    int width = 0;
    int height = 0;
    int bits = 8; ///< 8, or 4 for 16 colours
    std::vector<Rgb8> palette;
    std::vector<uint8_t> index;

    Rgb8 colourAt(int x, int y) const { return palette[index[static_cast<size_t>(y) * width + x]]; }
};

enum class Dither { None, Ordered, Diffuse };

/** How a picture is keyed: the pixels with coverage below one half become the key colour
 *  (palette entry 0), and no other palette entry packs to the same 16-bit value. */
enum class Key { None, Black, Red };

struct QuantiseOptions {
    int colours = 256;
    Dither dither = Dither::Diffuse;
    Key key = Key::None;
};

/** The channel value (0..255) of 5-bit level k; its top five bits are k. */
uint8_t levelValue(int k);
/** The game's 5-6-5 packing of a palette colour (green keeps five bits). */
uint16_t pack565(Rgb8 c);

IndexedImage quantise(const Image& img, const QuantiseOptions& options);
/** A grey opacity mask from the coverage plane: grey level k = round(coverage x 31),
 *  so that the blue value >> 3 is the opacity in 32 steps. */
IndexedImage greyMask(const Image& img);
/** The coverage of a mask pixel, 0..31 (its blue value >> 3). */
int maskLevel(const IndexedImage& mask, int x, int y);

} // namespace assetgen
