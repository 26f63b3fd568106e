/** @file world.h  The world: everything the program keeps while it runs, in one owner.
 *  The long-lived objects (the render context, the 2D canvas, the three models, the
 *  Surfaces) come first, in their order of construction, then the state of each part
 *  of the program: `program`, `settings`, `game`, `frontend`, `input`, `highScores`.
 *  Each part is reached by its own name, a reference into `world`; a fresh process and
 *  every reset (renewWorld) start from one World built whole.
 *
 *  Below the world stay what belongs to a library of its own: the sound device and its
 *  effects (sound/sound.h), the label tables (gfx2d/font.h), the random generator. */
#pragma once

#include "gfx2d/surface.h"
#include "platform/platform.h"
#include "render3d/model.h"
#include "render3d/renderer.h"

#include <cstddef>
#include <cstdint>

// The program: Running, the window, the program folder, the key list, the key and stylus
// state, the frame clock and the lights. The shell sets it up and every part above the
// drawing libraries reads it.

struct KeyState {
    uint8_t held[256];
    uint8_t previous[256];
};

struct StylusState {
    uint8_t down;
    int32_t x;
    int32_t y;
};

struct FrameClock {
    uint32_t tick; ///< milliseconds, the time of the current frame
    float dt;      ///< seconds between the previous frame and this one
};

constexpr size_t kPathCapacity = 260;

struct ProgramState {
    uint8_t Running;
    WindowHandle window;
    char ModuleFolder[kPathCapacity];
    GXKeyList keyList;
    KeyState keys;
    StylusState stylus;
    FrameClock clock;
    LightRecord MainLight;
    LightRecord PlayLight;
    LightRecord IntroLight;
};

/** What the player sets: the sound switch and the volume. Kept in the settings file with
 *  the key bindings and the high scores. */
struct Settings {
    uint8_t SoundOn = 0;
    int32_t Volume = 0; ///< normally 1..255; a stored file can hold any value
};

// The game: variables, the five pools and their records. Bolt, Orb and Spark are raw
// records of the suspended-game file: their sizes and field offsets are part of that
// file's format.

struct Coil {
    int32_t state; ///< 0 dark, 1 lit, 2 hit flash
    int32_t x;
    int32_t y;
    uint32_t hitFlashEnd;
    uint32_t armTick;
    uint8_t armedSoundPlayed;
};

struct Bolt {
    float x, y, vx, vy;
    uint8_t active;
    uint8_t padding[3];
    int32_t frame;
    float charge;
};
static_assert(sizeof(Bolt) == 28 && offsetof(Bolt, active) == 16 && offsetof(Bolt, frame) == 20 &&
              offsetof(Bolt, charge) == 24);

struct Orb {
    float x, y, vx, vy;
    float fade;
    uint8_t active;
    uint8_t padding[3];
    uint32_t reserved;
};
static_assert(sizeof(Orb) == 28 && offsetof(Orb, fade) == 16 && offsetof(Orb, active) == 20 &&
              offsetof(Orb, reserved) == 24);

struct Spark {
    float x, y, angle, angularSpeed;
    uint8_t visible;
    uint8_t padding[3];
    int32_t trailIndex;
};
static_assert(sizeof(Spark) == 24 && offsetof(Spark, visible) == 16 &&
              offsetof(Spark, trailIndex) == 20);

struct Shard {
    float x, y, vx, vy;
    uint8_t active;
    int32_t frame;
};

struct Rgb {
    uint8_t r, g, b;
};

struct GameState {
    int32_t energy;
    float gameSpeed;
    double aimAngle;
    uint32_t gameStartTick;
    uint32_t pauseStartTick;
    uint8_t paused;
    uint8_t gameRunning;
    uint32_t explosionEndTick;
    int32_t ballFrame;
    uint8_t strikeFlash;
    Rgb glowTarget;
    Rgb glowColour;
    Coil coils[4];
    Bolt bolts[10];
    Orb orbs[10];
    Spark sparks[64];
    Shard shards[5];
    /** The 16-bit pixel value of `glowColour`, as the spark colour surface was last
     *  filled with it by the glow update. */
    uint16_t sparkPixel;
};

/** The front end: the screen mode, the carousel and the Intro. */
struct FrontEndState {
    int32_t ScreenMode = 0;
    int32_t PendingMode = 0;
    double CarouselAngle = 0.0;
    double CarouselTarget = 0.0;
    float CarouselOffset = 0.0f;
    float IntroTimer = 0.0f;
    CameraRecord camera{}; ///< the current camera, set by entering a mode
};

/** Key bindings, menu cursors, the confirm box and key capture. */
struct InputState {
    uint16_t KeyBindings[4] = {}; ///< Fire, Pause, Left, Right
    int32_t MenuCursor[8] = {};   ///< indexed by screen mode
    int32_t ConfirmChoice = 0;    ///< 0 Yes, 1 No
    uint8_t ConfirmBox = 0;
    uint8_t KeyCapture = 0;
    uint16_t captureIndex = 0;  ///< binding index 0..3 being captured
    uint16_t fireButtonKey = 0; ///< the code the port's fire button holds down, or 0
};

/** The ten best times and the pending entry with its name buffer. */
struct HighScoreEntry {
    uint8_t name[4]; ///< up to 3 glyph codes, then 0
    uint32_t score;  ///< milliseconds survived
};

struct HighScoreState {
    HighScoreEntry table[10]; ///< best first
    HighScoreEntry NewEntry;  ///< the pending entry; its name is the name-entry buffer
    // Kept for the game's replay, not shown: the games started and ended, and the last
    // one's time.
    uint32_t gamesStarted = 0;
    uint32_t gamesEnded = 0;
    uint32_t lastGameTime = 0;
    /** The row whose name a name entry reopened at start finishes (its game ended in an
     *  earlier run, which was left during the entry), or -1 in a game's own entry. */
    int32_t renamingRow = -1;
};

struct World {
    Renderer3D renderer;
    Canvas2D canvas;
    Model3D turretModel;
    Model3D carouselModel;
    Model3D eyeballModel;
    SurfaceSet surfaces;

    ProgramState program{};
    Settings settings{};
    GameState game{};
    FrontEndState frontend{};
    InputState input{};
    HighScoreState highScores{};
};

extern World world;

inline constexpr Renderer3D& renderer = world.renderer;
inline constexpr Canvas2D& canvas = world.canvas;
inline constexpr Model3D& turretModel = world.turretModel;
inline constexpr Model3D& carouselModel = world.carouselModel;
inline constexpr Model3D& eyeballModel = world.eyeballModel;
inline constexpr SurfaceSet& surfaces = world.surfaces;
inline constexpr ProgramState& program = world.program;
inline constexpr Settings& settings = world.settings;
inline constexpr GameState& game = world.game;
inline constexpr FrontEndState& frontend = world.frontend;
inline constexpr InputState& input = world.input;
inline constexpr HighScoreState& highScores = world.highScores;

/** Puts the program into the state of a fresh process: what the world holds through the
 *  device (sound buffers, Surfaces) is released, then the world is built anew, whole, and
 *  the program's hooks (platform/hooks.h) are cleared. For
 *  the tools and tests that run the program more than once in one process. */
void renewWorld();
