/** @file made_resources.cpp  Resources made with the generator in the program: every sound
 *  and model at start-up, and pictures after it (late pictures), painted by a helper or on
 *  their first look-up. */
#include "made_resources.h"

#include "base/log.h"
#include "base/sha256.h"
#include "formats.h"
#include "models.h"
#include "pictures.h"
#include "resource_ids.h"
#include "sounds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

const char* kindOf(ResourceType type)
{
    switch (type) {
    case ResourceType::Bitmap: return "bitmap";
    case ResourceType::Wave: return "wave";
    case ResourceType::Idm: return "model";
    }
    return "resource";
}

/** Whether `size` bytes at `data` are the file the build wrote for the entry. */
bool isBuildsFile(const MadeResource& made, size_t expected, const uint8_t* data, size_t size)
{
    return size == expected && Sha256::of(data, size) == made.hash;
}

/** Keeps `bytes` as the entry's when they are the ones the build wrote. */
bool keep(MadeResource& made, const std::optional<assetgen::Bytes>& bytes)
{
    ResourceEntry& e = *made.entry;
    const size_t expected = e.size;
    e.data = nullptr;
    e.size = 0;
    if (!bytes) {
        std::fprintf(stderr, "resources: the generator has no %s %d; it is left out\n",
                     kindOf(e.type), e.id);
        return false;
    }
    if (!isBuildsFile(made, expected, bytes->data(), bytes->size())) {
        std::fprintf(stderr,
                     "resources: %s %d as made here (%zu bytes) is not the build's (%zu bytes); "
                     "it is left out\n",
                     kindOf(e.type), e.id, bytes->size(), expected);
        return false;
    }
    std::memcpy(made.buffer, bytes->data(), expected);
    e.data = made.buffer;
    e.size = expected;
    return true;
}

/** Keeps each listed resource of `type` that `make(number)` gives the build's bytes of. */
template <typename Make>
size_t makeEach(MadeResource* list, size_t count, ResourceType type, Make make)
{
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const ResourceEntry& e = *list[i].entry;
        if (keep(list[i], e.type == type ? make(e.id) : std::nullopt)) ++kept;
    }
    return kept;
}

// --- late pictures ---------------------------------------------------------------------

MadeResource* lateList = nullptr;
size_t lateCount = 0;
size_t nextLateGroup = 0;

/** The order a player meets the pictures in, each group painted together: the main menu
 *  and its letters, the carousel's grid, the options and the high scores, then the play
 *  screen (the lightning is painted over the arena, the ball's mask from its frames). */
const std::vector<std::vector<int>>& paintingOrder()
{
    static const std::vector<std::vector<int>> order = {
        {BitmapMainMenuBg, BitmapFont},
        {BitmapGridBg},
        {BitmapOptionsBg, BitmapSoundIcon, BitmapBarOn, BitmapBarOff},
        {BitmapHighScoresBg},
        {BitmapArena, BitmapLightningFrames, BitmapHudPanel},
        {BitmapBallFrames, BitmapBallMask},
        {BitmapOrbBody, BitmapOrbShadow, BitmapSparkMask, BitmapCoilLightMask,
         BitmapCoilLightColours, BitmapBoltFrames, BitmapShardMask},
    };
    return order;
}

MadeResource* lateOf(int id)
{
    for (size_t i = 0; i < lateCount; ++i)
        if (lateList[i].entry->id == id && lateList[i].entry->type == ResourceType::Bitmap)
            return &lateList[i];
    return nullptr;
}

bool waiting(const MadeResource& made) { return stillToMake(*made.entry); }

/** The registered late pictures in groups, in the painting order; one that the order does
 *  not name is a group of its own, last. */
std::vector<std::vector<int>> lateGroups()
{
    std::vector<std::vector<int>> groups;
    std::vector<int> named;
    for (const std::vector<int>& group : paintingOrder()) {
        std::vector<int> here;
        for (int id : group)
            if (lateOf(id) != nullptr) here.push_back(id);
        named.insert(named.end(), group.begin(), group.end());
        if (!here.empty()) groups.push_back(here);
    }
    for (size_t i = 0; i < lateCount; ++i) {
        const int id = lateList[i].entry->id;
        if (std::find(named.begin(), named.end(), id) == named.end()) groups.push_back({id});
    }
    return groups;
}

/** The bitmap of each number, as the generator writes it. */
std::vector<std::pair<int, assetgen::Bytes>> paint(const std::vector<int>& numbers)
{
    std::vector<std::pair<int, assetgen::Bytes>> out;
    for (const assetgen::Picture& p : assetgen::makePictures(numbers))
        out.emplace_back(p.number, assetgen::encodeBitmap(p.bitmap));
    return out;
}

/** Paints, here and now, the pictures of `id`'s group that are still waiting. */
void paintHere(int id, ResourceType type)
{
    MadeResource* wanted = type == ResourceType::Bitmap ? lateOf(id) : nullptr;
    if (wanted == nullptr || !waiting(*wanted)) return;
    std::vector<int> numbers{id};
    for (const std::vector<int>& group : lateGroups())
        if (std::find(group.begin(), group.end(), id) != group.end()) {
            numbers.clear();
            for (int member : group)
                if (waiting(*lateOf(member))) numbers.push_back(member);
        }
    const std::vector<std::pair<int, assetgen::Bytes>> painted = paint(numbers);
    for (int number : numbers) {
        std::optional<assetgen::Bytes> bytes;
        for (const auto& p : painted)
            if (p.first == number) bytes = p.second;
        keep(*lateOf(number), bytes);
    }
}

} // namespace

void registerLatePictures(MadeResource* list, size_t count)
{
    lateList = list;
    lateCount = list == nullptr ? 0 : count;
    nextLateGroup = 0;
    setLateResourceMaker(lateCount > 0 ? paintHere : nullptr);
}

Offer offerLatePicture(int id, const uint8_t* data, size_t size)
{
    embeddedResources(); // the embedded table registers its late pictures on its first use
    MadeResource* made = lateOf(id);
    if (made == nullptr) return Offer::Refused;
    if (!waiting(*made)) return made->entry->data != nullptr ? Offer::HadIt : Offer::Refused;
    if (data == nullptr || !isBuildsFile(*made, made->entry->size, data, size)) {
        logging::warning("resources: bitmap %d as painted beside the program is not the "
                         "build's; it is painted here when it is first drawn",
                         id);
        return Offer::Refused;
    }
    std::memcpy(made->buffer, data, size);
    made->entry->data = made->buffer;
    return Offer::Taken;
}

std::vector<std::pair<int, std::vector<uint8_t>>> paintNextLatePictures()
{
    embeddedResources();
    const std::vector<std::vector<int>> groups = lateGroups();
    if (nextLateGroup >= groups.size()) return {};
    return paint(groups[nextLateGroup++]);
}

#ifdef __EMSCRIPTEN__
// The page's painter: a worker runs its own instance of this module and calls
// vemra_paint_next until it gives 0, sending each picture to the page, which hands it to
// the program with vemra_take_picture.
namespace {
std::vector<std::pair<int, std::vector<uint8_t>>> lastPainted;
}

extern "C" {

/** Paints the next group of late pictures; how many pictures it holds (0: all are done). */
EMSCRIPTEN_KEEPALIVE int vemra_paint_next()
{
    lastPainted = paintNextLatePictures();
    return static_cast<int>(lastPainted.size());
}

EMSCRIPTEN_KEEPALIVE int vemra_painted_number(int i)
{
    return i >= 0 && static_cast<size_t>(i) < lastPainted.size() ? lastPainted[i].first : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* vemra_painted_data(int i)
{
    return i >= 0 && static_cast<size_t>(i) < lastPainted.size() ? lastPainted[i].second.data()
                                                                 : nullptr;
}

EMSCRIPTEN_KEEPALIVE int vemra_painted_size(int i)
{
    return i >= 0 && static_cast<size_t>(i) < lastPainted.size()
               ? static_cast<int>(lastPainted[i].second.size())
               : 0;
}

/** 1 when these bytes are picture `number` now, 2 when it had been painted here already,
 *  0 when they are refused. */
EMSCRIPTEN_KEEPALIVE int vemra_take_picture(int number, const uint8_t* data, int size)
{
    if (size < 0) return 0;
    switch (offerLatePicture(number, data, static_cast<size_t>(size))) {
    case Offer::Taken: return 1;
    case Offer::HadIt: return 2;
    case Offer::Refused: return 0;
    }
    return 0;
}

} // extern "C"
#endif

size_t makeSoundResources(MadeResource* list, size_t count)
{
    const std::vector<assetgen::Sound> sounds = assetgen::makeSounds();
    return makeEach(list, count, ResourceType::Wave, [&](int id) -> std::optional<assetgen::Bytes> {
        for (const auto& s : sounds)
            if (s.number == id) return assetgen::encodeWave(s.samples);
        return std::nullopt;
    });
}

size_t makeModelResources(MadeResource* list, size_t count)
{
    const std::vector<assetgen::Model> models = assetgen::makeModels();
    return makeEach(list, count, ResourceType::Idm, [&](int id) -> std::optional<assetgen::Bytes> {
        for (const auto& m : models)
            if (m.number == id) return assetgen::encodeModel(m.parts);
        return std::nullopt;
    });
}
