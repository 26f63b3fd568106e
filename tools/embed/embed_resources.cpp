/** @file embed_resources.cpp  Build tool: turns the generated resource files into a C++
 *  source holding their bytes and the table that findResource searches.
 *
 *  Usage: vemra-embed OUTPUT.cpp ASSETDIR [--pack-bitmaps] [--make LIST] [--late LIST]
 *  Takes ASSETDIR/bmp/NNN.bmp (bitmaps), ASSETDIR/wave/NNN.wav (WAVE) and
 *  ASSETDIR/idm/NNN.p3d (IDM models); NNN is the resource number.
 *
 *  The bytes are stored as they are, so that the game reads them in place with no work at
 *  start-up. The module goes over the network compressed (the site's brotli and gzip
 *  copies), which packs the bitmaps to about a third; bytes deflated here could not be
 *  packed again and would be no smaller in gzip and larger in brotli. Most large bitmaps
 *  are dithered by error diffusion, a noise that no coder cheap enough to unpack at
 *  start-up packs much further.
 *
 *  --make LIST names sounds and models (wave/NNN, idm/NNN, or FOLDER/ * for all of a folder,
 *  separated by commas) that the program makes at start-up with the generator instead
 *  (made_resources.h); pictures are made late (--late):
 *  for each the source holds its size and the SHA-256 of its file, and room for the bytes.
 *  The browser build makes its sounds and models so (assets/CMakeLists.txt).
 *
 *  --late LIST names bitmaps (bmp/NNN or bmp/ *) painted after the program has started
 *  (late pictures, made_resources.h): the source holds the same size, hash and room, and
 *  the table lists each without its bytes until it is painted. The browser build paints
 *  all its pictures but the first one shown so.
 *
 *  --pack-bitmaps carries every 8-bit bitmap that is not made in the packed form of
 *  base/bitmap_pack.h (checked here to unpack to the file), which the browser's brotli
 *  packs about a twentieth smaller; the program rebuilds the files on the first look-up. */
#include "base/bitmap_pack.h"
#include "base/sha256.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
    int id;
    const char* type;
    std::vector<unsigned char> bytes;
    bool made = false; ///< made at start-up: only its size and hash are written
    bool late = false; ///< a late picture: its size and hash, and no bytes until painted
    std::vector<unsigned char> packed = {}; ///< carried packed (a bitmap), when not empty
};

/** Whether LIST (FOLDER/NNN or FOLDER/ *, comma-separated) names resource `id` of `folder`. */
bool listed(const std::string& list, const std::string& folder, int id)
{
    size_t at = 0;
    while (at <= list.size()) {
        const size_t end = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, end - at);
        const size_t slash = item.find('/');
        if (slash != std::string::npos && item.substr(0, slash) == folder) {
            const std::string number = item.substr(slash + 1);
            if (number == "*") return true;
            if (!number.empty() && number.size() <= 5 &&
                number.find_first_not_of("0123456789") == std::string::npos &&
                std::stoi(number) == id)
                return true;
        }
        at = end + 1;
    }
    return false;
}

/** Whether every item of LIST has the form FOLDER/NNN or FOLDER/ * of a known folder. */
bool wellFormed(const std::string& list)
{
    size_t at = 0;
    while (at <= list.size()) {
        const size_t end = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, end - at);
        const size_t slash = item.find('/');
        if (slash == std::string::npos) return false;
        const std::string folder = item.substr(0, slash), number = item.substr(slash + 1);
        if (folder != "bmp" && folder != "wave" && folder != "idm") return false;
        if (number != "*" && (number.empty() || number.size() > 5 ||
                              number.find_first_not_of("0123456789") != std::string::npos))
            return false;
        at = end + 1;
    }
    return true;
}

/** Whether LIST is well formed and names only resources of the folders given. */
bool namesOnly(const std::string& list, std::initializer_list<std::string_view> folders)
{
    if (!wellFormed(list)) return false;
    size_t at = 0;
    while (at <= list.size()) {
        const size_t slash = list.find('/', at);
        const std::string_view folder = std::string_view(list).substr(at, slash - at);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) return false;
        at = std::min(list.find(',', at), list.size()) + 1;
    }
    return true;
}

bool numberOf(const fs::path& file, int* id)
{
    const std::string stem = file.stem().string();
    if (stem.empty() || stem.size() > 5) return false;
    for (char c : stem)
        if (c < '0' || c > '9') return false;
    *id = std::stoi(stem);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string makeList, lateList;
    bool packBitmaps = false, usage = argc < 3;
    for (int i = 3; i < argc && !usage; ++i) {
        const std::string option = argv[i];
        if (option == "--pack-bitmaps")
            packBitmaps = true;
        else if (option == "--make" && i + 1 < argc && namesOnly(argv[i + 1], {"wave", "idm"}))
            makeList = argv[++i];
        else if (option == "--late" && i + 1 < argc && namesOnly(argv[i + 1], {"bmp"}))
            lateList = argv[++i];
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: vemra-embed OUTPUT.cpp ASSETDIR [--pack-bitmaps] "
                             "[--make wave/NNN,idm/NNN,...] [--late bmp/NNN,...]\n");
        return 2;
    }
    const fs::path assets = argv[2];
    const struct {
        const char* folder;
        const char* extension;
        const char* type;
    } kinds[] = {{"bmp", ".bmp", "ResourceType::Bitmap"},
                 {"wave", ".wav", "ResourceType::Wave"},
                 {"idm", ".p3d", "ResourceType::Idm"}};

    std::vector<Entry> entries;
    for (const auto& kind : kinds) {
        const fs::path folder = assets / kind.folder;
        if (!fs::is_directory(folder)) continue;
        for (const auto& item : fs::directory_iterator(folder)) {
            int id = 0;
            if (!item.is_regular_file() || item.path().extension() != kind.extension ||
                !numberOf(item.path(), &id))
                continue;
            std::ifstream in(item.path(), std::ios::binary);
            Entry e{id,
                    kind.type,
                    {std::istreambuf_iterator<char>(in), {}},
                    listed(makeList, kind.folder, id),
                    listed(lateList, kind.folder, id)};
            if (e.late) e.made = false;
            entries.push_back(std::move(e));
        }
    }
    for (Entry& e : entries) {
        if (!packBitmaps || e.made || e.late || std::string(e.type) != "ResourceType::Bitmap")
            continue;
        e.packed = packBitmap(e.bytes.data(), e.bytes.size());
        std::vector<unsigned char> back(e.bytes.size());
        if (!e.packed.empty() &&
            (!unpackBitmap(e.packed.data(), e.packed.size(), back.data(), back.size()) ||
             back != e.bytes)) {
            std::fprintf(stderr, "vemra-embed: bitmap %d does not unpack to its file\n", e.id);
            return 1;
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::string(a.type) != b.type ? std::string(a.type) < b.type : a.id < b.id;
    });

    fs::create_directories(fs::path(argv[1]).parent_path());
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    size_t madeCount = 0, packedCount = 0, lateCount = 0;
    for (const Entry& e : entries) {
        madeCount += e.made ? 1 : 0;
        lateCount += e.late ? 1 : 0;
        packedCount += e.packed.empty() ? 0 : 1;
    }
    std::fprintf(
        out, "// Generated by vemra-embed from the files of the asset generator. Do not edit.\n");
    std::fprintf(out, "#include \"platform/resources.h\"\n");
    if (madeCount + lateCount > 0) std::fprintf(out, "#include \"made_resources.h\"\n");
    std::fprintf(out, "\nnamespace {\n");
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& bytes = entries[i].bytes;
        if (entries[i].made || entries[i].late || !entries[i].packed.empty()) {
            // Room for the bytes made, painted or unpacked at start-up (zero until then: no bytes
            // in the file).
            std::fprintf(out, "alignas(4) uint8_t kData%zu[%zu];\n", i,
                         std::max<size_t>(bytes.size(), 1));
        }
        if (!entries[i].packed.empty()) {
            std::fprintf(out, "const uint8_t kPacked%zu[] = {", i);
            const auto& packed = entries[i].packed;
            for (size_t j = 0; j < packed.size(); ++j)
                std::fprintf(out, "%s%u,", (j % 24 == 0) ? "\n" : "", packed[j]);
            std::fprintf(out, "};\n");
        }
        if (entries[i].made || entries[i].late || !entries[i].packed.empty()) continue;
        std::fprintf(out, "alignas(4) const uint8_t kData%zu[] = {", i);
        for (size_t j = 0; j < bytes.size(); ++j)
            std::fprintf(out, "%s%u,", (j % 24 == 0) ? "\n" : "", bytes[j]);
        if (bytes.empty()) std::fprintf(out, "0");
        std::fprintf(out, "};\n");
    }
    // With resources made or unpacked at start-up the table is filled in then, so it is not
    // const.
    std::fprintf(out, "%sResourceEntry kEntries[] = {\n",
                 madeCount + packedCount + lateCount > 0 ? "" : "const ");
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].late) // no bytes until it is painted
            std::fprintf(out, "    {%d, %s, nullptr, %zu},\n", entries[i].id, entries[i].type,
                         entries[i].bytes.size());
        else
            std::fprintf(out, "    {%d, %s, kData%zu, %zu},\n", entries[i].id, entries[i].type, i,
                         entries[i].bytes.size());
    }
    if (entries.empty()) std::fprintf(out, "    {0, ResourceType::Bitmap, nullptr, 0},\n");
    std::fprintf(out, "};\n");

    // One list per kind, each made by the maker of its kind (made_resources.h).
    const struct {
        const char* type;
        const char* list;
        const char* maker;
    } makers[] = {{"ResourceType::Wave", "kMadeWaves", "makeSoundResources"},
                  {"ResourceType::Idm", "kMadeModels", "makeModelResources"}};
    std::string calls;
    if (packedCount > 0) {
        std::fprintf(out, "PackedResource kPacked[] = {\n");
        for (size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].packed.empty())
                std::fprintf(out,
                             "    {&kEntries[%zu], kData%zu, kPacked%zu, sizeof kPacked%zu},\n", i,
                             i, i, i);
        std::fprintf(out, "};\n");
        calls += "    static const size_t keptPacked = unpackResources(kPacked, " +
                 std::to_string(packedCount) + ");\n    (void)keptPacked;\n";
    }
    // Writes the list of the entries that `in` picks, with the size and hash each must have;
    // gives how many it holds.
    const auto writeList = [&](const char* name, auto in) {
        size_t n = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!in(entries[i])) continue;
            if (n++ == 0) std::fprintf(out, "MadeResource %s[] = {\n", name);
            const Sha256::Digest hash =
                Sha256::of(entries[i].bytes.data(), entries[i].bytes.size());
            std::fprintf(out, "    {&kEntries[%zu], kData%zu, {", i, i);
            for (size_t j = 0; j < hash.size(); ++j)
                std::fprintf(out, "%s%u", j == 0 ? "" : ",", hash[j]);
            std::fprintf(out, "}},\n");
        }
        if (n > 0) std::fprintf(out, "};\n");
        return n;
    };
    if (writeList("kLateBitmaps", [](const Entry& e) { return e.late; }) > 0)
        calls += "    static const bool lateRegistered = (registerLatePictures(kLateBitmaps, " +
                 std::to_string(lateCount) + "), true);\n    (void)lateRegistered;\n";
    for (const auto& maker : makers) {
        const size_t n = writeList(maker.list, [&](const Entry& e) {
            return e.made && std::string(e.type) == maker.type;
        });
        if (n == 0) continue;
        const std::string kept = std::string("kept") + (maker.list + 5);
        calls += "    static const size_t " + kept + " = " + maker.maker + "(" + maker.list + ", " +
                 std::to_string(n) + ");\n    (void)" + kept + ";\n";
    }
    std::fprintf(out, "} // namespace\n\nResourceTable embeddedResources()\n{\n");
    if (!calls.empty())
        std::fprintf(out, "    // Unpacked, made and registered once, on the first look-up.\n%s",
                     calls.c_str());
    std::fprintf(out, "    return {kEntries, %zu};\n}\n", entries.size());
    std::fclose(out);
    return 0;
}
