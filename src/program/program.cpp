/** @file program.cpp  The shared program state, the frame clock and the data-file paths. */
#include "program/program.h"

#include "program/world.h"

#include <cstdio>
#include <cstring>

void cutModuleFolder(const char* path, char* folder, size_t capacity)
{
    if (folder == nullptr || capacity == 0) return;
    folder[0] = '\0';
    if (path == nullptr) return;
    const char* slash = std::strrchr(path, '/');
    size_t length = slash != nullptr ? static_cast<size_t>(slash - path) + 1 : std::strlen(path);
    if (length > capacity - 1) length = capacity - 1;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
}

void dataFilePath(const char* name, char* out, size_t capacity)
{
    if (out == nullptr || capacity == 0) return;
    std::snprintf(out, capacity, "%s%s", program.ModuleFolder, name);
}

void frameClockStep()
{
    const uint32_t now = getTickCount();
    // The difference is taken in 32-bit unsigned arithmetic before it becomes a float, so
    // dt keeps its milliseconds after hours of uptime and stays right across the wrap of
    // the tick count.
    program.clock.dt = static_cast<float>(now - program.clock.tick) * 0.001f;
    program.clock.tick = now;
}
