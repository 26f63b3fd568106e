/** @file records.h  Little-endian bytes of the game's file records: the Bolt, Orb and
 *  Spark records of the suspended-game file and the plain fields around them.
 *
 *  Every field is written and read on its own (base/byte_order.h), low byte first,
 *  whatever the byte order of the machine; padding and reserved bytes are carried as
 *  they stand. */
#pragma once

#include "base/byte_order.h"
#include "game/game.h"

#include <cstdint>
#include <cstring>

constexpr size_t kBoltBytes = 28;
constexpr size_t kOrbBytes = 28;
constexpr size_t kSparkBytes = 24;

void encodeBolt(const Bolt& bolt, uint8_t* out);
void decodeBolt(const uint8_t* in, Bolt& bolt);
void encodeOrb(const Orb& orb, uint8_t* out);
void decodeOrb(const uint8_t* in, Orb& orb);
void encodeSpark(const Spark& spark, uint8_t* out);
void decodeSpark(const uint8_t* in, Spark& spark);
