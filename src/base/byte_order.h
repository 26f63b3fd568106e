/** @file byte_order.h  Little-endian fields of every file the program, its tools and its
 *  tests read or write (settings, suspended game, replays, bitmaps, WAVEs, P3D models),
 *  read and written one byte at a time, so that the layout is the same on every machine.
 *
 *  Three ways in: fixed offsets into bytes whose size the caller has checked
 *  (getLe32(p + 8), putLe32(p + 8, v)); LeWriter, which appends fields to a byte vector;
 *  and LeReader, which reads fields in order from outside data and never past its end. */
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

inline void putLe16(uint8_t* out, uint16_t v)
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}

inline void putLe32(uint8_t* out, uint32_t v)
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

inline void putLe64(uint8_t* out, uint64_t v)
{
    putLe32(out, static_cast<uint32_t>(v));
    putLe32(out + 4, static_cast<uint32_t>(v >> 32));
}

inline void putLeI32(uint8_t* out, int32_t v) { putLe32(out, static_cast<uint32_t>(v)); }
/** A float as its IEEE-754 bits. */
inline void putLeF32(uint8_t* out, float v) { putLe32(out, std::bit_cast<uint32_t>(v)); }
/** A double as its IEEE-754 bits. */
inline void putLeF64(uint8_t* out, double v) { putLe64(out, std::bit_cast<uint64_t>(v)); }

inline uint16_t getLe16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

inline uint32_t getLe32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

inline uint64_t getLe64(const uint8_t* in)
{
    return getLe32(in) | (static_cast<uint64_t>(getLe32(in + 4)) << 32);
}

inline int32_t getLeI32(const uint8_t* in) { return static_cast<int32_t>(getLe32(in)); }
inline float getLeF32(const uint8_t* in) { return std::bit_cast<float>(getLe32(in)); }
inline double getLeF64(const uint8_t* in) { return std::bit_cast<double>(getLe64(in)); }

/** Appends little-endian fields to a byte vector (the writers of whole files). */
class LeWriter {
  public:
    explicit LeWriter(std::vector<uint8_t>& out) : out_(out) {}

    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) { putLe16(grow(2), v); }
    void u32(uint32_t v) { putLe32(grow(4), v); }
    void i32(int32_t v) { putLeI32(grow(4), v); }
    void f32(float v) { putLeF32(grow(4), v); }
    /** The characters of a tag ("RIFF", "P3D"), without a terminator. */
    void tag(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }
    void bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }

  private:
    uint8_t* grow(size_t n)
    {
        out_.resize(out_.size() + n);
        return out_.data() + out_.size() - n;
    }

    std::vector<uint8_t>& out_;
};

/** Reads little-endian fields in order from outside data. A read that would pass the end
 *  reads nothing, gives 0 and leaves the reader failed (ok() false) from then on, so a
 *  parser may read a whole record and check ok() once. */
class LeReader {
  public:
    LeReader(const uint8_t* data, size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

    bool ok() const { return ok_; }
    size_t offset() const { return at_; }
    size_t remaining() const { return size_ - at_; }

    uint8_t u8()
    {
        const uint8_t* p = take(1);
        return p == nullptr ? 0 : p[0];
    }
    uint16_t u16()
    {
        const uint8_t* p = take(2);
        return p == nullptr ? 0 : getLe16(p);
    }
    uint32_t u32()
    {
        const uint8_t* p = take(4);
        return p == nullptr ? 0 : getLe32(p);
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    /** The next `n` bytes as they stand, or nullptr when fewer remain. */
    const uint8_t* bytes(size_t n) { return take(n); }
    /** Passes over `n` bytes; false (and failed) when fewer remain. */
    bool skip(size_t n)
    {
        take(n);
        return ok_;
    }
    /** True when the next bytes are `text` (a tag); they are passed over when they are. */
    bool tag(std::string_view text)
    {
        if (!ok_ || remaining() < text.size() ||
            std::string_view(reinterpret_cast<const char*>(data_ + at_), text.size()) != text)
            return false;
        at_ += text.size();
        return true;
    }

  private:
    const uint8_t* take(size_t n)
    {
        if (!ok_ || n > size_ - at_) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* p = data_ + at_;
        at_ += n;
        return p;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};
