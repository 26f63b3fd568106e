/** @file records.h  Little-endian bytes of the game's file records: the Bolt, Orb and
 *  Spark records of the suspended-game file and the plain fields around them.
 *
 *  Every field is written and read on its own, low byte first, whatever the byte order
 *  of the machine; padding and reserved bytes are carried as they stand. */
#pragma once

#include "game/game.h"

#include <cstdint>
#include <cstring>

constexpr size_t kBoltBytes = 28;
constexpr size_t kOrbBytes = 28;
constexpr size_t kSparkBytes = 24;

inline void putU32(uint8_t* out, uint32_t v)
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t getU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}
inline void putU16(uint8_t* out, uint16_t v)
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t getU16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }
inline void putI32(uint8_t* out, int32_t v) { putU32(out, static_cast<uint32_t>(v)); }
inline int32_t getI32(const uint8_t* in) { return static_cast<int32_t>(getU32(in)); }
inline void putF32(uint8_t* out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putU32(out, bits);
}
inline float getF32(const uint8_t* in)
{
    const uint32_t bits = getU32(in);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
inline void putF64(uint8_t* out, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    putU32(out, static_cast<uint32_t>(bits));
    putU32(out + 4, static_cast<uint32_t>(bits >> 32));
}
inline double getF64(const uint8_t* in)
{
    const uint64_t bits = getU32(in) | (static_cast<uint64_t>(getU32(in + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void encodeBolt(const Bolt& bolt, uint8_t* out);
void decodeBolt(const uint8_t* in, Bolt& bolt);
void encodeOrb(const Orb& orb, uint8_t* out);
void decodeOrb(const uint8_t* in, Orb& orb);
void encodeSpark(const Spark& spark, uint8_t* out);
void decodeSpark(const uint8_t* in, Spark& spark);
