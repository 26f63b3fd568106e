/** @file replay_keeper.cpp  Recording every game and keeping its replay. */
#include "app/replay_keeper.h"

#include "app/replay_driver.h"

#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "platform/door.h"
#include "platform/hooks.h"
#include "platform/platform.h"
#include "program/program.h"

#include <cstdio>

namespace keeper {

namespace {

constexpr int kTableRows = 10;
constexpr uint32_t kReadChunk = 4096;

struct Keeper {
    Mode mode = Mode::Off;
    bool active = false;      // recording this run
    replay::Replay suspended; // the earlier runs of a suspended game
    bool firstPass = true;
    bool resumed = false;        // this run started from a suspended game
    driver::EndRule rule;        // a game's end, score and name in this run
    bool gameWasRunning = false; // at the end of the pass before
    bool inNameEntry = false;    // at the end of the pass before
    replay::Summary summary;
    // The summaries of the table's replays in the folder (read before the run records).
    bool tableKept[kTableRows] = {};
    replay::Summary tableSummary[kTableRows];
    // Their bytes, for a summary that changes while the run records (which reads no file).
    std::vector<uint8_t> tableBytes[kTableRows];
};

Keeper& state()
{
    static Keeper* instance = new Keeper;
    return *instance;
}

std::string folderPath()
{
    char path[kPathCapacity + 16];
    dataFilePath("replays", path, sizeof path);
    return path;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    const FileHandle file = openFile(path.c_str(), kGenericRead, kOpenExisting, 0);
    if (file == kInvalidFile) return false;
    bool ok = true;
    for (;;) {
        uint8_t chunk[kReadChunk];
        uint32_t done = 0;
        if (!readFile(file, chunk, sizeof chunk, &done)) {
            ok = false;
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + done);
        if (done < sizeof chunk) break;
        if (bytes->size() > replay::kMaxFileBytes) {
            ok = false;
            break;
        }
    }
    closeFile(file);
    return ok;
}

/** Writes a file whole: into a new file beside it, then renamed over it. */
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    createFolder(folderPath().c_str());
    const std::string temporary = path + ".new";
    deleteFile(temporary.c_str());
    const FileHandle file = openFile(temporary.c_str(), kGenericWrite, kCreateNew, 0);
    if (file == kInvalidFile) return false;
    uint32_t done = 0;
    bool ok = writeFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &done);
    ok = flushFile(file) && ok;
    ok = closeFile(file) && ok;
    if (!ok || !replaceFile(temporary.c_str(), path.c_str())) {
        deleteFile(temporary.c_str());
        return false;
    }
    return true;
}

std::string tableName(int row) { return "table-" + std::to_string(row) + ".vbr"; }

/** The replay of this run so far, after the earlier runs of the game it resumed. */
std::vector<uint8_t> currentReplay()
{
    Keeper& k = state();
    replay::Replay r;
    if (k.resumed) r.segments = k.suspended.segments;
    r.segments.push_back(door::recordedSegment());
    r.summary = k.summary;
    return replay::encode(r);
}

using driver::nameOf;

/** The row the High Scores screen highlights (the row a name entry took), or -1. */
int rowOfEntry()
{
    const int row = highScoresRowOf(input.MenuCursor[HighScores]);
    return row >= 0 && row < kTableRows ? row : -1;
}

/** The table took a new row: the replays below it move down one row, the last one goes. */
void keepTableReplay(int row, const std::vector<uint8_t>& bytes, const replay::Summary& summary)
{
    Keeper& k = state();
    for (int from = kTableRows - 2; from >= row; --from) {
        const std::string to = replayPath(tableName(from + 1).c_str());
        k.tableKept[from + 1] =
            replaceFile(replayPath(tableName(from).c_str()).c_str(), to.c_str());
        if (!k.tableKept[from + 1]) deleteFile(to.c_str());
        k.tableSummary[from + 1] = k.tableSummary[from];
        k.tableBytes[from + 1] = std::move(k.tableBytes[from]);
    }
    k.tableKept[row] = writeWholeFile(replayPath(tableName(row).c_str()), bytes);
    k.tableSummary[row] = summary;
    k.tableBytes[row] = bytes;
}

/** A name entry reopened at start finished (its game ended in an earlier run): the row's
 *  replay, kept with the letters typed then, takes the row's name, so that it still
 *  belongs to the row. Only its summary changes; the runs it holds stay as recorded. */
void renameTableReplay(int row)
{
    Keeper& k = state();
    const HighScoreEntry& entry = highScores.table[row];
    if (!k.tableKept[row] || k.tableSummary[row].score != entry.score) return;
    std::vector<uint8_t>& bytes = k.tableBytes[row];
    replay::Replay kept;
    if (replay::decode(bytes.data(), bytes.size(), &kept, nullptr) != replay::ReadError::None)
        return;
    kept.summary.name = nameOf(entry);
    std::vector<uint8_t> renamed = replay::encode(kept);
    if (!writeWholeFile(replayPath(tableName(row).c_str()), renamed)) return;
    k.tableSummary[row] = kept.summary;
    bytes = std::move(renamed);
}

} // namespace

std::string replayPath(const char* name) { return folderPath() + "/" + name; }

void setMode(Mode mode) { state().mode = mode; }

std::vector<uint8_t> replayOfThisRun() { return currentReplay(); }

void programStarting()
{
    Keeper& k = state();
    const Mode mode = k.mode;
    k = Keeper{};
    k.mode = mode;
    if (door::playingBack() || mode == Mode::Off) return;
    // The folder is known before start-up: the program path does not change.
    char programPath[kPathCapacity];
    getModuleFileName(programPath, sizeof programPath);
    cutModuleFolder(programPath, program.ModuleFolder, sizeof program.ModuleFolder);
    std::vector<uint8_t> bytes;
    if (readWholeFile(replayPath("suspended.vbr"), &bytes)) {
        replay::Replay earlier;
        if (replay::decode(bytes.data(), bytes.size(), &earlier, nullptr) ==
                replay::ReadError::None &&
            earlier.segments.size() < replay::kMaxSegments)
            k.suspended = std::move(earlier);
    }
    for (int row = 0; row < kTableRows; ++row) {
        replay::Replay kept;
        k.tableKept[row] =
            readWholeFile(replayPath(tableName(row).c_str()), &bytes) &&
            replay::decode(bytes.data(), bytes.size(), &kept, nullptr) == replay::ReadError::None;
        k.tableSummary[row] = kept.summary;
        if (k.tableKept[row]) k.tableBytes[row] = bytes;
    }
    k.active = true;
    k.rule.runStarting();
    k.inNameEntry = false;
    door::startRecording();
}

void passDone()
{
    Keeper& k = state();
    if (!k.active) return;
    if (k.firstPass) {
        k.firstPass = false;
        // Start-up resumed the suspended game: its earlier runs belong to this replay.
        k.resumed = game.gameRunning != 0 && !k.suspended.segments.empty();
        k.gameWasRunning = game.gameRunning != 0;
    }
    const ProgramHooks& hooks = programHooks();
    if (game.gameRunning != 0 && !k.gameWasRunning && hooks.gameStarted != nullptr)
        hooks.gameStarted(hooks.context);
    k.gameWasRunning = game.gameRunning != 0;
    // A name entry reopened at start (its game ended in an earlier run) renames its row's
    // replay when it is left; the rule sees no game end in this run.
    const bool nameEntry = frontend.ScreenMode == NameEntry;
    if (k.inNameEntry && !nameEntry && !k.rule.ended()) {
        const int row = rowOfEntry();
        if (row >= 0) renameTableReplay(row);
    }
    k.inNameEntry = nameEntry;
    const driver::EndRule::Step step = k.rule.passDone();
    if (step.ended || step.final) k.summary = replay::Summary{k.rule.score(), k.rule.name()};
    if (step.final) {
        const std::vector<uint8_t> bytes = currentReplay();
        writeWholeFile(replayPath("last.vbr"), bytes);
        if (k.rule.row() >= 0) keepTableReplay(k.rule.row(), bytes, k.summary);
        if (hooks.gameFinished != nullptr) hooks.gameFinished(hooks.context, bytes, k.summary.name);
    }
}

void programEnding()
{
    Keeper& k = state();
    if (!k.active) return;
    k.active = false;
    door::stopRecording();
    // A game that was suspended goes on at the next start: its runs so far are kept.
    char path[kPathCapacity + 16];
    dataFilePath("mvemra.dat", path, sizeof path);
    const FileHandle suspendedGame = openFile(path, kGenericRead, kOpenExisting, 0);
    if (suspendedGame != kInvalidFile) {
        closeFile(suspendedGame);
        k.summary = replay::Summary{};
        writeWholeFile(replayPath("suspended.vbr"), currentReplay());
        return;
    }
    deleteFile(replayPath("suspended.vbr").c_str());
    // A game that runs when the program ends without suspending it is lost; its replay is
    // the last one.
    if (game.gameRunning != 0 && !k.rule.ended()) {
        k.summary = replay::Summary{};
        writeWholeFile(replayPath("last.vbr"), currentReplay());
    }
}

void programAbandoned()
{
    Keeper& k = state();
    if (!k.active) return;
    k.active = false;
    door::stopRecording();
}

bool hasTableReplay(int row)
{
    const Keeper& k = state();
    if (!k.active || row < 0 || row >= kTableRows || !k.tableKept[row]) return false;
    const HighScoreEntry& entry = highScores.table[row];
    return k.tableSummary[row].score == entry.score && k.tableSummary[row].name == nameOf(entry);
}

bool tableReplay(int row, std::vector<uint8_t>* bytes)
{
    if (row < 0 || row >= kTableRows) return false;
    if (!readWholeFile(replayPath(tableName(row).c_str()), bytes)) return false;
    replay::Replay r;
    if (replay::decode(bytes->data(), bytes->size(), &r, nullptr) != replay::ReadError::None)
        return false;
    const HighScoreEntry& entry = highScores.table[row];
    return r.summary.score == entry.score && r.summary.name == nameOf(entry);
}

} // namespace keeper
