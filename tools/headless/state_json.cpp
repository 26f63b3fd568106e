/** @file state_json.cpp  The runner's state line. */
#include "headless/state_json.h"

#include "app/app.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "game/game.h"
#include "platform/headless/headless.h"
#include "sound/sound.h"

#include <cmath>
#include <cstdio>

namespace {

std::string number(float v)
{
    if (!std::isfinite(v)) return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

std::string number(double v)
{
    if (!std::isfinite(v)) return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string number(int64_t v) { return std::to_string(v); }

std::string entryJson(const HighScoreEntry& e)
{
    std::string s = "{\"name\":[";
    for (int i = 0; i < 4 && e.name[i] != 0; ++i) {
        if (i) s += ',';
        s += std::to_string(e.name[i]);
    }
    s += "],\"score\":" + std::to_string(e.score) + "}";
    return s;
}

class Fields {
  public:
    template <typename T> void add(const char* name, const T& value)
    {
        text_ += first_ ? "" : ",";
        first_ = false;
        text_ += "\"";
        text_ += name;
        text_ += "\":";
        text_ += value;
    }
    std::string done() const { return "{" + text_ + "}"; }

  private:
    std::string text_;
    bool first_ = true;
};

std::string boolean(bool v) { return v ? "true" : "false"; }

template <typename T, size_t N> std::string intArray(const T (&values)[N])
{
    std::string s = "[";
    for (size_t i = 0; i < N; ++i) {
        if (i) s += ',';
        s += std::to_string(values[i]);
    }
    return s + "]";
}

template <typename Pool> std::string activeCount(const Pool& pool)
{
    int n = 0;
    for (const auto& item : pool)
        n += item.active != 0;
    return std::to_string(n);
}

} // namespace

uint64_t frameHash(const uint16_t* pixels)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < headless::kWidth * headless::kHeight; ++i) {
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
    Fields f;
    f.add("frame", number(static_cast<int64_t>(passes)));
    f.add("tick", std::to_string(program.clock.tick));
    f.add("running", boolean(program.Running != 0));
    f.add("mode", std::to_string(frontend.ScreenMode));
    if (const uint16_t* frame = headless::presentedFrame()) {
        char hash[24];
        std::snprintf(hash, sizeof hash, "\"%016llx\"",
                      static_cast<unsigned long long>(frameHash(frame)));
        f.add("frameHash", std::string(hash));
    }

    f.add("paused", boolean(game.paused != 0));
    f.add("gameRunning", boolean(game.gameRunning != 0));
    f.add("energy", std::to_string(game.energy));
    f.add("gameSpeed", number(game.gameSpeed));
    f.add("aimAngle", number(game.aimAngle));
    f.add("gameStartTick", std::to_string(game.gameStartTick));
    f.add("pauseStartTick", std::to_string(game.pauseStartTick));
    f.add("explosionEndTick", std::to_string(game.explosionEndTick));
    uint32_t gameTime;
    if (game.paused != 0)
        gameTime = game.pauseStartTick - game.gameStartTick;
    else if (game.explosionEndTick == 0)
        gameTime = program.clock.tick - game.gameStartTick;
    else
        gameTime = game.explosionEndTick - game.gameStartTick - 5000u;
    f.add("gameTime", std::to_string(gameTime));
    std::string coils = "[";
    for (int k = 0; k < 4; ++k) {
        const int32_t armIn = static_cast<int32_t>(game.coils[k].armTick - program.clock.tick);
        if (k) coils += ',';
        coils += "{\"state\":" + std::to_string(game.coils[k].state) +
                 ",\"armIn\":" + std::to_string(armIn) + "}";
    }
    f.add("coils", coils + "]");
    f.add("orbs", activeCount(game.orbs));
    f.add("bolts", activeCount(game.bolts));
    f.add("shards", activeCount(game.shards));

    f.add("soundOn", boolean(settings.SoundOn != 0));
    f.add("volume", std::to_string(settings.Volume));
    f.add("deviceVolume", std::to_string(headless::deviceVolume()));
    f.add("keys", intArray(input.KeyBindings));
    f.add("cursor", intArray(input.MenuCursor));
    f.add("confirmBox", boolean(input.ConfirmBox != 0));
    f.add("confirmChoice", std::to_string(input.ConfirmChoice));
    f.add("keyCapture", boolean(input.KeyCapture != 0));
    f.add("captureIndex", std::to_string(input.captureIndex));

    std::string table = "[";
    for (int i = 0; i < 10; ++i) {
        if (i) table += ',';
        table += entryJson(highScores.table[i]);
    }
    f.add("highScores", table + "]");
    f.add("newEntry", entryJson(highScores.NewEntry));

    f.add("carouselAngle", number(frontend.CarouselAngle));
    f.add("carouselTarget", number(frontend.CarouselTarget));
    f.add("carouselOffset", number(frontend.CarouselOffset));
    f.add("introTimer", number(frontend.IntroTimer));

    std::string sounds = "[";
    bool first = true;
    for (const headless::SoundEvent& e : headless::takeSoundLog()) {
        sounds += first ? "" : ",";
        first = false;
        sounds += std::to_string(e.data == nullptr ? 0 : waveIdOfSamples(e.data));
    }
    f.add("sounds", sounds + "]");
    return f.done();
}
