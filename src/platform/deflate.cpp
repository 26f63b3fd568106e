/** @file deflate.cpp  zlib streams through stb (Debian's libstb-dev headers, compiled here
 *  so that every platform, the browser included, has the same code). */
#include "platform/deflate.h"

#include <climits>
#include <cstdlib>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_THREAD_LOCALS
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace {
constexpr int kQuality = 64; // stb's matcher: longer chains find more of a replay's repeats
}

std::vector<uint8_t> deflateBytes(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(INT_MAX)) return {};
    int packedSize = 0;
    unsigned char* packed = stbi_zlib_compress(const_cast<unsigned char*>(data),
                                               static_cast<int>(size), &packedSize, kQuality);
    if (packed == nullptr) return {};
    std::vector<uint8_t> out(packed, packed + packedSize);
    STBIW_FREE(packed);
    return out;
}

bool inflateBytes(const uint8_t* data, size_t size, size_t expectedSize, std::vector<uint8_t>* out)
{
    out->clear();
    if (size > static_cast<size_t>(INT_MAX) || expectedSize > static_cast<size_t>(INT_MAX))
        return false;
    // One byte more than expected, so that a stream that gives more is told apart.
    out->resize(expectedSize + 1);
    const int got =
        stbi_zlib_decode_buffer(reinterpret_cast<char*>(out->data()), static_cast<int>(out->size()),
                                reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (got < 0 || static_cast<size_t>(got) != expectedSize) {
        out->clear();
        return false;
    }
    out->resize(expectedSize);
    return true;
}
