/** @file time_text.h  The text of a survival time: minutes, seconds and a third field
 *  that counts two-millisecond steps modulo 100 (it is not hundredths of a second). */
#pragma once

#include <cstddef>
#include <cstdint>

/** Room for any time text and its terminating 0: each field is an unsigned 16-bit value,
 *  at most five digits, so "65535.65535.65535" is the longest. */
constexpr size_t kTimeTextCapacity = 18;

/** Writes "mm.ss.tt" for `ms` milliseconds: ms / 60000, (ms / 1000) mod 60 and
 *  (ms / 2) mod 100, each taken as an unsigned 16-bit value and printed with at least
 *  two digits (a time of 71582788 ms or more wraps its minutes round 65536). Returns
 *  the number of characters written, without the 0. */
int formatTimeText(uint32_t ms, char* text, size_t capacity);
/** Draws the time text of `ms` milliseconds with its first glyph at (x, y). */
void drawTimeText(uint32_t ms, int x, int y);
