/** @file files.cpp  Files of the platform layer on a POSIX system, shared by both
 *  backends. */
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileHandle openFile(const char* path, uint32_t access, uint32_t disposition,
                    uint32_t /*attributes*/)
{
    if (path == nullptr || path[0] == '\0') return kInvalidFile;
    int flags = O_CLOEXEC;
    const bool read = (access & kGenericRead) != 0;
    const bool write = (access & kGenericWrite) != 0;
    if (read && write)
        flags |= O_RDWR;
    else if (write)
        flags |= O_WRONLY;
    else if (read)
        flags |= O_RDONLY;
    else
        return kInvalidFile;
    switch (disposition) {
    case kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kOpenExisting: break;
    case kOpenAlways: flags |= O_CREAT; break;
    default: return kInvalidFile;
    }
    int fd;
    do {
        fd = ::open(path, flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kInvalidFile;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return kInvalidFile;
    }
    return fd;
}

bool readFile(FileHandle file, void* buffer, uint32_t count, uint32_t* done)
{
    if (done) *done = 0;
    if (file < 0) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const ssize_t n = ::read(static_cast<int>(file), out + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (done) *done = total;
            return false;
        }
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
    }
    if (done) *done = total;
    return true;
}

bool writeFile(FileHandle file, const void* buffer, uint32_t count, uint32_t* done)
{
    if (done) *done = 0;
    if (file < 0) return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const ssize_t n = ::write(static_cast<int>(file), in + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<uint32_t>(n);
    }
    if (done) *done = total;
    return total == count;
}

bool flushFile(FileHandle file) { return file >= 0 && ::fsync(static_cast<int>(file)) == 0; }

bool closeFile(FileHandle file) { return file >= 0 && ::close(static_cast<int>(file)) == 0; }

bool deleteFile(const char* path) { return path != nullptr && ::unlink(path) == 0; }

bool replaceFile(const char* from, const char* to)
{
    return from != nullptr && to != nullptr && std::rename(from, to) == 0;
}
