/** @file game_identity.h  Which game a replay plays: the identity the score server keeps
 *  one run for.
 *
 *  A replay holds a whole recorded session: the Intro, menus, perhaps earlier games, the
 *  game, its name entry, and whatever passes came until the program ended. The identity
 *  of the game covers only what can change that game, from the pass after the one that
 *  started it to the pass that ended it:
 *
 *  - the simulation version;
 *  - at its start: the random generator's state (the seed, and what earlier games took
 *    from it), the key bindings, the keys held and the stylus;
 *  - each pass in play: whether it took a message and which (number, wparam, lparam);
 *    each tick reading as its step from the reading before it (so that the clock's
 *    starting value does not count, its pace does); the data files opened and read, and
 *    the port's answers;
 *  - for a game resumed at a later start: the same state at the resume, and the bytes of
 *    the suspended game it read.
 *
 *  The menus before the game, the name entry after it, passes after the program ended,
 *  the header's summary and the packing of the events do not count. The identity is the
 *  SHA-256 of these records in the one layout written below (docs/scores-api.md). When a
 *  replay holds several games, the identity is the last ended game's: the game whose
 *  time the replay scores. */
#pragma once

#include "base/replay.h"
#include "base/sha256.h"

#include <cstdint>
#include <optional>
#include <vector>

/** Walks a segment's events beside the program that plays it: the player calls
 *  startRun() after the program's start and passDone() after each pass, and the walker
 *  takes the events the program consumed meanwhile. */
class GameIdentity {
  public:
    explicit GameIdentity(uint32_t simulationVersion);

    /** A run of the program has started on `segment` (its start-up done). `resumed`: the
     *  run resumed a suspended game, whose bytes are `suspended`. */
    void startRun(const replay::Segment& segment, bool resumed,
                  const std::vector<uint8_t>& suspended);
    /** One pass was played; `started`/`ended`: a game started or ended in it. */
    void passDone(bool started, bool ended);

    /** The identity of the last game that ended, if one did. */
    const std::optional<Sha256::Digest>& lastEndedGame() const { return lastEnded_; }
    /** Where that game lies among the replay's passes (counted from 0 over all runs): the
     *  pass that started it and the pass that ended it. */
    uint64_t lastEndedStart() const { return lastEndedStart_; }
    uint64_t lastEndedEnd() const { return lastEndedEnd_; }

  private:
    /** Feeds the events up to the next pass (or the end) to the game being followed. */
    void takeEvents(bool firstIsPass);
    void startRecord(char kind);
    void put8(uint8_t value) { hash_.update(&value, 1); }
    void put32(uint32_t value);

    uint32_t version_;
    std::optional<replay::SegmentReader> reader_;
    std::optional<replay::Event> ahead_; ///< the next event, read but not taken
    uint32_t lastTick_ = 0;
    bool following_ = false; ///< a game is running and its events are hashed
    Sha256 hash_;
    std::optional<Sha256::Digest> lastEnded_;
    uint64_t passes_ = 0; ///< passes played so far
    uint64_t start_ = 0;  ///< the pass that started the game being followed
    uint64_t lastEndedStart_ = 0;
    uint64_t lastEndedEnd_ = 0;
};
