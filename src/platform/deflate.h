/** @file deflate.h  zlib streams (deflate), from stb's well-used implementation. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** Packs bytes into a zlib stream. */
std::vector<uint8_t> deflateBytes(const uint8_t* data, size_t size);

/** Unpacks a zlib stream that must give exactly `expectedSize` bytes; never writes more.
 *  False for a damaged stream or another size. */
bool inflateBytes(const uint8_t* data, size_t size, size_t expectedSize, std::vector<uint8_t>* out);
