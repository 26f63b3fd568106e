/** @file formats_test.cpp  Little-endian fields (byte_order.h), 16-bit pixels (pixel565.h)
 *  and JSON lines (json_writer.h). */
#include "base/byte_order.h"
#include "base/json_writer.h"
#include "platform/pixel565.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The writer appends the fields with no padding, 3 + 1 + 2 + 4 + 4 + 4 = 18 bytes, and nothing in
// the bytes names a field, so the reader has to ask for the same widths in the same order.
TEST(ByteOrder, WritesLowByteFirstAndReadsBackEveryField)
{
    std::vector<uint8_t> bytes;
    LeWriter out(bytes);
    out.tag("P3D");
    out.u8(0x7F);
    out.u16(0xBEEF);
    out.u32(0x01020304u);
    out.i32(-2);
    out.f32(-1.5f);
    // -2 is 0xFFFFFFFE, so its FE comes first; -1.5f is 0xBFC00000, so its last two bytes are C0
    // BF.
    const std::vector<uint8_t> expected{'P',  '3',  'D',  0x7F, 0xEF, 0xBE, 0x04, 0x03, 0x02,
                                        0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0xBF};
    EXPECT_EQ(bytes, expected);

    LeReader in(bytes.data(), bytes.size());
    // A failed match must not move the reader, since the right tag is then read from the same
    // place.
    EXPECT_FALSE(in.tag("P3E"));
    EXPECT_TRUE(in.ok()) << "a tag that does not match only says so";
    EXPECT_TRUE(in.tag("P3D"));
    EXPECT_EQ(in.u8(), 0x7F);
    EXPECT_EQ(in.u16(), 0xBEEF);
    EXPECT_EQ(in.u32(), 0x01020304u);
    EXPECT_EQ(in.i32(), -2);
    EXPECT_EQ(in.f32(), -1.5f);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.remaining(), 0u);

    uint8_t fixed[8];
    putLeF64(fixed, -0.1);
    EXPECT_EQ(getLeF64(fixed), -0.1);
    // The round trip alone would also pass with the bytes in the opposite order; the bits and the
    // first byte pin it down.
    EXPECT_EQ(getLe64(fixed), 0xBFB999999999999Aull);
    EXPECT_EQ(fixed[0], 0x9A);
}

TEST(ByteOrder, ReaderNeverPassesTheEndAndStaysFailed)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    struct Case {
        const char* name;
        size_t size;
        bool (*read)(LeReader&);
    };
    // The case of the second u32 fails half way: the first takes four of the six bytes, and two
    // are too few for the next.
    const Case cases[] = {
        {"u32 of three bytes", 3, [](LeReader& r) { return r.u32() == 0; }},
        {"u16 of one byte", 1, [](LeReader& r) { return r.u16() == 0; }},
        {"skip beyond the end", 6, [](LeReader& r) { return !r.skip(7); }},
        {"bytes beyond the end", 6, [](LeReader& r) { return r.bytes(7) == nullptr; }},
        {"second u32 of six bytes", 6,
         [](LeReader& r) { return r.u32() == 0x04030201u && r.u32() == 0; }},
        {"no data at all", 0, [](LeReader& r) { return r.u8() == 0; }},
    };
    for (const Case& c : cases) {
        LeReader in(c.size == 0 ? nullptr : bytes, c.size);
        EXPECT_TRUE(c.read(in)) << c.name;
        EXPECT_FALSE(in.ok()) << c.name;
        // A failed reader reads nothing more, even what would still fit.
        EXPECT_EQ(in.u8(), 0) << c.name;
        EXPECT_FALSE(in.skip(0)) << c.name;
    }
}

TEST(Pixel565, PacksTheTopFiveBitsAndWidensBackToFullRange)
{
    // 255 keeps 31 in each channel, and 31 << 11 | 31 << 6 | 31 is 0xFFDF.
    EXPECT_EQ(packRgb565(255, 255, 255), 0xFFDF) << "green's sixth bit stays 0";
    EXPECT_EQ(packRgb555(255, 255, 255), 0x7FFF);
    EXPECT_EQ(packRgb565(0x08, 0x04, 0x07), 0x0800);
    EXPECT_EQ(packColourValue(0x0000FF, true, false), 0xF800) << "red in the low byte";
    EXPECT_EQ(packColourValue(0xFF0000, false, true), 0x001F);
    EXPECT_EQ(packColourValue(0xFFFFFF, false, false), 0);

    const Rgb888 white = widenRgb565(0xFFFF), black = widenRgb565(0);
    EXPECT_EQ((std::vector<int>{white.r, white.g, white.b}), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ((std::vector<int>{black.r, black.g, black.b}), (std::vector<int>{0, 0, 0}));
    // The two widenings differ only in green: six bits against the top five.
    EXPECT_EQ(widenRgb565(0x07C0).g, 251);
    // Green holds 62 of 63 in six bits, which widens to 251, but 31 of 31 in the top five, which
    // is 255.
    EXPECT_EQ(widenRgb565FiveBitGreen(0x07C0).g, 255);
    // The counter is wider than a pixel because a 16-bit one would wrap at 0xFFFF and never end
    // the loop. Five-bit green loses its lowest bit, 0x20, so that bit is cleared in the expected
    // pixel.
    for (uint32_t pixel = 0; pixel < 0x10000; ++pixel) {
        const Rgb888 c = widenRgb565(static_cast<uint16_t>(pixel));
        ASSERT_EQ(packRgb565SixBitGreen(c.r, c.g, c.b), pixel);
        const Rgb888 five = widenRgb565FiveBitGreen(static_cast<uint16_t>(pixel));
        ASSERT_EQ(packRgb565(five.r, five.g, five.b), pixel & ~0x20u);
    }
}

TEST(JsonWriter, SeparatesEscapesAndSpellsNumbersOneWay)
{
    JsonWriter json;
    json.beginObject().field("a", 1).key("list").beginArray();
    json.value(true).beginObject().endObject().beginArray().endArray().value(-7);
    json.endArray();
    json.field("text", std::string_view("q\"b\\n\n\t\x01\x1f/é"));
    // Nine digits for a float and seventeen for a double are enough to read the same value back.
    // JSON has no spelling for infinity or NaN, so both become null.
    json.field("f", 0.1f).field("d", 0.1).field("inf", std::numeric_limits<float>::infinity());
    json.field("nan", std::nan("")).field("u8", uint8_t{200}).field("u64", ~uint64_t{0});
    json.key("hash").hex64(0xABCull).endObject();
    EXPECT_EQ(json.text(), "{\"a\":1,\"list\":[true,{},[],-7],"
                           "\"text\":\"q\\\"b\\\\n\\n\\t\\u0001\\u001f/é\","
                           "\"f\":0.100000001,\"d\":0.10000000000000001,\"inf\":null,"
                           "\"nan\":null,\"u8\":200,\"u64\":18446744073709551615,"
                           "\"hash\":\"0000000000000abc\"}");
}

} // namespace
