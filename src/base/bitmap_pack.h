/** @file bitmap_pack.h  A reversible rearrangement of an 8-bit bitmap file that the
 *  browser's brotli and gzip pack smaller (the browser build carries its bitmaps so and
 *  rebuilds the files at start-up, in well under a millisecond each).
 *
 *  The palette is sorted by green, red, then blue (a stable sort), the pixels are renumbered
 *  to match, and each pair of rows is interleaved pixel by pixel, so that every other byte
 *  follows the pixel above it: a coder that models a byte by the one or two before it (as
 *  brotli does) then sees the neighbour above as well as the one to the left. The packed
 *  form is the file with its palette sorted, the 256 original numbers of the sorted entries,
 *  then the renumbered, interleaved rows; it is 256 bytes longer than the file. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** The packed form of an uncompressed 8-bit bitmap file (40-byte information header, a full
 *  palette of 256 entries right after it, rows bottom-up to the file's end); empty for any
 *  other file, which is then carried as it is. */
std::vector<uint8_t> packBitmap(const uint8_t* file, size_t size);

/** Rebuilds the file of `fileSize` bytes from its packed form into `out` (fileSize bytes).
 *  False, with `out` left unspecified, when `packed` is not the packed form of a file of
 *  that size (a palette number repeated or missing, a wrong size or layout). */
bool unpackBitmap(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t fileSize);
