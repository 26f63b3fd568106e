#!/usr/bin/env python3
"""Derives the constants of src/base/maths.cpp with exact integer arithmetic.

Run it to reproduce the tables there: python3 tools/maths/maths_constants.py
Every value is computed to PREC fractional bits in fixed point (Machin's formula for pi,
Taylor series for sin, cos and atan), then rounded to nearest: a double-double entry is
hi = RN(v), lo = RN(v - hi). Nothing here depends on a floating-point library.
"""
from fractions import Fraction
from math import isqrt

PREC = 1600  # fractional bits of every fixed-point value; far beyond what is printed
ONE = 1 << PREC


def atan_inv(n):
    """atan(1/n) in fixed point, by its Taylor series (n >= 2)."""
    total, term, k, n2 = 0, ONE // n, 1, n * n
    while term:
        total += term // k if (k // 2) % 2 == 0 else -(term // k)
        term //= n2
        k += 2
    return total


PI = 16 * atan_inv(5) - 4 * atan_inv(239)  # Machin's formula


def fx_mul(a, b):
    return a * b >> PREC


def fx_sin_cos(x):
    """sin and cos of a fixed-point x with |x| < 1, by Taylor series."""
    s, c = 0, 0
    term, k = ONE, 0  # x^k / k!
    while term:
        if k % 2 == 0:
            c += term if (k // 2) % 2 == 0 else -term
        else:
            s += term if (k // 2) % 2 == 0 else -term
        k += 1
        term = fx_mul(term, x) // k
    return s, c


def fx_atan(x):
    """atan of a fixed-point 0 <= x <= 1: twice halved with atan(x) = 2 atan(x / (1 +
    sqrt(1 + x^2))), then by Taylor series."""
    halvings = 0
    while x > ONE // 8:
        x = (x << PREC) // (ONE + isqrt((ONE + fx_mul(x, x)) << PREC))
        halvings += 1
    total, term, k, x2 = 0, x, 1, fx_mul(x, x)
    while term:
        total += term // k if (k // 2) % 2 == 0 else -(term // k)
        term = fx_mul(term, x2)
        k += 2
    return total << halvings


def rn(v):
    """The double nearest to the fixed-point value v (ties to even, as Fraction does)."""
    return float(Fraction(v, ONE))


def dd(v):
    hi = rn(v)
    lo = rn(v - int(Fraction(hi) * ONE))
    return hi, lo


def chop(v, bits):
    """v rounded to nearest with at most `bits` significant bits."""
    e = v.bit_length() - bits
    return (v + (1 << (e - 1))) >> e << e if e > 0 else v


def lit(d):
    return d.hex().replace("+", "")


def main():
    half_pi = PI // 2
    print("// pi/2 in four pieces of 33, 33, 33 and 53 bits")
    rest = half_pi
    for i, bits in enumerate((33, 33, 33, 53)):
        piece = chop(rest, bits)
        f = rn(piece)
        assert Fraction(f) * ONE == piece, "piece must be exact"
        print(f"kHalfPi{i + 1} = {lit(f)}")
        rest -= piece
    print("pi/2 dd", *map(lit, dd(half_pi)))
    print("pi dd", *map(lit, dd(PI)))
    print("3pi/4 dd", *map(lit, dd(3 * PI // 4)))
    print("pi/4 dd", *map(lit, dd(PI // 4)))
    print("2/pi", lit(rn((2 * ONE << PREC) // PI)))

    words = 40
    two_over_pi = (2 << (32 * words)) * ONE // PI  # floor(2/pi * 2^(32*words))
    ws = [(two_over_pi >> (32 * (words - 1 - i))) & 0xFFFFFFFF for i in range(words)]
    print("2/pi words")
    for i in range(0, words, 6):
        print("    " + ", ".join(f"0x{w:08X}" for w in ws[i:i + 6]) + ",")

    print("sin, cos (j/64)")
    for j in range(51):
        s, c = fx_sin_cos(j * ONE // 64)
        print("    {" + ", ".join(map(lit, dd(s) + dd(c))) + "},")
    print("atan (j/64)")
    for j in range(65):
        print("    {" + ", ".join(map(lit, dd(fx_atan(j * ONE // 64)))) + "},")


if __name__ == "__main__":
    main()
