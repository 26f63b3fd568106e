/** @file png_io.h  PNG files of RGB565 frames and RGB images, for the runner, the tests
 *  and the asset contact sheet. */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Writes a width x height RGB565 image (row-major) as an 8-bit RGB PNG, each pixel
 *  widened by widenRgb565 (platform/pixel565.h), so 0xFFFF is white. */
bool writePng565(const std::string& path, const uint16_t* pixels, int width, int height);
/** Writes 8-bit RGB triples, row-major. */
bool writePngRgb(const std::string& path, const uint8_t* rgb, int width, int height);
/** Reads any PNG as 8-bit RGB triples; false when it cannot be read. */
bool readPngRgb(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height);
