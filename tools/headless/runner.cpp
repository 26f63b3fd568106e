/** @file runner.cpp  The scripted runner: parses a script, then runs the game's entry
 *  routine on the headless backend, executing the script between passes of the main
 *  loop through the backend's pass hook. */
#include "headless/runner.h"

#include "app/app.h"
#include "app/replay_keeper.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "game/game.h"
#include "headless/state_json.h"
#include "platform/device.h"
#include "platform/headless/headless.h"
#include "png/png_io.h"
#include "program/world.h"
#include "sound/sound.h"

#include <charconv>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

namespace {

/** Splits a line into words separated by spaces or tabs. */
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// from_chars skips no blanks and takes no sign for an unsigned type, so "+5" and "-1" are refused.
// The test that parsing stopped at the end refuses "12x", and 4294967296 fails with an
// out-of-range error instead of wrapping.
bool toNumber(const std::string& text, uint32_t* value)
{
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, *value, 10);
    return result.ec == std::errc() && result.ptr == end;
}

// One row describes a command's form. parseScript works out the expected word count from it, and
// execute() needs a case for its kind. A row may ask for at most two numbers, because a
// RunnerCommand has only a and b to hold them.
struct Syntax {
    const char* name;
    RunnerCommand::Kind kind;
    int numbers;    // how many decimal arguments
    bool file;      // one file argument
    // The one limit applies to both numbers of a command. 65535 for the stylus is what lets
    // execute() narrow the coordinates to 16 bits without loss.
    uint32_t limit; // largest value of each number (0: any 32-bit value)
};

constexpr Syntax kSyntax[] = {
    {"frames", RunnerCommand::Frames, 1, false, 0},
    {"frame-ms", RunnerCommand::FrameMs, 1, false, 0},
    {"clock", RunnerCommand::Clock, 1, false, 0},
    {"key-down", RunnerCommand::KeyDown, 1, false, 255},
    {"key-up", RunnerCommand::KeyUp, 1, false, 255},
    {"stylus-down", RunnerCommand::StylusDown, 2, false, 65535},
    {"stylus-move", RunnerCommand::StylusMove, 2, false, 65535},
    {"stylus-up", RunnerCommand::StylusUp, 0, false, 0},
    {"deactivate", RunnerCommand::Deactivate, 0, false, 0},
    {"destroy", RunnerCommand::Destroy, 0, false, 0},
    {"drop", RunnerCommand::Drop, 0, true, 0},
    {"state", RunnerCommand::State, 0, false, 0},
    {"screenshot", RunnerCommand::Screenshot, 0, true, 0},
};

/** The most passes the runner gives a program to end after the script is over. */
constexpr uint32_t kPassesToEnd = 100000;

// Feeds the script to the program from inside appMain: the pass hook calls beginPass(), which
// executes commands until one of them asks for passes. It keeps references to the commands and
// streams, so these must outlive it.
class Run {
  public:
    Run(const std::vector<RunnerCommand>& commands, std::ostream& out, std::ostream& err)
        : commands_(commands), out_(out), err_(err)
    {
    }

    /** Called at the start of every pass of the main loop. */
    void beginPass()
    {
        // The time of a pass is charged when the next one starts, so commands between the two see
        // the clock as the pass left it. With a start tick of 1000 and "frames 2", the passes
        // begin at 1000 and 1033, and the commands that follow run at 1066.
        headless::advanceClock(pendingAdvance_);
        pendingAdvance_ = 0;
        // Commands that run no pass are executed back to back here, all before the same pass.
        // "frames 0" leaves the count at 0, so the loop simply goes on to the next command.
        while (remaining_ == 0) {
            if (next_ < commands_.size()) {
                execute(commands_[next_++]);
            } else {
                // The script is over: end the program the way closing its window does.
                headless::postMessage(kMsgDestroy, 0, 0);
                // The loop ends only on a count above 0, so one must be set here, where no command
                // is left to set it.
                remaining_ = kPassesToEnd;
            }
        }
        --remaining_;
        // Counted after the commands have run, so a state line reports only passes already
        // finished: 0 at the start of the script, 2 after "frames 2".
        ++passes_;
        // Taken after the commands, so a "frame-ms" just executed already sets the length of the
        // pass that begins now, but not of the one before it.
        pendingAdvance_ = frameMs_;
    }

    uint64_t passes() const { return passes_; }

  private:
    void execute(const RunnerCommand& c)
    {
        // Only Frames changes remaining_; every other kind leaves it at 0 and so lets beginPass()
        // go on with the next command.
        switch (c.kind) {
        case RunnerCommand::Frames: remaining_ = c.a; break;
        case RunnerCommand::FrameMs: frameMs_ = c.a; break;
        // Moves the clock at once, on top of the frame time that beginPass() has already added.
        case RunnerCommand::Clock: headless::advanceClock(c.a); break;
        case RunnerCommand::KeyDown: headless::postMessage(kMsgKeyDown, c.a, 0); break;
        case RunnerCommand::KeyUp: headless::postMessage(kMsgKeyUp, c.a, 0); break;
        case RunnerCommand::StylusDown:
            headless::postMessage(
                kMsgStylusDown, 0,
                makeStylusParam(static_cast<uint16_t>(c.a), static_cast<uint16_t>(c.b)));
            break;
        case RunnerCommand::StylusMove:
            headless::postMessage(
                kMsgStylusMove, 0,
                makeStylusParam(static_cast<uint16_t>(c.a), static_cast<uint16_t>(c.b)));
            break;
        case RunnerCommand::StylusUp: headless::postMessage(kMsgStylusUp, 0, 0); break;
        case RunnerCommand::Deactivate: headless::postMessage(kMsgActivate, 0, 0); break;
        case RunnerCommand::Destroy: headless::postMessage(kMsgDestroy, 0, 0); break;
        case RunnerCommand::Drop: device::dropFile(c.file); break;
        // Flushed line by line, so that a reader on a pipe gets the state before the next passes
        // run.
        case RunnerCommand::State: out_ << stateJson(passes_) << '\n' << std::flush; break;
        case RunnerCommand::Screenshot: screenshot(c.file); break;
        }
    }

    void screenshot(const std::string& file)
    {
        const uint16_t* frame = headless::presentedFrame();
        // A script may ask for a picture before anything was drawn. This is reported and the
        // script goes on; neither kind of screenshot failure changes the exit code.
        if (frame == nullptr) {
            err_ << "screenshot " << file << ": no frame has been presented yet\n";
            return;
        }
        if (!writePng565(file, frame, headless::kWidth, headless::kHeight))
            err_ << "screenshot " << file << ": cannot write the file\n";
    }

    const std::vector<RunnerCommand>& commands_;
    std::ostream& out_;
    std::ostream& err_;
    size_t next_ = 0;
    // Passes still owed to the last "frames". It starts at 0, so the first commands run before the
    // first pass.
    uint32_t remaining_ = 0;
    uint32_t frameMs_ = 33;
    uint32_t pendingAdvance_ = 0;
    uint64_t passes_ = 0;
};

} // namespace

// Stops at the first bad line. The commands parsed before it have already been appended to
// *commands, so a caller must go by the return value.
bool parseScript(std::istream& in, std::vector<RunnerCommand>* commands, std::string* error)
{
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // getline removes only the newline, so a script with CRLF line ends would otherwise carry
        // the '\r' into its error messages.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> w = words(line);
        // The empty test must come first, as w[0] does not exist for a blank line. Leading blanks
        // are gone by now, so an indented '#' starts a comment too.
        if (w.empty() || w[0][0] == '#') continue;
        const Syntax* syntax = nullptr;
        for (const Syntax& s : kSyntax)
            if (w[0] == s.name) syntax = &s;
        bool ok = syntax != nullptr;
        RunnerCommand c{};
        if (ok) {
            c.kind = syntax->kind;
            // The command word counts as one: "frames 5" needs 2 words, "stylus-down 10 20" needs
            // 3. A file name with a blank in it makes too many words and is refused.
            const size_t expected = 1 + syntax->numbers + (syntax->file ? 1 : 0);
            ok = w.size() == expected;
            uint32_t* targets[2] = {&c.a, &c.b};
            for (int i = 0; ok && i < syntax->numbers; ++i) {
                ok = toNumber(w[1 + i], targets[i]) &&
                     (syntax->limit == 0 || *targets[i] <= syntax->limit);
            }
            // The file is the word right after the command, which holds because no row of kSyntax
            // takes both numbers and a file.
            if (ok && syntax->file) c.file = w[1];
        }
        if (!ok) {
            if (error) *error = "line " + std::to_string(number) + ": cannot parse: " + line;
            return false;
        }
        commands->push_back(c);
    }
    return true;
}

int runScript(const RunnerOptions& options, const std::vector<RunnerCommand>& commands,
              std::ostream& out, std::ostream& err)
{
    renewWorld();
    headless::reset();
    headless::setTick(options.startTick);
    headless::failNextWindow(options.failWindow);
    headless::setMinimizes(options.windowMinimizes);
    // An empty folder becomes ".", which also keeps back() on the next line valid. "data" gives
    // the module path "data/vemraball-headless".
    std::string folder = options.dataDir.empty() ? "." : options.dataDir;
    if (folder.back() != '/') folder += '/';
    headless::setModulePath(folder + "vemraball-headless");

    // The script's next commands run at the start of every pass; the games are told to the
    // options' hooks.
    struct Context {
        Run run;
        const ProgramHooks& owner;
    } context{Run(commands, out, err), options.hooks};
    Run& run = context.run;
    ProgramHooks hooks;
    hooks.context = &context;
    hooks.passStarting = [](void* c) { static_cast<Context*>(c)->run.beginPass(); };
    // The owner's hook is called with the owner's context, not the runner's. It is wrapped only
    // when set, so a missing hook stays null instead of becoming a call through null.
    if (options.hooks.gameStarted != nullptr) {
        hooks.gameStarted = [](void* c) {
            const ProgramHooks& owner = static_cast<Context*>(c)->owner;
            owner.gameStarted(owner.context);
        };
    }
    if (options.hooks.gameFinished != nullptr) {
        hooks.gameFinished = [](void* c, const std::vector<uint8_t>& replay,
                                const std::string& name) {
            const ProgramHooks& owner = static_cast<Context*>(c)->owner;
            owner.gameFinished(owner.context, replay, name);
        };
    }
    const bool recording = !options.recordPath.empty();
    keeper::setMode(recording ? keeper::Mode::Keep : keeper::Mode::Off);
    appMain(0, hooks);
    keeper::setMode(keeper::Mode::Off);
    // The run's own part goes with the run; the shell's answers stay until the world is
    // renewed (a port asks for the bindings between runs).
    ProgramHooks left = programHooks();
    // The context points to a local of this function, so it must not stay registered after the
    // return.
    left.context = nullptr;
    left.passStarting = nullptr;
    left.gameStarted = nullptr;
    left.gameFinished = nullptr;
    registerHooks(left);
    // No pass means that the main loop was never reached, so start-up failed. Returning here also
    // leaves an existing file at recordPath untouched.
    if (run.passes() == 0) return 1;
    if (recording) {
        const std::vector<uint8_t> bytes = keeper::replayOfThisRun();
        std::ofstream file(options.recordPath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // A failed open or write leaves the stream in a failed state, so this single test covers
        // opening, writing and flushing.
        if (!file.flush()) {
            err << "cannot write the replay " << options.recordPath << "\n";
            return 1;
        }
    }
    return 0;
}
