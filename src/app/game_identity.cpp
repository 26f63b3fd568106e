/** @file game_identity.cpp  The identity of a replay's game (game_identity.h). */
#include "app/game_identity.h"

#include "base/random.h"
#include "program/world.h"

GameIdentity::GameIdentity(uint32_t simulationVersion) : version_(simulationVersion) {}

// Lowest byte first whatever the machine's own order, so the digest is the same everywhere:
// 0x01020304 is hashed as 04 03 02 01.
void GameIdentity::put32(uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    hash_.update(bytes, 4);
}

/** What the world brings into the game at its start or resume: the generator, the
 *  bindings, the keys held and the stylus. */
void GameIdentity::startRecord(char kind)
{
    put8(uint8_t(kind));
    put32(randomState());
    for (const uint16_t key : input.KeyBindings)
        put32(key);
    // One bit for each key, and any nonzero value counts as held: key 37 sets bit 5 of byte 4.
    uint8_t held[32] = {};
    for (int k = 0; k < 256; ++k)
        if (program.keys.held[k] != 0) held[k / 8] |= uint8_t(1u << (k % 8));
    hash_.update(held, sizeof held);
    put8(program.stylus.down);
    put32(uint32_t(program.stylus.x));
    put32(uint32_t(program.stylus.y));
}

// `hash_` and `passes_` are kept, so a game resumed in a further run continues the same digest and
// the pass numbers run on.
void GameIdentity::startRun(const replay::Segment& segment, bool resumed,
                            const std::vector<uint8_t>& suspended)
{
    reader_.emplace(segment);
    ahead_.reset();
    lastTick_ = 0;
    // The start-up's events (the seed, the data files) come before the first pass.
    const bool wasFollowing = following_;
    // With following off, takeEvents() skips the start-up's events but still records their last
    // tick, from which the next step is measured.
    following_ = false;
    takeEvents(false);
    // Only a game already being followed can continue; a run that does not resume it abandons its
    // unfinished digest.
    following_ = wasFollowing && resumed;
    if (following_) {
        startRecord('S');
        put32(uint32_t(suspended.size()));
        hash_.update(suspended.data(), suspended.size());
    }
}

void GameIdentity::passDone(bool started, bool ended)
{
    // This pass's events go to the game followed so far, before either flag is handled. The end
    // comes before the start, so a pass with both closes the old digest before the new one
    // replaces it.
    takeEvents(true);
    const uint64_t pass = passes_++;
    if (ended && following_) {
        lastEnded_ = hash_.finish();
        lastEndedStart_ = start_;
        lastEndedEnd_ = pass;
        following_ = false;
    }
    if (started) {
        start_ = pass;
        hash_ = Sha256();
        static constexpr char kHeader[] = "vemraball game";
        hash_.update(kHeader, sizeof kHeader); // with its zero byte
        put32(version_);
        startRecord('G');
        following_ = true;
    }
}

void GameIdentity::takeEvents(bool firstIsPass)
{
    if (!reader_) return;
    bool first = true;
    while (true) {
        if (!ahead_) {
            replay::Event event;
            if (!reader_->next(&event)) return;
            ahead_ = event;
        }
        const replay::Event& e = *ahead_;
        // The next pass stays in `ahead_` for the following call. With `firstIsPass` false even a
        // leading pass stops the walk.
        if (e.kind == replay::Event::Pass && !(first && firstIsPass)) return;
        first = false;
        if (e.kind == replay::Event::Tick) {
            if (following_) {
                put8('T');
                // Readings 1000 and 1016 give 16, as do 5000 and 5016. Unsigned subtraction also
                // holds when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
                put32(e.value - lastTick_);
            }
            // Updated even when no game is followed, so a new game's first step is measured from
            // the reading just before it.
            lastTick_ = e.value;
        } else if (following_) {
            switch (e.kind) {
            case replay::Event::Pass:
                put8('P');
                put8(e.took ? 1 : 0);
                if (e.took) {
                    put32(e.message);
                    put32(e.wparam);
                    put32(e.lparam);
                }
                break;
            case replay::Event::FileOpen:
            case replay::Event::FileRead:
                put8(e.kind == replay::Event::FileOpen ? 'O' : 'R');
                put8(uint8_t(e.value));
                // The size goes before the bytes, so that the end of the data cannot be confused
                // with the next record.
                put32(uint32_t(e.size));
                hash_.update(e.data, e.size);
                break;
            case replay::Event::Answer:
                put8('A');
                put8(uint8_t(e.value));
                break;
            case replay::Event::Tick: break;
            }
        }
        ahead_.reset();
    }
}
