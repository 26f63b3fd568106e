/** @file state_json.cpp  The runner's state line. */
#include "headless/state_json.h"

#include "app/app.h"
#include "base/json_writer.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "game/game.h"
#include "platform/headless/headless.h"
#include "sound/sound.h"

namespace {

// The name goes out as an array of numbers, not as a string: 65, 66, 0, 0 becomes [65,66]. The
// object is a bare value, so the caller must have written a key or opened an array first.
void entryJson(JsonWriter& json, const HighScoreEntry& e)
{
    json.beginObject().key("name").beginArray();
    // The index is tested before the character, because a name that fills all four places has no 0
    // to stop at.
    for (int i = 0; i < 4 && e.name[i] != 0; ++i)
        json.value(e.name[i]);
    json.endArray().field("score", e.score).endObject();
}

template <typename T, size_t N> void intArray(JsonWriter& json, const T (&values)[N])
{
    json.beginArray();
    for (const T& v : values)
        json.value(v);
    json.endArray();
}

template <typename Pool> int activeCount(const Pool& pool)
{
    int n = 0;
    for (const auto& item : pool)
        n += item.active != 0;
    return n;
}

} // namespace

uint64_t frameHash(const uint16_t* pixels)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < headless::kWidth * headless::kHeight; ++i) {
        // Low byte first, taken by arithmetic and not from memory, so the hash is the same on a
        // host of any byte order: pixel 0x1234 feeds 0x34, then 0x12.
        for (const uint8_t byte :
             {static_cast<uint8_t>(pixels[i] & 0xFF), static_cast<uint8_t>(pixels[i] >> 8)}) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

std::string stateJson(uint64_t passes)
{
    JsonWriter json;
    json.beginObject();
    json.field("frame", passes);
    json.field("tick", program.clock.tick);
    json.field("running", program.Running != 0);
    json.field("mode", frontend.ScreenMode);
    // The key is left out, not written as null or 0, until a frame has been presented.
    if (const uint16_t* frame = headless::presentedFrame())
        json.key("frameHash").hex64(frameHash(frame));

    json.field("paused", game.paused != 0);
    json.field("gameRunning", game.gameRunning != 0);
    json.field("energy", game.energy);
    json.field("gameSpeed", game.gameSpeed);
    json.field("aimAngle", game.aimAngle);
    json.field("gameStartTick", game.gameStartTick);
    json.field("pauseStartTick", game.pauseStartTick);
    json.field("explosionEndTick", game.explosionEndTick);
    uint32_t gameTime;
    // Pause is tested first, so the time stands still at the moment of pausing: start 1000 and
    // pause 4000 give 3000 whatever the tick. While explosionEndTick is 0 the time follows the
    // tick. Once it is set the time is fixed again: end 20000 and start 1000 give 14000.
    if (game.paused != 0)
        gameTime = game.pauseStartTick - game.gameStartTick;
    else if (game.explosionEndTick == 0)
        gameTime = program.clock.tick - game.gameStartTick;
    else
        gameTime = game.explosionEndTick - game.gameStartTick - 5000u;
    json.field("gameTime", gameTime);
    json.key("coils").beginArray();
    for (const Coil& coil : game.coils) {
        // The difference is read as signed, so a tick already passed shows as negative: armTick
        // 1500 at tick 2000 gives -500.
        const auto armIn = static_cast<int32_t>(coil.armTick - program.clock.tick);
        json.beginObject().field("state", coil.state).field("armIn", armIn).endObject();
    }
    json.endArray();
    json.field("orbs", activeCount(game.orbs));
    json.field("bolts", activeCount(game.bolts));
    json.field("shards", activeCount(game.shards));

    json.field("soundOn", settings.SoundOn != 0);
    json.field("volume", settings.Volume);
    json.field("deviceVolume", headless::deviceVolume());
    intArray(json.key("keys"), input.KeyBindings);
    intArray(json.key("cursor"), input.MenuCursor);
    json.field("confirmBox", input.ConfirmBox != 0);
    json.field("confirmChoice", input.ConfirmChoice);
    json.field("keyCapture", input.KeyCapture != 0);
    json.field("captureIndex", input.captureIndex);

    json.key("highScores").beginArray();
    for (const HighScoreEntry& entry : highScores.table)
        entryJson(json, entry);
    json.endArray();
    entryJson(json.key("newEntry"), highScores.NewEntry);

    json.field("carouselAngle", frontend.CarouselAngle);
    json.field("carouselTarget", frontend.CarouselTarget);
    json.field("carouselOffset", frontend.CarouselOffset);
    json.field("introTimer", frontend.IntroTimer);

    json.key("sounds").beginArray();
    // Taking the log empties it, so a second state line without new sounds in between lists none.
    // An event without samples is written as 0 and is not looked up.
    for (const headless::SoundEvent& e : headless::takeSoundLog())
        json.value(e.data == nullptr ? 0 : waveIdOfSamples(e.data));
    json.endArray();
    json.endObject();
    return json.text();
}
