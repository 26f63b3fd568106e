/** @file maths_test.cpp  maths::sin, cos and atan2: exact special values (signed zeros,
 *  infinities, NaN, the C standard's atan2 table), the error bound against a long double
 *  reference over random and structured inputs, and the recorded hashes of their bits that
 *  the WebAssembly build must give as well. */
#include "base/maths.h"

#include "maths_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace {

using mathshash::bitsOf;
using mathshash::fromBits;
using mathshash::Stream;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 0x1.921fb54442d18p1; // pi rounded to nearest, and so on
constexpr double kHalfPi = 0x1.921fb54442d18p0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kThreeQuarterPi = 0x1.2d97c7f3321d2p1;
constexpr double kMinSubnormal = 0x1p-1074;

::testing::AssertionResult sameBits(double actual, double expected)
{
    if (bitsOf(actual) == bitsOf(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << std::hexfloat << actual << ", expected " << expected << std::defaultfloat;
}

TEST(Maths, SinAndCosOfSpecialValues)
{
    struct Case {
        double x, sin, cos;
    };
    const Case cases[] = {
        {0.0, 0.0, 1.0},
        {-0.0, -0.0, 1.0},
        {kMinSubnormal, kMinSubnormal, 1.0},
        {-0x1.8p-1030, -0x1.8p-1030, 1.0},
        {0x1p-1022, 0x1p-1022, 1.0},
        {0x1p-28, 0x1p-28, 1.0},
        // Values whose correctly rounded results are known exactly.
        {kHalfPi, 1.0, 0x1.1a62633145c07p-54},
        {kPi, 0x1.1a62633145c07p-53, -1.0},
        {1.0, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1},
        // The double closest to a multiple of pi/2 (6381956970095103 * 2^797): the remainder
        // is about 2^-61, so the reduction must keep some 120 bits.
        {0x1.6ac5b262ca1ffp849, 1.0, -0x1.14ae72e6ba22fp-61},
        {0x1.fffffffffffffp1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << "x = " << c.x);
        EXPECT_TRUE(sameBits(maths::sin(c.x), c.sin));
        EXPECT_TRUE(sameBits(maths::cos(c.x), c.cos));
        EXPECT_TRUE(sameBits(maths::sin(-c.x), -c.sin));
        EXPECT_TRUE(sameBits(maths::cos(-c.x), c.cos));
    }

    // Infinities give the x86-64 default NaN; a NaN comes back quiet with its payload.
    for (double x : {kInf, -kInf}) {
        EXPECT_EQ(bitsOf(maths::sin(x)), 0xFFF8000000000000u);
        EXPECT_EQ(bitsOf(maths::cos(x)), 0xFFF8000000000000u);
    }
    const double signalling = fromBits(0x7FF4000000000123u);
    EXPECT_EQ(bitsOf(maths::sin(signalling)), 0x7FFC000000000123u);
    EXPECT_EQ(bitsOf(maths::cos(signalling)), 0x7FFC000000000123u);
    const double negativeQuiet = fromBits(0xFFF8000000000456u);
    EXPECT_EQ(bitsOf(maths::sin(negativeQuiet)), 0xFFF8000000000456u);
}

TEST(Maths, Atan2FollowsTheSpecialCasesOfTheCStandard)
{
    struct Case {
        double y, x, expected;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0},
        {-0.0, 0.0, -0.0},
        {0.0, -0.0, kPi},
        {-0.0, -0.0, -kPi},
        {0.0, 5.0, 0.0},
        {-0.0, 5.0, -0.0},
        {0.0, -5.0, kPi},
        {-0.0, -5.0, -kPi},
        {0.0, kInf, 0.0},
        {-0.0, -kInf, -kPi},
        {3.0, 0.0, kHalfPi},
        {3.0, -0.0, kHalfPi},
        {-3.0, 0.0, -kHalfPi},
        {-kMinSubnormal, -0.0, -kHalfPi},
        {kInf, 0.0, kHalfPi},
        {kInf, 7.0, kHalfPi},
        {-kInf, -7.0, -kHalfPi},
        {kInf, kInf, kQuarterPi},
        {-kInf, kInf, -kQuarterPi},
        {kInf, -kInf, kThreeQuarterPi},
        {-kInf, -kInf, -kThreeQuarterPi},
        {7.0, kInf, 0.0},
        {-7.0, kInf, -0.0},
        {7.0, -kInf, kPi},
        {-7.0, -kInf, -kPi},
        // Finite values at the edges of the range and of the octants.
        {1.0, 1.0, kQuarterPi},
        {-2.5, -2.5, -kThreeQuarterPi},
        {1.0, 0x1p-70, kHalfPi},
        {-1.0, -0x1p-70, -kHalfPi},
        {0x1p-70, -1.0, kPi},
        {3.0, 0x1p70, 0x1.8p-69},
        {kMinSubnormal, 0x1p1023, 0.0},
        {-kMinSubnormal, 0x1p1023, -0.0},
        {0x1p1023, kMinSubnormal, kHalfPi},
        {0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023, kQuarterPi},
        {kMinSubnormal, kMinSubnormal, kQuarterPi},
        {kMinSubnormal, -2 * kMinSubnormal, 0x1.56c6e7397f5aep1}, // pi - atan(1/2)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hexfloat << "atan2(" << c.y << ", " << c.x << ")");
        EXPECT_TRUE(sameBits(maths::atan2(c.y, c.x), c.expected));
    }

    // A NaN argument comes back quiet, x's first (the desktop C library's choice).
    const double nanY = fromBits(0x7FF8000000000001u);
    const double nanX = fromBits(0xFFF4000000000002u);
    EXPECT_EQ(bitsOf(maths::atan2(nanY, 1.0)), 0x7FF8000000000001u);
    EXPECT_EQ(bitsOf(maths::atan2(1.0, nanX)), 0xFFFC000000000002u);
    EXPECT_EQ(bitsOf(maths::atan2(nanY, nanX)), 0xFFFC000000000002u);
    EXPECT_EQ(bitsOf(maths::atan2(kInf, nanX)), 0xFFFC000000000002u);
}

/** The size of one ulp at the exact value v: the spacing of doubles in v's binade. */
long double ulpAt(long double v)
{
    v = std::fabs(v);
    if (v < 0x1p-1022L) return 0x1p-1074L;
    int e = 0;
    std::frexp(v, &e);
    return std::ldexp(1.0L, e - 53);
}

/** The largest error seen, in ulps of the exact value, and where. */
struct WorstError {
    double ulps = 0.0;
    double y = 0.0, x = 0.0;
    void add(double got, long double exact, double yIn, double xIn)
    {
        const double e = static_cast<double>(std::fabs(got - exact) / ulpAt(exact));
        if (!(e <= ulps)) {
            ulps = e;
            y = yIn;
            x = xIn;
        }
    }
};

// The long double functions err by up to an ulp of their 64-bit significand, 2^-11 of a
// double's ulp; our bound is 0.5 + 2^-13. So any error above 0.502 ulps is ours.
constexpr double kUlpBound = 0.502;

struct UnarySet {
    const char* name;
    int count;
    std::function<double(Stream&)> next;
};

double withExponent(Stream& s, int lo, int hi)
{
    const int e = lo + static_cast<int>(s.next() % static_cast<uint64_t>(hi - lo + 1));
    const double m = 1.0 + static_cast<double>(s.next() >> 12) * 0x1p-52;
    const double v = std::ldexp(m, e); // rounds into the subnormals below 2^-1022
    return (s.next() & 1) != 0 ? -v : v;
}

void PrintTo(const UnarySet& set, std::ostream* os) { *os << set.name; }

class SinCosError : public ::testing::TestWithParam<UnarySet> {};

TEST_P(SinCosError, StaysWithinTheBound)
{
    const UnarySet& set = GetParam();
    Stream s{0xC0FFEEu};
    WorstError sinError, cosError;
    for (int i = 0; i < set.count; ++i) {
        const double x = set.next(s);
        sinError.add(maths::sin(x), std::sin(static_cast<long double>(x)), 0.0, x);
        cosError.add(maths::cos(x), std::cos(static_cast<long double>(x)), 0.0, x);
    }
    EXPECT_LE(sinError.ulps, kUlpBound) << std::hexfloat << "sin(" << sinError.x << ")";
    EXPECT_LE(cosError.ulps, kUlpBound) << std::hexfloat << "cos(" << cosError.x << ")";
}

/** Whether sinCos(x) has the bits of sin(x) and cos(x). */
bool sameAsSinAndCos(double x)
{
    const maths::SinCos both = maths::sinCos(x);
    return bitsOf(both.sin) == bitsOf(maths::sin(x)) && bitsOf(both.cos) == bitsOf(maths::cos(x));
}

::testing::AssertionResult sinCosAsSinAndCos(double x)
{
    const maths::SinCos both = maths::sinCos(x);
    if (sameAsSinAndCos(x)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::hexfloat << "sinCos(" << x << ") = {" << both.sin << ", " << both.cos
           << "}, sin and cos " << maths::sin(x) << ", " << maths::cos(x);
}

// sinCos shares the reduction and the split of sin and cos, and must give their bits: at
// the edges of each of their paths (no change, no reduction, the two reductions, the
// infinities and NaNs), and for floats of every exponent (the sparks' angles are floats).
TEST(Maths, SinCosGivesTheBitsOfSinAndCos)
{
    const double edges[] = {0.0,
                            kMinSubnormal,
                            0x1p-1022,
                            0x1p-27,
                            0.785,
                            kQuarterPi,
                            kHalfPi,
                            kPi,
                            0x1p20 * 1.5707963267948966,
                            0x1.6ac5b262ca1ffp849,
                            0x1.fffffffffffffp1023,
                            kInf,
                            fromBits(0x7FF4000000000123u),
                            fromBits(0x7FF8000000000456u)};
    for (const double edge : edges)
        for (int step = -3; step <= 3; ++step)
            for (const double sign : {1.0, -1.0}) {
                const double x = sign * edge;
                EXPECT_TRUE(sinCosAsSinAndCos(fromBits(bitsOf(x) + static_cast<uint64_t>(step))));
            }
    // Every 65521st float bit pattern (some 128 of each exponent), NaNs and infinities among
    // them.
    uint32_t firstDiffering = 0;
    int differing = 0;
    for (uint64_t b = 0; b < (uint64_t{1} << 32); b += 65521) {
        const auto floatBits = static_cast<uint32_t>(b);
        float f;
        std::memcpy(&f, &floatBits, sizeof f);
        if (sameAsSinAndCos(static_cast<double>(f))) continue;
        if (differing++ == 0) firstDiffering = floatBits;
    }
    EXPECT_EQ(differing, 0) << "the first at float bits " << std::hex << firstDiffering;
}

INSTANTIATE_TEST_SUITE_P(
    Maths, SinCosError,
    ::testing::Values(
        UnarySet{"NoReduction", 100000, [](Stream& s) { return s.uniform(-0.785, 0.785); }},
        UnarySet{"GameAngles", 100000, [](Stream& s) { return s.uniform(-8.0, 8.0); }},
        UnarySet{"FloatAngles", 100000,
                 [](Stream& s) {
                     return static_cast<double>(static_cast<float>(s.uniform(-1e4, 1e4)));
                 }},
        UnarySet{"AroundTheReductionSwitch", 50000,
                 [](Stream& s) { return s.uniform(1.6e6, 1.7e6) * ((s.next() & 1) ? -1 : 1); }},
        UnarySet{"EveryExponent", 100000, [](Stream& s) { return withExponent(s, -1074, 1023); }},
        UnarySet{"NearMultiplesOfHalfPi", 100000,
                 [](Stream& s) {
                     // The double nearest k pi/2 moved by up to 8 ulps: sin or cos is tiny.
                     const auto k = static_cast<long double>(s.next() % (1u << 22)) - (1 << 21);
                     const auto nearest =
                         static_cast<double>(k * 1.57079632679489661923132169163975144L);
                     return fromBits(bitsOf(nearest) + (s.next() % 17) - 8);
                 }}),
    [](const ::testing::TestParamInfo<UnarySet>& info) { return std::string(info.param.name); });

struct BinarySet {
    const char* name;
    int count;
    std::function<void(Stream&, int, double&, double&)> next; // (stream, index, y, x)
};

void PrintTo(const BinarySet& set, std::ostream* os) { *os << set.name; }

class Atan2Error : public ::testing::TestWithParam<BinarySet> {};

TEST_P(Atan2Error, StaysWithinTheBound)
{
    const BinarySet& set = GetParam();
    Stream s{0xBEEFu};
    WorstError error;
    for (int i = 0; i < set.count; ++i) {
        double y = 0.0, x = 0.0;
        set.next(s, i, y, x);
        error.add(maths::atan2(y, x),
                  std::atan2(static_cast<long double>(y), static_cast<long double>(x)), y, x);
    }
    EXPECT_LE(error.ulps, kUlpBound)
        << std::hexfloat << "atan2(" << error.y << ", " << error.x << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Maths, Atan2Error,
    ::testing::Values(BinarySet{"Small", 100000,
                                [](Stream& s, int, double& y, double& x) {
                                    y = s.uniform(-10.0, 10.0);
                                    x = s.uniform(-10.0, 10.0);
                                }},
                      BinarySet{"StylusOffsets", 240 * 320,
                                [](Stream&, int i, double& y, double& x) {
                                    // Every pixel of the screen, measured from the ball as the
                                    // stylus does.
                                    y = i % 240 - 120;
                                    x = 120 - i / 240;
                                }},
                      BinarySet{"NearTheDiagonals", 100000,
                                [](Stream& s, int, double& y, double& x) {
                                    x = s.uniform(-100.0, 100.0);
                                    y = x * s.uniform(0.999, 1.001) * ((s.next() & 1) ? -1 : 1);
                                }},
                      BinarySet{"RatiosUpTo2To70", 100000,
                                [](Stream& s, int, double& y, double& x) {
                                    const int shift = static_cast<int>(s.next() % 1800) - 900;
                                    y = withExponent(s, -70, 70) * std::ldexp(1.0, shift);
                                    x = withExponent(s, -70, 70) * std::ldexp(1.0, shift);
                                }},
                      BinarySet{"EveryExponent", 100000,
                                [](Stream& s, int, double& y, double& x) {
                                    y = withExponent(s, -1074, 1023);
                                    x = withExponent(s, -1074, 1023);
                                }},
                      BinarySet{"Subnormals", 50000,
                                [](Stream& s, int, double& y, double& x) {
                                    y = withExponent(s, -1074, -1000);
                                    x = withExponent(s, -1074, -1000);
                                }}),
    [](const ::testing::TestParamInfo<BinarySet>& info) { return std::string(info.param.name); });

TEST(Maths, ResultsHaveTheRecordedBits)
{
    // The same hashes come out of the WebAssembly build (wasm_check.sh): a change here means
    // that a platform, a compiler or an edit changed some result.
    const mathshash::Hashes h = mathshash::computeHashes(mathshash::kHashSetSize);
    EXPECT_EQ(h.arguments, mathshash::kExpectedHashes.arguments);
    EXPECT_EQ(h.pairs, mathshash::kExpectedHashes.pairs);
    EXPECT_EQ(h.sin, mathshash::kExpectedHashes.sin) << std::hex << h.sin;
    EXPECT_EQ(h.cos, mathshash::kExpectedHashes.cos) << std::hex << h.cos;
    EXPECT_EQ(h.atan2, mathshash::kExpectedHashes.atan2) << std::hex << h.atan2;
    EXPECT_EQ(h.sinCosDiffering, 0u);
}

} // namespace
