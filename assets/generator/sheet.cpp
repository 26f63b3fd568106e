/** @file sheet.cpp  The contact sheet. */
#include "sheet.h"

#include "platform/pixel565.h"

#include "font.h"
#include "png/png_io.h"

#include <algorithm>

namespace assetgen {

namespace {

/** The colour a packed pixel shows, each channel widened from its top five bits. */
Rgb8 shown(uint16_t p)
{
    const Rgb888 c = widenRgb565FiveBitGreen(p);
    return {c.r, c.g, c.b};
}

// The test is on the packed value, so a colour such as (1, 1, 1), which loses its low bits in
// packing, counts as see-through just like exact black. Other kinds have no key.
bool isKey(const Picture& p, uint16_t packed)
{
    if (p.kind == PictureKind::KeyedBlack) return packed == 0;
    if (p.kind == PictureKind::KeyedRed) return packed == 0xF800;
    return false;
}

} // namespace

// Works in two passes: the first only assigns positions, because the sheet's height must be known
// before its canvas is created; the second draws.
bool writeContactSheet(const std::vector<Picture>& pictures, const std::string& path)
{
    constexpr int kWidth = 1040, kGap = 10, kLabel = 22;
    struct Place {
        int x, y, scale;
    };
    std::vector<Place> places;
    int x = kGap, y = kGap, rowHeight = 0;
    for (const Picture& p : pictures) {
        // A 48 x 16 picture is drawn at 4 times its size, a 128 x 96 one at 2 and a 192 x 192 one
        // at 1. The middle case tests width alone.
        const int scale = p.bitmap.width <= 64 && p.bitmap.height <= 64 ? 4
                          : p.bitmap.width <= 128                       ? 2
                                                                        : 1;
        const int w = std::max(p.bitmap.width * scale, 3 * kCellWidth),
                  h = p.bitmap.height * scale + kLabel;
        // Rows end at x 1030. With 256-wide entries starting at 10, 276 and 542, a fourth at 808
        // would reach 1064, so it wraps below the tallest entry of the row.
        if (x + w > kWidth - kGap) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        places.push_back({x, y, scale});
        x += w + kGap;
        rowHeight = std::max(rowHeight, h);
    }
    // y is still the top of the last row, so that row's height is added here. An empty list gives
    // a sheet 20 pixels high.
    const int height = y + rowHeight + kGap;
    Image sheet(kWidth, height, Rgb{40, 42, 48});
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        const Place& at = places[i];
        drawSmallText(sheet, std::to_string(p.number), at.x, at.y, Rgb{230, 230, 230});
        const int top = at.y + kLabel;
        for (int py = 0; py < p.bitmap.height * at.scale; ++py)
            for (int px = 0; px < p.bitmap.width * at.scale; ++px) {
                // Integer division repeats each source pixel over a scale x scale block, without
                // smoothing.
                const Rgb8 c = p.bitmap.colourAt(px / at.scale, py / at.scale);
                const uint16_t packed = pack565(c);
                Rgb out;
                if (isKey(p, packed)) {
                    // The squares are 4 sheet pixels wide whatever the picture's scale.
                    const bool light = ((px / 4) + (py / 4)) % 2 == 0;
                    out = light ? Rgb{150, 150, 156} : Rgb{100, 100, 106};
                } else {
                    const Rgb8 s = shown(packed);
                    out = {static_cast<float>(s.r), static_cast<float>(s.g),
                           static_cast<float>(s.b)};
                }
                sheet.at(at.x + px, top + py) = out;
            }
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(kWidth) * height * 3);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < kWidth; ++px) {
            // Clamped first because converting an out-of-range float to uint8_t is undefined.
            const Rgb c = clampRgb(sheet.at(px, py));
            rgb.push_back(static_cast<uint8_t>(c.r));
            rgb.push_back(static_cast<uint8_t>(c.g));
            rgb.push_back(static_cast<uint8_t>(c.b));
        }
    return writePngRgb(path, rgb.data(), kWidth, height);
}

} // namespace assetgen
