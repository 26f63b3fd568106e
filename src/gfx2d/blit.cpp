/** @file blit.cpp  The blitters of Canvas2D and the two whole-frame effects.
 *
 *  Every rectangle blit goes through one validation and clipping step (`clipBlit`) and one
 *  row walk (`walkRows`); the operations differ only in the small pixel rule they pass in.
 *  When the destination's pixels lie side by side (xStep 1) the rows are walked eight
 *  pixels at a time with each rule's lane-by-lane form (lanes.h),
 *  the rest of a row one pixel at a time; the rules have no branches, and both forms give
 *  the same pixels. */
#include "gfx2d/surface.h"

#include "base/numeric.h"

#include "gfx2d/lanes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

using lanes::kLanes;
using lanes::load8;
using lanes::Pixels8;
using lanes::select8;
using lanes::splat8;
using lanes::store8;

/** A validated, clipped blit: the destination and source top-left pixels and the size. */
struct BlitRect {
    int32_t dx, dy, w, h, sx, sy;
};

enum class ClipResult { Invalid, Empty, Draw };

/** Checks the arguments of a blit and clips it to the display, in the blitters' fixed
 *  order: argument errors first, then "off the display" (valid, nothing drawn), the
 *  blend's zero opacity (likewise), the clip itself, and the pixel size last. The source
 *  rectangle is never clipped against the source: it must lie inside it. `alpha` is only
 *  looked at when `blend` is set; `mask` only when `masked` is set. */
ClipResult clipBlit(const Canvas2D& canvas, int dx, int dy, int w, int h, const Surface* source,
                    const Surface* mask, bool masked, int sx, int sy, bool blend, float alpha,
                    BlitRect& out)
{
    if (canvas.destination == nullptr || source == nullptr || source->pixels == nullptr || w <= 0 ||
        h <= 0 || sx < 0 || sy < 0)
        return ClipResult::Invalid;
    if (masked && (mask == nullptr || mask->pixels == nullptr || mask->width != source->width ||
                   mask->height != source->height))
        return ClipResult::Invalid;
    // 64-bit sums: none of these can wrap, whatever the arguments.
    if (int64_t(sx) + w > source->width || int64_t(sy) + h > source->height)
        return ClipResult::Invalid;

    const int64_t displayWidth = canvas.display.cxWidth;
    const int64_t displayHeight = canvas.display.cyHeight;
    if (dx > displayWidth || dy > displayHeight) return ClipResult::Empty;
    if (blend && alpha <= 0.0f) return ClipResult::Empty;

    int64_t x = dx, y = dy, cw = w, ch = h, srcX = sx, srcY = sy;
    if (x < 0) {
        cw += x;
        srcX -= x;
        x = 0;
    }
    if (y < 0) {
        ch += y;
        srcY -= y;
        y = 0;
    }
    cw = std::min(cw, displayWidth - x);
    ch = std::min(ch, displayHeight - y);
    if (cw <= 0 || ch <= 0) return ClipResult::Empty;

    if (canvas.display.cBPP != 16) return ClipResult::Invalid;
    // After the clip every value lies inside the source and the display: the source
    // offsets only grew by as much as the size shrank.
    out = BlitRect{int32_t(x), int32_t(y), int32_t(cw), int32_t(ch), int32_t(srcX), int32_t(srcY)};
    return ClipResult::Draw;
}

/** Whether a rule's eight-pixel form may be used: always, unless the rule says otherwise. */
template <class Rule> bool vectorOf(const Rule& rule)
{
    if constexpr (requires { rule.kVector; })
        return rule.kVector;
    else
        return true;
}

/** The rows of a rectangle exactly `Groups` groups of eight wide, with the destination's
 *  pixels side by side: the common sprite widths (8, 16 and 32), the row's groups unrolled,
 *  without the general walk's checks. The same pixels in the same order as walkRows. */
template <int Groups, class Rule>
void walkFixedRows(uint16_t* d, const uint16_t* s, const uint16_t* m, int rows,
                   ptrdiff_t destinationStride, ptrdiff_t sourceStride, Rule rule)
{
    for (int j = 0; j < rows; ++j) {
        for (int g = 0; g < Groups; ++g) {
            const int i = g * kLanes;
            store8(d + i, rule.eight(load8(d + i), load8(s + i),
                                     Rule::kMasked ? load8(m + i) : Pixels8{}));
        }
        d += destinationStride;
        s += sourceStride;
        if constexpr (Rule::kMasked) m += sourceStride;
    }
}

/** Walks a clipped rectangle row by row, top to bottom, left to right, handing the rule
 *  each destination pixel with its source pixel (and mask pixel for masked rules). */
template <class Rule>
void walkRows(const Canvas2D& canvas, const BlitRect& r, const Surface* source, const Surface* mask,
              Rule rule)
{
    const ptrdiff_t xStep = canvas.xStep;
    const ptrdiff_t yStep = canvas.yStep;
    const ptrdiff_t sourceStride = source->width;
    uint16_t* d = canvas.destination + r.dx * xStep + r.dy * yStep;
    const ptrdiff_t sourceStart = ptrdiff_t(r.sy) * sourceStride + r.sx;
    const uint16_t* s = source->pixels + sourceStart;
    const uint16_t* m = Rule::kMasked ? mask->pixels + sourceStart : nullptr;
    const int w = r.w;

    if (xStep == 1 && vectorOf(rule)) {
        switch (w) {
        case kLanes: walkFixedRows<1>(d, s, m, r.h, yStep, sourceStride, rule); return;
        case 2 * kLanes: walkFixedRows<2>(d, s, m, r.h, yStep, sourceStride, rule); return;
        case 4 * kLanes: walkFixedRows<4>(d, s, m, r.h, yStep, sourceStride, rule); return;
        default: break;
        }
    }

    for (int j = 0; j < r.h; ++j) {
        if (xStep == 1) {
            // Eight pixels at a time; a row narrower than eight, or a rule without an exact
            // eight-pixel form, one by one.
            int i = 0;
            if (vectorOf(rule) && w >= kLanes) {
                // A row's last pixels that do not fill a group of eight are the end of the
                // row's last eight, worked out from the pixels as they were before the row
                // is written (each pixel's result depends on its own pixels only) and stored
                // after the others: the lanes it shares with the last whole group get the
                // same results again.
                const int last = w - kLanes;
                const bool ragged = w % kLanes != 0;
                Pixels8 end{};
                if (ragged)
                    end = rule.eight(load8(d + last), load8(s + last),
                                     Rule::kMasked ? load8(m + last) : Pixels8{});
                for (; i + kLanes <= w; i += kLanes)
                    store8(d + i, rule.eight(load8(d + i), load8(s + i),
                                             Rule::kMasked ? load8(m + i) : Pixels8{}));
                if (ragged) store8(d + last, end);
                i = w;
            }
            for (; i < w; ++i)
                d[i] = rule(d[i], s[i], Rule::kMasked ? m[i] : uint16_t(0));
        } else {
            uint16_t* p = d;
            for (int i = 0; i < w; ++i, p += xStep)
                *p = rule(*p, s[i], Rule::kMasked ? m[i] : uint16_t(0));
        }
        d += yStep;
        s += sourceStride;
        if constexpr (Rule::kMasked) m += sourceStride;
    }
}

/** Channel layout of a 16-bit pixel. */
struct Rgb565 {
    static constexpr unsigned kRedShift = 11, kGreenShift = 5;
    static constexpr uint16_t kRedMax = 31, kGreenMax = 63, kBlueMax = 31;
};
struct Rgb555 {
    static constexpr unsigned kRedShift = 10, kGreenShift = 5;
    static constexpr uint16_t kRedMax = 31, kGreenMax = 31, kBlueMax = 31;
};

/** The red channel of eight pixels: where red is the top of the pixel (565) the shift
 *  alone gives it, without a mask. */
template <class Layout> inline Pixels8 red8(Pixels8 x)
{
    if constexpr (Layout::kRedShift + 5 == 16)
        return x >> Layout::kRedShift;
    else
        return (x >> Layout::kRedShift) & Layout::kRedMax;
}

/** floor(x / 255) for 0 <= x <= 63 x 255, and floor(x / 31) for 0 <= x <= 63 x 31, in two
 *  exact forms each: a high-half multiply (where the machine has a 16-bit one, as SSE2
 *  does), with a shift for 255; and 16-bit adds and shifts whose sums stay below 2^14
 *  (elsewhere; WebAssembly divides by 31 with the rounding multiply below). For 31 the multiplier
 * ceil(2^16 / 31) = 2115 needs no shift: x 2115 / 2^16 exceeds x / 31 by at most 1953 x 29 / (31 x
 * 2^16) < 1/31, which never carries a quotient's fraction (at most 30/31) past the next integer.
 * Every form gives the same quotient for every numerator a mix can make (checked below), so every
 * build draws the same pixels. */
constexpr uint16_t div255(uint16_t x)
{
    return static_cast<uint16_t>(static_cast<uint16_t>((uint32_t(x) * 32897u) >> 16) >> 7);
}
constexpr uint16_t div31(uint16_t x) { return static_cast<uint16_t>((uint32_t(x) * 2115u) >> 16); }
constexpr uint16_t div255Adds(uint16_t x)
{
    return static_cast<uint16_t>(uint16_t(x + 1 + (x >> 8)) >> 8);
}
constexpr uint16_t div31Adds(uint16_t x)
{
    return static_cast<uint16_t>(uint16_t(x + ((x + 32) >> 5) + ((x + 32) >> 10)) >> 5);
}
/** floor(x / 31) as WebAssembly's rounding Q15 multiply does it: (x c + 2^14) >> 15, then
 *  shifted by 4 (x is below 2^15, so the multiply never saturates). */
constexpr uint16_t div31Q15(uint16_t x)
{
    return static_cast<uint16_t>(((int32_t(x) * 16911 + 16384) >> 15) >> 4);
}

/** Checks a quotient against plain division over every numerator a mix can make. */
constexpr bool dividesExactly(uint16_t (*divide)(uint16_t), uint32_t divisor)
{
    for (uint32_t x = 0; x <= 63 * divisor; ++x)
        if (divide(uint16_t(x)) != x / divisor) return false;
    return true;
}
static_assert(dividesExactly(div255, 255));
static_assert(dividesExactly(div31, 31));
static_assert(dividesExactly(div255Adds, 255));
static_assert(dividesExactly(div31Adds, 31));
static_assert(dividesExactly(div31Q15, 31));

/** The same quotients, eight lanes at a time. */
struct Divide255 {
    static uint16_t one(uint16_t x) { return div255(x); }
    static Pixels8 eight(Pixels8 x)
    {
#if defined(__SSE2__)
        return Pixels8(_mm_mulhi_epu16(__m128i(x), _mm_set1_epi16(int16_t(32897)))) >> 7;
#else
        return (x + 1 + (x >> 8)) >> 8;
#endif
    }
};
struct Divide31 {
    static uint16_t one(uint16_t x) { return div31(x); }
    static Pixels8 eight(Pixels8 x)
    {
#if defined(__SSE2__)
        return Pixels8(_mm_mulhi_epu16(__m128i(x), _mm_set1_epi16(int16_t(2115))));
#elif defined(__wasm_simd128__)
        return Pixels8(wasm_i16x8_q15mulr_sat(v128_t(x), wasm_i16x8_splat(16911))) >> 4;
#else
        return (x + ((x + 32) >> 5) + ((x + 32) >> 10)) >> 5;
#endif
    }
};

/** Mixes two pixels channel by channel: floor(S * a / scale) + floor(D * b / scale) with
 *  b = scale - a, each term truncated on its own. The sum never exceeds the channel's
 *  maximum, so the channels can be put back with a plain OR. */
template <class Layout, class Divide>
inline uint16_t mix(uint16_t s, uint16_t d, uint16_t a, uint16_t b)
{
    const uint16_t sr = (s >> Layout::kRedShift) & Layout::kRedMax;
    const uint16_t sg = (s >> Layout::kGreenShift) & Layout::kGreenMax;
    const uint16_t sb = s & Layout::kBlueMax;
    const uint16_t dr = (d >> Layout::kRedShift) & Layout::kRedMax;
    const uint16_t dg = (d >> Layout::kGreenShift) & Layout::kGreenMax;
    const uint16_t db = d & Layout::kBlueMax;
    const uint16_t r = Divide::one(uint16_t(sr * a)) + Divide::one(uint16_t(dr * b));
    const uint16_t g = Divide::one(uint16_t(sg * a)) + Divide::one(uint16_t(dg * b));
    const uint16_t bl = Divide::one(uint16_t(sb * a)) + Divide::one(uint16_t(db * b));
    return static_cast<uint16_t>((r << Layout::kRedShift) | (g << Layout::kGreenShift) | bl);
}

/** mix for eight pixels, with the opacities a and b of each lane. */
template <class Layout, class Divide>
inline Pixels8 mix8(Pixels8 s, Pixels8 d, Pixels8 a, Pixels8 b)
{
    const Pixels8 sr = red8<Layout>(s);
    const Pixels8 sg = (s >> Layout::kGreenShift) & Layout::kGreenMax;
    const Pixels8 sb = s & Layout::kBlueMax;
    const Pixels8 dr = red8<Layout>(d);
    const Pixels8 dg = (d >> Layout::kGreenShift) & Layout::kGreenMax;
    const Pixels8 db = d & Layout::kBlueMax;
    const Pixels8 r = Divide::eight(sr * a) + Divide::eight(dr * b);
    const Pixels8 g = Divide::eight(sg * a) + Divide::eight(dg * b);
    const Pixels8 bl = Divide::eight(sb * a) + Divide::eight(db * b);
    return (r << Layout::kRedShift) | (g << Layout::kGreenShift) | bl;
}

// Pixel rules. Each returns the new destination pixel. Keys are 16-bit here: a key above
// 0xFFFF never matches a pixel, so those calls take the unkeyed rule instead.

struct Copy {
    static constexpr bool kMasked = false;
    uint16_t operator()(uint16_t, uint16_t s, uint16_t) const { return s; }
    Pixels8 eight(Pixels8, Pixels8 s, Pixels8) const { return s; }
};

struct KeyedCopy {
    static constexpr bool kMasked = false;
    uint16_t key;
    uint16_t operator()(uint16_t d, uint16_t s, uint16_t) const { return s == key ? d : s; }
    Pixels8 eight(Pixels8 d, Pixels8 s, Pixels8) const
    {
        return select8(Pixels8(s == splat8(key)), d, s);
    }
};

/** floor(s x level / 255) for every channel value s of 0..top as (s c + d) >> kShift, all
 *  in 16 bits: one multiply, one add and one shift a lane, on every platform. The shift is
 *  fixed for each channel size (11 for five bits, 10 for six), so that it is an immediate
 *  shift of all lanes everywhere. */
template <int Shift> struct LevelScale {
    static constexpr int kShift = Shift;
    uint16_t c = 0;
    uint16_t d = 0;
    bool exact = false;

    /** s c + d: the quotient in the top 16 - kShift bits. */
    Pixels8 scaled(Pixels8 s) const { return s * c + d; }
    Pixels8 eight(Pixels8 s) const { return scaled(s) >> kShift; }
};
using Scale5 = LevelScale<11>;
using Scale6 = LevelScale<10>;

/** The scale of `level` (0..255) for channel values 0..top (31 or 63): each multiplier c
 *  near level 2^k / 255 is tried, and every s bounds d from both sides (floor(s level /
 *  255) 2^k <= s c + d < (floor(s level / 255) + 1) 2^k); the first c whose bounds leave
 *  room, with the sum in 16 bits, is exact for every s by construction. Not exact when
 *  there is none (level 95 and its partner 160 for six bits): blits at such a level take
 *  the pixel-by-pixel division. */
template <class Scale> Scale findLevelScale(uint32_t level, uint32_t top, int k)
{
    const int64_t unit = int64_t{1} << k;
    const int64_t guess = int64_t(level) * unit / 255;
    for (int64_t c = std::max<int64_t>(0, guess - 2); c <= guess + 3 && c <= 0xFFFF; ++c) {
        int64_t low = 0;
        int64_t high = 65536 - int64_t(top) * c; // s c + d stays below 2^16
        for (int64_t v = 0; v <= int64_t(top) && low < high; ++v) {
            const int64_t q = v * level / 255;
            low = std::max(low, q * unit - v * c);
            high = std::min(high, (q + 1) * unit - v * c);
        }
        if (low < high) return Scale{uint16_t(c), uint16_t(low), true};
    }
    return Scale{};
}

/** The scales of a blend level for the mix: the source's (level) and the destination's
 *  (255 - level), for five-bit channels and for six-bit green. */
struct LevelMix {
    Scale5 source5, destination5;
    Scale6 source6, destination6;
    bool exact() const
    {
        return source5.exact && source6.exact && destination5.exact && destination6.exact;
    }
};

/** The mix of a level, worked out when the level is first blended with, and kept. */
const LevelMix& levelMix(uint16_t level)
{
    static std::once_flag made[256];
    static LevelMix mixes[256];
    const size_t i = level & 0xFF;
    std::call_once(made[i], [i] {
        const uint32_t other = 255u - uint32_t(i);
        mixes[i] = LevelMix{
            findLevelScale<Scale5>(uint32_t(i), 31, 11), findLevelScale<Scale5>(other, 31, 11),
            findLevelScale<Scale6>(uint32_t(i), 63, 10), findLevelScale<Scale6>(other, 63, 10)};
    });
    return mixes[i];
}

/** mix<Layout, Divide255> of eight pixels at one level, through its scales. */
template <class Layout> inline Pixels8 mixLevel8(Pixels8 s, Pixels8 d, const LevelMix& m)
{
    const Pixels8 sr = red8<Layout>(s);
    const Pixels8 sg = (s >> Layout::kGreenShift) & Layout::kGreenMax;
    const Pixels8 sb = s & Layout::kBlueMax;
    const Pixels8 dr = red8<Layout>(d);
    const Pixels8 dg = (d >> Layout::kGreenShift) & Layout::kGreenMax;
    const Pixels8 db = d & Layout::kBlueMax;
    // Each scaled red (s c + d, below 2^16) holds its quotient in its top five bits: the two
    // quotients are added in place (their sum is at most 31), without a shift down and up.
    static_assert(Scale5::kShift == 11);
    constexpr uint16_t kTop5 = 0xF800;
    const Pixels8 r = (m.source5.scaled(sr) & kTop5) + (m.destination5.scaled(dr) & kTop5);
    Pixels8 g;
    if constexpr (Layout::kGreenMax == 63)
        g = m.source6.eight(sg) + m.destination6.eight(dg);
    else
        g = m.source5.eight(sg) + m.destination5.eight(dg);
    const Pixels8 bl = m.source5.eight(sb) + m.destination5.eight(db);
    const Pixels8 redPart = Layout::kRedShift == 11 ? r : r >> (11 - Layout::kRedShift);
    return redPart | (g << Layout::kGreenShift) | bl;
}

/** One side's terms of mixLevel8 alone, with that side's scales: the mix where the other
 *  side's eight pixels are all black. */
template <class Layout>
inline Pixels8 termsLevel8(Pixels8 x, const Scale5& scale5, const Scale6& scale6)
{
    // Each scaled channel (s c + d, below 2^16) holds its quotient in its top bits, so the
    // quotient is put in place by a mask, or by one shift and a mask, instead of a shift
    // down and one back up.
    static_assert(Scale5::kShift == 11 && Scale6::kShift == 10);
    const Pixels8 r = scale5.scaled(red8<Layout>(x));
    const Pixels8 g = Layout::kGreenMax == 63
                          ? scale6.scaled((x >> Layout::kGreenShift) & Layout::kGreenMax)
                          : scale5.scaled((x >> Layout::kGreenShift) & Layout::kGreenMax);
    const Pixels8 bl = scale5.eight(x & Layout::kBlueMax);
    constexpr unsigned kGreenDown = (Layout::kGreenMax == 63 ? 10 : 11) - Layout::kGreenShift;
    constexpr uint16_t kRedBits = uint16_t(Layout::kRedMax << Layout::kRedShift);
    constexpr uint16_t kGreenBits = uint16_t(Layout::kGreenMax << Layout::kGreenShift);
    Pixels8 redPart;
    if constexpr (Layout::kRedShift == 11)
        redPart = r & kRedBits;
    else
        redPart = (r >> 1) & kRedBits;
    return redPart | ((g >> kGreenDown) & kGreenBits) | bl;
}

/** The blends: eight pixels at a time through the level's scales (kVector, when they are
 *  exact), pixel by pixel through the division otherwise; the same pixels either way. */
template <class Layout> struct Blend {
    static constexpr bool kMasked = false;
    uint16_t a;
    LevelMix levels;
    bool kVector;
    uint16_t operator()(uint16_t d, uint16_t s, uint16_t) const
    {
        return mix<Layout, Divide255>(s, d, a, uint16_t(255 - a));
    }
    Pixels8 eight(Pixels8 d, Pixels8 s, Pixels8) const
    {
        // Over eight black pixels (the intro's logo over its black frame) the destination's
        // terms are floor(0) = 0 each (the scales are exact): the source's terms alone.
        if (lanes::allZero(d)) return termsLevel8<Layout>(s, levels.source5, levels.source6);
        return mixLevel8<Layout>(s, d, levels);
    }
};

template <class Layout> struct KeyedBlend {
    static constexpr bool kMasked = false;
    uint16_t a;
    LevelMix levels;
    bool kVector;
    uint16_t key;
    uint16_t operator()(uint16_t d, uint16_t s, uint16_t) const
    {
        const uint16_t mixed = mix<Layout, Divide255>(s, d, a, uint16_t(255 - a));
        return s == key ? d : mixed;
    }
    Pixels8 eight(Pixels8 d, Pixels8 s, Pixels8) const
    {
        return select8(Pixels8(s == splat8(key)), d, mixLevel8<Layout>(s, d, levels));
    }
};

/** Opacity m = the mask pixel's low five bits. At m = 31 the mix gives S exactly and at
 *  m = 0 it gives D exactly, so one formula covers the whole range without a branch. */
template <class Layout> struct Masked {
    static constexpr bool kMasked = true;
    uint16_t operator()(uint16_t d, uint16_t s, uint16_t m) const
    {
        const uint16_t opacity = m & 0x1F;
        return mix<Layout, Divide31>(s, d, opacity, uint16_t(31 - opacity));
    }
    Pixels8 eight(Pixels8 d, Pixels8 s, Pixels8 m) const
    {
        const Pixels8 opacity = m & 0x1F;
        // Eight clear or eight opaque pixels (most of a sprite's mask) are D or S as they
        // are, which the mix would give too.
        if (lanes::allZero(opacity)) return d;
        if (lanes::allSet(Pixels8(opacity == 0x1F))) return s;
        return mix8<Layout, Divide31>(s, d, opacity, 31 - opacity);
    }
};

/** Whether a key of the copies leaves some pixels out: NoColourKey and keys above 0xFFFF
 *  copy every pixel. */
bool copyKeyApplies(uint32_t key) { return key < NoColourKey; }

/** Plain copy: whole rows at a time where the destination pixels lie side by side. */
void copyRows(const Canvas2D& canvas, const BlitRect& r, const Surface* source)
{
    if (canvas.xStep != 1) {
        walkRows(canvas, r, source, nullptr, Copy{});
        return;
    }
    uint16_t* d = canvas.destination + r.dx + ptrdiff_t(r.dy) * canvas.yStep;
    const uint16_t* s = source->pixels + ptrdiff_t(r.sy) * source->width + r.sx;
    // Whole rows of both, one after the other on both sides (a full-screen picture): one copy.
    if (r.w == source->width && r.w == canvas.yStep) {
        std::memmove(d, s, size_t(r.w) * size_t(r.h) * sizeof(uint16_t));
        return;
    }
    for (int j = 0; j < r.h; ++j, d += canvas.yStep, s += source->width)
        std::memmove(d, s, size_t(r.w) * sizeof(uint16_t));
}

enum class PixelLayout { Rgb565, Rgb555, Neither };

PixelLayout layoutOf(const GXDisplayProperties& display)
{
    if (display.ffFormat & kfDirect565) return PixelLayout::Rgb565;
    if (display.ffFormat & kfDirect555) return PixelLayout::Rgb555;
    return PixelLayout::Neither;
}

/** The blend opacity as an integer 0..254, converted once per call (alpha < 1 here). */
uint16_t blendLevel(float alpha)
{
    return static_cast<uint16_t>(std::clamp(truncToInt32(alpha * 255.0f), 0, 254));
}

/** Blends with or without a key, below full opacity. */
template <template <class> class Rule, class... Extra>
void blendRows(const Canvas2D& canvas, const BlitRect& r, const Surface* source, uint16_t a,
               Extra... extra)
{
    const LevelMix& levels = levelMix(a);
    const bool vector = levels.exact();
    switch (layoutOf(canvas.display)) {
    case PixelLayout::Rgb565:
        walkRows(canvas, r, source, nullptr, Rule<Rgb565>{a, levels, vector, extra...});
        break;
    case PixelLayout::Rgb555:
        walkRows(canvas, r, source, nullptr, Rule<Rgb555>{a, levels, vector, extra...});
        break;
    case PixelLayout::Neither: break;
    }
}

/** Pixel count of the frame seen as one run: height x (y pitch / 2); 0 or less means none. */
int64_t framePixelCount(const GXDisplayProperties& display)
{
    return int64_t(display.cyHeight) * (display.cbyPitch / 2);
}

/** Applies a rule to each of `count` pixels from p: thirty-two a pass (four groups of eight,
 *  their loads ahead of their stores), then eight, then one by one; the same pixels. */
template <class One, class Eight> void eachPixel(uint16_t* p, int64_t count, One one, Eight eight)
{
    int64_t i = 0;
    for (; i + 4 * kLanes <= count; i += 4 * kLanes) {
        const Pixels8 a = load8(p + i), b = load8(p + i + kLanes);
        const Pixels8 c = load8(p + i + 2 * kLanes), d = load8(p + i + 3 * kLanes);
        store8(p + i, eight(a));
        store8(p + i + kLanes, eight(b));
        store8(p + i + 2 * kLanes, eight(c));
        store8(p + i + 3 * kLanes, eight(d));
    }
    for (; i + kLanes <= count; i += kLanes)
        store8(p + i, eight(load8(p + i)));
    for (; i < count; ++i)
        p[i] = one(p[i]);
}

} // namespace

bool Canvas2D::blitCopy(int dx, int dy, int w, int h, const Surface* source, int sx, int sy,
                        uint32_t key)
{
    BlitRect r{};
    const ClipResult clip =
        clipBlit(*this, dx, dy, w, h, source, nullptr, false, sx, sy, false, 0.0f, r);
    if (clip != ClipResult::Draw) return clip != ClipResult::Invalid;
    if (copyKeyApplies(key))
        walkRows(*this, r, source, nullptr, KeyedCopy{uint16_t(key)});
    else
        copyRows(*this, r, source);
    return true;
}

bool Canvas2D::blitOpaque(int dx, int dy, int w, int h, const Surface* source, int sx, int sy)
{
    return blitCopy(dx, dy, w, h, source, sx, sy, NoColourKey);
}

bool Canvas2D::blitKeyed(int dx, int dy, int w, int h, const Surface* source, uint32_t key, int sx,
                         int sy)
{
    return blitCopy(dx, dy, w, h, source, sx, sy, key);
}

bool Canvas2D::blitBlend(int dx, int dy, int w, int h, const Surface* source, int sx, int sy,
                         float alpha)
{
    BlitRect r{};
    const ClipResult clip =
        clipBlit(*this, dx, dy, w, h, source, nullptr, false, sx, sy, true, alpha, r);
    if (clip != ClipResult::Draw) return clip != ClipResult::Invalid;
    if (alpha >= 1.0f)
        copyRows(*this, r, source);
    else
        blendRows<Blend>(*this, r, source, blendLevel(alpha));
    return true;
}

bool Canvas2D::blitKeyedBlend(int dx, int dy, int w, int h, const Surface* source, int sx, int sy,
                              float alpha, uint32_t key)
{
    BlitRect r{};
    const ClipResult clip =
        clipBlit(*this, dx, dy, w, h, source, nullptr, false, sx, sy, true, alpha, r);
    if (clip != ClipResult::Draw) return clip != ClipResult::Invalid;
    // Here every 16-bit key is a real key, 0xFFFF included: NoColourKey means "no key" only
    // for the copies. Only a key above 0xFFFF, which no pixel equals, leaves all pixels in.
    const bool keyed = key <= 0xFFFF;
    if (alpha >= 1.0f) {
        if (keyed)
            walkRows(*this, r, source, nullptr, KeyedCopy{uint16_t(key)});
        else
            copyRows(*this, r, source);
    } else if (keyed) {
        blendRows<KeyedBlend>(*this, r, source, blendLevel(alpha), uint16_t(key));
    } else {
        blendRows<Blend>(*this, r, source, blendLevel(alpha));
    }
    return true;
}

bool Canvas2D::blitMasked(int dx, int dy, int w, int h, const Surface* source, const Surface* mask,
                          int sx, int sy)
{
    BlitRect r{};
    const ClipResult clip =
        clipBlit(*this, dx, dy, w, h, source, mask, true, sx, sy, false, 0.0f, r);
    if (clip != ClipResult::Draw) return clip != ClipResult::Invalid;
    switch (layoutOf(display)) {
    case PixelLayout::Rgb565: walkRows(*this, r, source, mask, Masked<Rgb565>{}); break;
    case PixelLayout::Rgb555: walkRows(*this, r, source, mask, Masked<Rgb555>{}); break;
    case PixelLayout::Neither: break;
    }
    return true;
}

void Canvas2D::darkenFrame()
{
    const int64_t count = framePixelCount(display);
    if (destination == nullptr || count <= 0) return;
    uint16_t mask = 0;
    switch (layoutOf(display)) {
    case PixelLayout::Rgb565: mask = 0x7BEF; break;
    case PixelLayout::Rgb555: mask = 0x3DEF; break;
    case PixelLayout::Neither: return;
    }
    const Pixels8 masks = splat8(mask);
    eachPixel(
        destination, count, [mask](uint16_t p) { return static_cast<uint16_t>((p >> 1) & mask); },
        [masks](Pixels8 p) { return (p >> 1) & masks; });
}

void Canvas2D::invertFrame()
{
    const int64_t count = framePixelCount(display);
    if (destination == nullptr || count <= 0 || layoutOf(display) == PixelLayout::Neither) return;
    eachPixel(
        destination, count, [](uint16_t p) { return static_cast<uint16_t>(~p); },
        [](Pixels8 p) { return ~p; });
}
