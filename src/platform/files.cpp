/** @file files.cpp  Files of the platform layer on a POSIX system, shared by every
 *  backend. What the program reads passes the door (door.h): recorded into a replay, or,
 *  while one plays back, taken from it without touching the disk. */
#include "platform/door.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Carries the program's file calls out on the system, with the descriptor itself as the handle.
// The public functions first ask the door whether files are virtual, and then leave the disk
// alone. Otherwise they do the system call, and opens, reads and closes are also reported to the
// door for a recording.
FileHandle openSystemFile(const char* path, uint32_t access, uint32_t disposition)
{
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
    // None of these cuts an existing file short: kOpenAlways keeps its bytes, while kCreateNew
    // fails if the file is there.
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
    // Opening a folder for reading can succeed on POSIX, so anything but a regular file is closed
    // again and refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return kInvalidFile;
    }
    return fd;
}

bool readSystemFile(FileHandle file, void* buffer, uint32_t count, uint32_t* done)
{
    if (done) *done = 0;
    if (file < 0) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    // One read may give fewer bytes than asked, so it repeats until the count or the end of the
    // file. Asking 1000 of a 300-byte file gives done 300 and true.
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

} // namespace

FileHandle openFile(const char* path, uint32_t access, uint32_t disposition,
                    uint32_t /*attributes*/)
{
    if (path == nullptr || path[0] == '\0') return kInvalidFile;
    if (door::filesVirtual()) return door::openFile(path, access, disposition);
    const FileHandle file = openSystemFile(path, access, disposition);
    // Reported after the attempt, since the door records whether it succeeded.
    door::recordOpen(path, access, file);
    return file;
}

bool readFile(FileHandle file, void* buffer, uint32_t count, uint32_t* done)
{
    if (door::filesVirtual()) return door::readFile(file, buffer, count, done);
    const bool ok = readSystemFile(file, buffer, count, done);
    door::recordRead(file, buffer, done != nullptr ? *done : 0, ok);
    return ok;
}

bool writeFile(FileHandle file, const void* buffer, uint32_t count, uint32_t* done)
{
    if (door::filesVirtual()) return door::writeFile(file, buffer, count, done);
    if (done) *done = 0;
    if (file < 0) return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const ssize_t n = ::write(static_cast<int>(file), in + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 also ends the loop, which could otherwise spin without progress; the
        // caller then gets false, with done telling how much was written.
        if (n <= 0) break;
        total += static_cast<uint32_t>(n);
    }
    if (done) *done = total;
    return total == count;
}

bool flushFile(FileHandle file)
{
    // Virtual files have no disk to reach, so any handle but kInvalidFile succeeds.
    if (door::filesVirtual()) return file != kInvalidFile;
    return file >= 0 && ::fsync(static_cast<int>(file)) == 0;
}

bool closeFile(FileHandle file)
{
    if (door::filesVirtual()) return door::closeFile(file);
    // The door forgets the handle before the close, after which the system may reuse its number.
    door::recordClose(file);
    return file >= 0 && ::close(static_cast<int>(file)) == 0;
}

bool deleteFile(const char* path)
{
    if (path == nullptr) return false;
    if (door::filesVirtual()) return door::deleteFile(path);
    return ::unlink(path) == 0;
}

bool replaceFile(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr) return false;
    if (door::filesVirtual()) return door::replaceFile(from, to);
    // An existing target is replaced in one step; rename fails across file systems.
    return std::rename(from, to) == 0;
}

bool createFolder(const char* path)
{
    if (path == nullptr || path[0] == '\0') return false;
    if (door::filesVirtual()) return true;
    if (::mkdir(path, 0755) == 0) return true;
    struct stat info {};
    // A folder that already exists counts as success, but a file of that name does not. errno is
    // tested first because stat may change it.
    return errno == EEXIST && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
