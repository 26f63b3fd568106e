/** @file screens_fixture.h  The program set up as start-up leaves it (window, render
 *  context, display, lights, models, Surfaces, label tables, default settings), frames
 *  composed and read back from the headless display, and pixel oracles for the boxes
 *  and glyphs drawn over the pictures. */
#pragma once

#include "app/app.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "game/game.h"
#include "gfx2d/font.h"
#include "platform/headless/headless.h"
#include "platform/resources.h"
#include "program/world.h"
#include "resource_ids.h"
#include "screens/compose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

/** A presented 240 x 320 frame. */
struct Frame {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(240 * 320, 0);
    uint16_t at(int x, int y) const { return pixels[size_t(y) * 240 + size_t(x)]; }
    uint16_t& at(int x, int y) { return pixels[size_t(y) * 240 + size_t(x)]; }
    bool operator==(const Frame&) const = default;
};

inline void PrintTo(const Frame& f, std::ostream* os)
{
    size_t lit = 0;
    for (uint16_t p : f.pixels)
        lit += p != 0;
    *os << "frame with " << lit << " non-black pixels";
}

enum class BoxKind { Panel, Highlight };

struct ExpectedBox {
    BoxKind kind;
    int x, y, w, h;
};

inline bool inside(const ExpectedBox& b, int x, int y)
{
    return x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
}

/** The bevelled box as the player sees it, cut at the right and bottom screen edges. */
inline void applyBox(Frame& f, const ExpectedBox& box)
{
    ExpectedBox b = box;
    b.w = std::min(b.w, 240 - b.x);
    b.h = std::min(b.h, 320 - b.y);
    for (int j = 0; j < b.h; ++j) {
        for (int i = 0; i < b.w; ++i) {
            uint16_t& p = f.at(b.x + i, b.y + j);
            if (j == 0)
                p = 0xFFFF;
            else if (j == b.h - 1)
                p = 0;
            else if (i == 0)
                p = 0xFFFF;
            else if (i == b.w - 1)
                p = 0;
            else if (b.kind == BoxKind::Panel)
                p = uint16_t((p >> 1) & 0x7BEF);
            else
                p = uint16_t(((p >> 1) & 0x7BE0) | (p & 0x1F));
        }
    }
}

class ScreensTest : public testing::Test {
  protected:
    void SetUp() override
    {
        headless::reset();
        renewWorld();
        useEmbeddedResources();
        registerWindowClass(
            "DIZIREVOD", 0,
            [](WindowHandle, uint32_t, uint32_t, uint32_t) -> intptr_t { return 0; });
        WindowHandle window = createWindow("DIZIREVOD", "Vemra Ball", kWindowVisible);
        ASSERT_NE(window, nullptr);
        moveWindow(window, 0, 0, 240, 320, false);
        ASSERT_TRUE(renderer.attachWindow(window));
        ASSERT_EQ(GXOpenDisplay(window, kGXFullScreen), 1);
        program.keyList = GXGetDefaultKeys(kGXLandscapeKeys);

        ASSERT_TRUE(turretModel.loadFromResource(ModelTurret));
        ASSERT_TRUE(carouselModel.loadFromResource(ModelCarousel));
        ASSERT_TRUE(eyeballModel.loadFromResource(ModelEyeball));
        loadSurfaceSet(canvas, surfaces);
        buildLabelTables();
        ASSERT_NE(surfaces.font, nullptr);
        ASSERT_NE(surfaces.font->pixels, nullptr);
        ASSERT_NE(labels.ConfirmLabels, nullptr);

        renderer.lightingEnabled = 1;
        setDefaultLights();
        program.clock = FrameClock{100000, 0.02f};

        game.energy = 100;
        placeCoils();
        applyDefaultSettings();
        highScores.NewEntry = HighScoreEntry{};

        for (int y = 0; y < surfaces.font->height; ++y)
            for (int x = 0; x < surfaces.font->width; ++x)
                if (uint16_t t = surfaces.font->pixels[y * surfaces.font->width + x])
                    fontColours.insert(t);
        ASSERT_FALSE(fontColours.empty());
    }

    /** Enters a mode the way the front end does; the play screen starts unpaused. */
    void enter(int mode)
    {
        setScreenMode(mode);
        if (mode == Playing || mode == NameEntry) game.paused = 0;
    }

    Frame compose()
    {
        const uint64_t before = headless::presentCount();
        composeFrame();
        EXPECT_EQ(headless::presentCount(), before + 1);
        Frame f;
        const uint16_t* shown = headless::presentedFrame();
        if (shown != nullptr) f.pixels.assign(shown, shown + 240 * 320);
        return f;
    }

    bool isFontColour(uint16_t p) const { return fontColours.count(p) != 0; }

    /** `with` must equal `without` with the boxes drawn over it, except where a glyph,
     *  drawn after the boxes, shows inside one of them, or where something else drawn
     *  after them (inside a `later` rectangle) shows as it does without the boxes.
     *  Returns the number of glyph pixels. */
    int expectBoxes(const Frame& with, const Frame& without, const std::vector<ExpectedBox>& boxes,
                    const std::vector<ExpectedBox>& later = {})
    {
        Frame expected = without;
        for (const ExpectedBox& b : boxes)
            applyBox(expected, b);
        int glyphPixels = 0, wrong = 0;
        for (int y = 0; y < 320; ++y) {
            for (int x = 0; x < 240; ++x) {
                if (with.at(x, y) == expected.at(x, y)) continue;
                bool inBox = false;
                for (const ExpectedBox& b : boxes)
                    inBox = inBox || inside(b, x, y);
                if (inBox && isFontColour(with.at(x, y))) {
                    ++glyphPixels;
                    continue;
                }
                bool drawnLater = false;
                for (const ExpectedBox& b : later)
                    drawnLater = drawnLater || inside(b, x, y);
                if (drawnLater && with.at(x, y) == without.at(x, y)) continue;
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                  << with.at(x, y) << ", expected " << expected.at(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
        return glyphPixels;
    }

    /** Every lit texel of the glyphs of `text` shows at its place from (x, y). */
    void expectText(const Frame& f, const std::string& text, int x, int y)
    {
        std::vector<GlyphCode> codes(text.size() + 1);
        encodeLabel(text.c_str(), codes.data());
        int texels = 0, wrong = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const int c = codes[i] - 1;
            const int sx = (c % 10) * 14, sy = (c / 10) * 20;
            for (int v = 0; v < 20; ++v) {
                for (int u = 0; u < 14; ++u) {
                    const uint16_t t =
                        surfaces.font->pixels[(sy + v) * surfaces.font->width + sx + u];
                    if (t == 0) continue;
                    const int px = x + 14 * int(i) + u, py = y + v;
                    if (px < 0 || px >= 240 || py < 0 || py >= 320) continue; // cut at the edge
                    ++texels;
                    if (f.at(px, py) != t) ++wrong;
                }
            }
        }
        EXPECT_GT(texels, 0) << text;
        EXPECT_EQ(wrong, 0) << "glyphs of \"" << text << "\" at (" << x << ", " << y << ")";
    }

    /** The w x h rectangle at (dx, dy) shows the keyed copy (key 0) of the source cell
     *  at (sx, sy) over `under`. */
    void expectKeyedCell(const Frame& f, const Frame& under, const Surface* s, int sx, int sy,
                         int w, int h, int dx, int dy)
    {
        int wrong = 0;
        for (int v = 0; v < h; ++v) {
            for (int u = 0; u < w; ++u) {
                const uint16_t t = s->pixels[(sy + v) * s->width + sx + u];
                const uint16_t expected = t != 0 ? t : under.at(dx + u, dy + v);
                if (f.at(dx + u, dy + v) != expected) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "cell (" << sx << ", " << sy << ") at (" << dx << ", " << dy << ")";
    }

    /** The frame a full-screen Surface makes on its own. */
    static Frame pictureOf(const Surface* s)
    {
        Frame f;
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 240; ++x)
                f.at(x, y) = s->pixels[y * s->width + x];
        return f;
    }

    std::set<uint16_t> fontColours;
};
