/** @file maths.cpp  sin, cos and atan2 from + - * / on doubles, so that every IEEE-754
 *  platform gives the same bits (the build uses -ffp-contract=off: no fused multiply-add).
 *
 *  Method. Each function is evaluated as a double-double (an unevaluated sum hi + lo of two
 *  doubles) with a relative error of about 2^-66 or less, and only the last addition
 *  hi + lo rounds to double. So the result is the correctly rounded value unless the exact
 *  one lies within that error of a rounding boundary (the bound is then 0.5 + 2^-13 ulp).
 *
 *  - sin, cos: the argument is reduced to r = x - k pi/2, |r| <= pi/4, as a double-double:
 *    for |x| < 2^20 pi/2 by subtracting k times pi/2 cut into four pieces (the first three
 *    with 33 bits, so that k times each is exact), beyond that from the bits of 2/pi in
 *    integer arithmetic (x times a 192-bit window of 2/pi, modulo 4). Then r = a + b with
 *    a = j/64 from a table of sin a and cos a and |b| <= 1/128, and
 *    sin(a + b) = sin a cos b + cos a sin b, cos(a + b) = cos a cos b - sin a sin b, with
 *    the Taylor series of sin b and cos b.
 *  - atan2: z = min(|x|, |y|) / max(|x|, |y|) as a double-double, z = c + ... with c = j/64
 *    from a table of atan c, atan z = atan c + atan((z - c) / (1 + z c)) with the Taylor
 *    series of atan on |u| <= 1/128, then placed in its octant with pi/2 and pi.
 *
 *  The common paths (the split, the kernels, the reduction below 2^20 pi/2) are inlined
 *  into sin, cos and sinCos: inlining changes no operation and so no bit.
 *
 *  The tables and constants come from tools/maths/maths_constants.py, which
 *  derives them with exact integer arithmetic (Machin's formula for pi, Taylor series). */
#include "base/maths.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// memcpy rather than std::bit_cast, which the C++ library of Emscripten 3.1 lacks.
uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
double fromBits(uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}
double absOf(double v) { return fromBits(bitsOf(v) & ~(uint64_t{1} << 63)); }
bool signBit(double v) { return (bitsOf(v) >> 63) != 0; }
/** 2^n for a normal power (-1022 <= n <= 1023). */
double powerOfTwo(int n) { return fromBits(static_cast<uint64_t>(n + 1023) << 52); }

constexpr uint64_t kExponentMask = 0x7FF0000000000000u;
constexpr uint64_t kQuietBit = 0x0008000000000000u;
/** The NaN that an invalid operation makes on x86-64 (the sign bit set). Returned for the
 *  sine and cosine of an infinity, as the desktop's C library does there. */
constexpr uint64_t kDefaultNaN = 0xFFF8000000000000u;

bool isNaN(double v) { return (bitsOf(v) & ~(uint64_t{1} << 63)) > kExponentMask; }
/** A NaN argument handed back with its quiet bit set, the same bits on every platform
 *  (arithmetic on a NaN may change its sign or payload on some). */
double quieted(double v) { return fromBits(bitsOf(v) | kQuietBit); }

/** An unevaluated sum hi + lo. */
struct DD {
    double hi;
    double lo;
};

/** a + b = s + e exactly, whatever the order of a and b (Knuth). */
DD twoSum(double a, double b)
{
    const double s = a + b;
    const double bv = s - a;
    const double av = s - bv;
    return {s, (a - av) + (b - bv)};
}

/** a + b = s + e exactly when a == 0 or |a| >= |b| (Dekker). */
DD fastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

/** a = hi + lo, each with at most 26 significant bits (Veltkamp); |a| < 2^995. */
DD split(double a)
{
    const double t = 134217729.0 * a; // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

/** a * b = p + e exactly (Dekker) when nothing overflows and e does not underflow. */
DD twoProd(double a, double b)
{
    const double p = a * b;
    const DD as = split(a);
    const DD bs = split(b);
    const double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, e};
}

// pi/2 = kHalfPi1 + kHalfPi2 + kHalfPi3 + kHalfPi4 + O(2^-157); the first three have at most
// 33 significant bits, so k times each is exact for |k| <= 2^20.
constexpr double kHalfPi1 = 0x1.921fb544p0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2ep-69;
constexpr double kHalfPi4 = 0x1.b839a252049c1p-104;
// Double-double values: pi/2, pi, pi/4, 3pi/4 = hi + lo + O(2^-106 of the value).
constexpr DD kHalfPi = {0x1.921fb54442d18p0, 0x1.1a62633145c07p-54};
constexpr DD kPi = {0x1.921fb54442d18p1, 0x1.1a62633145c07p-53};
constexpr DD kQuarterPi = {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55};
constexpr DD kThreeQuarterPi = {0x1.2d97c7f3321d2p1, 0x1.a79394c9e8a0ap-54};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

/** The first 1280 bits of the fraction of 2/pi = 0.A2F9836E..., most significant first. */
constexpr uint32_t kTwoOverPiBits[40] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};

/** sin(j/64) and cos(j/64) for j = 0..50 as double-doubles: {sin hi, sin lo, cos hi,
 *  cos lo}. */
constexpr double kSinCosTable[51][4] = {
    {0x0.0p0, 0x0.0p0, 0x1.0000000000000p0, 0x0.0p0},
    {0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63, 0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55},
    {0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60, 0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55},
    {0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59, 0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56},
    {0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59, 0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55},
    {0x1.3facb12d1755bp-4, -0x1.921915299468bp-58, 0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57},
    {0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60, 0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55},
    {0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58, 0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57},
    {0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59, 0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55},
    {0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57, 0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58},
    {0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57, 0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55},
    {0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57, 0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55},
    {0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59, 0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55},
    {0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58, 0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57},
    {0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57, 0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57},
    {0x1.db9e15fb5a5d0p-3, -0x1.32e20d6cc6fc2p-57, 0x1.f20073086649fp-1, 0x1.b940416c1984bp-56},
    {0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57, 0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55},
    {0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56, 0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59},
    {0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56, 0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55},
    {0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57, 0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55},
    {0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63, 0x1.e733ea0193d40p-1, -0x1.6428b3546ce13p-55},
    {0x1.4a00c9b0f3d20p-2, 0x1.823ba6bb08eadp-56, 0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55},
    {0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57, 0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58},
    {0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56, 0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55},
    {0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57, 0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58},
    {0x1.85e7a12826949p-2, 0x1.8a40e9b5face0p-56, 0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55},
    {0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56, 0x1.d653f073e4040p-1, -0x1.76236434bec37p-55},
    {0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58, 0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56},
    {0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56, 0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55},
    {0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57, 0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57},
    {0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57, 0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56},
    {0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56, 0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa880p-57},
    {0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58, 0x1.c1528065b7d50p-1, -0x1.892111312e828p-55},
    {0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58, 0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56},
    {0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55, 0x1.b96eeef58840ep-1, 0x1.45a3cc78fade0p-58},
    {0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55, 0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58},
    {0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55, 0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56},
    {0x1.17c8e5f2eedb0p-1, 0x1.35e57102e2488p-57, 0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55},
    {0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56, 0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57},
    {0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56, 0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55},
    {0x1.2b91dea88421ep-1, -0x1.fa371db216ab0p-55, 0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55},
    {0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55, 0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55},
    {0x1.386597456282bp-1, -0x1.10fada93b07a8p-56, 0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55},
    {0x1.3eb25d36cd53ap-1, -0x1.be570e1570fc0p-58, 0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56},
    {0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55, 0x1.8bb105a5dc900p-1, 0x1.863e03e9474c1p-55},
    {0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61, 0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56},
    {0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55, 0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57},
    {0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58, 0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57},
    {0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55, 0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57},
    {0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55, 0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55},
    {0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55, 0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56},
};

/** atan(j/64) for j = 0..64 as double-doubles {hi, lo}. */
constexpr double kAtanTable[65][2] = {
    {0x0.0p0, 0x0.0p0},
    {0x1.fff555bbb729bp-7, -0x1.220c39d4dff50p-61},
    {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60},
    {0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58},
    {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58},
    {0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59},
    {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},
    {0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59},
    {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},
    {0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56},
    {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},
    {0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56},
    {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57},
    {0x1.614840309cfe2p-2, -0x1.a725715711f00p-56},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56},
    {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},
    {0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.b3a911da65c6cp-2, 0x1.ae187b1ca5040p-56},
    {0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56},
    {0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56},
    {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57},
    {0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58},
    {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58},
    {0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57},
    {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56},
    {0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55},
    {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56},
    {0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55},
    {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55},
    {0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a950p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57},
    {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56},
    {0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59},
    {0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55},
    {0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57},
    {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55},
    {0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// Taylor coefficients, each rounded to nearest. The terms they scale are below 2^-15 of the
// result, so their rounding moves the result by less than 2^-68 of itself.
constexpr double kInv3 = 1.0 / 3.0;
constexpr double kInv5 = 1.0 / 5.0;
constexpr double kInv6 = 1.0 / 6.0;
constexpr double kInv7 = 1.0 / 7.0;
constexpr double kInv9 = 1.0 / 9.0;
constexpr double kInv24 = 1.0 / 24.0;
constexpr double kInv120 = 1.0 / 120.0;
constexpr double kInv720 = 1.0 / 720.0;
constexpr double kInv5040 = 1.0 / 5040.0;

/** The parts of a reduced argument r = j/64 + b, |b| <= 1/128 (a little more when r is a
 *  little beyond pi/4), with the Taylor series of sin b - b and cos b - 1. For |b| <= 2^-7
 *  the first omitted terms, b^9/9! and b^8/8!, are below 2^-74 of sin b and 2^-71 of
 *  cos b. */
struct Split {
    const double* table; // {sin hi, sin lo, cos hi, cos lo} of j/64
    double b;
    double sinbMinusB; // sin b - b
    double cosbMinus1; // cos b - 1
};

[[gnu::always_inline]] inline Split splitReduced(double r)
{
    int j = static_cast<int>(r * 64.0 + 0.5);
    if (j > 50) j = 50;
    Split s;
    s.table = kSinCosTable[j];
    s.b = r - j * 0.015625; // exact: r and j/64 are within a factor of two (Sterbenz)
    const double b2 = s.b * s.b;
    s.sinbMinusB = s.b * b2 * (-kInv6 + b2 * (kInv120 - b2 * kInv5040));
    s.cosbMinus1 = b2 * (-0.5 + b2 * (kInv24 - b2 * kInv720));
    return s;
}

/** sin(r + rl) for the split of 0 <= r <= pi/4 (a little more is fine), |rl| <= ulp(r)/2,
 *  rounded to double. sin(a + b) = sin a + cos a * b + [sin a (cos b - 1) + cos a (sin b -
 *  b)]; the low parts of the table and cos(r) * rl are added to the small terms. */
[[gnu::always_inline]] inline double sinOfSplit(const Split& s, double rl)
{
    const double sh = s.table[0], sl = s.table[1], ch = s.table[2], cl = s.table[3];
    const DD p = twoProd(ch, s.b);
    // sin a >= sin(1/64) > |cos a * b| unless j = 0, where sin a = 0.
    const DD head = fastTwoSum(sh, p.hi);
    const double small = sh * s.cosbMinus1 + ch * s.sinbMinusB;
    const double tail = ((head.lo + p.lo) + (sl + cl * s.b)) + (rl * (ch - sh * s.b) + small);
    return head.hi + tail;
}

/** cos(r + rl) for the split of 0 <= r <= pi/4, as sinOfSplit: cos(a + b) = cos a - sin a
 *  * b + [cos a (cos b - 1) - sin a (sin b - b)], with the table's low parts and -sin(r) *
 *  rl. */
[[gnu::always_inline]] inline double cosOfSplit(const Split& s, double rl)
{
    const double sh = s.table[0], sl = s.table[1], ch = s.table[2], cl = s.table[3];
    const DD p = twoProd(sh, s.b);
    const DD head = fastTwoSum(ch, -p.hi); // cos a >= 0.7 > |sin a * b|
    const double small = ch * s.cosbMinus1 - sh * s.sinbMinusB;
    const double tail = ((head.lo - p.lo) + (cl - sl * s.b)) - (rl * (sh + ch * s.b) - small);
    return head.hi + tail;
}

/** sin(rh + rl) for |rh| <= pi/4 (a little more is fine), |rl| <= ulp(rh)/2: the odd
 *  function from the split of |rh|. */
double sinKernel(double rh, double rl)
{
    const bool negative = rh < 0.0;
    if (negative) {
        rh = -rh;
        rl = -rl;
    }
    const double result = sinOfSplit(splitReduced(rh), rl);
    return negative ? -result : result;
}

/** cos(rh + rl) for |rh| <= pi/4: the even function from the split of |rh|. */
double cosKernel(double rh, double rl)
{
    if (rh < 0.0) {
        rh = -rh;
        rl = -rl;
    }
    return cosOfSplit(splitReduced(rh), rl);
}

/** sinKernel(rh, rl) and cosKernel(rh, rl) from one split: the same operations on the same
 *  values as the two, so the same bits. */
maths::SinCos sinCosKernel(double rh, double rl)
{
    const bool negative = rh < 0.0;
    if (negative) {
        rh = -rh;
        rl = -rl;
    }
    const Split split = splitReduced(rh);
    const double sinR = sinOfSplit(split, rl);
    return {negative ? -sinR : sinR, cosOfSplit(split, rl)};
}

/** x = k pi/2 + r: the quadrant k mod 4 and r = hi + lo, |r| <= pi/4 (a hair more where
 *  x 2/pi, rounded, lands on the other side of a half). */
struct Reduced {
    int quadrant;
    DD r;
};

/** Cody-Waite reduction for pi/4 <= |x| < 2^20 pi/2. k = round(x 2/pi) fits in 21 bits,
 *  so k times each 33-bit piece of pi/2 is exact; x - k kHalfPi1 is exact as well (both
 *  are multiples of the finer of their last bits and the difference is below 1). The
 *  rest is summed without rounding but for the last piece, which errs by 2^-133 at most:
 *  far below 2^-70 of the smallest |r| a double in this range can give. */
[[gnu::always_inline]] inline Reduced reduceMedium(double x)
{
    constexpr double kRound = 0x1.8p52; // adding it rounds |v| < 2^51 to an integer
    const double k = (x * kTwoOverPi + kRound) - kRound;
    const double t = x - k * kHalfPi1;
    const DD u = twoSum(t, -(k * kHalfPi2));
    const DD v = twoSum(u.hi, -(k * kHalfPi3));
    const double lo = (u.lo + v.lo) - k * kHalfPi4;
    return {static_cast<int>(static_cast<int64_t>(k) & 3), twoSum(v.hi, lo)};
}

/** 32 bits of 2/pi from fraction bit `pos` on (bit 0 is the first after the point);
 *  bits before the point are 0 (2/pi < 1). */
uint32_t twoOverPiWord(int pos)
{
    auto word = [](int w) -> uint32_t { return w >= 0 && w < 40 ? kTwoOverPiBits[w] : 0u; };
    const int w = pos >= 0 ? pos / 32 : -((31 - pos) / 32);
    const int shift = pos - 32 * w;
    if (shift == 0) return word(w);
    return (word(w) << shift) | (word(w + 1) >> (32 - shift));
}

/** Payne-Hanek reduction for |x| >= 2^20 pi/2 (finite). With x = m 2^e (m a 53-bit
 *  integer), x 2/pi modulo 4 needs only the bits of 2/pi from 2^(1-e) on: earlier ones
 *  give multiples of 4. m times the 192-bit window from there, kept modulo 2^192, is
 *  x 2/pi modulo 4 with 190 fraction bits; the bits beyond the window add less than
 *  2^-137. Nearest quadrant: the top two bits, plus one when the fraction is at least
 *  1/2, which then counts from -1/2. The fraction is at least 2^-62 for any double (the
 *  closest a double comes to a multiple of pi/2 is about 2^-61), so it keeps more than 70
 *  significant bits. */
[[gnu::noinline]] Reduced reduceLarge(double x)
{
    const uint64_t bits = bitsOf(x);
    const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
    const uint64_t m = (bits & 0x000FFFFFFFFFFFFFu) | (uint64_t{1} << 52);

    // The window: fraction bits e - 2 .. e + 189 (bit i of the fraction weighs 2^-(i+1)).
    uint32_t window[6]; // least significant first
    for (int t = 0; t < 6; ++t)
        window[5 - t] = twoOverPiWord(e - 2 + 32 * t);

    // product = m * window mod 2^192, in 32-bit limbs, least significant first.
    uint32_t product[6] = {};
    const uint32_t mLimbs[2] = {static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
    for (int i = 0; i < 2; ++i) {
        uint64_t carry = 0;
        for (int j = 0; i + j < 6; ++j) {
            const uint64_t t = product[i + j] + uint64_t{mLimbs[i]} * window[j] + carry;
            product[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
    }

    int quadrant = static_cast<int>(product[5] >> 30);
    product[5] &= 0x3FFFFFFFu; // the fraction, 190 bits
    bool negative = false;
    if ((product[5] >> 29) != 0) { // at least 1/2: count from -1/2 in the next quadrant
        negative = true;
        ++quadrant;
        // 2^190 - fraction, in place: two's complement within 190 bits.
        uint64_t borrow = 1;
        for (uint32_t& limb : product) {
            const uint64_t t = uint64_t{static_cast<uint32_t>(~limb)} + borrow;
            limb = static_cast<uint32_t>(t);
            borrow = t >> 32;
        }
        product[5] &= 0x3FFFFFFFu;
    }

    // The fraction as a double-double: its leading 53 bits, then the next 53.
    int top = 5;
    while (top > 0 && product[top] == 0)
        --top;
    if (product[top] == 0) return {quadrant & 3, {0.0, 0.0}};
    const int lead = 32 * top + 31 - std::countl_zero(product[top]); // bit of the leading 1
    auto bitsFrom = [&](int low) -> uint64_t { // the 53 bits low .. low + 52, each >= 0
        uint64_t v = 0;
        for (int b = low + 52; b >= low; --b) {
            const uint32_t bit = b >= 0 ? (product[b / 32] >> (b % 32)) & 1u : 0u;
            v = (v << 1) | bit;
        }
        return v;
    };
    const double fh = static_cast<double>(bitsFrom(lead - 52)) * powerOfTwo(lead - 52 - 190);
    const double fl = static_cast<double>(bitsFrom(lead - 105)) * powerOfTwo(lead - 105 - 190);
    // r = fraction * pi/2 in double-double.
    const DD p = twoProd(fh, kHalfPi.hi);
    const double lo = p.lo + (fh * kHalfPi.lo + fl * kHalfPi.hi);
    DD r = fastTwoSum(p.hi, lo);
    if (negative) r = {-r.hi, -r.lo};
    if (signBit(x)) { // x = -|x|: the quadrant and the remainder of |x|, negated
        quadrant = -quadrant;
        r = {-r.hi, -r.lo};
    }
    return {quadrant & 3, r};
}

[[gnu::always_inline]] inline Reduced reduce(double x)
{
    constexpr double kMediumLimit = 0x1p20 * 1.5707963267948966;
    return absOf(x) < kMediumLimit ? reduceMedium(x) : reduceLarge(x);
}

// Below this, sin x rounds to x and cos x to 1: x^3/6 < 2^-55 x and x^2/2 < 2^-55.
constexpr double kTiny = 0x1p-27;
// Below this the argument needs no reduction.
constexpr double kNoReduction = 0.785;

/** atan(zh + zl) for 2^-62 < z <= 1 (|zl| <= ulp(zh)/2), as a double-double with an error
 *  below 2^-66 of the value. With c = j/64 the nearest table point, u = (z - c) / (1 + z c)
 *  has |u| <= 1/128 and atan z = atan c + atan u; atan u = u - u^3/3 + ... + u^9/9, the
 *  first omitted term u^11/11 being below 2^-73 of u. */
DD atanKernel(double zh, double zl)
{
    const int j = static_cast<int>(zh * 64.0 + 0.5);
    double uh = zh, ul = zl;
    if (j != 0) {
        const double c = j * 0.015625;
        const DD num = twoSum(zh - c, zl); // zh - c is exact (Sterbenz)
        const DD zc = twoProd(zh, c);
        const DD den0 = fastTwoSum(1.0, zc.hi); // z c <= 1
        const double denLo = den0.lo + (zc.lo + zl * c);
        uh = num.hi / den0.hi;
        const DD q = twoProd(uh, den0.hi);
        ul = (((num.hi - q.hi) - q.lo) + num.lo - uh * denLo) / den0.hi;
    }
    const double u2 = uh * uh;
    const double poly = u2 * (-kInv3 + u2 * (kInv5 + u2 * (-kInv7 + u2 * kInv9)));
    // atan(uh + ul) = atan uh + ul / (1 + uh^2) + ...
    const double tail = uh * poly + (ul - ul * u2);
    if (j == 0) return fastTwoSum(uh, tail);
    const double* a = kAtanTable[j];
    const DD head = fastTwoSum(a[0], uh); // atan(j/64) >= atan(1/64) > |u|
    return fastTwoSum(head.hi, head.lo + (a[1] + tail));
}

} // namespace

namespace maths {

double sin(double x)
{
    const double ax = absOf(x);
    if (ax < kTiny) return x; // also +-0 and subnormals
    if (ax < kNoReduction) return sinKernel(x, 0.0);
    if (!(ax < fromBits(kExponentMask))) return isNaN(x) ? quieted(x) : fromBits(kDefaultNaN);
    const Reduced red = reduce(x);
    switch (red.quadrant) {
    case 0: return sinKernel(red.r.hi, red.r.lo);
    case 1: return cosKernel(red.r.hi, red.r.lo);
    case 2: return -sinKernel(red.r.hi, red.r.lo);
    default: return -cosKernel(red.r.hi, red.r.lo);
    }
}

double cos(double x)
{
    const double ax = absOf(x);
    if (ax < kTiny) return 1.0;
    if (ax < kNoReduction) return cosKernel(ax, 0.0);
    if (!(ax < fromBits(kExponentMask))) return isNaN(x) ? quieted(x) : fromBits(kDefaultNaN);
    const Reduced red = reduce(x);
    switch (red.quadrant) {
    case 0: return cosKernel(red.r.hi, red.r.lo);
    case 1: return -sinKernel(red.r.hi, red.r.lo);
    case 2: return -cosKernel(red.r.hi, red.r.lo);
    default: return sinKernel(red.r.hi, red.r.lo);
    }
}

SinCos sinCos(double x)
{
    const double ax = absOf(x);
    if (ax < kTiny) return {x, 1.0};
    if (ax < kNoReduction) {
        // As sin and cos take it: sin from sinKernel(x, 0), whose low part turns -0 for a
        // negative x, and cos from cosKernel(|x|, 0); the split of |x| is the same for both.
        const Split split = splitReduced(ax);
        const bool negative = x < 0.0;
        const double sinR = sinOfSplit(split, negative ? -0.0 : 0.0);
        return {negative ? -sinR : sinR, cosOfSplit(split, 0.0)};
    }
    if (!(ax < fromBits(kExponentMask))) {
        const double nan = isNaN(x) ? quieted(x) : fromBits(kDefaultNaN);
        return {nan, nan};
    }
    const Reduced red = reduce(x);
    const SinCos k = sinCosKernel(red.r.hi, red.r.lo);
    switch (red.quadrant) {
    case 0: return {k.sin, k.cos};
    case 1: return {k.cos, -k.sin};
    case 2: return {-k.sin, -k.cos};
    default: return {-k.cos, k.sin};
    }
}

double atan2(double y, double x)
{
    if (isNaN(x)) return quieted(x);
    if (isNaN(y)) return quieted(y);
    const bool yNegative = signBit(y);
    const bool xNegative = signBit(x);
    auto withSignOfY = [yNegative](double v) { return yNegative ? -v : v; };
    double ax = absOf(x);
    double ay = absOf(y);
    const double infinity = fromBits(kExponentMask);

    if (ay == 0.0) return xNegative ? withSignOfY(kPi.hi) : y;
    if (ax == 0.0) return withSignOfY(kHalfPi.hi);
    if (ax == infinity) {
        if (ay == infinity) return withSignOfY(xNegative ? kThreeQuarterPi.hi : kQuarterPi.hi);
        return xNegative ? withSignOfY(kPi.hi) : withSignOfY(0.0);
    }
    if (ay == infinity) return withSignOfY(kHalfPi.hi);

    // One side more than 2^60 times the other: the angle is within 2^-60 of 0, pi/2 or pi,
    // too little to leave the rounding of pi/2 or pi (each lies more than 2^-55 from a
    // rounding boundary); near 0 it is y/x rounded, as atan z = z (1 - z^2/3 ...).
    if (ay > ax * 0x1p60) return withSignOfY(kHalfPi.hi);
    if (ax > ay * 0x1p60) return xNegative ? withSignOfY(kPi.hi) : withSignOfY(ay / ax);

    // Both now lie within 2^60 of each other; keep them well inside the exponent range
    // (exact: a power of two that leaves both normal), so that twoProd neither overflows
    // nor underflows.
    if (ax > 0x1p500 || ay > 0x1p500) {
        ax *= 0x1p-600;
        ay *= 0x1p-600;
    } else if (ax < 0x1p-500 || ay < 0x1p-500) {
        ax *= 0x1p600;
        ay *= 0x1p600;
    }
    const bool swapped = ay > ax;
    const double num = swapped ? ax : ay;
    const double den = swapped ? ay : ax;
    const double zh = num / den;
    const DD q = twoProd(zh, den);
    const double zl = ((num - q.hi) - q.lo) / den; // num - q.hi is exact (Sterbenz)
    const DD t = atanKernel(zh, zl);

    // The octant: atan z, pi/2 - atan z, pi - atan z or pi/2 + atan z.
    if (!swapped && !xNegative) return withSignOfY(t.hi + t.lo);
    const DD base = swapped ? kHalfPi : kPi;
    const double sign = (swapped && xNegative) ? 1.0 : -1.0;
    const DD head = fastTwoSum(base.hi, sign * t.hi); // pi/2 > pi/4 >= atan z
    return withSignOfY(head.hi + (head.lo + (base.lo + sign * t.lo)));
}

} // namespace maths
