// The identity of a replay's game: the same game in other bytes, under another name, with
// other menus before it or more passes after it is the same game; a game played otherwise
// is another. And a replay with more passes than its clock allows is refused unplayed.
#include "base/replay.h"
#include "base/sha256.h"
#include "headless/replay_player.h"
#include "support/replay_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using replay::Event;
using namespace replay_edit;

// Gives the whole file as bytes. A file that does not open gives an empty vector, which the player
// refuses, so a missing fixture shows at the caller's check of the status.
std::vector<uint8_t> fixture(const char* name)
{
    std::ifstream in(std::string(VEMRA_REPLAY_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One edit of a fixture. `make` gets the verdict of the unedited replay too, so an edit can go by
// what playing it found.
struct Case {
    const char* name;
    /** Makes the variant from the replay and its verdict. */
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&, const ReplayVerdict&)> make;
    // True asks for an equal identity and score. False asks for another identity that is still a
    // full one, so a variant that merely lost its game does not pass as a different game.
    bool sameGame;
};

// The edit that changes nothing: it shows that a second playback in the same process gives the
// same identity, whatever the first one left behind.
std::vector<uint8_t> unchanged(const std::vector<uint8_t>& bytes, const ReplayVerdict&)
{
    return bytes;
}

TEST(Sha256, GivesTheStandardsDigests)
{
    struct Row {
        std::string message;
        const char* digest;
    };
    // The third message has 56 bytes: with the padding byte and the 8-byte length that makes 65,
    // one more than a block holds, so the padding runs into a second block. The last one takes
    // many blocks.
    const Row rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Sha256::hex(Sha256::of(row.message.data(), row.message.size())), row.digest);
        // The same in pieces of every awkward size around a block.
        Sha256 pieces;
        size_t at = 0;
        // Steps go 1, 2, ... 130 and then back to 1 (130 % 130 + 1), so pieces end before, on and
        // after the 64-byte block boundary. The empty message skips the loop and tests `finish`
        // with no `update`.
        for (size_t step = 1; at < row.message.size(); step = step % 130 + 1) {
            // The last piece is cut to what is left: for 56 bytes the steps 1 to 10 take 55, and
            // step 11 takes 1.
            const size_t take = std::min(step, row.message.size() - at);
            pieces.update(row.message.data() + at, take);
            at += take;
        }
        EXPECT_EQ(Sha256::hex(pieces.finish()), row.digest);
    }
}

class Identity : public testing::TestWithParam<const char*> {};

TEST_P(Identity, IsTheGameNotTheFile)
{
    const std::vector<uint8_t> bytes = fixture(GetParam());
    const ReplayVerdict original = playReplay(bytes);
    ASSERT_EQ(original.status, ReplayVerdict::Ok) << original.reason;
    ASSERT_TRUE(original.ended);
    // 64 is the length of a SHA-256 in hex. Without this check two empty identities would compare
    // equal and the cases below would prove nothing.
    ASSERT_EQ(original.game.size(), 64u);
    ASSERT_LT(original.gameStartPass, original.gameEndPass);

    const Case cases[] = {
        {"the same bytes", unchanged, true},
        {"other letters in the name entry", otherName, true},
        {"a pass after the program ended", passAfterTheEnd, true},
        {"quiet passes of 0 ms in the menus", passesBeforeTheGame, true},
        {"another summary and packing", otherSummaryAndPacking, true},
        {"a tick reading in play a millisecond later", clockInPlayChanged, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> variant = c.make(bytes, original);
        const ReplayVerdict v = playReplay(variant);
        ASSERT_EQ(v.status, ReplayVerdict::Ok) << v.reason;
        if (c.sameGame) {
            EXPECT_EQ(v.game, original.game);
            EXPECT_EQ(v.score, original.score);
        } else {
            EXPECT_NE(v.game, original.game);
            EXPECT_EQ(v.game.size(), 64u);
        }
    }
}

// `resumed.vbr` is left out because its game does not end and so has no identity. The prefix makes
// the suite `Fixtures/Identity`, apart from the plain `Identity` tests below.
INSTANTIATE_TEST_SUITE_P(Fixtures, Identity,
                         testing::Values("short.vbr", "busy.vbr", "resumed_ended.vbr"));

// The renaming case above would also pass if the edit did nothing; here the name must really
// change while the identity stays.
TEST(Identity, OtherLettersInTheNameEntryGiveAnotherNameForTheSameGame)
{
    const std::vector<uint8_t> bytes = fixture("busy.vbr");
    const ReplayVerdict original = playReplay(bytes);
    const ReplayVerdict renamed = playReplay(otherName(bytes, original));
    ASSERT_EQ(renamed.status, ReplayVerdict::Ok);
    EXPECT_NE(renamed.name, original.name);
    EXPECT_EQ(renamed.game, original.game);
}

TEST(Identity, IsGivenOnlyForAGameThatEnded)
{
    const ReplayVerdict resumed = playReplay(fixture("resumed.vbr"));
    ASSERT_EQ(resumed.status, ReplayVerdict::Ok) << resumed.reason;
    EXPECT_FALSE(resumed.ended);
    EXPECT_TRUE(resumed.game.empty());
    // The same game suspended in its first run and ended in its second is one game, whose
    // start lies in the first run and whose end in the second.
    const ReplayVerdict ended = playReplay(fixture("resumed_ended.vbr"));
    ASSERT_EQ(ended.status, ReplayVerdict::Ok) << ended.reason;
    EXPECT_TRUE(ended.ended);
    EXPECT_EQ(ended.game.size(), 64u);
    // 174 belongs to this fixture and parts its two runs; recording the fixture anew means finding
    // the number again.
    EXPECT_LT(ended.gameStartPass, 174u);
    EXPECT_GT(ended.gameEndPass, 174u);
}

TEST(PassesAndClock, AFrozenClockIsRefusedBeforeItIsPlayed)
{
    const std::vector<uint8_t> bytes = fixture("short.vbr");
    std::string reason;
    EXPECT_TRUE(passesFitTheClock(decoded(bytes), &reason)) << reason;
    // Within the spare passes: played; far beyond: refused at once, nothing played.
    const ReplayVerdict honest = playReplay(bytes);
    const ReplayVerdict within =
        playReplay(frozenClockAfterTheGame(bytes, honest, kSparePasses / 2));
    EXPECT_EQ(within.status, ReplayVerdict::Ok) << within.reason;
    // The added passes count in full, so they were really played and not dropped.
    EXPECT_EQ(within.passes, honest.passes + kSparePasses / 2);
    const ReplayVerdict frozen = playReplay(frozenClockAfterTheGame(bytes, honest, 200000));
    EXPECT_EQ(frozen.status, ReplayVerdict::Malformed);
    // The words come from the check of passes against the clock, which tells this refusal from
    // other malformed files.
    EXPECT_NE(frozen.reason.find("passes in"), std::string::npos) << frozen.reason;
    EXPECT_EQ(frozen.passes, 0u);
}

TEST(PassesAndClock, OnlyTheClocksFurthestReachCounts)
{
    struct Row {
        const char* name;
        std::function<uint32_t(int)> tick; ///< the reading after pass k
        bool fits;
    };
    // All rows have 5000 passes. The first clock reaches 16 * 4999 = 79984 ms. Back and forth
    // moves 100 ms at nearly every pass, yet never gets further than 100. In the last row k = 1
    // reads 4294967288, a large number but a step of 8 ms back, which must not count as time
    // gained.
    const Row rows[] = {
        {"a pass every 16 ms", [](int k) { return uint32_t(16 * k); }, true},
        {"a frozen clock", [](int) { return 5000u; }, false},
        {"sent back and forth", [](int k) { return k % 2 == 0 ? 100u : 0u; }, false},
        {"one leap forward", [](int k) { return k == 0 ? 0u : 1000000u; }, true},
        {"a leap back across the wrap", [](int k) { return uint32_t(-8 * k); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replay::Replay r;
        r.segments.emplace_back();
        // The writer works on the segment in place, so the segment must exist first and the vector
        // must not grow while the writer is in use.
        replay::SegmentWriter w(&r.segments[0]);
        for (int k = 0; k < 5000; ++k) {
            w.pass(false, 0, 0, 0);
            w.tick(row.tick(k));
        }
        w.flush();
        std::string reason;
        EXPECT_EQ(passesFitTheClock(r, &reason), row.fits) << reason;
        if (!row.fits) EXPECT_NE(reason.find("holds 5000 passes"), std::string::npos) << reason;
    }
}

} // namespace
