/** @file main_web.cpp  Entry of the game in a web page. A browser cannot block in a loop
 *  of its own: the page calls vemra_start once the data files are loaded, which runs the
 *  start-up of the desktop, and the browser's animation frame then runs one pass of the
 *  main loop at a time. When the program ends (Quit, Escape, the page hidden), the end of
 *  the loop and the shutdown of the desktop follow, and the page shows its cover; a tap
 *  there calls vemra_start again, so the program runs anew in the same page. */
#include "app/app.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "platform/web/web.h"
#include "program/program.h"
#include "program/settings.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <string>

namespace {

bool running = false;
/** Counts the runs of the program in this page, so that a frame callback of an ended run
 *  never drives the next one. */
uint32_t runNumber = 0;

/** The end of the loop and the desktop's shutdown, then the page is told. */
void finish()
{
    if (!running) return;
    running = false;
    ++runNumber;
    endMainLoop();
    shutdown();
    web::programEnded();
}

/** One pass of the main loop; false once the program has ended. */
bool pass()
{
    if (!running) return false;
    if (mainLoopPass()) return true;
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
 *  first). The bound only guards against a program that never ends. */
void endNow()
{
    for (int i = 0; i < 10000 && pass(); ++i) {
    }
}

} // namespace

extern "C" {

/** Starts the program: the desktop's Intro, start-up and loop set-up. Returns 1 when it
 *  runs, 0 when start-up failed (the shutdown has then run already). */
EMSCRIPTEN_KEEPALIVE int vemra_start()
{
    if (running) return 1;
    resetProgramState();
    web::reset();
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

/** 1 while a game runs unpaused on the play screen, else 0: the page's right mouse button
 *  fires only then. */
EMSCRIPTEN_KEEPALIVE int vemra_game_in_play()
{
    return running && frontend.ScreenMode == Playing && game.gameRunning != 0 && game.paused == 0
               ? 1
               : 0;
}

/** A line of JSON with what the page's tests look at: the screen mode, the game, the
 *  settings and the best score. */
EMSCRIPTEN_KEEPALIVE const char* vemra_probe()
{
    static std::string text;
    char line[512];
    std::snprintf(
        line, sizeof line,
        "{\"running\":%s,\"mode\":%d,\"gameRunning\":%s,\"paused\":%s,\"energy\":%d,"
        "\"bolts\":%d,\"aimAngle\":%.17g,\"soundOn\":%d,\"volume\":%d,"
        "\"keys\":[%u,%u,%u,%u],\"bestScore\":%u,\"bestName\":[%u,%u,%u],"
        "\"tick\":%u}",
        running ? "true" : "false", static_cast<int>(frontend.ScreenMode),
        game.gameRunning != 0 ? "true" : "false", game.paused != 0 ? "true" : "false", game.energy,
        [] {
            int n = 0;
            for (const Bolt& bolt : game.bolts)
                n += bolt.active != 0;
            return n;
        }(),
        game.aimAngle, settings.SoundOn, settings.Volume, input.KeyBindings[0],
        input.KeyBindings[1], input.KeyBindings[2], input.KeyBindings[3], highScores.table[0].score,
        highScores.table[0].name[0], highScores.table[0].name[1], highScores.table[0].name[2],
        program.clock.tick);
    text = line;
    text.pop_back(); // the closing brace: the table follows
    text += ",\"scores\":[";
    for (int i = 0; i < 10; ++i)
        text += (i ? "," : "") + std::to_string(highScores.table[i].score);
    text += "]}";
    return text.c_str();
}

} // extern "C"
