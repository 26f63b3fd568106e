/** @file high_scores.cpp  The ten best times, best first, and the name buffer of the
 *  pending entry. */
#include "frontend/high_scores.h"

int insertHighScore()
{
    HighScoreEntry* const table = highScores.table;
    for (int i = 0; i < 10; ++i) {
        // Strictly greater: an equal time goes below the one already there.
        if (!(table[i].score < highScores.NewEntry.score)) continue;
        for (int j = 9; j > i; --j)
            table[j] = table[j - 1];
        table[i] = highScores.NewEntry;
        return i;
    }
    return 10;
}

void resetHighScores()
{
    for (int i = 0; i < 10; ++i) {
        HighScoreEntry& entry = highScores.table[i];
        // Code 64 shows as an underscore: an unclaimed row reads "___".
        entry.name[0] = 64;
        entry.name[1] = 64;
        entry.name[2] = 64;
        entry.name[3] = 0;
        entry.score = 300000u - 30000u * static_cast<uint32_t>(i);
    }
}

int nameLength()
{
    int length = 0;
    while (length < 3 && highScores.NewEntry.name[length] != 0)
        ++length;
    return length;
}

bool appendNameCode(uint8_t code)
{
    const int length = nameLength();
    if (code == 0 || length >= 3) return false;
    uint8_t* const name = highScores.NewEntry.name;
    name[length] = code;
    // Whatever stood after the end of the name (a stored buffer can hold anything) goes,
    // so the name is exactly what was typed.
    for (int i = length + 1; i < 4; ++i)
        name[i] = 0;
    return true;
}

bool removeNameCode()
{
    const int length = nameLength();
    if (length == 0) return false;
    uint8_t* const name = highScores.NewEntry.name;
    for (int i = length - 1; i < 4; ++i)
        name[i] = 0;
    return true;
}
