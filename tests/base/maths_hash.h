/** @file maths_hash.h  A fixed set of inputs for maths::sin, cos and atan2 and a hash of
 *  the bits of their results (and a count of where sinCos gives other bits than sin and
 *  cos, which must be none). The unit tests and the WebAssembly check (wasm_check.sh) both
 *  compare the hashes with kExpectedHashes: any platform or compiler that changes one bit
 *  of one result changes a hash. Self-contained (no standard-library distributions, whose
 *  output differs between libraries). */
#pragma once

#include "base/maths.h"

#include <cstdint>
#include <cstring>

namespace mathshash {

struct Hashes {
    uint64_t sin;
    uint64_t cos;
    uint64_t atan2;
    uint64_t arguments;       // how many x went through sin and cos
    uint64_t pairs;           // how many (y, x) went through atan2
    uint64_t sinCosDiffering; // arguments where sinCos differs from sin and cos in a bit
    bool operator==(const Hashes&) const = default;
};

/** Inputs per set of computeHashes in the tests and the WebAssembly check. */
constexpr int kHashSetSize = 20000;

/** The hashes that maths.cpp gives today on x86-64 (g++ and clang) and in WebAssembly. */
constexpr Hashes kExpectedHashes = {
    0x9140cdcc80839cc9u, 0xb660d8bfa196306au, 0x0cba3758da720d67u, 100000, 136800, 0};

/** The bits of a double and back (memcpy: Emscripten 3.1's C++ library has no
 *  std::bit_cast). */
inline uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
inline double fromBits(uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

/** splitmix64: a fixed stream of 64-bit values. */
struct Stream {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    /** Uniform in [lo, hi), from 53 random bits. */
    double uniform(double lo, double hi)
    {
        return lo + (hi - lo) * (static_cast<double>(next() >> 11) * 0x1p-53);
    }
    /** Any double, NaNs and infinities included. */
    double anyBits() { return fromBits(next()); }
};

/** FNV-1a over the eight bytes of each result. */
struct Fnv {
    uint64_t h = 0xCBF29CE484222325u;
    void add(double v)
    {
        const uint64_t b = bitsOf(v);
        for (int i = 0; i < 8; ++i) {
            h ^= (b >> (8 * i)) & 0xFFu;
            h *= 0x100000001B3u;
        }
    }
};

/** Hashes the results over: random angles in the game's ranges (|x| < 8, float angles up
 *  to 1e4), every exponent, random bit patterns, the neighbours of multiples of pi/2, and
 *  for atan2 random pairs, bit patterns and every stylus offset. */
inline Hashes computeHashes(int perSet)
{
    Stream s{0x5EED5EEDu};
    Fnv hs, hc, ha;
    Hashes out{};
    auto unary = [&](double x) {
        const double sin = maths::sin(x);
        const double cos = maths::cos(x);
        hs.add(sin);
        hc.add(cos);
        const maths::SinCos both = maths::sinCos(x);
        out.sinCosDiffering += bitsOf(both.sin) != bitsOf(sin) || bitsOf(both.cos) != bitsOf(cos);
        ++out.arguments;
    };
    for (int i = 0; i < perSet; ++i) {
        unary(s.uniform(-8.0, 8.0));
        unary(static_cast<double>(static_cast<float>(s.uniform(-1e4, 1e4))));
        unary(s.anyBits());
        // m 2^e for every e in [-1074, 1023] in turn, with a random m and sign.
        const int e = -1074 + i % 2098;
        const double m = fromBits((s.next() & 0x800FFFFFFFFFFFFFu) | (uint64_t{1023} << 52));
        double scaled = m;
        for (int k = e; k > 0; k -= 512)
            scaled *= k > 512 ? 0x1p512 : fromBits(static_cast<uint64_t>(k + 1023) << 52);
        for (int k = e; k < 0; k += 512)
            scaled *= k < -512 ? 0x1p-512 : fromBits(static_cast<uint64_t>(k + 1023) << 52);
        unary(scaled);
        // Near k pi/2: the double nearest k pi/2 moved by up to 8 ulps.
        const double k = static_cast<double>(static_cast<int64_t>(s.next() % 2000001) - 1000000);
        const double nearMultiple = k * 1.5707963267948966;
        const uint64_t moved = bitsOf(nearMultiple) + (s.next() % 17) - 8;
        unary(fromBits(moved));
    }
    auto binary = [&](double y, double x) {
        ha.add(maths::atan2(y, x));
        ++out.pairs;
    };
    for (int i = 0; i < perSet; ++i) {
        // One value per statement: the order of evaluating arguments is unspecified.
        const double y1 = s.uniform(-10.0, 10.0);
        const double x1 = s.uniform(-10.0, 10.0);
        binary(y1, x1);
        const double y2 = s.anyBits();
        const double x2 = s.anyBits();
        binary(y2, x2);
        const double x3 = s.uniform(-100.0, 100.0);
        binary(x3 * s.uniform(0.999, 1.001), x3);
    }
    for (int x = 0; x < 240; ++x)
        for (int y = 0; y < 320; ++y)
            binary(static_cast<double>(x - 120), static_cast<double>(120 - y));
    out.sin = hs.h;
    out.cos = hc.h;
    out.atan2 = ha.h;
    return out;
}

} // namespace mathshash
