/** @file high_scores.h  The ten best times and the pending entry with its name buffer. */
#pragma once

#include "program/world.h"

#include <cstdint>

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
