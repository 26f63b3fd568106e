/** @file bitmap.cpp  Decoder of uncompressed palettised bitmap files (4 and 8 bits per
 *  pixel). Every size, offset and count read from the file is checked against the bytes
 *  actually given before it is used, in 64-bit arithmetic so that no sum can wrap. */
#include "gfx2d/bitmap.h"

#include "base/byte_order.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kMinInfoHeaderSize = 40;
constexpr uint32_t kUncompressed = 0;

} // namespace

std::optional<IndexedBitmap> decodeIndexedBitmap(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < kFileHeaderSize + kMinInfoHeaderSize) return std::nullopt;
    if (bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;

    // File header: the file's own size and where the pixel rows start. A file that says
    // it is longer than the bytes we have is cut short and is refused.
    const uint64_t fileSize = getLe32(bytes + 2);
    const uint64_t pixelOffset = getLe32(bytes + 10);
    if (fileSize < kFileHeaderSize + kMinInfoHeaderSize || fileSize > size) return std::nullopt;

    // Info header. Later versions of the header only add fields after the first 40 bytes;
    // the palette follows the header, whatever its size.
    const uint8_t* info = bytes + kFileHeaderSize;
    const uint64_t infoSize = getLe32(info);
    const int32_t width = getLeI32(info + 4);
    const int32_t storedHeight = getLeI32(info + 8);
    const uint16_t planes = getLe16(info + 12);
    const uint16_t bitsPerPixel = getLe16(info + 14);
    const uint32_t compression = getLe32(info + 16);
    const uint64_t imageSize = getLe32(info + 20);
    const uint64_t coloursUsed = getLe32(info + 32);

    if (infoSize < kMinInfoHeaderSize) return std::nullopt;
    if (planes != 1 || compression != kUncompressed) return std::nullopt;
    if (bitsPerPixel != 4 && bitsPerPixel != 8) return std::nullopt;
    if (width < 1 || storedHeight == 0 || storedHeight == INT32_MIN) return std::nullopt;

    const bool bottomUp = storedHeight > 0;
    const int32_t height = bottomUp ? storedHeight : -storedHeight;
    const uint64_t pixelCount = uint64_t(width) * uint64_t(height);
    if (pixelCount > kMaxBitmapPixels) return std::nullopt;

    // Palette: as many entries as the header names (0 names the full 2^bits), all of them
    // between the end of the info header and the start of the pixel rows.
    const uint64_t maxColours = uint64_t(1) << bitsPerPixel;
    const uint64_t colourCount = coloursUsed == 0 ? maxColours : coloursUsed;
    if (colourCount > maxColours) return std::nullopt;
    const uint64_t paletteOffset = kFileHeaderSize + infoSize;
    if (paletteOffset + colourCount * 4 > pixelOffset) return std::nullopt;

    // Pixel rows, each padded to a multiple of four bytes.
    const uint64_t rowBytes = (uint64_t(width) * bitsPerPixel + 31) / 32 * 4;
    const uint64_t pixelBytes = rowBytes * uint64_t(height);
    if (imageSize != 0 && imageSize < pixelBytes) return std::nullopt;
    if (pixelOffset + pixelBytes > fileSize) return std::nullopt;

    IndexedBitmap image;
    image.width = width;
    image.height = height;
    image.colourCount = static_cast<uint32_t>(colourCount);
    for (uint64_t i = 0; i < colourCount; ++i) {
        const uint8_t* entry = bytes + paletteOffset + i * 4;
        image.palette[i] =
            uint32_t(entry[2]) | (uint32_t(entry[1]) << 8) | (uint32_t(entry[0]) << 16);
    }
    image.indices.resize(static_cast<size_t>(pixelCount));
    uint8_t largest = 0;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t storedRow = bottomUp ? height - 1 - y : y;
        const uint8_t* row = bytes + pixelOffset + uint64_t(storedRow) * rowBytes;
        uint8_t* out = image.indices.data() + size_t(y) * size_t(width);
        if (bitsPerPixel == 8) {
            for (int32_t x = 0; x < width; ++x) {
                out[x] = row[x];
                largest = std::max(largest, row[x]);
            }
        } else {
            for (int32_t x = 0; x < width; ++x) {
                out[x] = x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
                largest = std::max(largest, out[x]);
            }
        }
    }
    // An index past the palette makes the file one the decoder refuses.
    if (largest >= colourCount) return std::nullopt;
    return image;
}

std::optional<DecodedBitmap> decodeBitmap(const uint8_t* bytes, size_t size)
{
    const std::optional<IndexedBitmap> indexed = decodeIndexedBitmap(bytes, size);
    if (!indexed) return std::nullopt;
    DecodedBitmap image;
    image.width = indexed->width;
    image.height = indexed->height;
    image.colours.resize(indexed->indices.size());
    for (size_t i = 0; i < indexed->indices.size(); ++i)
        image.colours[i] = indexed->palette[indexed->indices[i]];
    return image;
}
