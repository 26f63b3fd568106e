/** @file replay.h  A replay: everything that entered the program from outside while a game
 *  was played, so that playing it back gives the same frames, bit for bit.
 *
 *  A replay is a list of segments, one per run of the program (a game that is suspended
 *  and resumed at a later start is two runs). A segment is the list of events of that run,
 *  in the order the program met them at the device's door: each reading of the tick count,
 *  each pass of the main loop with the message it took (or none), each data file the
 *  program opened for reading and the bytes it read. The seed is a tick reading; the key
 *  bindings and a resumed game are bytes of the data files.
 *
 *  The file format is described in docs/replay-format.md. Reading never trusts the bytes:
 *  every size is bounded, the payload has a checksum, and an error says what is wrong. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace replay {

/** The version of the simulation: what the program does with its input. A build whose
 *  game or front end does something else with the same input (other states, times or
 *  passes) has another version; a replay of another version is refused, never played
 *  wrong. Other pictures alone (the generated art) change the frames a replay shows, not
 *  what it plays, and keep the version. */
constexpr uint32_t kSimulationVersion = 1;

/** Bounds of what a replay may hold, checked when it is read. */
constexpr size_t kMaxFileBytes = 1u << 20;     ///< a replay file (a three-minute game: ~3 kB)
constexpr size_t kMaxPayloadBytes = 16u << 20; ///< the events once unpacked
constexpr uint32_t kMaxSegments = 64;
constexpr uint32_t kMaxFileReadBytes = 64u << 10; ///< one read of a data file
/** Passes of the main loop in all segments: 40 hours at 60 passes a second. */
constexpr uint64_t kMaxPasses = 40ull * 3600 * 60;

struct Event {
    enum Kind : uint8_t {
        Pass,     ///< a pass of the main loop; `message` holds what it took, if `took`
        Tick,     ///< a reading of the tick count: `value`
        FileOpen, ///< a data file opened for reading: its name in `data`, `value` 1 when it opened
        FileRead, ///< bytes read from the file opened last, in `data`; `value` 1 on success
        Answer,   ///< a port's answer the program acts on (the window sent away): `value` 0 or 1
    };
    Kind kind = Pass;
    bool took = false;
    uint32_t message = 0;
    uint32_t wparam = 0;
    uint32_t lparam = 0;
    uint32_t value = 0;
    const uint8_t* data = nullptr; ///< inside the segment's stream
    size_t size = 0;
};

/** The events of one run of the program, packed (docs/replay-format.md). */
struct Segment {
    std::vector<uint8_t> stream;
    bool operator==(const Segment&) const = default;
};

/** Appends events to a segment. Cheap enough to run on every pass: a pass without a
 *  message followed by a tick reading a little later, the common case, is one byte. */
class SegmentWriter {
  public:
    explicit SegmentWriter(Segment* segment) : segment_(segment) {}
    void pass(bool took, uint32_t message, uint32_t wparam, uint32_t lparam);
    void tick(uint32_t value);
    void fileOpen(const std::string& name, bool opened);
    void fileRead(const uint8_t* bytes, uint32_t size, bool ok);
    void answer(bool yes);
    /** Writes what is held back; call before the segment is encoded. */
    void flush();

  private:
    enum class PendingPass : uint8_t { None, Quiet, Message };
    void writeMessage(bool withTick, uint32_t delta);

    Segment* segment_;
    uint32_t lastTick_ = 0;
    uint32_t lastStylus_ = 0;
    // A pass waits for the tick reading after it, which usually joins it in one code.
    PendingPass pending_ = PendingPass::None;
    uint32_t message_ = 0;
    uint32_t wparam_ = 0;
    uint32_t lparam_ = 0;
};

/** Reads the events of a segment that decode() has checked. */
class SegmentReader {
  public:
    explicit SegmentReader(const Segment& segment) : segment_(segment) {}
    /** The next event; false at the end. */
    bool next(Event* event);

  private:
    const Segment& segment_;
    size_t at_ = 0;
    uint32_t lastTick_ = 0;
    uint32_t lastStylus_ = 0;
    bool tickDue_ = false;
    uint32_t dueTick_ = 0;
};

/** The passes of the main loop a segment that decode() has checked holds. */
uint64_t passesOf(const Segment& segment);

/** What the recording program knew of the result when it saved the replay; shown to a
 *  player before the replay is played, never trusted by a check (which plays it). */
struct Summary {
    uint32_t score = 0; ///< the game's time in ms, 0 when it did not end
    std::string name;   ///< the name entered, up to three characters
    bool operator==(const Summary&) const = default;
};

struct Replay {
    uint32_t simulationVersion = kSimulationVersion;
    Summary summary;
    std::vector<Segment> segments;
    bool operator==(const Replay&) const = default;
};

/** The bytes of the file. */
std::vector<uint8_t> encode(const Replay& replay);

enum class ReadError {
    None,
    NotAReplay,      ///< no replay signature
    FormatVersion,   ///< a newer layout of the file than this build reads
    OtherSimulation, ///< a replay of another simulation version (the replay is returned)
    Truncated,
    Corrupted,   ///< checksum, packing or an event that does not parse
    OutOfBounds, ///< a size or count over the bounds above
};

/** Reads a replay. On an error returns it and sets `*reason` to one line that says what
 *  is wrong. A replay of another simulation version is read all the same (its summary can
 *  be shown) and reported as OtherSimulation. */
ReadError decode(const uint8_t* data, size_t size, Replay* replay, std::string* reason);

/** Passes of the main loop in a replay (decode() has counted them). */
uint64_t passCount(const Replay& replay);

/** The replay's bytes as a link-safe text (base64url without padding), and back; false for
 *  a text that is not one. */
std::string toLinkText(const std::vector<uint8_t>& bytes);
bool fromLinkText(const std::string& text, std::vector<uint8_t>* bytes);

} // namespace replay
