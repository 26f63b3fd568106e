/** @file log.cpp  The programs' log (log.h). */
#include "base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace logging {

namespace {

// Sends log messages line by line to stderr and, once one is open, to a size-limited file. The
// level functions format their arguments in writeFormatted and pass the text to write, which
// splits it into lines and stamps those meant for the file. Until a file is first opened, a
// bounded number of lines is held in memory, and keepFile puts them into the file after its
// heading. All of this shares one state under one mutex; only the level is also read and set
// without it.
struct State {
    std::mutex mutex;
    std::string program;
    std::atomic<Level> level{Level::Info}; ///< read before a message is formatted
    FILE* file = nullptr;
    size_t limit = 0;
    size_t written = 0; ///< bytes this run wrote to the file
    bool full = false;
    /** The lines written before a file was opened, the first of them, for the file. */
    std::vector<std::string> early;
    bool opened = false; ///< a file was opened once
};

// Bounds the memory of a program that never opens a file; the earliest lines are the ones kept.
constexpr size_t kEarlyLines = 100;

// Built on first use, so logging also works from the constructors of other static objects.
State& state()
{
    static State s;
    return s;
}

// These spellings go into the file's stamps and are also what levelOfName accepts.
const char* nameOf(Level level)
{
    switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    }
    return "?";
}

std::string now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    char text[32] = "?";
    if (localtime_r(&t, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

/** One line into the file, within its limit. Called with the mutex held. */
void fileLine(State& s, const std::string& line)
{
    if (s.file == nullptr || s.full) return;
    // A line is written whole or not at all: with a limit of 1000 and 960 written, a line of 50
    // bytes brings the notice instead. `full` then drops shorter lines too, so the notice appears
    // once and nothing follows it. The notice itself is not counted.
    if (s.written + line.size() > s.limit) {
        s.full = true;
        std::fputs("(the rest of this run is left out: the log is full)\n", s.file);
        std::fflush(s.file);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), s.file);
    // Flushed after each line, so that a crash does not lose what was logged before it.
    std::fflush(s.file);
    s.written += line.size();
}

// Must be called without the mutex, because write() takes it and std::mutex cannot be locked twice
// by one thread.
void writeFormatted(Level level, const char* format, va_list arguments)
{
    if (level < state().level) return;
    char small[512];
    va_list again;
    // The first vsnprintf uses up `arguments`; a second pass over a long message needs its own
    // copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(small, sizeof small, format, arguments);
    if (length < 0) {
        va_end(again);
        return;
    }
    // The length leaves out the terminating zero, so 511 characters fit into the buffer and 512
    // take the second pass.
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(again);
        write(level, std::string_view(small, static_cast<size_t>(length)));
        return;
    }
    // One byte more for the zero that vsnprintf writes; pop_back() removes it again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.pop_back();
    write(level, text);
}

} // namespace

// Call it before keepFile if the file's heading is to carry the name.
void setProgram(std::string name)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().program = std::move(name);
}

void setLevel(Level level) { state().level = level; }

// Only the exact lower-case names match; for another name *level is left as it was.
bool levelOfName(std::string_view name, Level* level)
{
    for (const Level l : {Level::Debug, Level::Info, Level::Warning, Level::Error})
        if (name == nameOf(l)) {
            *level = l;
            return true;
        }
    return false;
}

bool keepFile(const std::string& path, size_t limit)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file != nullptr) std::fclose(s.file);
    s.file = nullptr;
    // A file past its limit makes room: it becomes the .old one.
    if (FILE* existing = std::fopen(path.c_str(), "rb")) {
        // Measures what earlier runs left, while `written` counts this run alone. With a limit of
        // 1000, a file of 999 bytes is kept and may grow by about another 1000.
        const bool large = std::fseek(existing, 0, SEEK_END) == 0 &&
                           std::ftell(existing) >= static_cast<long>(limit);
        std::fclose(existing);
        if (large) std::rename(path.c_str(), (path + ".old").c_str());
    }
    s.file = std::fopen(path.c_str(), "ae");
    // `opened` is not set on failure, so if no file was open before, early lines go on being
    // collected for a later attempt.
    if (s.file == nullptr) return false;
    s.limit = limit;
    s.written = 0;
    s.full = false;
    std::string first = "--- " + now() + " " + (s.program.empty() ? "program" : s.program);
#ifdef VEMRA_VERSION
    first += " " VEMRA_VERSION;
#endif
    first += ", process " + std::to_string(static_cast<long>(getpid())) + "\n";
    fileLine(s, first);
    // What was said before the file was there.
    for (const std::string& line : s.early)
        fileLine(s, line);
    s.early.clear();
    s.early.shrink_to_fit();
    // Ends the collecting for good: after closeFile, lines go to stderr only until keepFile is
    // called again.
    s.opened = true;
    return true;
}

void closeFile()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file != nullptr) std::fclose(s.file);
    s.file = nullptr;
}

void write(Level level, std::string_view message)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Checked again because write() can be called directly, without the test in writeFormatted.
    if (level < s.level) return;
    // Without this, a message ending in a line break would log an extra empty line.
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    const bool early = !s.opened && s.early.size() < kEarlyLines;
    // Made once, so all lines of one message carry the same time, and skipped when only stderr
    // gets the message, which has no stamp.
    const std::string stamp =
        s.file != nullptr || early ? now() + " " + nameOf(level) + ": " : std::string();
    for (;;) {
        const size_t end = message.find('\n');
        const std::string_view text = message.substr(0, end);
        std::string line;
        if (!s.program.empty()) line = s.program + ": ";
        line.append(text);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        // The room is tested for each line, since one message can fill it: with 98 lines held, a
        // message of five adds two.
        if (s.file != nullptr)
            fileLine(s, stamp + std::string(text) + "\n");
        else if (!s.opened && s.early.size() < kEarlyLines)
            s.early.push_back(stamp + std::string(text) + "\n");
        if (end == std::string_view::npos) break;
        message.remove_prefix(end + 1);
    }
    std::fflush(stderr);
}

// va_start works only inside the variadic function itself, so each level gets a thin function that
// hands its va_list on.
#define VEMRA_LOG_LEVEL_FUNCTION(name, level)                                                      \
    void name(const char* format, ...)                                                             \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, format);                                                               \
        writeFormatted(level, format, arguments);                                                  \
        va_end(arguments);                                                                         \
    }
VEMRA_LOG_LEVEL_FUNCTION(debug, Level::Debug)
VEMRA_LOG_LEVEL_FUNCTION(info, Level::Info)
VEMRA_LOG_LEVEL_FUNCTION(warning, Level::Warning)
VEMRA_LOG_LEVEL_FUNCTION(error, Level::Error)
#undef VEMRA_LOG_LEVEL_FUNCTION

} // namespace logging
