/** @file deflate_test.cpp  The zlib packer (deflate.h): its streams unpack to the bytes
 *  given, by our unpacker and by zlib's, which also checks the Adler-32; the codes it makes
 *  for replay-like data beat deflate's fixed ones. */
#include "base/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

/** zlib's own unpacking of a whole stream (it checks the Adler-32); false when it refuses it. */
bool zlibInflate(const std::vector<uint8_t>& packed, size_t size, std::vector<uint8_t>* out)
{
    out->assign(size + 1, 0);
    uLongf length = static_cast<uLongf>(out->size());
    if (uncompress(out->data(), &length, packed.data(), static_cast<uLong>(packed.size())) != Z_OK)
        return false;
    out->resize(length);
    return true;
}

/** What a replay's stream looks like: one byte a pass, the milliseconds since the last
 *  frame, mostly 16 and 17 with some jitter, and now and then a key's three bytes. */
std::vector<uint8_t> replayLike(size_t passes, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < passes; ++i) {
        const uint32_t r = random() % 100;
        if (r < 3) {
            out.push_back(r == 0 ? 0x85 : 0x86);
            out.push_back(static_cast<uint8_t>(37 + random() % 4));
        }
        out.push_back(static_cast<uint8_t>(r < 55 ? 16 : r < 90 ? 17 : 13 + random() % 8));
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<Case> cases()
{
    std::mt19937 random(7);
    std::vector<uint8_t> noise(70000);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    std::vector<uint8_t> fewSymbols(30000);
    for (uint8_t& b : fewSymbols)
        b = static_cast<uint8_t>(random() % 3);
    // A 5000-byte piece repeated 40 000 bytes later: its match lies beyond the window.
    std::vector<uint8_t> farRepeat(noise.begin(), noise.begin() + 5000);
    farRepeat.resize(45000, 0x55);
    farRepeat.insert(farRepeat.end(), noise.begin(), noise.begin() + 5000);
    std::vector<uint8_t> longRuns;
    for (int i = 0; i < 200; ++i)
        longRuns.insert(longRuns.end(), static_cast<size_t>(1 + i * 7), static_cast<uint8_t>(i));
    return {
        {"nothing", {}},
        {"one byte", {0x42}},
        {"one value, 100000 times", std::vector<uint8_t>(100000, 0x10)},
        {"every byte value",
         [] {
             std::vector<uint8_t> v;
             for (int i = 0; i < 256; ++i)
                 v.push_back(static_cast<uint8_t>(i));
             return v;
         }()},
        {"noise", noise},
        {"three values", fewSymbols},
        {"a repeat beyond the window", farRepeat},
        {"runs of every length", longRuns},
        {"a long replay", replayLike(60000, 3)},
    };
}

TEST(Deflate, EveryStreamUnpacksToItsBytesWithEitherUnpacker)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (const bool own : {true, false}) {
            const std::vector<uint8_t> packed = own ? deflateDynamic(c.bytes.data(), c.bytes.size())
                                                    : deflateBytes(c.bytes.data(), c.bytes.size());
            ASSERT_GE(packed.size(), 6u);
            std::vector<uint8_t> back;
            ASSERT_TRUE(inflateBytes(packed.data(), packed.size(), c.bytes.size(), &back));
            EXPECT_EQ(back, c.bytes);
            ASSERT_TRUE(zlibInflate(packed, c.bytes.size(), &back)) << "zlib refuses it";
            EXPECT_EQ(back, c.bytes);
        }
    }
}

TEST(Deflate, CodesMadeForAReplayPackItIntoAFewBitsAPass)
{
    // 10 800 passes: three minutes at 60 frames a second. Order-0 entropy of this stream is
    // under 2 bits a pass; deflate's fixed codes cost 8 bits for each literal.
    const std::vector<uint8_t> stream = replayLike(10800, 11);
    const std::vector<uint8_t> packed = deflateBytes(stream.data(), stream.size());
    EXPECT_EQ(packed, deflateDynamic(stream.data(), stream.size()));
    EXPECT_LT(packed.size() * 8, stream.size() * 3) << packed.size() << " bytes";
    // The zlib header of the best packing, then a block with its own codes (type 2).
    ASSERT_GE(packed.size(), 3u);
    EXPECT_EQ(packed[0], 0x78);
    EXPECT_EQ(packed[1], 0xDA);
    EXPECT_EQ((packed[2] >> 1) & 3, 2);
}

} // namespace
