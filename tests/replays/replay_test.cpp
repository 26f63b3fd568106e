// The replay file: events survive a round trip in their packed form, hostile files are
// refused with a reason and never played, and a replay that does not follow the program
// is caught where it parts from it.
#include "app/watch.h"
#include "base/byte_order.h"
#include "base/replay.h"
#include "headless/replay_player.h"
#include "headless/runner.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using replay::Event;

// Unpacks a segment in order until the reader has no more. Tests check the number of events as
// well, so a reader that stops early is noticed.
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
    // A read that succeeds with no bytes is still an event and must not vanish from the stream.
    w.fileRead(settings, 0, true);
    w.pass(false, 0, 0, 0);
    // 16 ms after the first reading. The next one, 0x00000005, is 245 ms later across the wrap,
    // although its number is smaller.
    w.tick(0xFFFFFF10u);
    w.pass(false, 0, 0, 0);
    w.tick(0x00000005u); // wrapped
    w.pass(true, 0x0100, 13, 0);
    w.tick(0x00000016u);
    // The point is packed with 239 in the low half and 319 in the high half. The next one, 3 and
    // 7, lies 236 and 312 back from it.
    w.pass(true, 0x0201, 0, 239 | (319u << 16));
    w.tick(0x00000027u);
    w.pass(true, 0x0200, 0, 3 | (7u << 16)); // a long way back
    w.tick(0x00000100u);                     // more than 127 ms later
    w.pass(true, 0x8001, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // The same reading again 0 ms later; the tick after it then follows with no pass between, 16
    // ms back.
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
    // Two equal segments show that the second starts afresh: a last reading or point carried over
    // from the first would change its events.
    r.segments = {sampleSegment(), sampleSegment()};
    const std::vector<uint8_t> bytes = replay::encode(r);
    replay::Replay back;
    std::string reason;
    ASSERT_EQ(replay::decode(bytes.data(), bytes.size(), &back, &reason), replay::ReadError::None)
        << reason;
    // This shows only that packing keeps the streams. Both sides hold what `SegmentWriter` wrote,
    // so the events are read out below and compared with the values given to it.
    EXPECT_EQ(back, r);
    // Each sample segment has 8 passes, with or without a message, and the count goes over both.
    EXPECT_EQ(replay::passCount(back), 16u);

    const std::vector<Event> events = eventsOf(back.segments[0]);
    ASSERT_EQ(events.size(), 20u);
    EXPECT_EQ(events[0].kind, Event::Tick);
    EXPECT_EQ(events[0].value, 0xFFFFFF00u);
    EXPECT_EQ(events[1].kind, Event::FileOpen);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(events[1].data), events[1].size),
              "mvemra.dat");
    EXPECT_EQ(events[1].value, 0u);
    EXPECT_EQ(events[3].kind, Event::FileRead);
    EXPECT_EQ(events[3].size, 5u);
    EXPECT_EQ(events[3].data[4], 255);
    // The reading after the wrap comes back as the full 32-bit value, not as a distance.
    EXPECT_EQ(events[8].value, 0x00000005u);
    EXPECT_TRUE(events[9].took);
    EXPECT_EQ(events[9].wparam, 13u);
    EXPECT_EQ(events[11].lparam, 239u | (319u << 16));
    EXPECT_EQ(events[13].lparam, 3u | (7u << 16));
    EXPECT_EQ(events[14].value, 0x100u);
    EXPECT_EQ(events[15].message, 0x8001u);
    EXPECT_EQ(events[15].wparam, 0xFFFFFFFFu);
    // A clock that went back is kept as it was read: 0xF0 after 0x100.
    EXPECT_EQ(events[17].value, 0xF0u);
    EXPECT_EQ(events[18].kind, Event::Pass);
    EXPECT_FALSE(events[18].took);
    EXPECT_EQ(events[19].kind, Event::Pass);
    EXPECT_TRUE(events[19].took);
    EXPECT_EQ(events[19].message, 0x0101u);
}

TEST(ReplayFormat, AQuietPassAndItsTickTakeOneByte)
{
    replay::Segment segment;
    replay::SegmentWriter w(&segment);
    w.tick(1000);
    // Taken after the first tick, so that only the 600 pairs are counted and not the reading they
    // start from.
    const size_t start = segment.stream.size();
    for (int i = 0; i < 600; ++i) {
        w.pass(false, 0, 0, 0);
        w.tick(1000 + 17 * (i + 1));
    }
    w.flush();
    // The size is final only after `flush`. One byte for each pair means that neither the pass nor
    // its 17 ms tick takes a byte of its own.
    EXPECT_EQ(segment.stream.size() - start, 600u);
}

TEST(ReplayFormat, EveryStylusPointIsTheBaseOfTheNextDistance)
{
    // A stylus message the short codes cannot carry (a wparam) is written whole; the point
    // after it is still a distance from it.
    replay::Segment segment;
    replay::SegmentWriter w(&segment);
    w.tick(10);
    w.pass(true, 0x0201, 0, 100 | (200u << 16));
    w.tick(20);
    w.pass(true, 0x0200, 1, 50 | (60u << 16));
    w.tick(30);
    // The distance is 2 and 1 from the point before, giving 52 and 61. A reader that still held
    // the point before that would come to 102 and 201.
    w.pass(true, 0x0200, 0, 52 | (61u << 16));
    w.tick(40);
    w.flush();
    std::vector<uint32_t> points;
    for (const Event& e : eventsOf(segment))
        if (e.kind == Event::Pass) points.push_back(e.lparam);
    EXPECT_EQ(points,
              (std::vector<uint32_t>{100 | (200u << 16), 50 | (60u << 16), 52 | (61u << 16)}));
}

TEST(ReplayFormat, APortsAnswerIsKeptAndOnlyYesOrNoReadsBack)
{
    replay::Segment segment;
    replay::SegmentWriter w(&segment);
    w.pass(false, 0, 0, 0);
    w.answer(true);
    w.answer(false);
    w.flush();
    replay::Replay r;
    r.segments = {segment};
    const std::vector<uint8_t> bytes = replay::encode(r);
    replay::Replay back;
    ASSERT_EQ(replay::decode(bytes.data(), bytes.size(), &back, nullptr), replay::ReadError::None);
    const std::vector<Event> events = eventsOf(back.segments[0]);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].kind, Event::Answer);
    EXPECT_EQ(events[1].value, 1u);
    EXPECT_EQ(events[2].kind, Event::Answer);
    EXPECT_EQ(events[2].value, 0u);

    // Put together by hand, because `answer` takes a bool and cannot write another value. `encode`
    // packs the stream without judging its events; refusing it is the work of `decode`.
    replay::Replay other;
    other.segments = {replay::Segment{{0x8A, 2}}};
    const std::vector<uint8_t> bad = replay::encode(other);
    EXPECT_EQ(replay::decode(bad.data(), bad.size(), &back, nullptr), replay::ReadError::Corrupted);
}

// The good file from which most hostile ones are made. With a single segment, the fixed offsets
// used below always mean that segment.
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

// Most cases change a valid file in one place, so the expected error can come only from that
// change. The offsets 4, 8 and 20 are those of the file's layout and must move with it.
std::vector<Hostile> hostileFiles()
{
    const std::vector<uint8_t> good = validFile();
    std::vector<Hostile> cases;
    cases.push_back({"empty", {}, replay::ReadError::NotAReplay});
    cases.push_back(
        {"a PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, replay::ReadError::NotAReplay});
    // 20 bytes stop just before the unpacked size, which is read at offset 20.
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
    // The version here is a plain 2, while the simulation's below is counted from its constant:
    // should 2 become the current format, this case needs a higher number.
    putLe16(format.data() + 4, 2);
    cases.push_back({"a later file format", format, replay::ReadError::FormatVersion});
    std::vector<uint8_t> simulation = good;
    putLe32(simulation.data() + 8, replay::kSimulationVersion + 1);
    cases.push_back({"another simulation", simulation, replay::ReadError::OtherSimulation});
    std::vector<uint8_t> bomb = good;
    // The claim alone must be enough for the refusal. `OutOfBounds` instead of `Corrupted` shows
    // that the size was judged by the limit and not by unpacking.
    putLe32(bomb.data() + 20, 0x7FFFFFFF);
    cases.push_back({"events that claim to unpack to 2 GB", bomb, replay::ReadError::OutOfBounds});
    std::vector<uint8_t> claimSmall = good;
    // One byte less than the events really unpack to, so unpacking must stop at the claimed size
    // and report it.
    putLe32(claimSmall.data() + 20, getLe32(claimSmall.data() + 20) - 1);
    cases.push_back(
        {"events that unpack to more than claimed", claimSmall, replay::ReadError::Corrupted});
    // A valid file followed by zeros up to one byte over the limit. The size must be checked
    // first, or this would be `Corrupted` like the single byte after the events.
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
        // A reason must fit on one line.
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.what;
        // The player refuses them too, with the same reason, before anything plays.
        const ReplayVerdict verdict = playReplay(c.bytes);
        EXPECT_NE(verdict.status, ReplayVerdict::Ok) << c.what;
        EXPECT_EQ(verdict.passes, 0u) << c.what;
        // `OtherVersion` is given for another simulation and for nothing else; even a later file
        // format does not get it.
        EXPECT_EQ(verdict.status == ReplayVerdict::OtherVersion,
                  c.error == replay::ReadError::OtherSimulation)
            << c.what;
    }
}

TEST(ReplayFormat, LinkTextRoundTripsAndRefusesOtherText)
{
    // Lengths 0 to 7 cover the empty text and every remainder of a division by 3, where the last
    // group of characters is a short one.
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
    // A single character carries 6 bits, too few for a byte. Plus, slash and the equals sign
    // belong to ordinary base64 and are refused here, as is a space.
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
    // The file itself is well formed, so `decode` accepts it. The refusal comes from the running
    // program, which asks for something other than the pass it is given.
    w.pass(true, 0x0100, 13, 0);
    w.flush();
    r.segments = {segment};
    const ReplayVerdict verdict = playReplay(replay::encode(r));
    EXPECT_EQ(verdict.status, ReplayVerdict::Malformed);
    EXPECT_NE(verdict.reason.find("does not follow this program"), std::string::npos)
        << verdict.reason;
}

TEST(ReplayPlayer, DrawingOnlyTheLastFramesGivesTheResultOfDrawingEveryFrame)
{
    // The whole result line is compared, for a game suspended and resumed as well, so leaving out
    // the drawing may not change anything the player reports.
    for (const char* name : {"short.vbr", "busy.vbr", "resumed.vbr"}) {
        const std::vector<uint8_t> bytes = readFixture(name);
        const ReplayVerdict every = playReplay(bytes, Frames::Every);
        const ReplayVerdict last = playReplay(bytes, Frames::Last);
        ASSERT_EQ(every.status, ReplayVerdict::Ok) << name << ": " << every.reason;
        EXPECT_EQ(last.jsonLine(), every.jsonLine()) << name;
    }
}

TEST(ReplayPlayer, ARunMustResumeTheGameTheRunBeforeItSuspended)
{
    const std::vector<uint8_t> bytes = readFixture("resumed.vbr");
    replay::Replay r;
    ASSERT_EQ(replay::decode(bytes.data(), bytes.size(), &r, nullptr), replay::ReadError::None);
    ASSERT_EQ(r.segments.size(), 2u);
    // The unedited replay is accepted, so the two refusals below come from the edits alone.
    EXPECT_EQ(playReplay(bytes).status, ReplayVerdict::Ok);

    // Only the second run: a game resumed from a file whose start is not in the replay.
    replay::Replay tail = r;
    // The remaining run is unchanged and valid in itself; only what it resumes from is gone.
    tail.segments.erase(tail.segments.begin());
    const ReplayVerdict alone = playReplay(replay::encode(tail));
    EXPECT_EQ(alone.status, ReplayVerdict::Malformed);
    EXPECT_NE(alone.reason.find("suspended game"), std::string::npos) << alone.reason;

    // The first run twice: the second one does not start from the file the first left.
    replay::Replay twice = r;
    // Both runs are now the first one, so the second starts without the game that the first
    // suspended. The two refusals have different words, which keeps the checks apart.
    twice.segments[1] = twice.segments[0];
    const ReplayVerdict other = playReplay(replay::encode(twice));
    EXPECT_EQ(other.status, ReplayVerdict::Malformed);
    EXPECT_NE(other.reason.find("did not suspend"), std::string::npos) << other.reason;
}

/** The pause menu's Minimize on a port that sends its window away (the desktop): the
 *  game goes on paused in the running program. Played back where no window can go away
 *  (the runner, a browser), the replay must still give the port's answer, or the game
 *  would be suspended and the program ended there. */
TEST(ReplayPlayer, AWindowSentAwayIsPartOfTheReplay)
{
    const char* script = "frames 3\nkey-down 13\nframes 1\nkey-up 13\nframes 1\n"
                         "key-down 13\nframes 1\nkey-up 13\nframes 100\n"
                         "key-down 13\nframes 1\nkey-up 13\nframes 1\n"
                         "key-down 80\nframes 1\nkey-up 80\nframes 60\n" // the game runs
                         "key-down 80\nframes 1\nkey-up 80\nframes 5\n"  // the pause menu
                         "key-down 40\nframes 1\nkey-up 40\nframes 5\n"  // Minimize
                         "key-down 13\nframes 1\nkey-up 13\nframes 30\n"
                         "key-down 80\nframes 1\nkey-up 80\nframes 90\n" // and on
                         "state\ndeactivate\nframes 5\n";
    std::vector<RunnerCommand> commands;
    std::istringstream in(script);
    std::string error;
    ASSERT_TRUE(parseScript(in, &commands, &error)) << error;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "vemra-replay-minimize";
    // The folder's name is fixed, and a failed ASSERT leaves the folder behind. Files from an
    // earlier run would change how the program starts and lead the script elsewhere.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    RunnerOptions options;
    options.dataDir = folder.string();
    options.recordPath = (folder / "run.vbr").string();
    // The runner's port now says that it sent the window away; that answer goes into the
    // recording.
    options.windowMinimizes = true;
    std::ostringstream out;
    std::ostringstream err;
    const int code = runScript(options, commands, out, err);
    ASSERT_EQ(code, 0) << err.str();
    // Must be read before the `reset` below. Without one real Minimize in the recording the rest
    // of the test would show nothing.
    ASSERT_EQ(headless::minimizedCount(), 1u) << "the script did not reach Minimize";

    std::ifstream file(options.recordPath, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
    const ReplayVerdict verdict = playReplay(bytes);
    EXPECT_EQ(verdict.status, ReplayVerdict::Ok) << verdict.reason;
    // Watched on a port that can minimize, the replay sends no window away.
    headless::reset();
    // Set again after the reset, so that the program being watched uses the test's folder.
    headless::setModulePath((folder / "vemraball").string());
    // The port could minimize now, so a playback that asked it instead of taking the recorded
    // answer would raise the count.
    headless::setMinimizes(true);
    std::string reason;
    ASSERT_TRUE(watch::begin(bytes, &reason)) << reason;
    // The limit ends the loop even if the replay never finishes; each step gives the clock 16 ms,
    // without which the watching would not move on.
    for (int i = 0; i < 1000000 && watch::advance(); ++i)
        headless::advanceClock(16);
    EXPECT_EQ(watch::desyncReason(), "");
    EXPECT_EQ(headless::minimizedCount(), 0u) << "playing back sent a window away";
    headless::reset();
    // Every pass up to the deactivation was played: the program did not end at Minimize.
    const std::string state = out.str();
    const size_t at = state.find("\"frame\":");
    ASSERT_NE(at, std::string::npos) << state;
    // `"frame":` has 8 characters, so the number starts at `at + 8`; `stoull` stops at the first
    // character that is not a digit.
    const uint64_t passesBeforeTheEnd = std::stoull(state.substr(at + 8));
    // The script runs 303 frames before `state` and chooses Minimize after 181, so a program that
    // ended there could not come past 290.
    EXPECT_GT(passesBeforeTheEnd, 290u);
    // The replay goes on after the state was printed, up to the deactivation, so it must hold more
    // passes than the state counted.
    EXPECT_GT(verdict.passes, passesBeforeTheEnd);
    EXPECT_GT(verdict.gameTime, 0u);
    std::filesystem::remove_all(folder);
}

} // namespace
