/** @file log.h  The programs' log: one line per message on standard error, and where a
 *  program asks for it, the same messages kept in a file as well.
 *
 *  On standard error a line is the program's name, ": " and the message
 *  ("vemraball: cannot read x.vbr"), whatever its level. In the file each line also has the
 *  time and the level ("2027-01-02 19:30:01 warning: ..."), and each run starts with a line
 *  that names the program, its version and its process. The file is capped: a file that
 *  has grown past its limit is moved to NAME.old when a run opens it (the one before is
 *  dropped), and a run that writes more than the limit leaves the rest out, saying so, so
 *  the file never holds more than about two runs' worth. The first lines a run writes
 *  before its file is opened go into the file when it opens.
 *
 *  Every function may be called from any thread; a message is written whole. */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace logging {

enum class Level { Debug, Info, Warning, Error };

/** The name that begins each line on standard error; empty (the default): none. */
void setProgram(std::string name);
/** Messages below `level` are left out everywhere; Info by default. */
void setLevel(Level level);
/** The level named "debug", "info", "warning" or "error"; false for another word. */
bool levelOfName(std::string_view name, Level* level);

/** Keeps the messages in the file at `path` too, beginning with a line about this run;
 *  false (and no file) when it cannot be opened. */
bool keepFile(const std::string& path, size_t limit = 256 * 1024);
/** Stops writing to the file. */
void closeFile();

/** One message; one line per line of its text (a trailing newline is not a line). */
void write(Level level, std::string_view message);

#if defined(__GNUC__)
#define VEMRA_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define VEMRA_PRINTF_LIKE
#endif
/** printf-like messages of each level. */
void debug(const char* format, ...) VEMRA_PRINTF_LIKE;
void info(const char* format, ...) VEMRA_PRINTF_LIKE;
void warning(const char* format, ...) VEMRA_PRINTF_LIKE;
void error(const char* format, ...) VEMRA_PRINTF_LIKE;
#undef VEMRA_PRINTF_LIKE

} // namespace logging
