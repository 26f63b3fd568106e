/** @file wave_queue.cpp  Queue and playback of wave buffers for the SDL audio callback. */
#include "platform/sdl/wave_queue.h"

#include "base/byte_order.h"

#include <cstring>

namespace sdlbackend {

// The ring starts with 16 slots and never has zero: at() takes indexes modulo the storage size,
// and append() grows it by doubling.
WaveQueue::WaveQueue(SampleFormat format) : format_(format), entries_(16) {}

void WaveQueue::append(const WaveHeader* header)
{
    if (header == nullptr || header->data == nullptr || header->length == 0) return;
    if (count_ == entries_.size()) {
        std::vector<Entry> grown(entries_.size() * 2);
        // Copying through at() unrolls the ring, so the oldest entry lands in slot 0 and head_ can
        // restart there. With head_ at 5 of 16, slots 5..15 and then 0..4 become 0..15.
        for (size_t i = 0; i < count_; ++i)
            grown[i] = at(i);
        entries_.swap(grown);
        head_ = 0;
    }
    entries_[(head_ + count_) % entries_.size()] = Entry{header, header->data, header->length, 0};
    ++count_;
}

void WaveQueue::clear()
{
    head_ = 0;
    count_ = 0;
}

void WaveQueue::remove(const WaveHeader* header)
{
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i) {
        const Entry entry = at(i);
        // Compacts in place and keeps the play order: kept never passes i, so no unread entry is
        // overwritten.
        if (entry.header != header) at(kept++) = entry;
    }
    count_ = kept;
    if (count_ == 0) head_ = 0;
}

void WaveQueue::fill(uint8_t* out, size_t length)
{
    size_t written = 0;
    while (written < length && count_ > 0) {
        Entry& entry = at(0);
        const size_t left = entry.length - entry.position;
        // Takes the smaller of what the front entry has left and what out still needs; an
        // unfinished entry keeps its position for the next call.
        const size_t n = left < length - written ? left : length - written;
        std::memcpy(out + written, entry.data + entry.position, n);
        entry.position += static_cast<uint32_t>(n);
        written += n;
        if (entry.position == entry.length) {
            head_ = (head_ + 1) % entries_.size();
            --count_;
        }
    }
    applyVolume(out, written);
    const uint8_t silence = format_ == SampleFormat::Unsigned8 ? 128 : 0;
    std::memset(out + written, silence, length - written);
}

void WaveQueue::applyVolume(uint8_t* out, size_t length) const
{
    if (volume_ == 0xFFFF) return;
    const int32_t level = volume_;
    if (format_ == SampleFormat::Unsigned8) {
        for (size_t i = 0; i < length; ++i) {
            // Scales the distance from the midpoint 128: byte 0 at level 32767 gives -128 * 32767
            // / 65535 = -63, stored as 65.
            const int32_t sample = out[i] - 128;
            out[i] = static_cast<uint8_t>(128 + sample * level / 0xFFFF);
        }
        return;
    }
    for (size_t i = 0; i + 1 < length; i += 2) {
        const auto sample = static_cast<int16_t>(getLe16(out + i));
        // The product fits in 32 bits even at the extreme, -32768 * 65534.
        putLe16(out + i, static_cast<uint16_t>(static_cast<int32_t>(sample) * level / 0xFFFF));
    }
}

} // namespace sdlbackend
