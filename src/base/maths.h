/** @file maths.h  Sine, cosine and arc tangent in double precision that give the same bits
 *  on every IEEE-754 platform (the desktop's C library and the browser's differ in the last
 *  bit of these functions). Square roots stay std::sqrt: IEEE-754 makes them exact. */
#pragma once

namespace maths {

/** Sine of x radians. Built from + - * / on doubles only, so the result depends on nothing
 *  but x. Error below 0.51 ulp: the value is the correctly rounded one except where the
 *  exact sine lies within about 2^-66 of its size from a rounding boundary. sin(+-0) = +-0,
 *  subnormal x gives x, NaN gives NaN, +-infinity gives NaN. Sets no errno and no flags
 *  that the callers rely on. */
double sin(double x);

/** Cosine of x radians; the same build and error bound as sin. cos(+-0) = 1, NaN gives NaN,
 *  +-infinity gives NaN. */
double cos(double x);

/** The sine and the cosine of one angle. */
struct SinCos {
    double sin;
    double cos;
};

/** sin(x) and cos(x), the same bits as the two functions give, for the work of little more
 *  than one: the argument is reduced once and split once for both. */
SinCos sinCos(double x);

/** The angle of the point (x, y) in radians, in [-pi, pi], with the sign of y; the same
 *  build and error bound as sin. Zeros, infinities and NaN as the C standard's Annex F:
 *  atan2(+-0, +0 or x > 0) = +-0, atan2(+-0, -0 or x < 0) = +-pi, atan2(y != 0, +-0) =
 *  +-pi/2, atan2(+-inf, +inf) = +-pi/4, atan2(+-inf, -inf) = +-3pi/4, atan2(finite, +inf)
 *  = +-0, atan2(finite, -inf) = +-pi, atan2(+-inf, finite) = +-pi/2; a NaN argument gives
 *  NaN. */
double atan2(double y, double x);

} // namespace maths
