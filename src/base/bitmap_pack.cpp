/** @file bitmap_pack.cpp  The packed form of 8-bit bitmap files. */
#include "base/bitmap_pack.h"

#include "base/byte_order.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Converts an 8-bit bitmap to a packed form and back without loss. Both directions rely on the
// same layout check: packing runs it on the source file, unpacking on the header it has just
// copied out. Packing sorts the palette, stores the permutation it used, then renumbers the pixels
// and interleaves them in pairs of rows; unpacking reads that permutation to undo each step. The
// offsets come to 54 for the palette and 1078 for the pixels.
constexpr size_t kInfoAt = 14, kInfoSize = 40, kPaletteAt = kInfoAt + kInfoSize;
constexpr size_t kPaletteEntries = 256, kPixelsAt = kPaletteAt + kPaletteEntries * 4;
constexpr size_t kOrderSize = kPaletteEntries;

/** The rows of a file in the layout packBitmap takes, or 0 rows when it is another. */
struct Layout {
    size_t stride = 0;
    size_t rows = 0;
};

Layout layoutOf(const uint8_t* file, size_t size)
{
    // The size test comes first because the reads below use fixed offsets without checking bounds.
    if (size < kPixelsAt || file[0] != 'B' || file[1] != 'M') return {};
    if (getLe32(file + 10) != kPixelsAt || getLe32(file + kInfoAt) != kInfoSize) return {};
    const int32_t width = static_cast<int32_t>(getLe32(file + 18));
    const int32_t height = static_cast<int32_t>(getLe32(file + 22));
    const uint32_t colours = getLe32(file + 46);
    if (getLe16(file + 28) != 8 || getLe32(file + 30) != 0 || width <= 0 || height <= 0 ||
        (colours != 0 && colours != kPaletteEntries))
        return {};
    // Rows are padded to a multiple of four bytes, so a width of 5 gives a stride of 8.
    const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    // The rows must fill the rest of the file exactly, which keeps the row loops of both
    // directions inside their buffers.
    if (size - kPixelsAt != stride * static_cast<size_t>(height)) return {};
    return {stride, static_cast<size_t>(height)};
}

/** Position of byte `i` of a pair of rows (row 0's then row 1's) in the interleaved pair. */
size_t interleaved(size_t i, size_t stride) { return i < stride ? 2 * i : 2 * (i - stride) + 1; }

} // namespace

std::vector<uint8_t> packBitmap(const uint8_t* file, size_t size)
{
    const Layout layout = layoutOf(file, size);
    if (layout.rows == 0) return {};
    // The palette's entries are blue, green, red, reserved.
    std::array<uint8_t, kPaletteEntries> order{};
    for (size_t i = 0; i < kPaletteEntries; ++i)
        order[i] = static_cast<uint8_t>(i);
    const uint8_t* palette = file + kPaletteAt;
    // Entries of equal colour keep their original order, so the same palette gives the same
    // permutation each time.
    std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) {
        const uint8_t* pa = palette + 4 * a;
        const uint8_t* pb = palette + 4 * b;
        if (pa[1] != pb[1]) return pa[1] < pb[1];
        if (pa[2] != pb[2]) return pa[2] < pb[2];
        return pa[0] < pb[0];
    });
    // The inverse of `order`: if old entry 7 sorts first, order[0] is 7 and position[7] is 0.
    std::array<uint8_t, kPaletteEntries> position{};
    for (size_t i = 0; i < kPaletteEntries; ++i)
        position[order[i]] = static_cast<uint8_t>(i);

    std::vector<uint8_t> out(size + kOrderSize);
    std::memcpy(out.data(), file, kPaletteAt);
    for (size_t i = 0; i < kPaletteEntries; ++i)
        std::memcpy(&out[kPaletteAt + 4 * i], palette + 4 * order[i], 4);
    std::memcpy(&out[kPixelsAt], order.data(), kOrderSize);
    uint8_t* rows = out.data() + kPixelsAt + kOrderSize;
    const uint8_t* in = file + kPixelsAt;
    for (size_t row = 0; row < layout.rows; row += 2) {
        // With an odd number of rows the last one has no partner, so `pair` is a single stride and
        // its bytes stay in sequence. Row padding is renumbered like pixels, so it survives the
        // round trip too.
        const size_t pair = std::min<size_t>(2, layout.rows - row) * layout.stride;
        const size_t at = row * layout.stride;
        for (size_t i = 0; i < pair; ++i)
            rows[at + (pair == 2 * layout.stride ? interleaved(i, layout.stride) : i)] =
                position[in[at + i]];
    }
    return out;
}

bool unpackBitmap(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t fileSize)
{
    // These two tests keep the header, palette and permutation reads below within `packed`.
    if (packedSize != fileSize + kOrderSize || fileSize < kPixelsAt) return false;
    // The header is the file's, so it gives the layout.
    std::memcpy(out, packed, kPaletteAt);
    std::memset(out + kPaletteAt, 0, kPixelsAt - kPaletteAt);
    // Only header fields are read here, so the check works before the palette and pixels are
    // rebuilt.
    const Layout layout = layoutOf(out, fileSize);
    if (layout.rows == 0) return false;
    const uint8_t* order = packed + kPixelsAt;
    std::array<bool, kPaletteEntries> seen{};
    for (size_t i = 0; i < kPaletteEntries; ++i) {
        // 256 entries without a repeat cover every byte value, so each palette slot of `out` gets
        // filled.
        if (seen[order[i]]) return false;
        seen[order[i]] = true;
        std::memcpy(out + kPaletteAt + 4 * order[i], packed + kPaletteAt + 4 * i, 4);
    }
    const uint8_t* rows = order + kOrderSize;
    uint8_t* pixels = out + kPixelsAt;
    for (size_t row = 0; row < layout.rows; row += 2) {
        const size_t pair = std::min<size_t>(2, layout.rows - row) * layout.stride;
        const size_t at = row * layout.stride;
        if (pair == 2 * layout.stride) {
            const uint8_t* in = rows + at;
            uint8_t* lower = pixels + at;
            uint8_t* upper = lower + layout.stride;
            for (size_t i = 0; i < layout.stride; ++i) {
                // `order` turns a sorted number back into the original one; even bytes belong to
                // the pair's first row, odd bytes to its second.
                lower[i] = order[in[2 * i]];
                upper[i] = order[in[2 * i + 1]];
            }
        } else {
            for (size_t i = 0; i < pair; ++i)
                pixels[at + i] = order[rows[at + i]];
        }
    }
    return true;
}
