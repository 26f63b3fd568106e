/** @file made_resources_test.cpp  Resources made with the generator, as the browser build
 *  makes its sounds and models at start-up and paints its late pictures after it: kept where
 *  they are the build's files (same size and SHA-256, here the files this build embeds), left
 *  out or refused with nothing else lost where they are not. */
#include "made_resources.h"

#include "base/sha256.h"
#include "platform/platform.h"
#include "platform/resources.h"
#include "resource_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

/** A made entry of `type` and `id` whose expected size and hash are those of the embedded
 *  file, with room for the bytes. */
struct Slot {
    // Starts with null data and the expected size; a maker fills it in through the pointer that
    // made() hands out.
    ResourceEntry entry{};
    std::vector<uint8_t> buffer;
    ResourceBytes embedded;

    // Building a slot switches the program back to the embedded table, so that the look-up finds
    // the embedded file and not an entry of some table set earlier. Slots must therefore be built
    // before setResourceTable() is called, as LateTable does.
    Slot(ResourceType type, int id)
    {
        useEmbeddedResources();
        embedded = findResource(id, type);
        entry = {id, type, nullptr, embedded.size};
        // At least one byte, so the buffer has a real address even if the embedded file was not
        // found; keptAsEmbedded() then fails on the size.
        buffer.assign(embedded.size > 0 ? embedded.size : 1, 0);
    }
    // The result points at this slot's entry and buffer, so the slot must stay where it is, and
    // alive, while the result is in use.
    MadeResource made()
    {
        MadeResource m{&entry, buffer.data(), {}};
        if (embedded.data != nullptr) m.hash = Sha256::of(embedded.data, embedded.size);
        return m;
    }
    // The sizes are compared before the bytes, which keeps memcmp within both blocks. An empty
    // embedded file counts as a failure, since comparing zero bytes would pass without proving
    // anything.
    bool keptAsEmbedded() const
    {
        return entry.data == buffer.data() && entry.size == embedded.size && embedded.size > 0 &&
               std::memcmp(entry.data, embedded.data, embedded.size) == 0;
    }
    // Null data alone is also how an entry starts. The size starts as the embedded file's, so a
    // zero here shows that the maker cleared it.
    bool leftOut() const { return entry.data == nullptr && entry.size == 0; }
};

using Maker = std::function<size_t(MadeResource*, size_t)>;

} // namespace

TEST(MadeResources, EverySoundAndModelIsMadeAsTheBuildWroteIt)
{
    const struct {
        ResourceType type;
        std::vector<int> ids;
        Maker make;
    } cases[] = {
        {ResourceType::Wave, {109, 125, 134, 139, 140, 141, 142, 143, 145}, makeSoundResources},
        {ResourceType::Idm, {121, 102, 111}, makeModelResources},
    };
    for (const auto& c : cases) {
        std::vector<Slot> slots;
        slots.reserve(c.ids.size());
        for (int id : c.ids)
            slots.emplace_back(c.type, id);
        std::vector<MadeResource> list;
        // Taken in a second loop, once the vector has stopped growing, because the results point
        // into the slots.
        for (Slot& s : slots)
            list.push_back(s.made());
        // The makers return how many resources they kept: 9 for the sounds, 3 for the models.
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
        // Takes both parts because the expected hash lives in the MadeResource, while size, number
        // and type live in the entry it points to.
        std::function<void(Slot&, MadeResource&)> spoil;
    } cases[] = {
        {"another hash", [](Slot&, MadeResource& m) { m.hash[7] ^= 1; }},
        {"another size", [](Slot& s, MadeResource&) { s.entry.size -= 1; }},
        {"a number the generator has no sound of",
         [](Slot& s, MadeResource&) { s.entry.id = 999; }},
        {"another kind", [](Slot& s, MadeResource&) { s.entry.type = ResourceType::Bitmap; }},
    };
    for (const auto& c : cases) {
        // Fresh slots for each case, so that one case's damage does not carry over to the next.
        std::vector<Slot> slots;
        slots.reserve(3);
        for (int id : {109, 140, 142})
            slots.emplace_back(ResourceType::Wave, id);
        std::vector<MadeResource> list;
        for (Slot& s : slots)
            list.push_back(s.made());
        // Done after made(), which computes the right hash. Changes to the slot's entry still
        // reach the maker, as list[1] points to it.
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
    // One flipped bit in the expected hash is enough to have resource 102 refused, so 1 of the 2
    // is kept.
    list[0].hash[0] ^= 0x80;
    EXPECT_EQ(makeModelResources(list.data(), list.size()), 1u);
    // Copied after the making, so the table gets the final pointers and sizes; a copy taken
    // earlier would have null data for both.
    const ResourceEntry entries[] = {slots[0].entry, slots[1].entry};
    setResourceTable({entries, 2});
    EXPECT_EQ(findResource(102, ResourceType::Idm).data, nullptr);
    const ResourceBytes found = findResource(111, ResourceType::Idm);
    EXPECT_EQ(found.data, slots[1].buffer.data());
    EXPECT_EQ(found.size, slots[1].embedded.size);
    // Puts the embedded table back before the local entries go out of scope. EXPECT checks don't
    // leave the test when they fail, so this line is still reached.
    useEmbeddedResources();
}

namespace {

/** A table of late pictures (no bytes until painted), registered, with the slots that
 *  hold them; unregistered and the embedded table back at the end. */
struct LateTable {
    std::vector<Slot> slots;
    std::vector<MadeResource> list;
    // Copies of the slots' entries, in the same order. Painting fills these in and leaves the
    // slots' own entries as they were, so keptAsEmbedded() can't be used here; painted() looks at
    // these instead. The bytes still go to the slots' buffers.
    std::vector<ResourceEntry> entries;

    // The entries are all pushed before their addresses are taken, since a growing vector could
    // move them and leave the list pointing at freed memory.
    explicit LateTable(const std::vector<int>& ids)
    {
        slots.reserve(ids.size());
        for (int id : ids)
            slots.emplace_back(ResourceType::Bitmap, id);
        for (Slot& s : slots)
            list.push_back(s.made());
        for (Slot& s : slots)
            entries.push_back(s.entry);
        // The table's entries are the ones the list fills in.
        for (size_t i = 0; i < slots.size(); ++i)
            list[i].entry = &entries[i];
        setResourceTable({entries.data(), entries.size()});
        registerLatePictures(list.data(), list.size());
    }
    // This body runs before the members are destroyed, so the list and the entries are still valid
    // while they are being unregistered.
    ~LateTable()
    {
        registerLatePictures(nullptr, 0);
        useEmbeddedResources();
    }
    // A number outside the table throws, which fails the test instead of passing for a picture not
    // yet painted.
    const ResourceEntry& entry(int id) const
    {
        for (const ResourceEntry& e : entries)
            if (e.id == id) return e;
        throw std::out_of_range("no such entry");
    }
    // Reads the entries directly and not through findResource(), because a look-up would itself
    // paint the picture being asked about.
    bool painted(int id) const
    {
        const ResourceEntry& e = entry(id);
        for (const Slot& s : slots)
            if (s.entry.id == id)
                return e.data != nullptr && e.size == s.embedded.size &&
                       std::memcmp(e.data, s.embedded.data, e.size) == 0;
        return false;
    }
};

} // namespace

TEST(LatePictures, AFirstLookUpPaintsThePictureAndItsGroupAndNothingElse)
{
    // The main menu is painted with its letters; the arena with the lightning over it.
    LateTable table(
        {BitmapMainMenuBg, BitmapFont, BitmapArena, BitmapLightningFrames, BitmapGridBg});
    EXPECT_EQ(resourcesWaiting(), 5u);
    EXPECT_TRUE(resourceListed(BitmapArena, ResourceType::Bitmap)); // asking paints nothing
    EXPECT_EQ(resourcesWaiting(), 5u);

    const ResourceBytes menu = findResource(BitmapMainMenuBg, ResourceType::Bitmap);
    EXPECT_NE(menu.data, nullptr);
    EXPECT_TRUE(table.painted(BitmapMainMenuBg));
    EXPECT_TRUE(table.painted(BitmapFont));
    // Two of the five are done after one look-up: 5 - 2 = 3.
    EXPECT_EQ(resourcesWaiting(), 3u);

    // Asks for the second of the pair, to show that either member brings the whole group: the
    // arena is painted too, and 3 - 2 leaves the grid.
    const ResourceBytes lightning = findResource(BitmapLightningFrames, ResourceType::Bitmap);
    EXPECT_NE(lightning.data, nullptr);
    EXPECT_TRUE(table.painted(BitmapArena));
    EXPECT_TRUE(table.painted(BitmapLightningFrames));
    EXPECT_FALSE(table.painted(BitmapGridBg));
    EXPECT_EQ(resourcesWaiting(), 1u);
}

TEST(LatePictures, TheHelpersGroupsComeInThePlayersOrderAndEachIsTakenOnce)
{
    // Listed in a mixed order, so the expected order can't simply come from the table's.
    LateTable table({BitmapArena, BitmapBallFrames, BitmapBallMask, BitmapGridBg, BitmapMainMenuBg,
                     BitmapLightningFrames, BitmapFont});
    std::vector<std::vector<int>> groups;
    std::vector<std::pair<int, std::vector<uint8_t>>> all;
    // Each call moves on to the next group, even though nothing is kept here; an empty group ends
    // the round.
    for (auto group = paintNextLatePictures(); !group.empty(); group = paintNextLatePictures()) {
        groups.emplace_back();
        for (auto& picture : group) {
            // The number is noted before the pair is moved away with its bytes.
            groups.back().push_back(picture.first);
            all.push_back(std::move(picture));
        }
    }
    // Each group in bitmap-number order.
    const std::vector<std::vector<int>> expected = {
        {BitmapMainMenuBg, BitmapFont},
        {BitmapGridBg},
        {BitmapArena, BitmapLightningFrames},
        {BitmapBallMask, BitmapBallFrames},
    };
    EXPECT_EQ(groups, expected);
    // Painting for a helper keeps nothing here.
    EXPECT_EQ(resourcesWaiting(), 7u);
    for (const auto& [id, bytes] : all) {
        EXPECT_EQ(offerLatePicture(id, bytes.data(), bytes.size()), Offer::Taken) << id;
        EXPECT_TRUE(table.painted(id)) << id;
        // A second offer of the same bytes is answered with HadIt, and the picture stays as it
        // was.
        EXPECT_EQ(offerLatePicture(id, bytes.data(), bytes.size()), Offer::HadIt) << id;
    }
    EXPECT_EQ(resourcesWaiting(), 0u);
}

TEST(LatePictures, BytesThatAreNotTheBuildsAreRefusedAndThePictureIsStillPaintedHere)
{
    LateTable table({BitmapGridBg, BitmapOrbBody});
    const ResourceBytes embedded = table.slots[0].embedded;
    std::vector<uint8_t> bytes(embedded.data, embedded.data + embedded.size);
    std::vector<uint8_t> spoiled = bytes;
    // The size stays right, so the change shows only in the content.
    spoiled[spoiled.size() / 2] ^= 1;
    // The fourth case offers the grid's good bytes under another listed number, so bytes must
    // match the picture they are offered for. The last uses a number missing from this table.
    const struct {
        const char* what;
        int id;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one bit changed", BitmapGridBg, spoiled},
        {"one byte short", BitmapGridBg, {bytes.begin(), bytes.end() - 1}},
        {"nothing", BitmapGridBg, {}},
        {"another picture's bytes", BitmapOrbBody, bytes},
        {"a number that is not late here", BitmapArena, bytes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offerLatePicture(c.id, c.bytes.data(), c.bytes.size()), Offer::Refused) << c.what;
        EXPECT_EQ(resourcesWaiting(), 2u) << c.what << ": nothing is lost";
    }
    // The refusals have not used up the picture: a look-up still paints it from the generator.
    EXPECT_NE(findResource(BitmapGridBg, ResourceType::Bitmap).data, nullptr);
    EXPECT_TRUE(table.painted(BitmapGridBg));
    // Even the right bytes come too late now, since the picture was painted here first.
    EXPECT_EQ(offerLatePicture(BitmapGridBg, bytes.data(), bytes.size()), Offer::HadIt);
}
