/** @file replay_edit.h  Replays made from recorded ones by editing their events, as an
 *  attacker would: the same game under another name, padded before or after, or played
 *  otherwise. Used by the tests of the game's identity and of the score server. */
#pragma once

#include "base/replay.h"
#include "headless/replay_player.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace replay_edit {

using replay::Event;

inline constexpr uint32_t kKeyDown = 0x0100;
inline constexpr uint32_t kKeyUp = 0x0101;
inline constexpr uint32_t kStylusMove = 0x0200;
inline constexpr uint32_t kStylusDown = 0x0201;
inline constexpr uint32_t kLeft = 37;
inline constexpr uint32_t kRight = 39;

/** The replay in the bytes, which must be one. */
inline replay::Replay decoded(const std::vector<uint8_t>& bytes)
{
    replay::Replay r;
    replay::decode(bytes.data(), bytes.size(), &r, nullptr);
    return r;
}

/** Writes one event again. */
inline void put(replay::SegmentWriter& w, const Event& e)
{
    switch (e.kind) {
    case Event::Pass: w.pass(e.took, e.message, e.wparam, e.lparam); break;
    case Event::Tick: w.tick(e.value); break;
    case Event::FileOpen:
        w.fileOpen(std::string(reinterpret_cast<const char*>(e.data), e.size), e.value == 1);
        break;
    case Event::FileRead: w.fileRead(e.data, uint32_t(e.size), e.value == 1); break;
    case Event::Answer: w.answer(e.value == 1); break;
    }
}

/** The replay with each segment's events handed to `edit` with the number of the pass
 *  they belong to (over all segments; the start-up's events belong to no pass, -1), which
 *  writes what it wants in their place. */
using Edit = std::function<void(int64_t pass, const Event&, replay::SegmentWriter&)>;
inline std::vector<uint8_t> edited(const std::vector<uint8_t>& bytes, const Edit& edit)
{
    replay::Replay r = decoded(bytes);
    int64_t pass = -1;
    int64_t passesBefore = 0;
    for (replay::Segment& segment : r.segments) {
        replay::Segment out;
        replay::SegmentWriter w(&out);
        replay::SegmentReader reader(segment);
        pass = passesBefore - 1;
        for (Event e; reader.next(&e);) {
            if (e.kind == Event::Pass) ++pass;
            edit(e.kind == Event::Pass || pass >= passesBefore ? pass : -1, e, w);
        }
        w.flush();
        passesBefore = pass + 1;
        segment = out;
    }
    return replay::encode(r);
}

inline const Edit kSame = [](int64_t, const Event& e, replay::SegmentWriter& w) { put(w, e); };

/** The name entry after the game ended: each letter typed becomes another, Left and
 *  Right on the grid change places, and the stylus taps the grid's mirror image. */
inline std::vector<uint8_t> otherName(const std::vector<uint8_t>& bytes, const ReplayVerdict& v)
{
    return edited(bytes, [&](int64_t pass, const Event& e, replay::SegmentWriter& w) {
        if (e.kind == Event::Pass && pass > int64_t(v.gameEndPass) && e.took &&
            (e.message == kKeyDown || e.message == kKeyUp)) {
            uint32_t key = e.wparam;
            if (key >= 'A' && key <= 'Z') key = 'A' + (key - 'A' + 7) % 26;
            if (key == kLeft || key == kRight) key = kLeft + kRight - key;
            return w.pass(true, e.message, key, e.lparam);
        }
        if (e.kind == Event::Pass && pass > int64_t(v.gameEndPass) && e.took &&
            (e.message == kStylusDown || e.message == kStylusMove)) {
            const uint32_t x = 239 - std::min<uint32_t>(e.lparam & 0xFFFF, 239);
            return w.pass(true, e.message, e.wparam, x | (e.lparam & 0xFFFF0000u));
        }
        put(w, e);
    });
}

inline std::vector<uint8_t> passAfterTheEnd(const std::vector<uint8_t>& bytes, const ReplayVerdict&)
{
    replay::Replay r = decoded(bytes);
    replay::Segment more;
    replay::SegmentWriter w(&more);
    replay::SegmentReader reader(r.segments.back());
    uint32_t lastTick = 0;
    for (Event e; reader.next(&e);) {
        if (e.kind == Event::Tick) lastTick = e.value;
        put(w, e);
    }
    w.pass(false, 0, 0, 0);
    w.tick(lastTick + 16);
    w.flush();
    r.segments.back() = more;
    return replay::encode(r);
}

/** Quiet passes of 0 ms before the game: more menu, the same game. */
inline std::vector<uint8_t> passesBeforeTheGame(const std::vector<uint8_t>& bytes,
                                                const ReplayVerdict& v)
{
    uint32_t lastTick = 0;
    return edited(bytes, [&](int64_t pass, const Event& e, replay::SegmentWriter& w) {
        if (e.kind == Event::Pass && pass == int64_t(v.gameStartPass) / 2)
            for (int k = 0; k < 5; ++k) {
                w.pass(false, 0, 0, 0);
                w.tick(lastTick);
            }
        if (e.kind == Event::Tick) lastTick = e.value;
        put(w, e);
    });
}

inline std::vector<uint8_t> otherSummaryAndPacking(const std::vector<uint8_t>& bytes,
                                                   const ReplayVerdict&)
{
    replay::Replay r = decoded(edited(bytes, kSame));
    r.summary.score = 999999;
    r.summary.name = "ZZZ";
    return replay::encode(r);
}

/** One tick reading in play a millisecond later, during the explosion (earlier, the game
 *  may take another course and not end within the replay): another game. */
inline std::vector<uint8_t> clockInPlayChanged(const std::vector<uint8_t>& bytes,
                                               const ReplayVerdict& v)
{
    bool changed = false;
    return edited(bytes, [&](int64_t pass, const Event& e, replay::SegmentWriter& w) {
        if (!changed && e.kind == Event::Tick && pass == int64_t(v.gameEndPass) - 3) {
            changed = true;
            return w.tick(e.value + 1);
        }
        put(w, e);
    });
}

/** The replay with `passes` more passes just after its game ended (the program still
 *  running), the clock standing still: no real client records them, and each costs a
 *  verifier what a pass costs. */
inline std::vector<uint8_t> frozenClockAfterTheGame(const std::vector<uint8_t>& bytes,
                                                    const ReplayVerdict& v, uint64_t passes)
{
    uint32_t lastTick = 0;
    return edited(bytes, [&](int64_t pass, const Event& e, replay::SegmentWriter& w) {
        if (e.kind == Event::Pass && pass == int64_t(v.gameEndPass) + 1)
            for (uint64_t k = 0; k < passes; ++k) {
                w.pass(false, 0, 0, 0);
                w.tick(lastTick);
            }
        if (e.kind == Event::Tick) lastTick = e.value;
        put(w, e);
    });
}

} // namespace replay_edit
