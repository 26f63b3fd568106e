/** @file program.h  The state the whole program shares: Running, the window, the program
 *  folder, the key list, the key and stylus state, the frame clock and the lights. The
 *  shell sets it up and every subsystem above the drawing libraries reads it. */
#pragma once

#include "program/world.h"

#include <cstddef>
#include <cstdint>

/** The Action key: the code at byte offset 84 of the key list. */
inline uint16_t actionKey() { return keyCodeAt(program.keyList, 84); }

/** now = tick count; dt = float(now - tick) * 0.001f; tick = now. */
void frameClockStep();
/** Cuts a program path after its last '/' (or '\\'), keeping the separator; a path
 *  without one is kept whole. Writes at most `capacity` bytes with the 0. */
void cutModuleFolder(const char* path, char* folder, size_t capacity);
/** ModuleFolder followed by `name`, into `out`. */
void dataFilePath(const char* name, char* out, size_t capacity);
