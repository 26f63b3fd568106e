/** @file lanes.h  Eight 16-bit pixels (and their eight 32-bit depths) side by side, computed
 *  lane by lane with the integer rules of the scalar code: the compiler's vector extension,
 *  which becomes SSE2 on x86-64, WebAssembly SIMD in the browser build (-msimd128) and
 *  plain code elsewhere. Every lane's result is the scalar one, on every platform. */
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace lanes {

using Pixels8 = uint16_t __attribute__((vector_size(16)));
using Depths4 = uint32_t __attribute__((vector_size(16)));
constexpr int kLanes = 8;

inline Pixels8 load8(const uint16_t* p)
{
    Pixels8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store8(uint16_t* p, Pixels8 v) { std::memcpy(p, &v, sizeof v); }

inline Depths4 load4(const uint32_t* p)
{
    Depths4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(uint32_t* p, Depths4 v) { std::memcpy(p, &v, sizeof v); }

inline Pixels8 splat8(uint16_t v) { return Pixels8{} + v; }
inline Depths4 splat4(uint32_t v) { return Depths4{} + v; }

/** Whether every lane of a mask (all ones or zero each) is all ones. */
inline bool allSet(Pixels8 mask)
{
#if defined(__SSE2__)
    return _mm_movemask_epi8(__m128i(mask)) == 0xFFFF;
#elif defined(__wasm_simd128__)
    return wasm_i16x8_all_true(v128_t(mask));
#else
    uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    return (halves[0] & halves[1]) == ~uint64_t{0};
#endif
}

/** Whether every lane is zero: WebAssembly tests that no bit is set in one instruction, where
 *  comparing the lanes with zero first would take three more. */
inline bool allZero(Pixels8 v)
{
#if defined(__wasm_simd128__)
    return !wasm_v128_any_true(v128_t(v));
#else
    return allSet(Pixels8(v == 0));
#endif
}

/** Lanes where `mask` is all ones take `yes`, the others `no`. */
inline Pixels8 select8(Pixels8 mask, Pixels8 yes, Pixels8 no)
{
    return (yes & mask) | (no & ~mask);
}
inline Depths4 select4(Depths4 mask, Depths4 yes, Depths4 no)
{
    return (yes & mask) | (no & ~mask);
}

/** Eight 16-bit masks from two sets of four 32-bit ones (all ones or zero each): the signed
 *  saturating narrowing keeps -1 and 0 as they are, one instruction on SSE2 and in
 *  WebAssembly. */
inline Pixels8 narrowMasks(Depths4 low, Depths4 high)
{
#if defined(__SSE2__)
    return Pixels8(_mm_packs_epi32(__m128i(low), __m128i(high)));
#elif defined(__wasm_simd128__)
    return Pixels8(wasm_i16x8_narrow_i32x4(v128_t(low), v128_t(high)));
#else
    return __builtin_shufflevector(Pixels8(low), Pixels8(high), 0, 2, 4, 6, 8, 10, 12, 14);
#endif
}

/** The first and the last four of eight 16-bit masks as 32-bit ones (sign extension keeps
 *  -1 and 0 as they are). */
inline Depths4 widenLowMasks(Pixels8 m)
{
#if defined(__wasm_simd128__)
    return Depths4(wasm_i32x4_extend_low_i16x8(v128_t(m)));
#else
    return Depths4(__builtin_shufflevector(m, m, 0, 0, 1, 1, 2, 2, 3, 3));
#endif
}
inline Depths4 widenHighMasks(Pixels8 m)
{
#if defined(__wasm_simd128__)
    return Depths4(wasm_i32x4_extend_high_i16x8(v128_t(m)));
#else
    return Depths4(__builtin_shufflevector(m, m, 4, 4, 5, 5, 6, 6, 7, 7));
#endif
}

} // namespace lanes
