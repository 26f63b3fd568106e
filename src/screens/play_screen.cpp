/** @file play_screen.cpp  The play screen, drawn back to front over the arena: HUD panel, sparks,
 *  orb shadows, the turret's shadow pass, the ball, the turret, orbs, coils, shards and
 *  bolts; then the energy bar, the strike flash over all of that, and the overlays. */
#include "screens/play_screen.h"

#include "base/numeric.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/menu_items.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "gfx2d/font.h"
#include "program/program.h"
#include "program/world.h"
#include "screens/screen_draw.h"
#include "screens/time_text.h"

#include <algorithm>

namespace {

// Positions of the labels in PauseMenuLabels and NameEntryLabels.
constexpr int kLabelBack = 0;
constexpr int kLabelPause = 5;
constexpr int kLabelNewGame = 11;
constexpr int kLabelMinimize = 20;
constexpr int kLabelDone = 0;
constexpr int kLabelBackspace = 5;

/** Pure red in 24-bit colour: the key of the orb shadow sheet. */
constexpr uint32_t kRed24 = 0x0000FF;
/** A burst ball keeps showing the time of the burst: the explosion lasts this long. */
constexpr uint32_t kExplosionMs = 5000;

void drawSparks()
{
    for (const Spark& spark : game.sparks) {
        if (spark.visible == 0) continue;
        canvas.blitMasked(pixelOf(spark.x, -4), pixelOf(spark.y, -4), 8, 8, surfaces.sparkColour,
                          surfaces.sparkMask, cellOffset(spark.trailIndex, 8), 0);
    }
}

void drawOrbShadows()
{
    const uint32_t key = canvas.packColour(kRed24);
    for (const Orb& orb : game.orbs) {
        if (orb.active == 0) continue;
        canvas.blitKeyedBlend(pixelOf(orb.x, -3), pixelOf(orb.y, -3), 16, 16, surfaces.orbShadow, 0,
                              0, 0.75f * orb.fade, key);
    }
}

/** The turret drawn twice: a dark copy shifted by (5, 0, -5) under the PlayLight as its
 *  shadow, whose depth is then forgotten so that it hides nothing drawn later, and the
 *  turret itself under the MainLight over the ball. */
void drawTurretShadow()
{
    renderer.setWorldMatrix(
        multiply(multiply(translation(0.0f, 0.0f, 40.0f), rotationY(game.aimAngle)),
                 translation(5.0f, 0.0f, -5.0f)));
    renderer.setLight(0, program.PlayLight);
    turretModel.draw(renderer);
    renderer.clearDrawnDepth();
}

void drawTurret()
{
    renderer.setWorldMatrix(multiply(translation(0.0f, 0.0f, 40.0f), rotationY(game.aimAngle)));
    renderer.setLight(0, program.MainLight);
    turretModel.draw(renderer);
}

/** The ball with its lightning, which grows as the energy falls: frame 0 at full energy,
 *  frame 11 at 12 or less. */
void drawBall()
{
    const int64_t j = std::min<int64_t>((100 - int64_t(game.energy)) / 8, 11);
    canvas.blitKeyed(104, 104, 32, 32, surfaces.lightningFrames, 0, cellOffset(j % 4, 32),
                     cellOffset(j / 4, 32));
    canvas.blitMasked(104, 104, 32, 32, surfaces.ballFrames, surfaces.ballMask,
                      cellOffset(game.ballFrame % 5, 32), cellOffset(game.ballFrame / 5, 32));
}

void drawOrbs()
{
    for (const Orb& orb : game.orbs) {
        if (orb.active == 0) continue;
        canvas.blitKeyedBlend(pixelOf(orb.x, -8), pixelOf(orb.y, -8), 16, 16, surfaces.orbBody, 0,
                              0, orb.fade, 0);
    }
}

void drawCoils()
{
    for (const Coil& coil : game.coils) {
        canvas.blitMasked(saturatedSum(coil.x, -5), saturatedSum(coil.y, -5), 10, 10,
                          surfaces.coilLightColours, surfaces.coilLightMask, 0,
                          cellOffset(coil.state, 10));
    }
}

void drawShards()
{
    for (const Shard& shard : game.shards) {
        if (shard.active == 0) continue;
        canvas.blitMasked(pixelOf(shard.x, -16), pixelOf(shard.y, -16), 32, 32, surfaces.shardWhite,
                          surfaces.shardMask, cellOffset(shard.frame % 6, 32),
                          cellOffset(shard.frame / 6, 32));
    }
}

void drawBolts()
{
    for (const Bolt& bolt : game.bolts) {
        if (bolt.active == 0) continue;
        canvas.blitKeyedBlend(pixelOf(bolt.x, -8), pixelOf(bolt.y, -8), 16, 16, surfaces.boltFrames,
                              cellOffset(bolt.frame % 5, 16), cellOffset(bolt.frame / 5, 16),
                              bolt.charge, 0);
    }
}

void drawGame()
{
    canvas.blitOpaque(65, 262, 175, 58, surfaces.hudPanel, 0, 0);
    drawSparks();
    drawOrbShadows();
    drawTurretShadow();
    if (game.explosionEndTick == 0) drawBall();
    drawTurret();
    drawOrbs();
    drawCoils();
    drawShards();
    drawBolts();
}

/** Eight pieces from x 92 at y 255; F = energy x 123 / 100 pixels of them are filled
 *  (123 at full energy, so the right end shows 13 of its 16 columns). */
void drawEnergyBar()
{
    const int64_t f = int64_t(game.energy) * 123 / 100;
    drawBarPiece(92, 255, 0, f);
    for (int o = 0; o <= 80; o += 16)
        drawBarPiece(108 + o, 255, 16, f - o - 14);
    drawBarPiece(204, 255, 32, f - 110);
}

void drawNameEntry()
{
    drawPanel(canvas, 10, 10, 220, 220);
    const int c = input.MenuCursor[NameEntry];
    if (c >= 0 && c <= kGridLastCell)
        drawHighlight(canvas, 50 + 14 * (c % 10), 20 + 20 * (c / 10), 14, 20);
    else if (c == kGridDone)
        drawHighlight(canvas, 20, 160, 56, 20);
    else if (c == kGridBackspace)
        drawHighlight(canvas, 94, 160, 126, 20);
    // The whole font sheet is the letter grid.
    canvas.blitKeyed(50, 20, 140, 140, surfaces.font, 0, 0, 0);
    drawNameCodes(highScores.NewEntry.name, 3, 99, 180);
    drawLabel(canvas, surfaces.font, labels.NameEntryLabels, kLabelDone, 20, 160);
    drawLabel(canvas, surfaces.font, labels.NameEntryLabels, kLabelBackspace, 94, 160);
    drawTimeText(highScores.NewEntry.score, 64, 200);
}

/** The time of the game in milliseconds: frozen while paused, running while the ball is
 *  intact, and stopped at the burst while it explodes. */
uint32_t gameTime()
{
    if (game.paused != 0) {
        // A new game chosen in the pause menu starts after the pause began; until its
        // first resume (which restarts its clock) no time has been played.
        if (tickBefore(game.pauseStartTick, game.gameStartTick)) return 0;
        return game.pauseStartTick - game.gameStartTick;
    }
    if (game.explosionEndTick == 0) return program.clock.tick - game.gameStartTick;
    return game.explosionEndTick - game.gameStartTick - kExplosionMs;
}

void drawPlayingOverlay()
{
    if (game.paused != 0) {
        canvas.darkenFrame();
        switch (input.MenuCursor[Playing]) {
        case PauseMenuNewGame: drawHighlight(canvas, 48, 100, 128, 20); break;
        case PauseMenuMinimize: drawHighlight(canvas, 48, 120, 128, 20); break;
        case PauseMenuPause: drawHighlight(canvas, 0, 255, 80, 20); break;
        case PauseMenuBack: drawHighlight(canvas, 0, 295, 64, 20); break;
        default: break;
        }
        drawLabel(canvas, surfaces.font, labels.PauseMenuLabels, kLabelNewGame, 56, 100);
        drawLabel(canvas, surfaces.font, labels.PauseMenuLabels, kLabelMinimize, 56, 120);
    }
    drawLabel(canvas, surfaces.font, labels.PauseMenuLabels, kLabelBack, 5, 295);
    drawLabel(canvas, surfaces.font, labels.PauseMenuLabels, kLabelPause, 5, 255);
    if (game.gameRunning != 0) drawTimeText(gameTime(), 92, 295);
}

} // namespace

void drawPlayScreen()
{
    if (game.gameRunning != 0) drawGame();
    drawEnergyBar();
    // The flash inverts only what is drawn so far: the menus and texts stay readable.
    if (game.strikeFlash != 0) canvas.invertFrame();
    if (frontend.ScreenMode == NameEntry)
        drawNameEntry();
    else
        drawPlayingOverlay();
}
