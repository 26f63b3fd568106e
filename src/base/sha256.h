/** @file sha256.h  SHA-256 (FIPS 180-4), for the identity of a replay's game. The runner
 *  links no crypto library, and this one digest is all it needs. */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
  public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    void update(const void* data, size_t size);
    /** The digest of everything given; the object is spent afterwards. */
    Digest finish();

    static Digest of(const void* data, size_t size);
    static std::string hex(const Digest& digest);

  private:
    void block(const uint8_t* data);

    uint32_t state_[8];
    uint8_t buffer_[64];
    size_t buffered_ = 0;
    uint64_t length_ = 0; ///< bytes given
};
