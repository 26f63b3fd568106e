/** @file main_web.cpp  Entry of the game in a web page. A browser cannot block in a loop
 *  of its own: the page calls vemra_start once the data files are loaded, which runs the
 *  start-up of the desktop, and the browser's animation frame then runs one pass of the
 *  main loop at a time. When the program ends (Quit, Escape, the page hidden), the end of
 *  the loop and the shutdown of the desktop follow, and the page shows its cover; a tap
 *  there calls vemra_start again, so the program runs anew in the same page. The cycle of
 *  the game and the replays watched between its runs is the desktop's (session.h), one
 *  step per animation frame. */
#include "app/app.h"
#include "app/session.h"
#include "base/json_writer.h"
#include "base/replay.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "platform/resources.h"
#include "platform/web/web.h"
#include "program/program.h"
#include "program/world.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

/** Counts the frame loops started in this page, so that the frame callback of a cycle that
 *  ended never drives the next one. */
uint32_t loopNumber = 0;
/** What the page was last told: a game runs unpaused on the play screen. */
bool toldPlaying = false;

session::Session& cycle();

void tellPlayState(bool inPlay)
{
    if (inPlay == toldPlaying) return;
    toldPlaying = inPlay;
    web::playing(inPlay);
}

void resetPage(void* /*context*/) { web::reset(); }

void afterPass(void* /*context*/)
{
    tellPlayState(cycle().running() && !cycle().watching() && frontend.ScreenMode == Playing &&
                  game.gameRunning != 0 && game.paused == 0);
}

void onGameStarted(void* /*context*/) { web::gameStarted(); }

void onGameFinished(void* /*context*/, const std::vector<uint8_t>& replay, const std::string& name)
{
    web::gameFinished(replay.data(), replay.size(), name.c_str());
}

void endNow(void* context);

/** The page shows around the canvas that a replay plays (Module.onWatchState). */
void tellWatchState(void* /*context*/, const watch::Status& status)
{
    web::watchState(status.watching, status.name.c_str(), status.score, status.speed, status.paused,
                    status.ended);
}

/** The page's session: the game and the replays watched between its runs; the page hears
 *  of each game's start and final replay (its client of the online board). */
session::Session& cycle()
{
    static session::Session* instance = [] {
        session::Entry entry;
        entry.beforeRun = resetPage;
        entry.afterPass = afterPass;
        entry.gameStarted = onGameStarted;
        entry.gameFinished = onGameFinished;
        entry.endNow = endNow;
        entry.watchState = tellWatchState;
        return new session::Session(entry);
    }();
    return *instance;
}

EM_BOOL onAnimationFrame(double /*time*/, void* userData)
{
    if (reinterpret_cast<uintptr_t>(userData) != loopNumber) return false;
    if (cycle().advance()) return true;
    ++loopNumber;
    web::programEnded();
    return false;
}

/** The page is hidden and its deactivation has been posted (the backend's event, which
 *  leaves no later moment: web_backend.cpp): a game's passes run now, until its program
 *  has ended (a pass takes one message, so the messages queued before it go first); a
 *  replay being watched simply ends. */
void endNow(void* /*context*/)
{
    if (!cycle().running()) return;
    cycle().endNow();
    ++loopNumber;
    web::programEnded();
}

/** The page is told that the program runs, and the frames drive the cycle from now on. */
void cycleStarted()
{
    web::programStarted();
    ++loopNumber;
    emscripten_request_animation_frame_loop(onAnimationFrame,
                                            reinterpret_cast<void*>(uintptr_t{loopNumber}));
}

} // namespace

extern "C" {

/** Starts the program: the desktop's Intro, start-up and loop set-up. Returns 1 when it
 *  runs, 0 when start-up failed (the shutdown has then run already). */
EMSCRIPTEN_KEEPALIVE int vemra_start()
{
    if (cycle().running()) return 1;
    if (!cycle().play()) {
        web::programEnded();
        return 0;
    }
    cycleStarted();
    return 1;
}

/** Watches a replay given as a link's text (the part after "#replay=") or as the bytes of a
 *  file; when it ends the page is told that the program ended. 1 when it plays, 0 for
 *  what is not a replay of this build (or while the program runs). */
EMSCRIPTEN_KEEPALIVE int vemra_watch_link(const char* text)
{
    std::vector<uint8_t> bytes;
    if (cycle().running() || text == nullptr || !replay::fromLinkText(text, &bytes)) return 0;
    if (!cycle().watch(bytes, session::After::End, nullptr)) return 0;
    cycleStarted();
    return 1;
}

EMSCRIPTEN_KEEPALIVE int vemra_watch_bytes(const uint8_t* data, int size)
{
    if (cycle().running() || data == nullptr || size <= 0) return 0;
    if (!cycle().watch(std::vector<uint8_t>(data, data + size), session::After::End, nullptr))
        return 0;
    cycleStarted();
    return 1;
}

/** The link text of a replay kept in the data folder ("last.vbr", "table-0.vbr"..), or
 *  an empty text when there is none. */
EMSCRIPTEN_KEEPALIVE const char* vemra_replay_link(const char* name)
{
    static std::string text;
    text.clear();
    std::vector<uint8_t> bytes;
    if (name == nullptr || std::strchr(name, '/') != nullptr) return text.c_str();
    const std::string path = "/data/replays/" + std::string(name);
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 &&
               bytes.size() <= replay::kMaxFileBytes)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
    }
    replay::Replay r;
    if (replay::decode(bytes.data(), bytes.size(), &r, nullptr) == replay::ReadError::None)
        text = replay::toLinkText(bytes);
    return text.c_str();
}

/** A line of JSON with what the page's tests look at: the screen mode, the game, the
 *  settings, the best score and the time of the last game that ended, and how many of the
 *  pictures painted after the start are still to come. */
EMSCRIPTEN_KEEPALIVE const char* vemra_probe()
{
    static std::string text;
    int bolts = 0;
    for (const Bolt& bolt : game.bolts)
        bolts += bolt.active != 0;
    const HighScoreEntry& best = highScores.table[0];
    JsonWriter json;
    json.beginObject().field("running", cycle().running()).field("mode", frontend.ScreenMode);
    json.field("gameRunning", game.gameRunning != 0).field("paused", game.paused != 0);
    json.field("energy", game.energy).field("bolts", bolts).field("aimAngle", game.aimAngle);
    json.field("soundOn", settings.SoundOn).field("volume", settings.Volume);
    json.key("keys").beginArray();
    for (const uint16_t key : input.KeyBindings)
        json.value(key);
    json.endArray().field("bestScore", best.score).key("bestName").beginArray();
    for (int i = 0; i < 3; ++i)
        json.value(best.name[i]);
    json.endArray().field("capturing", input.KeyCapture != 0);
    json.field("tick", program.clock.tick).field("lastGameTime", highScores.lastGameTime);
    json.field("watching", cycle().watching());
    json.field("picturesWaiting", static_cast<uint64_t>(resourcesWaiting()));
    json.key("scores").beginArray();
    for (const HighScoreEntry& entry : highScores.table)
        json.value(entry.score);
    json.endArray().endObject();
    text = json.text();
    return text.c_str();
}

} // extern "C"
