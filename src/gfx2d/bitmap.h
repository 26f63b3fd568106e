/** @file bitmap.h  Decoder of the bitmap resources: uncompressed palettised
 *  device-independent bitmap files of 4 or 8 bits per pixel. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/** A decoded picture: one 24-bit colour per pixel (red bits 0..7, green 8..15, blue
 *  16..23), top row first, rows exactly `width` pixels apart. */
struct DecodedBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> colours;
};

/** Largest picture the decoder accepts, in pixels (width x height). */
constexpr uint64_t kMaxBitmapPixels = uint64_t(1) << 24;

/** Decodes a whole bitmap file: the 14-byte "BM" file header, an info header of at
 *  least 40 bytes, a palette of 4-byte blue, green, red, reserved entries, and rows of
 *  4- or 8-bit palette indices padded to 4 bytes, bottom-up (or top-down when the
 *  height is negative). Nothing when the bytes are not such a file or any of its sizes,
 *  offsets, counts or indices does not fit the bytes and the palette; never reads
 *  outside [bytes, bytes + size). */
std::optional<DecodedBitmap> decodeBitmap(const uint8_t* bytes, size_t size);

/** The same picture as palette indices, one byte a pixel, top row first, and the palette
 *  (`colourCount` colours as in DecodedBitmap; every index is below it). */
struct IndexedBitmap {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t colourCount = 0;
    uint32_t palette[256] = {};
    std::vector<uint8_t> indices;
};

/** decodeBitmap's file, checks and refusals, without looking up each pixel's colour. */
std::optional<IndexedBitmap> decodeIndexedBitmap(const uint8_t* bytes, size_t size);
