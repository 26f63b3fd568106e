/** @file made_resources.cpp  Resources made at start-up with the generator: every sound and
 *  model and the small pictures (the large ones take the generator too long to paint). */
#include "made_resources.h"

#include "base/sha256.h"
#include "formats.h"
#include "models.h"
#include "pictures.h"
#include "sounds.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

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
    if (bytes->size() != expected || Sha256::of(bytes->data(), bytes->size()) != made.hash) {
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

} // namespace

size_t makeSmallPictureResources(MadeResource* list, size_t count)
{
    std::vector<int> numbers;
    for (size_t i = 0; i < count; ++i)
        numbers.push_back(list[i].entry->id);
    const std::vector<assetgen::Picture> pictures = assetgen::makeSmallPictures(numbers);
    return makeEach(list, count, ResourceType::Bitmap,
                    [&](int id) -> std::optional<assetgen::Bytes> {
                        for (const auto& p : pictures)
                            if (p.number == id) return assetgen::encodeBitmap(p.bitmap);
                        return std::nullopt;
                    });
}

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
