/** @file png_io.h  PNG files of RGB565 frames and RGB or RGBA images, for the runner (native
 *  and WebAssembly), the tests, the asset contact sheet and the icons: one reader and one
 *  writer, on stb (Debian's libstb-dev), the same code on every platform. */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Writes a width x height RGB565 image (row-major) as an 8-bit RGB PNG, each pixel
 *  widened by widenRgb565 (platform/pixel565.h), so 0xFFFF is white. */
bool writePng565(const std::string& path, const uint16_t* pixels, int width, int height);
/** Writes 8-bit RGB triples, row-major. */
bool writePngRgb(const std::string& path, const uint8_t* rgb, int width, int height);
/** Writes 8-bit RGBA quadruples (straight alpha), row-major. */
bool writePngRgba(const std::string& path, const uint8_t* rgba, int width, int height);
/** Reads a PNG as 8-bit RGB triples (an alpha channel is dropped); false when it cannot
 *  be read. */
bool readPngRgb(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height);
/** Reads a PNG as 8-bit RGBA quadruples (opaque where it has no alpha); false when it
 *  cannot be read. */
bool readPngRgba(const std::string& path, std::vector<uint8_t>* rgba, int* width, int* height);
