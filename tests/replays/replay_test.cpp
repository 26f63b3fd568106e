// The replay file: events survive a round trip in their packed form, hostile files are
// refused with a reason and never played, and a replay that does not follow the program
// is caught where it parts from it.
#include "headless/replay_player.h"
#include "platform/byte_order.h"
#include "platform/replay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using replay::Event;

std::vector<Event> eventsOf(const replay::Segment& segment)
{
    std::vector<Event> events;
    replay::SegmentReader reader(segment);
    for (Event e; reader.next(&e);)
        events.push_back(e);
    return events;
}

/** A segment with every kind of event and the awkward values of each. */
replay::Segment sampleSegment()
{
    replay::Segment segment;
    replay::SegmentWriter w(&segment);
    const uint8_t settings[5] = {1, 2, 3, 0, 255};
    w.tick(0xFFFFFF00u); // near the wrap
    w.fileOpen("mvemra.dat", false);
    w.fileOpen("svemra.dat", true);
    w.fileRead(settings, sizeof settings, true);
    w.fileRead(settings, 0, true);
    w.pass(false, 0, 0, 0);
    w.tick(0xFFFFFF10u);
    w.pass(false, 0, 0, 0);
    w.tick(0x00000005u); // wrapped
    w.pass(true, 0x0100, 13, 0);
    w.tick(0x00000016u);
    w.pass(true, 0x0201, 0, 239 | (319u << 16));
    w.tick(0x00000027u);
    w.pass(true, 0x0200, 0, 3 | (7u << 16)); // a long way back
    w.tick(0x00000100u);                     // more than 127 ms later
    w.pass(true, 0x8001, 0xFFFFFFFFu, 0xFFFFFFFFu);
    w.tick(0x00000100u);
    w.tick(0x000000F0u); // backwards
    w.pass(false, 0, 0, 0);
    w.pass(true, 0x0101, 13, 0); // two passes without a tick between
    w.flush();
    return segment;
}

TEST(ReplayFormat, EveryEventSurvivesTheRoundTrip)
{
    replay::Replay r;
    r.summary = {31833, "AB9"};
    r.segments = {sampleSegment(), sampleSegment()};
    const std::vector<uint8_t> bytes = replay::encode(r);
    replay::Replay back;
    std::string reason;
    ASSERT_EQ(replay::decode(bytes.data(), bytes.size(), &back, &reason), replay::ReadError::None)
        << reason;
    EXPECT_EQ(back, r);
    EXPECT_EQ(replay::passCount(back), 14u);

    const std::vector<Event> events = eventsOf(back.segments[0]);
    ASSERT_EQ(events.size(), 19u);
    EXPECT_EQ(events[0].kind, Event::Tick);
    EXPECT_EQ(events[0].value, 0xFFFFFF00u);
    EXPECT_EQ(events[1].kind, Event::FileOpen);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(events[1].data), events[1].size),
              "mvemra.dat");
    EXPECT_EQ(events[1].value, 0u);
    EXPECT_EQ(events[3].kind, Event::FileRead);
    EXPECT_EQ(events[3].size, 5u);
    EXPECT_EQ(events[3].data[4], 255);
    EXPECT_EQ(events[8].value, 0x00000005u);
    EXPECT_TRUE(events[9].took);
    EXPECT_EQ(events[9].wparam, 13u);
    EXPECT_EQ(events[11].lparam, 239u | (319u << 16));
    EXPECT_EQ(events[13].lparam, 3u | (7u << 16));
    EXPECT_EQ(events[14].value, 0x100u);
    EXPECT_EQ(events[15].message, 0x8001u);
    EXPECT_EQ(events[15].wparam, 0xFFFFFFFFu);
    EXPECT_EQ(events[17].value, 0xF0u);
    EXPECT_EQ(events[18].kind, Event::Pass);
    EXPECT_EQ(events[18].message, 0x0101u);
}

TEST(ReplayFormat, AQuietPassAndItsTickTakeOneByte)
{
    replay::Segment segment;
    replay::SegmentWriter w(&segment);
    w.tick(1000);
    const size_t start = segment.stream.size();
    for (int i = 0; i < 600; ++i) {
        w.pass(false, 0, 0, 0);
        w.tick(1000 + 17 * (i + 1));
    }
    w.flush();
    EXPECT_EQ(segment.stream.size() - start, 600u);
}

std::vector<uint8_t> validFile()
{
    replay::Replay r;
    r.segments = {sampleSegment()};
    return replay::encode(r);
}

struct Hostile {
    const char* what;
    std::vector<uint8_t> bytes;
    replay::ReadError error;
};

std::vector<Hostile> hostileFiles()
{
    const std::vector<uint8_t> good = validFile();
    std::vector<Hostile> cases;
    cases.push_back({"empty", {}, replay::ReadError::NotAReplay});
    cases.push_back(
        {"a PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, replay::ReadError::NotAReplay});
    cases.push_back(
        {"the header cut short", {good.begin(), good.begin() + 20}, replay::ReadError::Truncated});
    cases.push_back(
        {"the events cut short", {good.begin(), good.end() - 3}, replay::ReadError::Truncated});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"a byte after the events", longer, replay::ReadError::Corrupted});
    std::vector<uint8_t> flipped = good;
    flipped[flipped.size() - 6] ^= 0x10;
    cases.push_back({"a flipped bit in the events", flipped, replay::ReadError::Corrupted});
    std::vector<uint8_t> format = good;
    putLe16(format.data() + 4, 2);
    cases.push_back({"a later file format", format, replay::ReadError::FormatVersion});
    std::vector<uint8_t> simulation = good;
    putLe32(simulation.data() + 8, replay::kSimulationVersion + 1);
    cases.push_back({"another simulation", simulation, replay::ReadError::OtherSimulation});
    std::vector<uint8_t> bomb = good;
    putLe32(bomb.data() + 20, 0x7FFFFFFF);
    cases.push_back({"events that claim to unpack to 2 GB", bomb, replay::ReadError::OutOfBounds});
    std::vector<uint8_t> claimSmall = good;
    putLe32(claimSmall.data() + 20, getLe32(claimSmall.data() + 20) - 1);
    cases.push_back(
        {"events that unpack to more than claimed", claimSmall, replay::ReadError::Corrupted});
    std::vector<uint8_t> huge(replay::kMaxFileBytes + 1, 0);
    std::memcpy(huge.data(), good.data(), good.size());
    cases.push_back({"a file over the size limit", huge, replay::ReadError::OutOfBounds});
    return cases;
}

TEST(ReplayFormat, HostileFilesAreRefusedWithAReason)
{
    for (const Hostile& c : hostileFiles()) {
        replay::Replay r;
        std::string reason;
        EXPECT_EQ(replay::decode(c.bytes.data(), c.bytes.size(), &r, &reason), c.error) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.what;
        // The player refuses them too, with the same reason, before anything plays.
        const ReplayVerdict verdict = playReplay(c.bytes);
        EXPECT_NE(verdict.status, ReplayVerdict::Ok) << c.what;
        EXPECT_EQ(verdict.passes, 0u) << c.what;
        EXPECT_EQ(verdict.status == ReplayVerdict::OtherVersion,
                  c.error == replay::ReadError::OtherSimulation)
            << c.what;
    }
}

TEST(ReplayFormat, LinkTextRoundTripsAndRefusesOtherText)
{
    for (size_t n = 0; n < 8; ++n) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < n; ++i)
            bytes.push_back(static_cast<uint8_t>(0xF0 + 3 * i));
        const std::string text = replay::toLinkText(bytes);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789-_"),
                  std::string::npos);
        std::vector<uint8_t> back;
        ASSERT_TRUE(replay::fromLinkText(text, &back)) << n;
        EXPECT_EQ(back, bytes);
    }
    std::vector<uint8_t> out;
    for (const char* bad : {"A", "AB+C", "AB/C", "AB=C", "AB C"})
        EXPECT_FALSE(replay::fromLinkText(bad, &out)) << bad;
}

std::vector<uint8_t> readFixture(const char* name)
{
    const std::string path = std::string(VEMRA_REPLAY_FIXTURES) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReplayPlayer, AReplayThatPartsFromTheProgramIsCaughtThere)
{
    // Input that the program never asks for in this order: a pass before any tick reading
    // of start-up.
    replay::Replay r;
    replay::Segment segment;
    replay::SegmentWriter w(&segment);
    w.pass(true, 0x0100, 13, 0);
    w.flush();
    r.segments = {segment};
    const ReplayVerdict verdict = playReplay(replay::encode(r));
    EXPECT_EQ(verdict.status, ReplayVerdict::Malformed);
    EXPECT_NE(verdict.reason.find("does not follow this program"), std::string::npos)
        << verdict.reason;
}

TEST(ReplayPlayer, ARunMustResumeTheGameTheRunBeforeItSuspended)
{
    const std::vector<uint8_t> bytes = readFixture("resumed.vbr");
    replay::Replay r;
    ASSERT_EQ(replay::decode(bytes.data(), bytes.size(), &r, nullptr), replay::ReadError::None);
    ASSERT_EQ(r.segments.size(), 2u);
    EXPECT_EQ(playReplay(bytes).status, ReplayVerdict::Ok);

    // Only the second run: a game resumed from a file whose start is not in the replay.
    replay::Replay tail = r;
    tail.segments.erase(tail.segments.begin());
    const ReplayVerdict alone = playReplay(replay::encode(tail));
    EXPECT_EQ(alone.status, ReplayVerdict::Malformed);
    EXPECT_NE(alone.reason.find("suspended game"), std::string::npos) << alone.reason;

    // The first run twice: the second one does not start from the file the first left.
    replay::Replay twice = r;
    twice.segments[1] = twice.segments[0];
    const ReplayVerdict other = playReplay(replay::encode(twice));
    EXPECT_EQ(other.status, ReplayVerdict::Malformed);
    EXPECT_NE(other.reason.find("did not suspend"), std::string::npos) << other.reason;
}

} // namespace
