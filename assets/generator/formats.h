/** @file formats.h  The byte layouts the game reads: palettised bitmap files, 8-bit mono
 *  WAVE files and P3D models. All multi-byte fields are written little-endian. */
#pragma once

#include "palette.h"

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

using Bytes = std::vector<uint8_t>;

/** An uncompressed bitmap file of 8 (or 4) bits per pixel, rows bottom-up, each row
 *  padded to a multiple of four bytes, with a full palette of 256 (or 16) colours. */
Bytes encodeBitmap(const IndexedImage& img);

/** Sample rate of every effect, samples (= bytes) per second. */
constexpr int kSampleRate = 16000;
/** Offset of the first sample in the WAVE files. */
constexpr size_t kWaveDataOffset = 58;

/** A RIFF "WAVE" file: an 18-byte "fmt " chunk at 12 (PCM, mono, 16000 Hz, 8 bits), a
 *  4-byte "fact" chunk at 38 holding the sample count, the "data" chunk at 50 with the
 *  unsigned samples from 58, and a pad byte after an odd count. */
Bytes encodeWave(const std::vector<uint8_t>& samples);

/** One vertex of a model as the game stores it: position, unit normal, RGB565 colour. */
struct ModelVertex {
    float x, y, z;
    float nx, ny, nz;
    uint16_t colour;
};

struct ModelMaterial {
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float emissive[3];
};

/** A part: a triangle list and its material. */
struct ModelPart {
    std::vector<ModelVertex> vertices;
    ModelMaterial material;
};

/** "P3D", the part count, then per part its vertex count, 28-byte vertices (two
 *  reserved zero bytes each) and its 48-byte material. */
Bytes encodeModel(const std::vector<ModelPart>& parts);

bool writeFile(const std::string& path, const Bytes& bytes);

} // namespace assetgen
