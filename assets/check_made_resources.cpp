/** @file check_made_resources.cpp  vemra-check-resources ASSETDIR: looks every resource up as
 *  the browser build's program does (the packed bitmaps rebuilt, the sounds and models made
 *  with the generator, the late pictures painted as the page's worker paints them and handed
 *  over) and fails unless each is byte for byte the file the build's generator wrote into
 *  ASSETDIR. The browser build runs it in Node after linking, so that a module whose
 *  generator or unpacking gives anything else is never published. Prints how long the first
 *  look-up (the rebuilding and making) and the painting took. */
#include "made_resources.h"
#include "platform/resources.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string fileOf(const std::string& dir, const ResourceEntry& e)
{
    const char* folder = e.type == ResourceType::Bitmap ? "bmp"
                         : e.type == ResourceType::Wave ? "wave"
                                                        : "idm";
    const char* extension = e.type == ResourceType::Bitmap ? ".bmp"
                            : e.type == ResourceType::Wave ? ".wav"
                                                           : ".p3d";
    char name[16];
    std::snprintf(name, sizeof name, "%03d", e.id);
    return dir + "/" + folder + "/" + name + extension;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemra-check-resources ASSETDIR\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const ResourceTable table = embeddedResources();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The late pictures, group by group, as the worker paints them for the page.
    const auto paintStart = std::chrono::steady_clock::now();
    size_t painted = 0, refused = 0;
    for (auto group = paintNextLatePictures(); !group.empty(); group = paintNextLatePictures())
        for (const auto& [number, bytes] : group) {
            ++painted;
            if (offerLatePicture(number, bytes.data(), bytes.size()) != Offer::Taken) {
                std::fprintf(stderr, "vemra-check-resources: bitmap %d as painted is refused\n",
                             number);
                ++refused;
            }
        }
    const double paintMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - paintStart)
            .count();
    size_t wrong = refused;
    for (size_t i = 0; i < table.count; ++i) {
        const ResourceEntry& e = table.entries[i];
        if (stillToMake(e)) {
            std::fprintf(stderr, "vemra-check-resources: bitmap %d was never painted\n", e.id);
            ++wrong;
            continue;
        }
        const std::string path = fileOf(argv[1], e);
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        const bool same = in.good() || in.eof();
        if (same && e.data != nullptr && file.size() == e.size &&
            std::equal(file.begin(), file.end(), e.data))
            continue;
        std::fprintf(stderr, "vemra-check-resources: resource %d is not %s\n", e.id, path.c_str());
        ++wrong;
    }
    if (wrong > 0) {
        std::fprintf(stderr,
                     "vemra-check-resources: %zu of %zu resources are not the build's files; "
                     "carry them as they are (assets/CMakeLists.txt)\n",
                     wrong, table.count);
        return 1;
    }
    std::printf("vemra-check-resources: all %zu resources are the build's files (first look-up "
                "%.1f ms; %zu late pictures painted in %.1f ms)\n",
                table.count, ms, painted, paintMs);
    return 0;
}
