/** @file deflate.h  zlib streams (deflate): our own packer, stb's well-used unpacker. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** Packs bytes into a zlib stream: deflateDynamic's, checked by unpacking it again, or
 *  stb's where that fails or is smaller (small data). Empty when the data is too large
 *  (over 2 GB) or no stream unpacks to it. */
std::vector<uint8_t> deflateBytes(const uint8_t* data, size_t size);

/** Packs bytes into a zlib stream of deflate blocks with Huffman codes made for the data
 *  (LZ77 over a 32 KB window); deflateBytes checks and uses it. */
std::vector<uint8_t> deflateDynamic(const uint8_t* data, size_t size);

/** Unpacks a zlib stream that must give exactly `expectedSize` bytes; never writes more.
 *  False for a damaged stream or another size. */
bool inflateBytes(const uint8_t* data, size_t size, size_t expectedSize, std::vector<uint8_t>* out);
