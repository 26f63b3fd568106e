/** @file high_scores.h  The ten best times and the pending entry with its name buffer. */
#pragma once

#include <cstdint>

struct HighScoreEntry {
    uint8_t name[4]; ///< up to 3 glyph codes, then 0
    uint32_t score;  ///< milliseconds survived
};

struct HighScoreState {
    HighScoreEntry table[10]; ///< best first
    HighScoreEntry NewEntry;  ///< the pending entry; its name is the name-entry buffer
    // Kept for the game's replay, not shown: the games that ended and the last one's time.
    uint32_t gamesEnded = 0;
    uint32_t lastGameTime = 0;
};

extern HighScoreState highScores;

/** Inserts NewEntry; returns its index 0..9, or 10 when it did not enter the table. */
int insertHighScore();
/** The default table: "@@@" with 300000 - 30000 i. The name buffer is not touched. */
void resetHighScores();
/** Appends a glyph code when the name has fewer than 3 codes; true if appended. */
bool appendNameCode(uint8_t code);
/** Removes the last code of the name; true if there was one. */
bool removeNameCode();
/** Number of codes in the name of NewEntry (0..3). */
int nameLength();
