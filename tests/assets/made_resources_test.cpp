/** @file made_resources_test.cpp  Resources made at start-up with the generator, as the
 *  browser build makes its sounds and models: kept where they are the build's files (same
 *  size and SHA-256, here the files this build embeds), left out with nothing else lost where
 *  they are not. */
#include "made_resources.h"

#include "base/sha256.h"
#include "platform/platform.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

/** A made entry of `type` and `id` whose expected size and hash are those of the embedded
 *  file, with room for the bytes. */
struct Slot {
    ResourceEntry entry{};
    std::vector<uint8_t> buffer;
    ResourceBytes embedded;

    Slot(ResourceType type, int id)
    {
        useEmbeddedResources();
        embedded = findResource(id, type);
        entry = {id, type, nullptr, embedded.size};
        buffer.assign(embedded.size > 0 ? embedded.size : 1, 0);
    }
    MadeResource made()
    {
        MadeResource m{&entry, buffer.data(), {}};
        if (embedded.data != nullptr) m.hash = Sha256::of(embedded.data, embedded.size);
        return m;
    }
    bool keptAsEmbedded() const
    {
        return entry.data == buffer.data() && entry.size == embedded.size && embedded.size > 0 &&
               std::memcmp(entry.data, embedded.data, embedded.size) == 0;
    }
    bool leftOut() const { return entry.data == nullptr && entry.size == 0; }
};

using Maker = std::function<size_t(MadeResource*, size_t)>;

} // namespace

TEST(MadeResources, EverySoundAndModelAndASmallPictureIsMadeAsTheBuildWroteIt)
{
    const struct {
        ResourceType type;
        std::vector<int> ids;
        Maker make;
    } cases[] = {
        {ResourceType::Wave, {109, 125, 134, 139, 140, 141, 142, 143, 145}, makeSoundResources},
        {ResourceType::Idm, {121, 102, 111}, makeModelResources},
        {ResourceType::Bitmap, {137, 103, 105, 104}, makeSmallPictureResources},
    };
    for (const auto& c : cases) {
        std::vector<Slot> slots;
        slots.reserve(c.ids.size());
        for (int id : c.ids)
            slots.emplace_back(c.type, id);
        std::vector<MadeResource> list;
        for (Slot& s : slots)
            list.push_back(s.made());
        EXPECT_EQ(c.make(list.data(), list.size()), c.ids.size());
        for (const Slot& s : slots)
            EXPECT_TRUE(s.keptAsEmbedded()) << "resource " << s.entry.id;
    }
}

TEST(MadeResources, OneThatIsNotTheBuildsIsLeftOutAndTheOthersAreKept)
{
    // Each case spoils the second of three sounds.
    const struct {
        const char* what;
        std::function<void(Slot&, MadeResource&)> spoil;
    } cases[] = {
        {"another hash", [](Slot&, MadeResource& m) { m.hash[7] ^= 1; }},
        {"another size", [](Slot& s, MadeResource&) { s.entry.size -= 1; }},
        {"a number the generator has no sound of",
         [](Slot& s, MadeResource&) { s.entry.id = 999; }},
        {"another kind", [](Slot& s, MadeResource&) { s.entry.type = ResourceType::Bitmap; }},
    };
    for (const auto& c : cases) {
        std::vector<Slot> slots;
        slots.reserve(3);
        for (int id : {109, 140, 142})
            slots.emplace_back(ResourceType::Wave, id);
        std::vector<MadeResource> list;
        for (Slot& s : slots)
            list.push_back(s.made());
        c.spoil(slots[1], list[1]);
        EXPECT_EQ(makeSoundResources(list.data(), list.size()), 2u) << c.what;
        EXPECT_TRUE(slots[0].keptAsEmbedded()) << c.what;
        EXPECT_TRUE(slots[1].leftOut()) << c.what;
        EXPECT_TRUE(slots[2].keptAsEmbedded()) << c.what;
    }
}

TEST(MadeResources, ATableWithAResourceLeftOutFindsTheRestOnly)
{
    std::vector<Slot> slots;
    slots.reserve(2);
    slots.emplace_back(ResourceType::Idm, 102);
    slots.emplace_back(ResourceType::Idm, 111);
    std::vector<MadeResource> list{slots[0].made(), slots[1].made()};
    list[0].hash[0] ^= 0x80;
    EXPECT_EQ(makeModelResources(list.data(), list.size()), 1u);
    const ResourceEntry entries[] = {slots[0].entry, slots[1].entry};
    setResourceTable({entries, 2});
    EXPECT_EQ(findResource(102, ResourceType::Idm).data, nullptr);
    const ResourceBytes found = findResource(111, ResourceType::Idm);
    EXPECT_EQ(found.data, slots[1].buffer.data());
    EXPECT_EQ(found.size, slots[1].embedded.size);
    useEmbeddedResources();
}
