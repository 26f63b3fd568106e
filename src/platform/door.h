/** @file door.h  The door between the program and its device: everything that enters the
 *  program from outside passes here (tick readings, the messages the main loop takes,
 *  the bytes of the data files it reads). A recorder writes it into a replay segment; a
 *  player hands the recorded input back in its place, so that a replay plays the same
 *  frames as the run it was recorded from.
 *
 *  The device layer and the files call the door; nothing of the game does. */
#pragma once

#include "base/replay.h"
#include "platform/platform.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace door {

// --- recording ------------------------------------------------------------------

/** Starts recording into a new segment (the previous one is dropped). */
void startRecording();
void stopRecording();
bool recording();
/** The segment recorded so far (held-back events written). */
const replay::Segment& recordedSegment();

// --- playing back ---------------------------------------------------------------

enum class Desync { None, TickExpected, PassExpected, FileExpected, Exhausted };

/** Plays a segment back: from now on the tick count, the main loop's messages and the
 *  data files read come from it, and files written go to memory instead of the disk.
 *  The segment must outlive the playback. */
void startPlayback(const replay::Segment& segment);
void stopPlayback();
bool playingBack();
/** True when the next event of the segment is a pass (the main loop may run one more). */
bool passAhead();
/** The first point where the program asked for something the segment did not hold
 *  there (a replay of other input, or damaged); None while they agree. */
Desync desync();
uint64_t playedPasses();
/** The files the program wrote during the playback, by name (the folder cut off), as
 *  they were when closed or renamed; deleted files are gone from the map. */
const std::map<std::string, std::vector<uint8_t>>& writtenFiles();
/** The bytes the program read from a file during the playback, by name. */
const std::map<std::string, std::vector<uint8_t>>& readFiles();

/** While playing back, what the port posts (the watcher's own keys) goes to the program's
 *  liveMessage hook (hooks.h) instead of to the game (dropped when there is none); the
 *  device hands each one over at every pass. */
void handLiveMessage(const Message& message);

// --- the device's side ------------------------------------------------------------

/** The tick count the program sees, given the port's reading. */
uint32_t tick(uint32_t portTicks);
/** An answer of the port that the program acts on (whether it sent the window away): the
 *  port's when live, the recorded one when playing back. Only a yes is recorded; a
 *  replay without one at that point answers no. */
bool answer(bool portAnswer);
/** The message the main loop takes this pass: `took` and *message from the port's queue
 *  when live; from the segment when playing back. Returns whether one was taken. */
bool pass(bool took, Message* message, WindowHandle window);

// --- the files' side --------------------------------------------------------------

/** Whether the files are virtual (playing back): then the calls below stand in for the
 *  system's. */
bool filesVirtual();
FileHandle openFile(const char* path, uint32_t access, uint32_t disposition);
bool readFile(FileHandle file, void* buffer, uint32_t count, uint32_t* done);
bool writeFile(FileHandle file, const void* buffer, uint32_t count, uint32_t* done);
bool closeFile(FileHandle file);
bool deleteFile(const char* path);
bool replaceFile(const char* from, const char* to);

/** Recording: a real file was opened (or not) for reading, and bytes read from it. */
void recordOpen(const char* path, uint32_t access, FileHandle result);
void recordRead(FileHandle file, const void* buffer, uint32_t done, bool ok);
void recordClose(FileHandle file);

} // namespace door
