/** @file assets.cpp  Writes every resource file. */
#include "assets.h"

#include "formats.h"
#include "models.h"
#include "pictures.h"
#include "sheet.h"
#include "sounds.h"

#include <cstdio>
#include <filesystem>

namespace assetgen {

namespace {

// Pads the number with zeros to three digits, so 7 with ".bmp" gives "007.bmp"; a number above 999
// keeps all its digits.
std::string numbered(const std::filesystem::path& folder, int number, const char* extension)
{
    // Room for the longest int (11 characters with its sign), a four-character extension and the
    // terminator; snprintf cuts off a longer extension.
    char name[16];
    std::snprintf(name, sizeof name, "%03d%s", number, extension);
    return (folder / name).string();
}

bool write(const std::string& path, const Bytes& bytes)
{
    if (writeFile(path, bytes)) return true;
    std::fprintf(stderr, "vemra-assetgen: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

bool writeAssets(const std::string& dir)
{
    namespace fs = std::filesystem;
    const fs::path root(dir);
    // Passing an error_code keeps a failed folder creation from throwing.
    std::error_code ec;
    for (const char* sub : {"bmp", "wave", "idm"})
        fs::create_directories(root / sub, ec);

    // Each write stands to the left of "&& ok", so one failure makes the result false but the
    // remaining files are still attempted.
    bool ok = true;
    // Kept in a variable because the contact sheet needs the pictures again after the loop.
    const std::vector<Picture> pictures = makePictures();
    for (const Picture& p : pictures)
        ok = write(numbered(root / "bmp", p.number, ".bmp"), encodeBitmap(p.bitmap)) && ok;
    for (const Sound& s : makeSounds())
        ok = write(numbered(root / "wave", s.number, ".wav"), encodeWave(s.samples)) && ok;
    for (const Model& m : makeModels())
        ok = write(numbered(root / "idm", m.number, ".p3d"), encodeModel(m.parts)) && ok;
    if (!writeContactSheet(pictures, (root / "sheet.png").string())) {
        std::fprintf(stderr, "vemra-assetgen: cannot write %s\n",
                     (root / "sheet.png").string().c_str());
        ok = false;
    }
    return ok;
}

} // namespace assetgen
