/** @file pixel565.h  16-bit pixels and 8-bit channels: the packing the game draws with
 *  and the widenings that show a packed pixel as 24-bit colour (frames on a canvas, in PNG
 *  files, the generator's contact sheet). Each distinct rule is one function, named for it.
 *
 *  RGB565: red in bits 15-11, green 10-5, blue 4-0; RGB555: red 14-10, green 9-5, blue
 *  4-0. */
#pragma once

#include <cstdint>

/** 8-bit channels. */
struct Rgb888 {
    uint8_t r, g, b;
};

/** The device's packing: the top five bits of each channel, in both layouts. Green keeps
 *  five bits in RGB565 too, so bit 5 of a packed pixel is always 0 (and no packed colour
 *  equals the colour key that has it set). */
constexpr uint16_t packRgb565(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xF8) << 3) | ((b & 0xFF) >> 3));
}

constexpr uint16_t packRgb555(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | ((b & 0xFF) >> 3));
}

/** A colour value 0x00BBGGRR (red in the low byte, as the game's colours are written)
 *  packed for the display's layout: RGB565 when `rgb565`, RGB555 when `rgb555`, 0 for any
 *  other layout. */
constexpr uint16_t packColourValue(uint32_t colour, bool rgb565, bool rgb555)
{
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return rgb565 ? packRgb565(r, g, b) : rgb555 ? packRgb555(r, g, b) : uint16_t{0};
}

/** The RGB565 pixel of a colour's top 5, 6 and 5 bits: the inverse of widenRgb565 for
 *  every colour it gives. */
constexpr uint16_t packRgb565SixBitGreen(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
}

/** A 5-bit level as 8 bits, its top bits repeated below it: 0 is 0, 31 is 255. */
constexpr uint8_t widen5(uint32_t level)
{
    return static_cast<uint8_t>((level << 3) | (level >> 2));
}

/** A 6-bit level as 8 bits: 0 is 0, 63 is 255. */
constexpr uint8_t widen6(uint32_t level)
{
    return static_cast<uint8_t>((level << 2) | (level >> 4));
}

/** An RGB565 pixel as 8-bit channels, each widened from all its bits (5, 6, 5), so that
 *  0xFFFF is white: the colours of the runner's PNG frames and of the web canvas. */
constexpr Rgb888 widenRgb565(uint16_t pixel)
{
    return {widen5((pixel >> 11) & 0x1F), widen6((pixel >> 5) & 0x3F), widen5(pixel & 0x1F)};
}

/** An RGB565 pixel as 8-bit channels, green widened from its top five bits only (the
 *  five that packRgb565 sets), so every channel takes the same 32 levels. */
constexpr Rgb888 widenRgb565FiveBitGreen(uint16_t pixel)
{
    return {widen5((pixel >> 11) & 0x1F), widen5((pixel >> 6) & 0x1F), widen5(pixel & 0x1F)};
}
