/** @file records.cpp  The Bolt, Orb and Spark records as file bytes. */
#include "game/records.h"

static_assert(sizeof(Bolt) == kBoltBytes && sizeof(Orb) == kOrbBytes &&
              sizeof(Spark) == kSparkBytes);

void encodeBolt(const Bolt& bolt, uint8_t* out)
{
    putF32(out + 0, bolt.x);
    putF32(out + 4, bolt.y);
    putF32(out + 8, bolt.vx);
    putF32(out + 12, bolt.vy);
    out[16] = bolt.active;
    std::memcpy(out + 17, bolt.padding, 3);
    putI32(out + 20, bolt.frame);
    putF32(out + 24, bolt.charge);
}

void decodeBolt(const uint8_t* in, Bolt& bolt)
{
    bolt.x = getF32(in + 0);
    bolt.y = getF32(in + 4);
    bolt.vx = getF32(in + 8);
    bolt.vy = getF32(in + 12);
    bolt.active = in[16];
    std::memcpy(bolt.padding, in + 17, 3);
    bolt.frame = getI32(in + 20);
    bolt.charge = getF32(in + 24);
}

void encodeOrb(const Orb& orb, uint8_t* out)
{
    putF32(out + 0, orb.x);
    putF32(out + 4, orb.y);
    putF32(out + 8, orb.vx);
    putF32(out + 12, orb.vy);
    putF32(out + 16, orb.fade);
    out[20] = orb.active;
    std::memcpy(out + 21, orb.padding, 3);
    putU32(out + 24, orb.reserved);
}

void decodeOrb(const uint8_t* in, Orb& orb)
{
    orb.x = getF32(in + 0);
    orb.y = getF32(in + 4);
    orb.vx = getF32(in + 8);
    orb.vy = getF32(in + 12);
    orb.fade = getF32(in + 16);
    orb.active = in[20];
    std::memcpy(orb.padding, in + 21, 3);
    orb.reserved = getU32(in + 24);
}

void encodeSpark(const Spark& spark, uint8_t* out)
{
    putF32(out + 0, spark.x);
    putF32(out + 4, spark.y);
    putF32(out + 8, spark.angle);
    putF32(out + 12, spark.angularSpeed);
    out[16] = spark.visible;
    std::memcpy(out + 17, spark.padding, 3);
    putI32(out + 20, spark.trailIndex);
}

void decodeSpark(const uint8_t* in, Spark& spark)
{
    spark.x = getF32(in + 0);
    spark.y = getF32(in + 4);
    spark.angle = getF32(in + 8);
    spark.angularSpeed = getF32(in + 12);
    spark.visible = in[16];
    std::memcpy(spark.padding, in + 17, 3);
    spark.trailIndex = getI32(in + 20);
}
