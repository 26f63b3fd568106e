/** @file main_web.cpp  Entry of the game in a web page. A browser cannot block in a loop
 *  of its own: the page calls vemra_start once the data files are loaded, which runs the
 *  start-up of the desktop, and the browser's animation frame then runs one pass of the
 *  main loop at a time. When the program ends (Quit, Escape, the page hidden), the end of
 *  the loop and the shutdown of the desktop follow, and the page shows its cover; a tap
 *  there calls vemra_start again, so the program runs anew in the same page. */
#include "app/app.h"
#include "app/replay_keeper.h"
#include "app/watch.h"
#include "base/json_writer.h"
#include "base/replay.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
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

bool running = false;
/** Counts the runs of the program in this page, so that a frame callback of an ended run
 *  never drives the next one. */
uint32_t runNumber = 0;
/** A replay plays (watch.h) instead of the game; `returnTo` is the High Scores cursor the
 *  game starts again at when it ends, 0 when the page asked for it (a link, a file). */
bool watching = false;
int returnTo = 0;
/** What the page was last told: a game runs unpaused on the play screen. */
bool toldPlaying = false;

void tellPlayState(bool inPlay)
{
    if (inPlay == toldPlaying) return;
    toldPlaying = inPlay;
    web::playing(inPlay);
}

int startProgram();

EM_BOOL onWatchFrame(double /*time*/, void* userData)
{
    if (reinterpret_cast<uintptr_t>(userData) != runNumber || !watching) return false;
    if (watch::advance()) return true;
    watching = false;
    ++runNumber;
    if (returnTo > 0) {
        // Back where the player chose the row.
        renewWorld();
        startAtHighScores(returnTo);
        if (startProgram() != 0) return false;
    }
    running = false;
    web::programEnded();
    return false;
}

/** Plays a replay in the page; the page is told that the program runs meanwhile. */
bool startWatching(const std::vector<uint8_t>& bytes, int highScoresCursor)
{
    web::reset();
    keeper::setMode(keeper::Mode::Off);
    if (!watch::begin(bytes, nullptr)) return false;
    watching = true;
    running = true;
    returnTo = highScoresCursor;
    emscripten_request_animation_frame_loop(onWatchFrame,
                                            reinterpret_cast<void*>(uintptr_t{runNumber}));
    return true;
}

/** The end of the loop and the desktop's shutdown, then the page is told (unless the
 *  player chose a row of the table to watch: its run plays first). */
void finish()
{
    if (!running) return;
    tellPlayState(false);
    running = false;
    ++runNumber;
    endMainLoop();
    shutdown();
    const int row = takeWatchRequest();
    std::vector<uint8_t> bytes;
    if (row >= 0 && keeper::tableReplay(row, &bytes) && startWatching(bytes, row + 1)) return;
    if (row >= 0) {
        renewWorld();
        startAtHighScores(row + 1);
        if (startProgram() != 0) return;
    }
    web::programEnded();
}

/** One pass of the main loop; false once the program has ended. */
bool pass()
{
    if (!running) return false;
    if (mainLoopPass()) {
        tellPlayState(frontend.ScreenMode == Playing && game.gameRunning != 0 && game.paused == 0);
        return true;
    }
    finish();
    return false;
}

EM_BOOL onAnimationFrame(double /*time*/, void* userData)
{
    if (reinterpret_cast<uintptr_t>(userData) != runNumber) return false;
    return pass();
}

/** The page is hidden and its deactivation has been posted: passes run now, until the
 *  program has ended (a pass takes one message, so the messages queued before it go
 *  first). The bound only guards against a program that never ends. A replay being
 *  watched simply ends. */
void endNow()
{
    if (watching) {
        watch::stop();
        watching = false;
        running = false;
        ++runNumber;
        web::programEnded();
        return;
    }
    for (int i = 0; i < 10000 && pass(); ++i) {
    }
}

void onGameFinished(const std::vector<uint8_t>& replay, const std::string& name)
{
    web::gameFinished(replay.data(), replay.size(), name.c_str());
}

/** Starts the program: the desktop's Intro, start-up and loop set-up. Returns 1 when it
 *  runs, 0 when start-up failed (the shutdown has then run already). */
int startProgram()
{
    renewWorld();
    web::reset();
    // Every game is recorded: replays/ in the data folder, kept in the site's storage; the
    // page hears of each game's start and final replay (its client of the online board).
    keeper::setMode(keeper::Mode::Keep);
    keeper::Listener listener;
    listener.gameStarted = web::gameStarted;
    listener.gameFinished = onGameFinished;
    keeper::setListener(listener);
    web::setEndNowHandler(endNow);
    if (!appStart()) {
        shutdown();
        web::programEnded();
        return 0;
    }
    running = true;
    web::programStarted();
    emscripten_request_animation_frame_loop(onAnimationFrame,
                                            reinterpret_cast<void*>(uintptr_t{runNumber}));
    return 1;
}

} // namespace

extern "C" {

/** Starts the program: the desktop's Intro, start-up and loop set-up. Returns 1 when it
 *  runs, 0 when start-up failed (the shutdown has then run already). */
EMSCRIPTEN_KEEPALIVE int vemra_start()
{
    if (running) return 1;
    return startProgram();
}

/** Watches a replay given as a link's text (the part after "#replay=") or as the bytes of a
 *  file; when it ends the page is told that the program ended. 1 when it plays, 0 for
 *  what is not a replay of this build (or while the program runs). */
EMSCRIPTEN_KEEPALIVE int vemra_watch_link(const char* text)
{
    std::vector<uint8_t> bytes;
    if (running || text == nullptr || !replay::fromLinkText(text, &bytes)) return 0;
    web::setEndNowHandler(endNow);
    if (!startWatching(bytes, 0)) return 0;
    web::programStarted();
    return 1;
}

EMSCRIPTEN_KEEPALIVE int vemra_watch_bytes(const uint8_t* data, int size)
{
    if (running || data == nullptr || size <= 0) return 0;
    web::setEndNowHandler(endNow);
    if (!startWatching(std::vector<uint8_t>(data, data + size), 0)) return 0;
    web::programStarted();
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
 *  settings, the best score and the time of the last game that ended. */
EMSCRIPTEN_KEEPALIVE const char* vemra_probe()
{
    static std::string text;
    int bolts = 0;
    for (const Bolt& bolt : game.bolts)
        bolts += bolt.active != 0;
    const HighScoreEntry& best = highScores.table[0];
    JsonWriter json;
    json.beginObject().field("running", running).field("mode", frontend.ScreenMode);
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
    json.field("watching", watching).key("scores").beginArray();
    for (const HighScoreEntry& entry : highScores.table)
        json.value(entry.score);
    json.endArray().endObject();
    text = json.text();
    return text.c_str();
}

} // extern "C"
