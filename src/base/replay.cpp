/** @file replay.cpp  The replay file: header, packed events, deflate, checksum. */
#include "base/replay.h"

#include "base/byte_order.h"
#include "base/deflate.h"

#include <array>
#include <cstring>

namespace replay {

namespace {

// Turns the events of a program run into a compact byte stream and back, wraps such streams into a
// checksummed, deflated file, and carries that file's bytes as link text. SegmentWriter and
// parseEvent mirror each other: both start a segment with last tick and last stylus point at zero
// and update them in step, so a change to one needs the same change in the other. A pass is held
// back until the next event shows whether a tick can share its code, so flush() must come before
// encode(). decode() checks every event before a SegmentReader replays them.
constexpr uint8_t kMagic[4] = {'V', 'B', 'R', 'P'};
constexpr uint16_t kFormatVersion = 1;
// Also stored in the header itself, and decode() refuses a file whose stored size differs.
constexpr uint16_t kHeaderSize = 32;
// Three characters and a closing zero byte, which is why both loops over the name stop at
// kNameBytes - 1.
constexpr size_t kNameBytes = 4;
// The writer cuts names to this length and parseEvent rejects longer ones, so the two must share
// the bound.
constexpr size_t kMaxFileNameBytes = 64;

// Event codes of a segment's stream.
constexpr uint8_t kQuietPassTickMax = 0x7F; // 0x00..0x7F: a pass without a message, then a
                                            // tick reading this many ms after the last one
constexpr uint8_t kQuietPass = 0x80;
// Followed by message, wparam and lparam as varints; used when no tick reading joins the pass.
constexpr uint8_t kMessagePass = 0x81;
// Followed by the zigzag distance from the last reading, for ticks that stand alone, lie over 127
// ms ahead or go backwards.
constexpr uint8_t kTick = 0x82;
// This code and the next are followed by a success byte of 0 or 1, a varint length and that many
// bytes.
constexpr uint8_t kFileOpen = 0x83;
constexpr uint8_t kFileRead = 0x84;
// A pass that took a message, then a tick reading at most 127 ms later: the message's
// fields, then the tick's distance in one byte.
constexpr uint8_t kKeyDownTick = 0x85;    // the key code in one byte
constexpr uint8_t kKeyUpTick = 0x86;      // the key code in one byte
constexpr uint8_t kStylusMoveTick = 0x87; // x and y as distances from the last stylus point
constexpr uint8_t kStylusDownTick = 0x88; // the same
constexpr uint8_t kMessageTick = 0x89;    // message, wparam, lparam
constexpr uint8_t kAnswer = 0x8A;         // one byte, 0 or 1

// These four values are part of the file format: the codes 0x85 to 0x88 do not store the message,
// and parseEvent puts it back from here.
constexpr uint32_t kKeyDown = 0x0100;
constexpr uint32_t kKeyUp = 0x0101;
constexpr uint32_t kStylusMove = 0x0200;
constexpr uint32_t kStylusDown = 0x0201;

// Writes seven bits a byte, lowest first, with the top bit set on each byte but the last. 300
// becomes 0xAC 0x02: its low seven bits 0x2C with the top bit set, then 300 >> 7 = 2. Zero still
// takes one byte.
void putVarint(std::vector<uint8_t>& out, uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

/** Reads a varint of at most `maxBytes` bytes (5 for 32-bit values). */
bool getVarint(const uint8_t* data, size_t size, size_t* at, uint64_t* value, int maxBytes = 5)
{
    // Built in 64 bits because five bytes carry 35 bits, which would not fit a 32-bit result.
    uint64_t result = 0;
    for (int i = 0; i < maxBytes; ++i) {
        // A varint cut off by the end of the data fails here; *at has then moved past the bytes
        // read, while *value is untouched.
        if (*at >= size) return false;
        const uint8_t byte = data[(*at)++];
        result |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            *value = result;
            return true;
        }
    }
    // The last permitted byte still had its top bit set, so the number is longer than the caller
    // allows.
    return false;
}

// Rejects values over 32 bits instead of cutting them, since five varint bytes can hold up to 35
// bits.
bool getVarint32(const uint8_t* data, size_t size, size_t* at, uint32_t* value)
{
    uint64_t wide = 0;
    if (!getVarint(data, size, at, &wide) || wide > 0xFFFFFFFFull) return false;
    *value = static_cast<uint32_t>(wide);
    return true;
}

// Maps small distances of either sign to small numbers, so that they stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3. The shift by 31 gives all ones for a negative value, which inverts the
// doubled bits.
uint32_t zigzag(int32_t v)
{
    return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
}

// The inverse of zigzag: the low bit selects whether the rest is inverted. 5 gives 2 ^ 0xFFFFFFFF,
// which is -3.
int32_t unzigzag(uint32_t v) { return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1))); }

// The table for the reflected CRC-32, one entry for each byte value, built on the first call and
// kept for the rest of the run.
const std::array<uint32_t, 256>& crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// The common CRC-32, as zlib computes it: the register starts as all ones and is inverted at the
// end. Empty data gives 0.
uint32_t crc32(const uint8_t* data, size_t size)
{
    const auto& table = crcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

/** Parses one event at *at of a stream; false when it does not parse. `lastTick` is the
 *  previous tick reading; a combined quiet pass and tick returns the pass and leaves the
 *  tick in *dueTick. */
bool parseEvent(const uint8_t* data, size_t size, size_t* at, uint32_t* lastTick,
                uint32_t* lastStylus, Event* event, bool* tickDue, uint32_t* dueTick)
{
    *event = Event{};
    *tickDue = false;
    // Reads without a bounds check: callers must make sure that *at < size.
    const uint8_t code = data[(*at)++];
    // The code is itself the distance: 0x10 means a pass, then a tick 16 ms after the last one.
    // One event is returned per call, so the tick goes out through *dueTick.
    if (code <= kQuietPassTickMax) {
        event->kind = Event::Pass;
        *lastTick += code;
        *tickDue = true;
        *dueTick = *lastTick;
        return true;
    }
    switch (code) {
    case kQuietPass: event->kind = Event::Pass; return true;
    case kMessagePass:
        event->kind = Event::Pass;
        event->took = true;
        if (!getVarint32(data, size, at, &event->message) ||
            !getVarint32(data, size, at, &event->wparam) ||
            !getVarint32(data, size, at, &event->lparam))
            return false;
        // Even a point stored in full becomes the base of the next distance, as writeMessage does;
        // otherwise all later points would be shifted.
        if (event->message == kStylusMove || event->message == kStylusDown)
            *lastStylus = event->lparam;
        return true;
    case kKeyDownTick:
    case kKeyUpTick:
    case kStylusMoveTick:
    case kStylusDownTick:
    case kMessageTick: {
        event->kind = Event::Pass;
        event->took = true;
        if (code == kKeyDownTick || code == kKeyUpTick) {
            if (*at >= size) return false;
            event->message = code == kKeyDownTick ? kKeyDown : kKeyUp;
            // lparam stays 0 from the reset above; the writer uses this form only when it was 0.
            event->wparam = data[(*at)++];
        } else if (code == kStylusMoveTick || code == kStylusDownTick) {
            uint32_t dx = 0, dy = 0;
            if (!getVarint32(data, size, at, &dx) || !getVarint32(data, size, at, &dy))
                return false;
            // The sum is unsigned, so a distance that leads below zero wraps to a huge value and
            // fails the same test as one beyond 0xFFFF. From x = 100, a stored 5 means -3 and
            // gives 97.
            const uint32_t x = (*lastStylus & 0xFFFF) + static_cast<uint32_t>(unzigzag(dx));
            const uint32_t y = (*lastStylus >> 16) + static_cast<uint32_t>(unzigzag(dy));
            if (x > 0xFFFF || y > 0xFFFF) return false;
            event->message = code == kStylusMoveTick ? kStylusMove : kStylusDown;
            // x sits in the low 16 bits and y in the high 16, the same packing the writer takes
            // apart.
            event->lparam = x | (y << 16);
            *lastStylus = event->lparam;
        } else {
            if (!getVarint32(data, size, at, &event->message) ||
                !getVarint32(data, size, at, &event->wparam) ||
                !getVarint32(data, size, at, &event->lparam))
                return false;
            // As the writer does: every stylus point is the base of the next distance.
            if (event->message == kStylusMove || event->message == kStylusDown)
                *lastStylus = event->lparam;
        }
        // The closing tick distance must be 0 to 127; a larger byte would be an event code, so the
        // stream is damaged.
        if (*at >= size || data[*at] > kQuietPassTickMax) return false;
        *lastTick += data[(*at)++];
        *tickDue = true;
        *dueTick = *lastTick;
        return true;
    }
    case kTick: {
        uint32_t delta = 0;
        // The distance is signed and added modulo 2^32, so a reading that goes backwards or
        // crosses the wrap of the tick count comes back exactly.
        if (!getVarint32(data, size, at, &delta)) return false;
        *lastTick += static_cast<uint32_t>(unzigzag(delta));
        event->kind = Event::Tick;
        event->value = *lastTick;
        return true;
    }
    case kFileOpen:
    case kFileRead: {
        if (*at >= size) return false;
        const uint8_t ok = data[(*at)++];
        uint32_t length = 0;
        if (ok > 1 || !getVarint32(data, size, at, &length)) return false;
        const size_t limit = code == kFileOpen ? kMaxFileNameBytes : kMaxFileReadBytes;
        // Compared with what is left rather than by adding to *at, so a huge length cannot
        // overflow the sum. *at never exceeds size here.
        if (length > limit || length > size - *at) return false;
        event->kind = code == kFileOpen ? Event::FileOpen : Event::FileRead;
        event->value = ok;
        // Points into the stream without copying, so the event's data is valid only while the
        // segment's stream stays alive and unchanged.
        event->data = data + *at;
        event->size = length;
        *at += length;
        return true;
    }
    case kAnswer:
        if (*at >= size || data[*at] > 1) return false;
        event->kind = Event::Answer;
        event->value = data[(*at)++];
        return true;
    default: return false;
    }
}

} // namespace

// --- writing --------------------------------------------------------------------

void SegmentWriter::pass(bool took, uint32_t message, uint32_t wparam, uint32_t lparam)
{
    // A pass still held had no tick after it; it must be written before its fields are
    // overwritten.
    flush();
    pending_ = took ? PendingPass::Message : PendingPass::Quiet;
    message_ = message;
    wparam_ = wparam;
    lparam_ = lparam;
}

// Writes the held message in the shortest form that parseEvent can restore without loss. With
// withTick, delta must be at most 127, which tick() has checked.
void SegmentWriter::writeMessage(bool withTick, uint32_t delta)
{
    std::vector<uint8_t>& out = segment_->stream;
    // The short key form stores only one byte of wparam, so a wider wparam or a nonzero lparam
    // needs the full form.
    const bool key = (message_ == kKeyDown || message_ == kKeyUp) && wparam_ < 256 && lparam_ == 0;
    // The short stylus form has no place for wparam, which the reader leaves at 0.
    const bool stylus = (message_ == kStylusMove || message_ == kStylusDown) && wparam_ == 0;
    if (withTick && key) {
        out.push_back(message_ == kKeyDown ? kKeyDownTick : kKeyUpTick);
        out.push_back(static_cast<uint8_t>(wparam_));
    } else if (withTick && stylus) {
        out.push_back(message_ == kStylusMove ? kStylusMoveTick : kStylusDownTick);
        // The unsigned difference wraps for a move to the left and the cast makes it negative:
        // from x = 100 to 97 it is -3, stored as the single byte 5. The largest distance, 65535
        // either way, takes three bytes.
        putVarint(out, zigzag(static_cast<int32_t>((lparam_ & 0xFFFF) - (lastStylus_ & 0xFFFF))));
        putVarint(out, zigzag(static_cast<int32_t>((lparam_ >> 16) - (lastStylus_ >> 16))));
    } else {
        out.push_back(withTick ? kMessageTick : kMessagePass);
        putVarint(out, message_);
        putVarint(out, wparam_);
        putVarint(out, lparam_);
    }
    // Must come after the distances above, which need the old point, and must run for the full
    // form too, since the reader moves its base there as well.
    if (message_ == kStylusMove || message_ == kStylusDown) lastStylus_ = lparam_;
    if (withTick) out.push_back(static_cast<uint8_t>(delta));
}

// Joins the reading to the held pass when it lies at most 127 ms after the last one; else writes
// the pass and a separate tick.
void SegmentWriter::tick(uint32_t value)
{
    std::vector<uint8_t>& out = segment_->stream;
    // Unsigned, so it stays right across the wrap: 5 after 0xFFFFFFFB gives 10. A reading that
    // goes backwards gives a huge value and so takes the separate form.
    const uint32_t delta = value - lastTick_;
    lastTick_ = value;
    // Without a held pass even a small distance needs kTick, because the joined codes would add a
    // pass that did not happen.
    if (pending_ != PendingPass::None && delta <= kQuietPassTickMax) {
        if (pending_ == PendingPass::Quiet)
            out.push_back(static_cast<uint8_t>(delta));
        else
            writeMessage(true, delta);
        pending_ = PendingPass::None;
        return;
    }
    // The pass came first, so it is written first; the order of the stream is the order of events.
    flush();
    out.push_back(kTick);
    putVarint(out, zigzag(static_cast<int32_t>(delta)));
}

// Writes the held pass, then the success byte and the name, cut to its first 64 bytes so that
// parseEvent accepts it.
void SegmentWriter::fileOpen(const std::string& name, bool opened)
{
    flush();
    std::vector<uint8_t>& out = segment_->stream;
    const size_t length = name.size() < kMaxFileNameBytes ? name.size() : kMaxFileNameBytes;
    out.push_back(kFileOpen);
    out.push_back(opened ? 1 : 0);
    putVarint(out, length);
    out.insert(out.end(), name.begin(), name.begin() + static_cast<ptrdiff_t>(length));
}

// Laid out like fileOpen, with the bytes read in place of the name. Only the first
// kMaxFileReadBytes are kept, the limit parseEvent enforces.
void SegmentWriter::fileRead(const uint8_t* bytes, uint32_t size, bool ok)
{
    flush();
    std::vector<uint8_t>& out = segment_->stream;
    const uint32_t length = size < kMaxFileReadBytes ? size : kMaxFileReadBytes;
    out.push_back(kFileRead);
    out.push_back(ok ? 1 : 0);
    putVarint(out, length);
    out.insert(out.end(), bytes, bytes + length);
}

// Flushes first, so that the answer stands after the pass in which it was given.
void SegmentWriter::answer(bool yes)
{
    flush();
    segment_->stream.push_back(kAnswer);
    segment_->stream.push_back(yes ? 1 : 0);
}

// Writes the held pass in its form without a tick. With nothing held it writes nothing, so extra
// calls do no harm, but a call between a pass and its tick costs the joined code.
void SegmentWriter::flush()
{
    if (pending_ == PendingPass::Quiet) segment_->stream.push_back(kQuietPass);
    if (pending_ == PendingPass::Message) writeMessage(false, 0);
    pending_ = PendingPass::None;
}

bool SegmentReader::next(Event* event)
{
    // The second half of a joined code: the pass went out on the last call, and its tick must
    // follow before any more bytes are parsed.
    if (tickDue_) {
        tickDue_ = false;
        *event = Event{};
        event->kind = Event::Tick;
        event->value = dueTick_;
        return true;
    }
    const std::vector<uint8_t>& s = segment_.stream;
    if (at_ >= s.size()) return false;
    // decode() has checked the stream: an event that does not parse ends it.
    if (!parseEvent(s.data(), s.size(), &at_, &lastTick_, &lastStylus_, event, &tickDue_,
                    &dueTick_)) {
        // Moves to the end so that later calls also return false instead of resuming in the middle
        // of an event.
        at_ = s.size();
        return false;
    }
    return true;
}

// The payload is the segment count, then each segment's length and bytes, all numbers as varints.
// It is packed as a whole behind a 32-byte header of fixed offsets, which decode() reads back one
// by one.
std::vector<uint8_t> encode(const Replay& replay)
{
    std::vector<uint8_t> payload;
    putVarint(payload, replay.segments.size());
    for (const Segment& segment : replay.segments) {
        putVarint(payload, segment.stream.size());
        payload.insert(payload.end(), segment.stream.begin(), segment.stream.end());
    }
    const std::vector<uint8_t> packed = deflateBytes(payload.data(), payload.size());

    // Zero-filled, so a name shorter than three characters ends at a zero byte and byte 19 stays
    // zero.
    std::vector<uint8_t> out(kHeaderSize, 0);
    std::memcpy(out.data(), kMagic, 4);
    putLe16(out.data() + 4, kFormatVersion);
    putLe16(out.data() + 6, kHeaderSize);
    putLe32(out.data() + 8, replay.simulationVersion);
    putLe32(out.data() + 12, replay.summary.score);
    for (size_t i = 0; i < kNameBytes - 1 && i < replay.summary.name.size(); ++i)
        out[16 + i] = static_cast<uint8_t>(replay.summary.name[i]);
    putLe32(out.data() + 20, static_cast<uint32_t>(payload.size()));
    putLe32(out.data() + 24, static_cast<uint32_t>(packed.size()));
    // Taken over the unpacked payload, so decode() can compare it only after inflating.
    putLe32(out.data() + 28, crc32(payload.data(), payload.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// --- reading --------------------------------------------------------------------

ReadError decode(const uint8_t* data, size_t size, Replay* replay, std::string* reason)
{
    // Lets each check below set the reason and return in one statement; callers may pass a null
    // reason.
    const auto fail = [reason](ReadError error, const std::string& why) {
        if (reason != nullptr) *reason = why;
        return error;
    };
    *replay = Replay{};
    if (data == nullptr || size < 4 || std::memcmp(data, kMagic, 4) != 0)
        return fail(ReadError::NotAReplay, "not a replay file");
    if (size > kMaxFileBytes)
        return fail(ReadError::OutOfBounds,
                    "the file is larger than " + std::to_string(kMaxFileBytes) + " bytes");
    // Guards the fixed-offset reads below and keeps size - kHeaderSize from wrapping.
    if (size < kHeaderSize) return fail(ReadError::Truncated, "the header is cut short");
    const uint16_t format = getLe16(data + 4);
    if (format != kFormatVersion || getLe16(data + 6) != kHeaderSize)
        return fail(ReadError::FormatVersion, "replay file format " + std::to_string(format) +
                                                  ", this build reads " +
                                                  std::to_string(kFormatVersion));
    // Filled in before the later checks, so after an error *replay may hold the header's fields
    // and some of the segments.
    replay->simulationVersion = getLe32(data + 8);
    replay->summary.score = getLe32(data + 12);
    for (size_t i = 0; i < kNameBytes - 1 && data[16 + i] != 0; ++i) {
        const char c = static_cast<char>(data[16 + i]);
        // Whether char is signed or not, bytes from 0x80 up fall outside the range and become '?'.
        replay->summary.name += (c >= 0x21 && c <= 0x7E) ? c : '?';
    }
    const uint32_t rawSize = getLe32(data + 20);
    const uint32_t packedSize = getLe32(data + 24);
    const uint32_t checksum = getLe32(data + 28);
    // Checked before inflating, so that the header cannot ask for an unbounded amount of memory.
    if (rawSize > kMaxPayloadBytes)
        return fail(ReadError::OutOfBounds, "the events unpack to more than " +
                                                std::to_string(kMaxPayloadBytes) + " bytes");
    if (packedSize > size - kHeaderSize)
        return fail(ReadError::Truncated, "the events are cut short");
    // With the test above this demands an exact fit: the packed events must end where the file
    // ends.
    if (packedSize < size - kHeaderSize)
        return fail(ReadError::Corrupted, "bytes follow the end of the events");

    std::vector<uint8_t> payload;
    if (!inflateBytes(data + kHeaderSize, packedSize, rawSize, &payload))
        return fail(ReadError::Corrupted, "the packed events are damaged");
    if (crc32(payload.data(), payload.size()) != checksum)
        return fail(ReadError::Corrupted, "the checksum does not match");

    size_t at = 0;
    uint64_t segments = 0;
    if (!getVarint(payload.data(), payload.size(), &at, &segments))
        return fail(ReadError::Corrupted, "the segment count does not parse");
    if (segments == 0 || segments > kMaxSegments)
        return fail(ReadError::OutOfBounds, "the segment count " + std::to_string(segments) +
                                                " is not within 1.." +
                                                std::to_string(kMaxSegments));
    uint64_t passes = 0;
    for (uint64_t k = 0; k < segments; ++k) {
        uint64_t length = 0;
        // Ten bytes allow a full 64-bit length, as putVarint may write; the test against the
        // remaining bytes then bounds it before the iterators are formed.
        if (!getVarint(payload.data(), payload.size(), &at, &length, 10) ||
            length > payload.size() - at)
            return fail(ReadError::Corrupted, "segment " + std::to_string(k + 1) + " is cut short");
        Segment segment;
        segment.stream.assign(payload.begin() + static_cast<ptrdiff_t>(at),
                              payload.begin() + static_cast<ptrdiff_t>(at + length));
        at += length;
        // Every event must parse, and the passes stay within their bound.
        const std::vector<uint8_t>& s = segment.stream;
        // The position and both bases start anew for each segment, as a new SegmentWriter and
        // SegmentReader do.
        size_t pos = 0;
        uint32_t lastTick = 0;
        uint32_t lastStylus = 0;
        Event event;
        bool tickDue = false;
        uint32_t dueTick = 0;
        while (pos < s.size()) {
            if (!parseEvent(s.data(), s.size(), &pos, &lastTick, &lastStylus, &event, &tickDue,
                            &dueTick))
                return fail(ReadError::Corrupted, "segment " + std::to_string(k + 1) +
                                                      " has a damaged event at byte " +
                                                      std::to_string(pos));
            // The count runs over all segments. A joined code counts once, as its tick is not
            // returned as an event here.
            if (event.kind == Event::Pass && ++passes > kMaxPasses)
                return fail(ReadError::OutOfBounds,
                            "more than " + std::to_string(kMaxPasses) + " passes");
        }
        replay->segments.push_back(std::move(segment));
    }
    // The segments must use up the payload exactly.
    if (at != payload.size()) return fail(ReadError::Corrupted, "bytes follow the last segment");
    // Tested last, so that a replay of another version is already complete when it is reported and
    // its summary can still be shown.
    if (replay->simulationVersion != kSimulationVersion)
        return fail(ReadError::OtherSimulation,
                    "another simulation version (" + std::to_string(replay->simulationVersion) +
                        "; this build plays " + std::to_string(kSimulationVersion) + ")");
    return ReadError::None;
}

// Parses every stream again on each call, so the cost grows with the length of the replay.
uint64_t passCount(const Replay& replay)
{
    uint64_t passes = 0;
    for (const Segment& segment : replay.segments) {
        SegmentReader reader(segment);
        Event event;
        while (reader.next(&event))
            if (event.kind == Event::Pass) ++passes;
    }
    return passes;
}

// --- links ----------------------------------------------------------------------

namespace {
// The position of a character is its six-bit value. '-' and '_' stand where plain base64 has '+'
// and '/', which have meanings of their own in links.
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

// Turns three bytes into four characters of six bits each. The signature bytes V, B, R (0x56 0x42
// 0x52) split into 21, 36, 9, 18 and give "VkJS".
std::string toLinkText(const std::vector<uint8_t>& bytes)
{
    std::string out;
    // The exact length, 4n/3 rounded up: 1, 2 and 3 bytes give 2, 3 and 4 characters.
    out.reserve((bytes.size() * 4 + 2) / 3);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int k = 18; k >= 0; k -= 6)
            out += kBase64Url[(v >> k) & 63];
    }
    // One byte left over fills two characters and two bytes fill three; the missing low bits are
    // zero and no '=' is added.
    if (i + 1 == bytes.size()) {
        const uint32_t v = bytes[i] << 16;
        out += kBase64Url[(v >> 18) & 63];
        out += kBase64Url[(v >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kBase64Url[(v >> 18) & 63];
        out += kBase64Url[(v >> 12) & 63];
        out += kBase64Url[(v >> 6) & 63];
    }
    return out;
}

// Returns false on a character outside the alphabet; *bytes then keeps what was decoded before it.
bool fromLinkText(const std::string& text, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    // One character beyond a group of four carries six bits, too few for a byte, so no encoded
    // text has such a length. The second test bounds the text to what a file of kMaxFileBytes
    // gives.
    if (text.size() % 4 == 1 || text.size() > (kMaxFileBytes * 4 + 2) / 3) return false;
    uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        const char* hit = std::strchr(kBase64Url, c);
        // strchr also finds the terminating zero of the alphabet, so a zero character needs its
        // own test.
        if (c == '\0' || hit == nullptr) return false;
        acc = (acc << 6) | static_cast<uint32_t>(hit - kBase64Url);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes->push_back(static_cast<uint8_t>(acc >> bits));
            // Keeps only the bits not yet written out, at most four, so acc stays small however
            // long the text is.
            acc &= (1u << bits) - 1;
        }
    }
    return true;
}

// Counts as passCount does, but for one segment; the ticks that SegmentReader splits off joined
// codes add nothing.
uint64_t passesOf(const Segment& segment)
{
    uint64_t passes = 0;
    SegmentReader reader(segment);
    for (Event e; reader.next(&e);)
        passes += e.kind == Event::Pass;
    return passes;
}

} // namespace replay
