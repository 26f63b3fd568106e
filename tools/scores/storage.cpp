/** @file storage.cpp  Choosing the engine from the URL; times as text. */
#include "storage.h"

#include <cstdio>
#include <ctime>

// Picks the engine by the URL's prefix. The 7 characters of "sqlite:" are cut off to leave a path,
// while a PostgreSQL URL is passed on whole.
std::unique_ptr<Storage> openStorage(const std::string& url, int connections)
{
    if (url.rfind("sqlite:", 0) == 0) return openSqliteStorage(url.substr(7), connections);
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return openPostgresStorage(url, connections);
    throw StorageError("the database URL must start with sqlite: or postgresql://");
}

std::string isoTime(int64_t ms)
{
    int64_t seconds = ms / 1000;
    int64_t millis = ms % 1000;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ms gives 0 s and -1
    // ms, corrected to -1 s and 999 ms, or 1969-12-31T23:59:59.999Z.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(millis));
    return text;
}
