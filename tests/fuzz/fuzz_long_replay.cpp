/** @file fuzz_long_replay.cpp  Whole recorded games, changed as a player or a forger
 *  could change them, played to their end. The inputs are replay files of a few thousand
 *  passes; the mutator reads one, changes its events (the keys and stylus points taken,
 *  messages added or dropped, frames made longer or shorter, the clock moved, passes
 *  repeated or cut, bytes of the data files read) and writes it again as a valid file, so
 *  that the changes reach deep into the game rather than the reader's checks. A replay
 *  that reads is played: it ends with a verdict the server can store or a reason, a game
 *  that did not end has no score, a name is a board name, and playing it again gives the
 *  same verdict. */
#include "base/replay.h"
#include "frontend/board_name.h"
#include "headless/replay_player.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

/** Passes played at most: a game of a few minutes at 60 passes a second. */
constexpr uint64_t kMaxPlayed = 20000;

struct OwnedEvent {
    replay::Event event;
    std::vector<uint8_t> bytes; ///< a file's name or the bytes read
};

std::vector<OwnedEvent> eventsOf(const replay::Segment& segment)
{
    std::vector<OwnedEvent> events;
    replay::SegmentReader reader(segment);
    for (replay::Event e; reader.next(&e);) {
        OwnedEvent owned{e, std::vector<uint8_t>(e.data, e.data + e.size)};
        owned.event.data = nullptr;
        events.push_back(std::move(owned));
    }
    return events;
}

replay::Segment segmentOf(const std::vector<OwnedEvent>& events)
{
    replay::Segment segment;
    replay::SegmentWriter writer(&segment);
    for (const OwnedEvent& owned : events) {
        const replay::Event& e = owned.event;
        switch (e.kind) {
        case replay::Event::Pass: writer.pass(e.took, e.message, e.wparam, e.lparam); break;
        case replay::Event::Tick: writer.tick(e.value); break;
        case replay::Event::FileOpen:
            writer.fileOpen(std::string(owned.bytes.begin(), owned.bytes.end()), e.value == 1);
            break;
        case replay::Event::FileRead:
            writer.fileRead(owned.bytes.data(), static_cast<uint32_t>(owned.bytes.size()),
                            e.value == 1);
            break;
        case replay::Event::Answer: writer.answer(e.value == 1); break;
        }
    }
    writer.flush();
    return segment;
}

/** The keys the game reads (Enter, Escape, Space, the arrows, P and a few letters), and a
 *  key it does not. */
constexpr uint32_t kKeys[] = {13, 27, 32, 37, 38, 39, 40, 80, 65, 66, 90, 8, 46, 255};
constexpr uint32_t kMessages[] = {kMsgKeyDown,  kMsgKeyUp,    kMsgStylusDown,   kMsgStylusMove,
                                  kMsgStylusUp, kMsgActivate, kMsgPauseRequest, kMsgFireButton};

void randomMessage(std::mt19937& rng, replay::Event* e)
{
    e->took = true;
    e->message = kMessages[rng() % std::size(kMessages)];
    e->wparam = 0;
    e->lparam = 0;
    if (e->message == kMsgKeyDown || e->message == kMsgKeyUp)
        e->wparam = kKeys[rng() % std::size(kKeys)];
    if (e->message == kMsgStylusDown || e->message == kMsgStylusMove)
        e->lparam = (rng() % 260) | (rng() % 340) << 16; // on the screen and a little past it
}

std::vector<size_t> indicesOf(const std::vector<OwnedEvent>& events, replay::Event::Kind kind,
                              bool took)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].event.kind == kind &&
            (kind != replay::Event::Pass || events[i].event.took == took))
            at.push_back(i);
    return at;
}

/** A whole number of the main loop's rounds: from a pass up to the next pass. */
size_t roundEnd(const std::vector<OwnedEvent>& events, size_t from, size_t rounds)
{
    size_t i = from;
    while (rounds > 0 && i < events.size()) {
        ++i;
        while (i < events.size() && events[i].event.kind != replay::Event::Pass)
            ++i;
        --rounds;
    }
    return i;
}

void mutate(std::vector<OwnedEvent>* eventsIn, std::mt19937& rng)
{
    std::vector<OwnedEvent>& events = *eventsIn;
    if (events.empty()) return;
    switch (rng() % 8) {
    case 0: { // another message where one was taken
        const auto at = indicesOf(events, replay::Event::Pass, true);
        if (!at.empty()) randomMessage(rng, &events[at[rng() % at.size()]].event);
        break;
    }
    case 1: { // a message taken where none was
        const auto at = indicesOf(events, replay::Event::Pass, false);
        if (!at.empty()) randomMessage(rng, &events[at[rng() % at.size()]].event);
        break;
    }
    case 2: { // a message not taken
        const auto at = indicesOf(events, replay::Event::Pass, true);
        if (!at.empty()) events[at[rng() % at.size()]].event.took = false;
        break;
    }
    case 3: { // frames of another length over a stretch, the later clock moved with them
        const auto at = indicesOf(events, replay::Event::Tick, false);
        if (at.size() < 2) break;
        const size_t first = 1 + rng() % (at.size() - 1);
        const size_t last = std::min(at.size(), first + 1 + rng() % 600);
        static const double kFactors[] = {0, 0.25, 0.5, 2, 4, 30};
        const double factor = kFactors[rng() % std::size(kFactors)];
        uint32_t previousOld = events[at[first - 1]].event.value;
        uint32_t previousNew = previousOld;
        for (size_t k = first; k < at.size(); ++k) {
            uint32_t& value = events[at[k]].event.value;
            const uint32_t step = value - previousOld;
            previousOld = value;
            const uint32_t newStep =
                k < last ? static_cast<uint32_t>(std::min(step * factor, 4e9)) : step;
            value = previousNew + newStep;
            previousNew = value;
        }
        break;
    }
    case 4: { // the clock jumps (a long stall, or backwards) from a reading on
        const auto at = indicesOf(events, replay::Event::Tick, false);
        if (at.empty()) break;
        static const uint32_t kJumps[] = {1, 100, 5000, 60000, 0x7FFFFFFFu, 0xFFFFFFFFu};
        const uint32_t jump = kJumps[rng() % std::size(kJumps)];
        for (size_t k = at[rng() % at.size()]; k < events.size(); ++k)
            if (events[k].event.kind == replay::Event::Tick) events[k].event.value += jump;
        break;
    }
    case 5: { // rounds of the loop repeated
        const auto at = indicesOf(events, replay::Event::Pass, false);
        if (at.empty()) break;
        const size_t from = at[rng() % at.size()];
        const size_t to = roundEnd(events, from, 1 + rng() % 300);
        const std::vector<OwnedEvent> copy(events.begin() + from, events.begin() + to);
        events.insert(events.begin() + to, copy.begin(), copy.end());
        break;
    }
    case 6: { // rounds of the loop cut
        const auto at = indicesOf(events, replay::Event::Pass, rng() % 2 == 0);
        if (at.empty()) break;
        const size_t from = at[rng() % at.size()];
        events.erase(events.begin() + from,
                     events.begin() + roundEnd(events, from, 1 + rng() % 300));
        break;
    }
    default: { // a byte of a data file read (the settings, the keys, a suspended game)
        const auto at = indicesOf(events, replay::Event::FileRead, false);
        if (at.empty()) break;
        std::vector<uint8_t>& bytes = events[at[rng() % at.size()]].bytes;
        if (!bytes.empty()) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
        break;
    }
    }
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed)
{
    replay::Replay r;
    if (replay::decode(data, size, &r, nullptr) != replay::ReadError::None || r.segments.empty())
        return LLVMFuzzerMutate(data, size, maxSize);
    std::mt19937 rng(seed);
    replay::Segment& segment = r.segments[rng() % r.segments.size()];
    std::vector<OwnedEvent> events = eventsOf(segment);
    const int changes = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < changes; ++i)
        mutate(&events, rng);
    segment = segmentOf(events);
    const std::vector<uint8_t> bytes = replay::encode(r);
    if (bytes.size() > maxSize) return size; // unchanged: no room for the longer game
    std::memcpy(data, bytes.data(), bytes.size());
    return bytes.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    replay::Replay r;
    std::string reason;
    if (replay::decode(data, size, &r, &reason) != replay::ReadError::None) {
        if (reason.empty()) std::abort();
        return 0;
    }
    const uint64_t passes = replay::passCount(r);
    if (passes > kMaxPlayed) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    const ReplayVerdict verdict = playReplay(bytes);
    if (verdict.status != ReplayVerdict::Ok) {
        if (verdict.reason.empty()) std::abort();
        return 0;
    }
    if (verdict.passes > passes) std::abort();
    if (!verdict.ended && verdict.score != 0) std::abort();
    if (!verdict.name.empty() && !isBoardName(verdict.name)) std::abort();
    // The game's state is global: a second play must not see the first. Every fourth
    // input (by the last byte of its packed events) is played twice.
    if ((data[size - 1] & 3) == 0 && playReplay(bytes).jsonLine() != verdict.jsonLine())
        std::abort();
    return 0;
}
