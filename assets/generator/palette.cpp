/** @file palette.cpp  Median-cut palettes and dithering in the game's 5-bit levels. */
#include "palette.h"

#include "platform/pixel565.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace assetgen {

// Turns a painted canvas into palette indices in two passes: the first counts the opaque colours
// in a histogram of 15-bit codes, which medianCut reduces to a palette, and the second maps the
// pixels to that palette with optional dithering. The work is done in levels of 0 to 31 per
// channel, widened to 8 bits when the palette is written. The key colour joins at entry 0 after
// the cut, so the steps of quantise depend on their order. greyMask needs none of this and stores
// coverage on a fixed ramp of 32 greys.
uint8_t levelValue(int k) { return widen5(static_cast<uint32_t>(std::clamp(k, 0, 31))); }

uint16_t pack565(Rgb8 c) { return packRgb565(c.r, c.g, c.b); }

namespace {

struct Level3 {
    int r, g, b;
};

// Red takes the top five bits, so {31, 0, 0} gives 31744; levelsOf undoes it. A level outside
// 0..31 would spill into the neighbouring channel.
int code15(Level3 l) { return (l.r << 10) | (l.g << 5) | l.b; }
Level3 levelsOf(int code) { return {(code >> 10) & 31, (code >> 5) & 31, code & 31}; }
Rgb8 rgbOf(Level3 l) { return {levelValue(l.r), levelValue(l.g), levelValue(l.b)}; }

// Rounds to the nearest level instead of dropping bits: 128 is 15.56 levels and becomes 16.
int toLevel(float v)
{
    return std::clamp(static_cast<int>(std::lround(v * 31.0f / 255.0f)), 0, 31);
}

struct Box {
    std::vector<std::pair<int, int>> entries; ///< (15-bit colour, pixel count)
};

/** Weighted spread of a box along channel c (0 r, 1 g, 2 b), green counting most. */
int spread(const Box& box, int c, int* lo)
{
    int mn = 31, mx = 0;
    for (const auto& [code, n] : box.entries) {
        const Level3 l = levelsOf(code);
        const int v = c == 0 ? l.r : c == 1 ? l.g : l.b;
        mn = std::min(mn, v);
        mx = std::max(mx, v);
    }
    *lo = mn;
    return mx - mn;
}

// Mean weighted by pixel count, rounded to whole levels. The box must hold at least one entry, as
// n is the divisor.
Level3 average(const Box& box)
{
    double r = 0, g = 0, b = 0, n = 0;
    for (const auto& [code, count] : box.entries) {
        const Level3 l = levelsOf(code);
        r += l.r * count;
        g += l.g * count;
        b += l.b * count;
        n += count;
    }
    return {static_cast<int>(std::lround(r / n)), static_cast<int>(std::lround(g / n)),
            static_cast<int>(std::lround(b / n))};
}

// Starts with one box holding all the colours and cuts one box in two per round until there are
// `wanted` of them; each box's average becomes a palette entry.
std::vector<Level3> medianCut(const std::map<int, int>& histogram, int wanted)
{
    std::vector<Level3> result;
    if (histogram.empty()) return result;
    // Few enough colours are kept exactly, without averaging, and the result may be shorter than
    // `wanted`.
    if (static_cast<int>(histogram.size()) <= wanted) {
        for (const auto& [code, n] : histogram)
            result.push_back(levelsOf(code));
        return result;
    }
    std::vector<Box> boxes(1);
    for (const auto& e : histogram)
        boxes[0].entries.push_back(e);
    while (static_cast<int>(boxes.size()) < wanted) {
        // Split the box with the largest (spread x sqrt(pixels)); weights favour the
        // channels the eye is most sensitive to.
        int best = -1, bestChannel = 0;
        double bestScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].entries.size() < 2) continue;
            double pixels = 0;
            for (const auto& e : boxes[i].entries)
                pixels += e.second;
            static constexpr double weight[3] = {1.0, 1.2, 0.8};
            for (int c = 0; c < 3; ++c) {
                int lo = 0;
                const double score = spread(boxes[i], c, &lo) * weight[c] * std::sqrt(pixels);
                // The score has to beat a start of 0, so a channel on which the box's colours all
                // agree is not chosen, and the cut below has at least two levels to separate.
                if (score > bestScore) {
                    bestScore = score;
                    best = static_cast<int>(i);
                    bestChannel = c;
                }
            }
        }
        if (best < 0) break;
        Box& box = boxes[best];
        const int c = bestChannel;
        auto channel = [c](int code) {
            const Level3 l = levelsOf(code);
            return c == 0 ? l.r : c == 1 ? l.g : l.b;
        };
        // Ties on the channel fall back to the colour code, so equal histograms give equal
        // palettes.
        std::sort(box.entries.begin(), box.entries.end(), [&](const auto& a, const auto& b) {
            return channel(a.first) != channel(b.first) ? channel(a.first) < channel(b.first)
                                                        : a.first < b.first;
        });
        long total = 0;
        for (const auto& e : box.entries)
            total += e.second;
        // Finds the weighted median: with counts 5, 3, 2, 10 the total is 20, the run reaches half
        // of it at the third entry, and cut becomes 3. Stopping one entry early leaves something
        // for the upper half.
        long run = 0;
        size_t cut = 1;
        for (size_t i = 0; i + 1 < box.entries.size(); ++i) {
            run += box.entries[i].second;
            cut = i + 1;
            if (run * 2 >= total) break;
        }
        // Never split between two entries of the same level on the cut channel.
        while (cut < box.entries.size() &&
               channel(box.entries[cut].first) == channel(box.entries[cut - 1].first))
            ++cut;
        // The walk above reaches the end when the median lies in the highest level. The cut then
        // goes after the lowest level instead: levels 3, 5, 5 with counts 1, 1, 10 are cut after
        // the 3.
        if (cut >= box.entries.size()) {
            cut = 1;
            while (cut < box.entries.size() &&
                   channel(box.entries[cut].first) == channel(box.entries[0].first))
                ++cut;
        }
        if (cut >= box.entries.size()) cut = box.entries.size() / 2;
        Box upper;
        upper.entries.assign(box.entries.begin() + static_cast<long>(cut), box.entries.end());
        box.entries.resize(cut);
        // Growing the vector may move the boxes and leave the reference `box` dangling, so both
        // halves are finished before this line.
        boxes.push_back(std::move(upper));
    }
    for (const Box& b : boxes)
        result.push_back(average(b));
    return result;
}

constexpr float kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

} // namespace

IndexedImage quantise(const Image& img, const QuantiseOptions& options)
{
    const int w = img.width(), h = img.height();
    IndexedImage out;
    out.width = w;
    out.height = h;
    out.bits = options.colours <= 16 ? 4 : 8;
    out.index.assign(static_cast<size_t>(w) * h, 0);

    // Without a key the coverage plane is ignored and each pixel is mapped by its colour.
    auto opaque = [&](int x, int y) {
        return options.key == Key::None || img.alphaAt(x, y) >= 0.5f;
    };
    const Level3 keyLevels = options.key == Key::Red ? Level3{31, 0, 0} : Level3{0, 0, 0};
    const int reserved = options.key == Key::None ? 0 : 1;

    std::map<int, int> histogram;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!opaque(x, y)) continue;
            const Rgb c = clampRgb(img.at(x, y));
            histogram[code15({toLevel(c.r), toLevel(c.g), toLevel(c.b)})]++;
        }
    // The key uses up one of the colours asked for: 256 leaves 255 for the cut, 16 leaves 15. If
    // no pixel is opaque the cut is empty and the key is the sole entry.
    std::vector<Level3> levels = medianCut(histogram, options.colours - reserved);
    // An opaque colour must never pack to the key: lift it by one level of blue (or,
    // for the red key, of green).
    if (options.key != Key::None)
        for (Level3& l : levels)
            if (code15(l) == code15(keyLevels)) {
                if (options.key == Key::Black)
                    l.b = 1;
                else
                    l.g = 1;
            }
    // Has to follow the lift above, which would otherwise change the key itself. From here on an
    // index into levels is also the palette index stored for a pixel.
    if (options.key != Key::None) levels.insert(levels.begin(), keyLevels);
    for (const Level3& l : levels)
        out.palette.push_back(rgbOf(l));

    // Map every opaque pixel to its nearest palette entry (never the key), carrying the
    // error in level units to the opaque neighbours for diffusion dithering.
    std::vector<std::array<float, 3>> err(static_cast<size_t>(w) * h, {0, 0, 0});
    const size_t first = static_cast<size_t>(reserved);
    // Nearest entries of queries rounded to half a level, found once each.
    std::vector<int16_t> nearest(64 * 64 * 64, -1);
    // Takes a colour in level units and returns its palette index. The search begins at `first`,
    // past the key. The cache holds because levels no longer changes; -1 marks a query not yet
    // asked.
    auto findNearest = [&](const float v[3]) {
        int q[3];
        // Half-level steps, so 12.3 becomes 25, standing for 12.5. The clamp to 0..63 keeps the
        // lookup inside the 64 x 64 x 64 table.
        for (int k = 0; k < 3; ++k)
            q[k] = std::clamp(static_cast<int>(std::lround(v[k] * 2.0f)), 0, 63);
        int16_t& cached = nearest[static_cast<size_t>((q[0] * 64 + q[1]) * 64 + q[2])];
        if (cached >= 0) return static_cast<size_t>(cached);
        size_t best = first;
        float bestD = 1e30f;
        for (size_t e = first; e < levels.size(); ++e) {
            const float dr = q[0] * 0.5f - levels[e].r, dg = q[1] * 0.5f - levels[e].g;
            const float db = q[2] * 0.5f - levels[e].b;
            const float d = 0.30f * dr * dr + 0.45f * dg * dg + 0.25f * db * db;
            if (d < bestD) {
                bestD = d;
                best = e;
            }
        }
        cached = static_cast<int16_t>(best);
        return best;
    };
    for (int y = 0; y < h; ++y) {
        // Rows run in alternate directions so that diffused error does not drift to one side;
        // `dir` below mirrors the weights to match.
        const bool rightward = (y % 2) == 0;
        for (int i = 0; i < w; ++i) {
            const int x = rightward ? i : w - 1 - i;
            const size_t p = static_cast<size_t>(y) * w + x;
            if (!opaque(x, y)) {
                out.index[p] = 0;
                continue;
            }
            const Rgb c = clampRgb(img.at(x, y));
            // Kept as a fraction of a level, unlike the histogram's rounded codes, because the
            // fraction is what dithering works on.
            float v[3] = {c.r * 31.0f / 255.0f, c.g * 31.0f / 255.0f, c.b * 31.0f / 255.0f};
            if (options.dither == Dither::Diffuse)
                for (int k = 0; k < 3; ++k)
                    v[k] = std::clamp(v[k] + err[p][k], -0.5f, 31.5f);
            else if (options.dither == Dither::Ordered)
                for (int k = 0; k < 3; ++k)
                    v[k] += (kBayer4[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f;
            const size_t best = findNearest(v);
            out.index[p] = static_cast<uint8_t>(best);
            if (options.dither != Dither::Diffuse) continue;
            // Measured from the unrounded v, not from the half-level query, so the cache's
            // rounding is passed on as error too.
            const float e3[3] = {v[0] - levels[best].r, v[1] - levels[best].g,
                                 v[2] - levels[best].b};
            const int dir = rightward ? 1 : -1;
            auto spreadTo = [&](int nx, int ny, float k) {
                // A share meant for a pixel outside the picture or under the key is dropped. ny
                // needs no lower check, as it is y or y + 1.
                if (nx < 0 || nx >= w || ny >= h || !opaque(nx, ny)) return;
                auto& t = err[static_cast<size_t>(ny) * w + nx];
                for (int c3 = 0; c3 < 3; ++c3)
                    t[c3] += e3[c3] * k;
            };
            // The targets are pixels not yet visited in this scan order. The weights add up to
            // one: an error of 1.6 levels is passed on as 0.7, 0.3, 0.5 and 0.1.
            spreadTo(x + dir, y, 7.0f / 16.0f);
            spreadTo(x - dir, y + 1, 3.0f / 16.0f);
            spreadTo(x, y + 1, 5.0f / 16.0f);
            spreadTo(x + dir, y + 1, 1.0f / 16.0f);
        }
    }
    const size_t size = out.bits == 4 ? 16 : 256;
    // Fills up with black to the full table size. No pixel refers to the filler, since findNearest
    // searches levels alone.
    out.palette.resize(size, Rgb8{});
    return out;
}

IndexedImage greyMask(const Image& img)
{
    IndexedImage out;
    out.width = img.width();
    out.height = img.height();
    out.bits = 8;
    for (int k = 0; k < 32; ++k)
        out.palette.push_back({levelValue(k), levelValue(k), levelValue(k)});
    out.palette.resize(256, Rgb8{});
    out.index.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // The painted colours play no part here. Coverage 0.5 gives 15.5, which lround takes
            // up to 16.
            const float a = clampf(img.alphaAt(x, y), 0.0f, 1.0f);
            out.index[static_cast<size_t>(y) * out.width + x] =
                static_cast<uint8_t>(std::lround(a * 31.0f));
        }
    return out;
}

// Gives back the index greyMask stored, because grey k keeps k in its top five bits.
int maskLevel(const IndexedImage& mask, int x, int y) { return mask.colourAt(x, y).b >> 3; }

} // namespace assetgen
