/** @file formats.cpp  Bitmap, WAVE and P3D encoders. */
#include "formats.h"

#include "base/byte_order.h"

#include <cstdio>

namespace assetgen {

// Turns images, samples and model parts into complete files in memory, which writeFile then puts
// on disk. Each encoder appends fields in file order through a LeWriter bound to its own byte
// vector, so the order of the calls is the format. Sizes and offsets are computed before the data
// they describe, since nothing is patched afterwards.
Bytes encodeBitmap(const IndexedImage& img)
{
    const uint32_t colours = img.bits == 4 ? 16 : 256;
    // Rounds the row's bits up to whole 32-bit words: 5 pixels at 4 bits are 20 bits, giving 4
    // bytes.
    const uint32_t rowBytes = ((static_cast<uint32_t>(img.width) * img.bits + 31) / 32) * 4;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(img.height);
    const uint32_t pixelOffset = 14 + 40 + colours * 4;

    Bytes b;
    LeWriter out(b);
    // File header.
    out.tag("BM");
    out.u32(pixelOffset + imageBytes);
    out.u32(0);
    out.u32(pixelOffset);
    // Information header.
    out.u32(40);
    out.u32(static_cast<uint32_t>(img.width));
    out.u32(static_cast<uint32_t>(img.height)); // positive: bottom-up rows
    out.u16(1);
    out.u16(static_cast<uint16_t>(img.bits));
    out.u32(0); // no compression
    out.u32(imageBytes);
    out.u32(2835);
    out.u32(2835);
    out.u32(colours);
    out.u32(colours);
    for (uint32_t i = 0; i < colours; ++i) {
        // The header promises a full table, so a short palette is filled up with default entries;
        // otherwise the pixels would start before pixelOffset.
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
    LeWriter out(b);
    out.tag("RIFF");
    // Counts everything after this field, pad included: 5 samples give 4 + 26 + 12 + 14 = 56, in a
    // file of 64 bytes.
    out.u32(4 + (8 + 18) + (8 + 4) + (8 + n + pad));
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(18);
    out.u16(1);           // PCM
    out.u16(1);           // mono
    out.u32(kSampleRate); // samples per second
    out.u32(kSampleRate); // bytes per second
    out.u16(1);           // block alignment
    out.u16(8);           // bits per sample
    out.u16(0);           // extra size
    out.tag("fact");
    out.u32(4);
    out.u32(n);
    out.tag("data");
    // The chunk length leaves out the pad byte, though the RIFF size counts it.
    out.u32(n);
    b.insert(b.end(), samples.begin(), samples.end());
    if (pad) b.push_back(0);
    return b;
}

Bytes encodeModel(const std::vector<ModelPart>& parts)
{
    Bytes b;
    LeWriter out(b);
    out.tag("P3D");
    out.u32(static_cast<uint32_t>(parts.size()));
    for (const ModelPart& part : parts) {
        out.u32(static_cast<uint32_t>(part.vertices.size()));
        for (const ModelVertex& v : part.vertices) {
            for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz})
                out.f32(f);
            out.u16(v.colour);
            out.u16(0); // reserved
        }
        const ModelMaterial& m = part.material;
        for (const float* group : {m.ambient, m.diffuse, m.specular, m.emissive})
            for (int i = 0; i < 3; ++i)
                out.f32(group[i]);
    }
    return b;
}

bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the test so that it happens even after a short write; it also flushes
    // buffered bytes, so a late disk error still returns false.
    return std::fclose(f) == 0 && ok;
}

} // namespace assetgen
