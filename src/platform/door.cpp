/** @file door.cpp  Recording and playing back what enters the program. */
#include "platform/door.h"

#include "platform/hooks.h"

#include <cstring>
#include <memory>
#include <set>

namespace door {

namespace {

// A file opened during playback, held in memory only. When reading, bytes stays empty because each
// read takes its data from an event; when writing, bytes grows until closeFile moves it to
// Door::written.
struct VirtualFile {
    std::string name;
    bool writing = false;
    std::vector<uint8_t> bytes;
};

struct Door {
    // Recording.
    bool recording = false;
    replay::Segment segment;
    // The writer is given the address of the segment beside it, so a Door must not be copied or
    // moved.
    replay::SegmentWriter writer{&segment};
    std::set<FileHandle> recordedReads;

    // Playing back.
    bool playing = false;
    const replay::Segment* source = nullptr;
    std::unique_ptr<replay::SegmentReader> reader;
    // True while next holds an event that was read from the reader but not yet taken.
    bool peeked = false;
    replay::Event next;
    Desync desync = Desync::None;
    uint32_t lastTick = 0;
    uint64_t passes = 0;
    // Not set back by startPlayback, so a handle left over from an earlier playback never matches
    // a newly opened file.
    FileHandle nextHandle = kFirstVirtualHandle;
    std::map<FileHandle, VirtualFile> open;
    std::map<std::string, std::vector<uint8_t>> written;
    std::map<std::string, std::vector<uint8_t>> read;

    static constexpr FileHandle kFirstVirtualHandle = 1 << 20;
};

Door& state()
{
    // Never deleted, so calls made while static objects are destroyed at exit still find a Door.
    static Door* instance = new Door;
    return *instance;
}

/** The file's name without its folder. */
std::string baseName(const char* path)
{
    if (path == nullptr) return {};
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

/** The next event of the segment, or false at its end. */
bool peekEvent(replay::Event** event)
{
    Door& d = state();
    // Repeated peeks give the same event; the reader moves on only after the taker clears peeked.
    if (!d.peeked) {
        if (!d.reader || !d.reader->next(&d.next)) return false;
        d.peeked = true;
    }
    *event = &d.next;
    return true;
}

/** Takes the next event when it is of `kind`; otherwise marks the playback out of step. */
bool takeEvent(replay::Event::Kind kind, Desync mismatch, replay::Event* out)
{
    Door& d = state();
    replay::Event* event = nullptr;
    if (!peekEvent(&event)) {
        if (d.desync == Desync::None) d.desync = Desync::Exhausted;
        return false;
    }
    if (event->kind != kind) {
        // Only the first mismatch is kept. The event stays in place for a later call: if tick()
        // meets a Pass, desync becomes TickExpected, yet the following pass() still takes that
        // Pass.
        if (d.desync == Desync::None) d.desync = mismatch;
        return false;
    }
    *out = *event;
    d.peeked = false;
    return true;
}

} // namespace

// --- recording ------------------------------------------------------------------

void startRecording()
{
    Door& d = state();
    d.segment = replay::Segment{};
    d.writer = replay::SegmentWriter(&d.segment);
    d.recordedReads.clear();
    d.recording = true;
}

void stopRecording()
{
    Door& d = state();
    d.writer.flush();
    d.recording = false;
}

bool recording() { return state().recording; }

const replay::Segment& recordedSegment()
{
    Door& d = state();
    // Flushed first, so the segment is complete up to now even while recording goes on. The
    // reference is to the door's own segment, which the next startRecording replaces.
    d.writer.flush();
    return d.segment;
}

// --- playing back ---------------------------------------------------------------

void startPlayback(const replay::Segment& segment)
{
    Door& d = state();
    // Ends and flushes a running recording before the reader is made, as the segment passed in may
    // be the door's own recordedSegment().
    stopRecording();
    d.playing = true;
    d.source = &segment;
    d.reader = std::make_unique<replay::SegmentReader>(segment);
    d.peeked = false;
    d.desync = Desync::None;
    d.lastTick = 0;
    d.passes = 0;
    d.open.clear();
    d.written.clear();
    d.read.clear();
}

void stopPlayback()
{
    // The desync, the pass count and the written and read files remain for the caller to look at
    // until the next startPlayback. Files still open are dropped, so what was written to them
    // never reaches written.
    Door& d = state();
    d.playing = false;
    d.source = nullptr;
    d.reader.reset();
    d.peeked = false;
    d.open.clear();
}

bool playingBack() { return state().playing; }

bool passAhead()
{
    // Only peeks: the Pass is left for pass() to take, and reaching the end here does not set
    // Exhausted.
    replay::Event* event = nullptr;
    return state().desync == Desync::None && peekEvent(&event) &&
           event->kind == replay::Event::Pass;
}

Desync desync() { return state().desync; }
uint64_t playedPasses() { return state().passes; }
const std::map<std::string, std::vector<uint8_t>>& writtenFiles() { return state().written; }
const std::map<std::string, std::vector<uint8_t>>& readFiles() { return state().read; }

// --- the device's side ------------------------------------------------------------

uint32_t tick(uint32_t portTicks)
{
    Door& d = state();
    if (d.playing) {
        replay::Event event;
        // Without a Tick event the last tick is repeated (0 if there was none), so the program's
        // clock stands still instead of jumping to the port's time.
        if (takeEvent(replay::Event::Tick, Desync::TickExpected, &event)) d.lastTick = event.value;
        return d.lastTick;
    }
    if (d.recording) d.writer.tick(portTicks);
    return portTicks;
}

bool pass(bool took, Message* message, WindowHandle window)
{
    Door& d = state();
    if (d.playing) {
        replay::Event event;
        if (!takeEvent(replay::Event::Pass, Desync::PassExpected, &event)) return false;
        // Passes that brought no message count too; a mismatch does not.
        ++d.passes;
        if (!event.took) return false;
        *message = Message{window, event.message, event.wparam, event.lparam};
        return true;
    }
    if (d.recording) {
        if (took)
            d.writer.pass(true, message->message, message->wparam, message->lparam);
        else
            d.writer.pass(false, 0, 0, 0);
    }
    return took;
}

bool answer(bool portAnswer)
{
    // Only a yes is recorded: a port that cannot send its window away (the runner, a
    // browser) answers no, and a replay without the answer stays the bytes it was.
    Door& d = state();
    if (d.playing) {
        replay::Event* next = nullptr;
        // A missing Answer means no and is not a mismatch: the event found instead stays for the
        // call it belongs to.
        if (d.desync != Desync::None || !peekEvent(&next) || next->kind != replay::Event::Answer)
            return false;
        d.peeked = false;
        return next->value != 0;
    }
    if (d.recording && portAnswer) d.writer.answer(true);
    return portAnswer;
}

void handLiveMessage(const Message& message)
{
    const ProgramHooks& hooks = programHooks();
    if (hooks.liveMessage != nullptr) hooks.liveMessage(hooks.context, message);
}

// --- the files' side --------------------------------------------------------------

bool filesVirtual() { return state().playing; }

FileHandle openFile(const char* path, uint32_t access, uint32_t /*disposition*/)
{
    Door& d = state();
    const std::string name = baseName(path);
    if (name.empty()) return kInvalidFile;
    VirtualFile file;
    file.name = name;
    // Only opens for reading have events, matching recordOpen. The event carries the base name as
    // data and, as value, whether the open succeeded; a recorded failure fails again without a
    // desync.
    if ((access & kGenericRead) != 0) {
        replay::Event event;
        if (!takeEvent(replay::Event::FileOpen, Desync::FileExpected, &event)) return kInvalidFile;
        if (std::string(reinterpret_cast<const char*>(event.data), event.size) != name) {
            if (d.desync == Desync::None) d.desync = Desync::FileExpected;
            return kInvalidFile;
        }
        if (event.value == 0) return kInvalidFile;
    } else {
        // Starts empty, even if written already has a file of that name.
        file.writing = true;
    }
    const FileHandle handle = d.nextHandle++;
    d.open.emplace(handle, std::move(file));
    return handle;
}

bool readFile(FileHandle file, void* buffer, uint32_t count, uint32_t* done)
{
    Door& d = state();
    if (done != nullptr) *done = 0;
    const auto it = d.open.find(file);
    if (it == d.open.end() || it->second.writing) return false;
    replay::Event event;
    if (!takeEvent(replay::Event::FileRead, Desync::FileExpected, &event)) return false;
    // A recorded read of 16 bytes cannot answer a request for 8: nothing is copied, done stays 0
    // and the playback is out of step.
    if (event.size > count) {
        if (d.desync == Desync::None) d.desync = Desync::FileExpected;
        return false;
    }
    if (event.size > 0) std::memcpy(buffer, event.data, event.size);
    if (done != nullptr) *done = static_cast<uint32_t>(event.size);
    // Gathers the data of successive reads under the base name: reads of 4 and 8 bytes leave 12. A
    // file opened and read twice appears twice over.
    std::vector<uint8_t>& seen = d.read[it->second.name];
    seen.insert(seen.end(), event.data, event.data + event.size);
    return event.value != 0;
}

bool writeFile(FileHandle file, const void* buffer, uint32_t count, uint32_t* done)
{
    Door& d = state();
    if (done != nullptr) *done = 0;
    const auto it = d.open.find(file);
    if (it == d.open.end() || !it->second.writing) return false;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    it->second.bytes.insert(it->second.bytes.end(), bytes, bytes + count);
    if (done != nullptr) *done = count;
    return true;
}

bool closeFile(FileHandle file)
{
    Door& d = state();
    const auto it = d.open.find(file);
    if (it == d.open.end()) return false;
    // Replaces what an earlier close left under the same base name, so "a/x" and "b/x" share one
    // entry.
    if (it->second.writing) d.written[it->second.name] = std::move(it->second.bytes);
    d.open.erase(it);
    return true;
}

bool deleteFile(const char* path) { return state().written.erase(baseName(path)) > 0; }

bool replaceFile(const char* from, const char* to)
{
    Door& d = state();
    const auto it = d.written.find(baseName(from));
    if (it == d.written.end()) return false;
    // The bytes are moved out before the erase, which ends the iterator. This also keeps the file
    // when both names are equal.
    std::vector<uint8_t> bytes = std::move(it->second);
    d.written.erase(it);
    d.written[baseName(to)] = std::move(bytes);
    return true;
}

void recordOpen(const char* path, uint32_t access, FileHandle result)
{
    Door& d = state();
    if (!d.recording || (access & kGenericRead) == 0) return;
    // A failed open is recorded as well, so that playback fails at the same point.
    d.writer.fileOpen(baseName(path), result != kInvalidFile);
    if (result != kInvalidFile) d.recordedReads.insert(result);
}

void recordRead(FileHandle file, const void* buffer, uint32_t done, bool ok)
{
    Door& d = state();
    // Reads through a handle opened before the recording began are left out, since playback would
    // have no FileOpen for them.
    if (!d.recording || d.recordedReads.count(file) == 0) return;
    d.writer.fileRead(static_cast<const uint8_t*>(buffer), done, ok);
}

// Forgotten even when not recording, so a later file given the same handle is not taken for a
// recorded one.
void recordClose(FileHandle file) { state().recordedReads.erase(file); }

} // namespace door
