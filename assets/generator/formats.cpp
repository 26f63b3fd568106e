/** @file formats.cpp  Bitmap, WAVE and P3D encoders. */
#include "formats.h"

#include <cstdio>
#include <cstring>

namespace assetgen {

namespace {

void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void putTag(Bytes& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(tag[i]));
}

void putFloat(Bytes& b, float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    put32(b, bits);
}

} // namespace

Bytes encodeBitmap(const IndexedImage& img)
{
    const uint32_t colours = img.bits == 4 ? 16 : 256;
    const uint32_t rowBytes = ((static_cast<uint32_t>(img.width) * img.bits + 31) / 32) * 4;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(img.height);
    const uint32_t pixelOffset = 14 + 40 + colours * 4;

    Bytes b;
    // File header.
    b.push_back('B');
    b.push_back('M');
    put32(b, pixelOffset + imageBytes);
    put32(b, 0);
    put32(b, pixelOffset);
    // Information header.
    put32(b, 40);
    put32(b, static_cast<uint32_t>(img.width));
    put32(b, static_cast<uint32_t>(img.height)); // positive: bottom-up rows
    put16(b, 1);
    put16(b, static_cast<uint32_t>(img.bits));
    put32(b, 0); // no compression
    put32(b, imageBytes);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, colours);
    put32(b, colours);
    for (uint32_t i = 0; i < colours; ++i) {
        const Rgb8 c = i < img.palette.size() ? img.palette[i] : Rgb8{};
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
        b.push_back(0);
    }
    for (int y = img.height - 1; y >= 0; --y) {
        Bytes row(rowBytes, 0);
        for (int x = 0; x < img.width; ++x) {
            const uint8_t v = img.index[static_cast<size_t>(y) * img.width + x];
            if (img.bits == 8)
                row[static_cast<size_t>(x)] = v;
            else
                row[static_cast<size_t>(x / 2)] |=
                    static_cast<uint8_t>(x % 2 == 0 ? v << 4 : v & 0x0F);
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

Bytes encodeWave(const std::vector<uint8_t>& samples)
{
    const uint32_t n = static_cast<uint32_t>(samples.size());
    const uint32_t pad = n % 2;
    Bytes b;
    putTag(b, "RIFF");
    put32(b, 4 + (8 + 18) + (8 + 4) + (8 + n + pad));
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 18);
    put16(b, 1);           // PCM
    put16(b, 1);           // mono
    put32(b, kSampleRate); // samples per second
    put32(b, kSampleRate); // bytes per second
    put16(b, 1);           // block alignment
    put16(b, 8);           // bits per sample
    put16(b, 0);           // extra size
    putTag(b, "fact");
    put32(b, 4);
    put32(b, n);
    putTag(b, "data");
    put32(b, n);
    b.insert(b.end(), samples.begin(), samples.end());
    if (pad) b.push_back(0);
    return b;
}

Bytes encodeModel(const std::vector<ModelPart>& parts)
{
    Bytes b{'P', '3', 'D'};
    put32(b, static_cast<uint32_t>(parts.size()));
    for (const ModelPart& part : parts) {
        put32(b, static_cast<uint32_t>(part.vertices.size()));
        for (const ModelVertex& v : part.vertices) {
            for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz})
                putFloat(b, f);
            put16(b, v.colour);
            put16(b, 0); // reserved
        }
        const ModelMaterial& m = part.material;
        for (const float* group : {m.ambient, m.diffuse, m.specular, m.emissive})
            for (int i = 0; i < 3; ++i)
                putFloat(b, group[i]);
    }
    return b;
}

bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace assetgen
