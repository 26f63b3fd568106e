/** @file wave_queue.h  The buffers queued on the desktop's wave-output device and the
 *  mixing-free playback of them: buffers play one after another, in the order they were
 *  written, at the device's volume; silence fills the gaps.
 *
 *  The queue is not thread-safe by itself: the SDL backend holds the audio device's
 *  lock around every call made from the game's thread, while the audio thread calls
 *  fill(). Only append() allocates, and only when the queue outgrows its storage. */
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdlbackend {

/** Sample layouts the device accepts: one channel of 8-bit unsigned or 16-bit signed
 *  little-endian samples. */
enum class SampleFormat : uint8_t { Unsigned8, Signed16 };

class WaveQueue {
  public:
    explicit WaveQueue(SampleFormat format = SampleFormat::Unsigned8);

    /** Queues the header's samples (address and length are read now) behind whatever
     *  is queued. A buffer without samples is ignored. */
    void append(const WaveHeader* header);
    /** Stops what plays and forgets every queued buffer. */
    void clear();
    /** Forgets every queued entry of this header (its memory is about to go away). */
    void remove(const WaveHeader* header);
    /** Level 0..65535 applied to every sample that is filled from now on. */
    void setVolume(uint16_t level) { volume_ = level; }
    uint16_t volume() const { return volume_; }
    size_t size() const { return count_; }

    /** Writes the next `length` bytes of sound to `out`: the queued samples, scaled by
     *  the volume around the format's silence level, then silence. */
    void fill(uint8_t* out, size_t length);

  private:
    struct Entry {
        const WaveHeader* header;
        const uint8_t* data;
        uint32_t length;
        uint32_t position;
    };

    Entry& at(size_t index) { return entries_[(head_ + index) % entries_.size()]; }
    void applyVolume(uint8_t* out, size_t length) const;

    SampleFormat format_;
    uint16_t volume_ = 0xFFFF;
    std::vector<Entry> entries_; // ring buffer
    size_t head_ = 0;
    size_t count_ = 0;
};

} // namespace sdlbackend
