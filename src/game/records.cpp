/** @file records.cpp  The Bolt, Orb and Spark records as file bytes. */
#include "game/records.h"

// Turns one Bolt, Orb or Spark into its fixed-size file record and back, each encode and decode
// pair using the same offsets. The suspended-game code lays these records end to end, so the
// asserted sizes also fix where each following pool begins. The caller supplies a buffer that
// holds a whole record.
static_assert(sizeof(Bolt) == kBoltBytes && sizeof(Orb) == kOrbBytes &&
              sizeof(Spark) == kSparkBytes);

void encodeBolt(const Bolt& bolt, uint8_t* out)
{
    putLeF32(out + 0, bolt.x);
    putLeF32(out + 4, bolt.y);
    putLeF32(out + 8, bolt.vx);
    putLeF32(out + 12, bolt.vy);
    out[16] = bolt.active;
    // Bytes 17 to 19 fill the gap after the one-byte flag, so frame starts at 20.
    std::memcpy(out + 17, bolt.padding, 3);
    putLeI32(out + 20, bolt.frame);
    putLeF32(out + 24, bolt.charge);
}

void decodeBolt(const uint8_t* in, Bolt& bolt)
{
    bolt.x = getLeF32(in + 0);
    bolt.y = getLeF32(in + 4);
    bolt.vx = getLeF32(in + 8);
    bolt.vy = getLeF32(in + 12);
    bolt.active = in[16];
    std::memcpy(bolt.padding, in + 17, 3);
    // Taken without a range check: a frame of 40 becomes 0 on an active bolt's next update,
    // through nextFrame.
    bolt.frame = getLeI32(in + 20);
    bolt.charge = getLeF32(in + 24);
}

void encodeOrb(const Orb& orb, uint8_t* out)
{
    putLeF32(out + 0, orb.x);
    putLeF32(out + 4, orb.y);
    putLeF32(out + 8, orb.vx);
    putLeF32(out + 12, orb.vy);
    putLeF32(out + 16, orb.fade);
    // The flag sits at 20, not 16 as in the other two records, because fade comes before it.
    out[20] = orb.active;
    std::memcpy(out + 21, orb.padding, 3);
    putLe32(out + 24, orb.reserved);
}

void decodeOrb(const uint8_t* in, Orb& orb)
{
    orb.x = getLeF32(in + 0);
    orb.y = getLeF32(in + 4);
    orb.vx = getLeF32(in + 8);
    orb.vy = getLeF32(in + 12);
    orb.fade = getLeF32(in + 16);
    orb.active = in[20];
    std::memcpy(orb.padding, in + 21, 3);
    orb.reserved = getLe32(in + 24);
}

void encodeSpark(const Spark& spark, uint8_t* out)
{
    putLeF32(out + 0, spark.x);
    putLeF32(out + 4, spark.y);
    putLeF32(out + 8, spark.angle);
    putLeF32(out + 12, spark.angularSpeed);
    out[16] = spark.visible;
    std::memcpy(out + 17, spark.padding, 3);
    putLeI32(out + 20, spark.trailIndex);
}

void decodeSpark(const uint8_t* in, Spark& spark)
{
    spark.x = getLeF32(in + 0);
    spark.y = getLeF32(in + 4);
    spark.angle = getLeF32(in + 8);
    spark.angularSpeed = getLeF32(in + 12);
    spark.visible = in[16];
    std::memcpy(spark.padding, in + 17, 3);
    // updateSparks renumbers copies 1 to 7 of each trail, while a head keeps the index read here.
    spark.trailIndex = getLeI32(in + 20);
}
