/** @file front_screens.cpp  Main menu, high scores, options, the turning carousel, the
 *  Intro and the confirm box. Boxes are drawn first, labels over them. */
#include "screens/front_screens.h"

#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/menu_items.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "gfx2d/font.h"
#include "program/program.h"
#include "program/world.h"
#include "screens/screen_draw.h"
#include "screens/time_text.h"

#include <cstdio>

namespace {

struct Box {
    int x, y, w, h;
};

struct LabelAt {
    int position; ///< of the label's length byte in its table
    int x, y;
};

void drawLabels(const GlyphCode* table, const LabelAt* items, int count)
{
    for (int i = 0; i < count; ++i)
        drawLabel(canvas, surfaces.font, table, items[i].position, items[i].x, items[i].y);
}

void highlight(const Box& box) { drawHighlight(canvas, box.x, box.y, box.w, box.h); }

/** The highlight box of `cursor` in `boxes`; none for a cursor outside the table. */
template <int N> const Box* boxOf(const Box (&boxes)[N], int cursor)
{
    return cursor >= 0 && cursor < N ? &boxes[cursor] : nullptr;
}

/** The highlight of each main menu item, in the order of the items. */
constexpr Box kMainMenuBoxes[kMainMenuItems] = {
    {50, 85, 133, 20}, {80, 143, 165, 20}, {115, 205, 117, 20}, {80, 265, 69, 20}};
constexpr LabelAt kMainMenuLabels[4] = {{0, 55, 85}, {10, 85, 143}, {22, 120, 205}, {30, 85, 265}};

/** The highlight of each Options item, in the order of the items. */
constexpr Box kOptionsBoxes[kOptionsItems] = {
    {55, 75, 110, 20},  {55, 95, 170, 20}, {55, 120, 178, 20}, {70, 175, 56, 40},
    {149, 175, 70, 40}, {70, 215, 56, 40}, {149, 215, 70, 40}, {55, 270, 64, 20}};
constexpr LabelAt kOptionsLabels[9] = {
    {0, 60, 75},    // Sound
    {11, 60, 120},  // Clear
    {47, 144, 120}, // Scores
    {6, 60, 270},   // Back
    {17, 60, 145},  // Buttons
    {25, 70, 175},  // Fire
    {30, 149, 175}, // Pause
    {36, 70, 215},  // Left
    {41, 149, 215}, // Right
};
constexpr int kOptionsLabelCount = 9;
/** Where the code of each binding (Fire, Pause, Left, Right) is written. */
constexpr int kKeyCodeAt[4][2] = {{84, 195}, {163, 195}, {84, 235}, {163, 235}};

/** A binding is shown as a signed 16-bit number. */
void drawKeyCode(uint16_t binding, int x, int y)
{
    char text[8]; // "-32768" and the 0
    std::snprintf(text, sizeof text, "%i", int(static_cast<int16_t>(binding)));
    drawText(text, x, y);
}

/** The 160-pixel volume slider at (60, 95): v = Volume x 155 / 255 pixels are filled (155
 *  at volume 255). A dragged volume outside 1..255 fills less or more by the same rule. */
void drawVolumeBar()
{
    const int64_t v = int64_t(settings.Volume) * 155 / 255;
    drawBarPiece(60, 95, 0, v);
    for (int k = 0; k < 8; ++k)
        drawBarPiece(76 + 16 * k, 95, 16, v - 16 * k - 14);
    drawBarPiece(204, 95, 32, v - 142);
}

/** The carousel's four faces: picture and point on the circle of radius 35. */
struct Face {
    LazySurface SurfaceSet::*picture;
    Vec3 point;
};
constexpr Face kFaces[4] = {
    {&SurfaceSet::arena, {-35.0f, 0.0f, 0.0f}},
    {&SurfaceSet::highScoresBg, {35.0f, 0.0f, 0.0f}},
    {&SurfaceSet::mainMenuBg, {0.0f, 0.0f, 35.0f}},
    {&SurfaceSet::optionsBg, {0.0f, 0.0f, -35.0f}},
};
/** View-space units per texel of a face: at rest a face 29 units from the eye covers the
 *  screen exactly. */
constexpr float kFaceScale = 0.121f;

} // namespace

void drawMainMenu()
{
    if (const Box* box = boxOf(kMainMenuBoxes, input.MenuCursor[MainMenu])) highlight(*box);
    drawLabels(labels.MainMenuLabels, kMainMenuLabels, 4);
}

void drawHighScores()
{
    const int cursor = input.MenuCursor[HighScores];
    if (cursor == HighScoresBack) drawHighlight(canvas, 50, 78, 66, 20);
    for (int i = 0; i < 10; ++i) {
        const int y = 115 + 20 * i;
        const HighScoreEntry& entry = highScores.table[i];
        if (cursor == highScoresRowItem(i)) drawPanel(canvas, 8, y, 176, 20);
        if (entry.score == 0) continue;
        drawTimeText(entry.score, 72, y);
        drawNameCodes(entry.name, 3, 8, y);
    }
    drawLabel(canvas, surfaces.font, labels.BackLabel, 0, 55, 78);
}

void drawOptions()
{
    drawPanel(canvas, 65, 170, 164, 95);
    const int cursor = input.MenuCursor[Options];
    if (const Box* box = boxOf(kOptionsBoxes, cursor)) {
        // A key button waiting for its new key shows a dimmed panel.
        if (isKeyButton(cursor) && input.KeyCapture != 0)
            drawPanel(canvas, box->x, box->y, box->w, box->h);
        else
            highlight(*box);
    }
    drawLabels(labels.OptionsLabels, kOptionsLabels, kOptionsLabelCount);
    for (int k = 0; k < 4; ++k)
        drawKeyCode(input.KeyBindings[k], kKeyCodeAt[k][0], kKeyCodeAt[k][1]);
    canvas.blitKeyed(140, 75, 20, 20, surfaces.soundIcon, 0, 0, settings.SoundOn != 0 ? 0 : 20);
    drawVolumeBar();
}

void drawTurning()
{
    renderer.setLight(0, program.MainLight);
    renderer.setWorldMatrix(multiply(rotationY(frontend.CarouselAngle),
                                     translation(0.0f, 0.0f, frontend.CarouselOffset)));
    carouselModel.draw(renderer);
    for (const Face& face : kFaces) {
        const Vertex centre{face.point, {0.0f, 0.0f, 0.0f}, 0};
        renderer.drawSprite(surfaces.*face.picture, centre, 240, 320, 0, 0, NoColourKey,
                            kFaceScale);
    }
}

void drawIntro()
{
    renderer.setWorldMatrix(translation(0.0f, 0.0f, 0.0f));
    eyeballModel.draw(renderer);
    canvas.blitBlend(20, 60, 200, 200, surfaces.logo, 0, 0, frontend.IntroTimer);
}

void drawConfirmBox()
{
    drawPanel(canvas, 20, 80, 200, 80);
    if (input.ConfirmChoice == 0)
        drawHighlight(canvas, 50, 130, 42, 20);
    else
        drawHighlight(canvas, 148, 130, 28, 20);
    static constexpr LabelAt kConfirmLabels[3] = {{0, 29, 90}, {14, 50, 130}, {18, 148, 130}};
    drawLabels(labels.ConfirmLabels, kConfirmLabels, 3);
}
