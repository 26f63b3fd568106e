/** @file compare_libm.cpp  Measures maths::sin, cos and atan2 against the host C library
 *  and against a quad-precision reference (libquadmath) over millions of inputs: how many
 *  results differ from the C library's, how many are not the correctly rounded value, and
 *  the largest error in ulps. A measuring tool (g++ on x86-64, not part of the build):
 *    g++ -std=gnu++20 -O2 -ffp-contract=off -Isrc tools/maths/compare_libm.cpp \
 *        src/base/maths.cpp -lquadmath -o compare_libm && ./compare_libm [millions]
 */
#include "base/maths.h"

#include <quadmath.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

namespace {

using Quad = __float128;

/** The size of one ulp of the double nearest to v (the spacing above |v|'s power of two). */
Quad ulpOf(Quad v)
{
    // The result is the unit in which Tally measures errors.
    const double d = std::fabs(static_cast<double>(v));
    // Below the smallest normal double the spacing no longer shrinks with the value: it stays at
    // 2^-1074. This also keeps the unit above zero when the exact value is 0, so the division in
    // add() is valid.
    if (d == 0.0 || d < 0x1p-1022) return 0x1p-1074;
    int e;
    // frexp gives a fraction in [0.5, 1), so the exponent is one higher than in the 1.x form. For
    // 1.0 it is 1, and the result is 2^-52, the step from 1.0 to the next double.
    std::frexp(d, &e);
    return std::ldexp(1.0, e - 53);
}

// Gathers the results of one function over one set of inputs. Nothing is printed until print(), so
// a set yields a single line.
struct Tally {
    std::string name;
    uint64_t count = 0, differFromLibc = 0, misrounded = 0, libcMisrounded = 0;
    double maxUlp = 0.0, libcMaxUlp = 0.0;
    // The inputs that gave maxUlp, for our result only; the C library's worst case is kept without
    // its input.
    double worstInput1 = 0.0, worstInput2 = 0.0;

    void add(double mine, double libc, Quad exact, double in1, double in2)
    {
        ++count;
        const double rounded = static_cast<double>(exact);
        // Compared as bits, so 0.0 against -0.0 and NaNs with different payloads count as
        // different. It comes before the NaN return, so such cases are still counted here.
        if (std::bit_cast<uint64_t>(mine) != std::bit_cast<uint64_t>(libc)) ++differFromLibc;
        // A NaN is unequal even to itself, so without this return every NaN result would count as
        // misrounded.
        if (std::isnan(rounded)) return;
        if (mine != rounded) ++misrounded;
        if (libc != rounded) ++libcMisrounded;
        // The subtraction is done in quad precision, because an error below one ulp would be lost
        // in double. A correctly rounded result shows about 0.5 at most.
        const double e = static_cast<double>(fabsq(static_cast<Quad>(mine) - exact) / ulpOf(exact));
        const double le =
            static_cast<double>(fabsq(static_cast<Quad>(libc) - exact) / ulpOf(exact));
        if (e > maxUlp) {
            maxUlp = e;
            worstInput1 = in1;
            worstInput2 = in2;
        }
        if (le > libcMaxUlp) libcMaxUlp = le;
    }
    void print() const
    {
        std::printf("%-34s %10" PRIu64 "  differ %7" PRIu64 "  misrounded: ours %5" PRIu64
                    " libc %7" PRIu64 "  max ulp: ours %.6f libc %.4f  (worst at %a, %a)\n",
                    name.c_str(), count, differFromLibc, misrounded, libcMisrounded, maxUlp,
                    libcMaxUlp, worstInput1, worstInput2);
    }
};

// Both functions get the same x, so their two lines can be compared. The generator is passed by
// reference and runs on from set to set: changing the draws of one set changes the inputs of all
// random sets after it.
void runUnary(const char* set, long n, const std::function<double(std::mt19937_64&)>& input,
              std::mt19937_64& rng)
{
    Tally s{std::string("sin ") + set}, c{std::string("cos ") + set};
    for (long i = 0; i < n; ++i) {
        const double x = input(rng);
        s.add(maths::sin(x), std::sin(x), sinq(x), x, 0.0);
        c.add(maths::cos(x), std::cos(x), cosq(x), x, 0.0);
    }
    s.print();
    c.print();
}

void runBinary(const char* set, long n,
               const std::function<std::pair<double, double>(std::mt19937_64&)>& input,
               std::mt19937_64& rng)
{
    Tally a{std::string("atan2 ") + set};
    for (long i = 0; i < n; ++i) {
        const auto [y, x] = input(rng);
        // y comes first in the pair, the argument order of atan2, and the worst inputs are printed
        // in that order too.
        a.add(maths::atan2(y, x), std::atan2(y, x), atan2q(y, x), y, x);
    }
    a.print();
}

double anyFinite(std::mt19937_64& rng)
{
    for (;;) {
        // Drawing the bits makes each exponent equally likely, so tiny and huge values come up as
        // often as ordinary ones. Only patterns with all exponent bits set are infinite or NaN, 1
        // in 2048, so the loop rarely repeats.
        const double d = std::bit_cast<double>(rng());
        if (std::isfinite(d)) return d;
    }
}

/** Every pair of special and boundary values: the bits that differ from the C library's. */
void compareSpecials()
{
    // Built from bits to carry a chosen payload, which the NAN macro cannot give; check() compares
    // the payload too.
    const double nanPayload = std::bit_cast<double>(uint64_t{0x7FF4000000000123});
    const double negQuietNaN = std::bit_cast<double>(uint64_t{0xFFF8000000000456});
    const double values[] = {0.0,
                             -0.0,
                             0x1p-1074,
                             -0x1p-1074,
                             0x1p-1022,
                             -0x1.8p-1030,
                             0x1p-27,
                             0x1p-26,
                             1.0,
                             -1.0,
                             0.785,
                             -0.786,
                             1.5707963267948966,
                             3.141592653589793,
                             0x1p20,
                             1647099.0,
                             1647100.0,
                             0x1p52,
                             0x1p1023,
                             -0x1.fffffffffffffp1023,
                             6381956970095103.0 * 0x1p797,
                             INFINITY,
                             -INFINITY,
                             NAN,
                             -NAN,
                             nanPayload,
                             negQuietNaN};
    int differ = 0, total = 0;
    auto check = [&](const char* f, double a, double b, double mine, double libc) {
        ++total;
        if (std::bit_cast<uint64_t>(mine) == std::bit_cast<uint64_t>(libc)) return;
        ++differ;
        std::printf("  %s(%a, %a): ours %a (%016" PRIx64 ") libc %a (%016" PRIx64 ")\n", f, a, b,
                    mine, std::bit_cast<uint64_t>(mine), libc, std::bit_cast<uint64_t>(libc));
    };
    // The 27 values give 27 sines, 27 cosines and 27 x 27 = 729 arctangents, 783 checks in all.
    for (double a : values) {
        check("sin", a, 0.0, maths::sin(a), std::sin(a));
        check("cos", a, 0.0, maths::cos(a), std::cos(a));
        for (double b : values)
            check("atan2", a, b, maths::atan2(a, b), std::atan2(a, b));
    }
    std::printf("special values: %d of %d results differ from the C library in any bit\n", differ,
                total);
}

} // namespace

int main(int argc, char** argv)
{
    compareSpecials();
    const long million = 1000000;
    // Without an argument each random set has 2,000,000 inputs. atol turns text that is not a
    // number into 0, and then the random sets run empty.
    const long n = (argc > 1 ? std::atol(argv[1]) : 2) * million;
    // A fixed seed repeats the same inputs on each run with the same library, so a worst case can
    // be found again.
    std::mt19937_64 rng(20240611);
    auto uniform = [](double lo, double hi) {
        return [lo, hi](std::mt19937_64& r) {
            return std::uniform_real_distribution<double>(lo, hi)(r);
        };
    };

    // A second argument, whatever it says, skips the first three sets. The generator has then not
    // advanced, so the later sets get other inputs than in a full run. An initialized variable
    // declared between here and the label would make the jump ill-formed.
    if (argc > 2) goto large;
    runUnary("[-pi/4, pi/4]", n, uniform(-0.7853981633974483, 0.7853981633974483), rng);
    runUnary("[-10, 10]", n, uniform(-10.0, 10.0), rng);
    runUnary("[-1e4, 1e4]", n, uniform(-1e4, 1e4), rng);
large:
    runUnary("[-2^21, 2^21]", n, uniform(-0x1p21, 0x1p21), rng);
    runUnary(
        "float angles [-1e4, 1e4]", n,
        [](std::mt19937_64& r) {
            // Rounded to float and widened again, so the inputs are exactly values that a float
            // can hold.
            return static_cast<double>(
                static_cast<float>(std::uniform_real_distribution<double>(-1e4, 1e4)(r)));
        },
        rng);
    runUnary("any finite bits", n, anyFinite, rng);
    runUnary(
        "near k pi/2, k < 2^20", n,
        [](std::mt19937_64& r) {
            const long k = std::uniform_int_distribution<long>(-(1L << 20), 1L << 20)(r);
            // Multiplied in quad and rounded once, this is the double nearest to the multiple.
            // There either the sine or the cosine is close to zero, so a small error in reducing
            // the angle becomes many ulps. The largest k, 2^20, gives about 1647099.33, between
            // two of the values in compareSpecials().
            const double base = static_cast<double>(static_cast<Quad>(k) * M_PI_2q);
            double x = base;
            // Counts the step towards 0 and moves x by one double each time: 3 ends three doubles
            // above the base, -2 two doubles below it.
            for (int step = std::uniform_int_distribution<int>(-8, 8)(r); step != 0;
                 step += step > 0 ? -1 : 1)
                x = std::nextafter(x, step > 0 ? INFINITY : -INFINITY);
            return x;
        },
        rng);
    runUnary(
        "exponents 2^-30..2^30", n,
        [](std::mt19937_64& r) {
            // With m in [1, 2) each power of two gets an equal share of the inputs; a uniform draw
            // up to 2^30 would hardly ever give a small one.
            const double m = std::uniform_real_distribution<double>(1.0, 2.0)(r);
            const int e = std::uniform_int_distribution<int>(-30, 30)(r);
            return (r() & 1 ? -1.0 : 1.0) * std::ldexp(m, e);
        },
        rng);

    runBinary(
        "[-10, 10]^2", n,
        [](std::mt19937_64& r) {
            std::uniform_real_distribution<double> u(-10.0, 10.0);
            // Braces fix the order of the two draws from left to right, which keeps the pairs
            // repeatable; in a plain function call the order would be unspecified.
            return std::pair{u(r), u(r)};
        },
        rng);
    runBinary(
        "any finite bits", n,
        [](std::mt19937_64& r) {
            return std::pair{anyFinite(r), anyFinite(r)};
        },
        rng);
    runBinary(
        "exponents within 2^-70..2^70", n,
        [](std::mt19937_64& r) {
            // The two exponents are drawn independently, so the ratio y/x goes far beyond either
            // range, up to nearly 2^141.
            std::uniform_real_distribution<double> m(1.0, 2.0);
            std::uniform_int_distribution<int> e(-70, 70);
            const double y = (r() & 1 ? -1.0 : 1.0) * std::ldexp(m(r), e(r));
            const double x = (r() & 1 ? -1.0 : 1.0) * std::ldexp(m(r), e(r));
            return std::pair{y, x};
        },
        rng);
    runBinary(
        "near the diagonals", n,
        [](std::mt19937_64& r) {
            const double x = std::uniform_real_distribution<double>(-100.0, 100.0)(r);
            // y differs from x by at most a thousandth, so the ratio stays near 1. The sign of x
            // and the random flip of y below spread the points over all four diagonal directions.
            const double y = x * (1.0 + std::uniform_real_distribution<double>(-1e-3, 1e-3)(r));
            return std::pair{r() & 1 ? y : -y, x};
        },
        rng);
    // The stylus: every integer offset on the screen, as the game forms them.
    {
        Tally a{"atan2 stylus offsets (all)"};
        for (int x = 0; x < 240; ++x)
            for (int y = 0; y < 320; ++y) {
                // dx goes first, so the angle is measured from straight up, and dy is turned round
                // because screen rows grow downwards. The loops cover 76,800 offsets, with dx from
                // -120 to 119 and dy from 120 to -199, including (0, 0).
                const double dx = x - 120, dy = 120 - y;
                a.add(maths::atan2(dx, dy), std::atan2(dx, dy), atan2q(dx, dy), dx, dy);
            }
        a.print();
    }
    return 0;
}
