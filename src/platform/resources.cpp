/** @file resources.cpp  Lookup of resources by number and type. */
#include "platform/resources.h"

#include "base/bitmap_pack.h"
#include "base/log.h"

#include <cstdio>

namespace {
bool overridden = false;
ResourceTable current{nullptr, 0};
LateResourceMaker lateMaker = nullptr;

/** The table that look-ups search: a test's, or the embedded one. */
ResourceTable searched() { return overridden ? current : embeddedResources(); }
} // namespace

void setResourceTable(ResourceTable table)
{
    // Only the pointer and the count are copied, so the caller's entries must outlive every
    // look-up made through them.
    overridden = true;
    current = table;
}

void useEmbeddedResources() { overridden = false; }

void setLateResourceMaker(LateResourceMaker maker) { lateMaker = maker; }

ResourceBytes findResource(int id, ResourceType type)
{
    const ResourceTable table = searched();
    for (size_t i = 0; i < table.count; ++i) {
        const ResourceEntry& e = table.entries[i];
        if (e.id != id || e.type != type) continue;
        // The maker fills the entry in place, and `e` refers to the table's own storage, so the
        // return below reads the new bytes, or {nullptr, 0} where making failed.
        if (stillToMake(e) && lateMaker != nullptr) lateMaker(id, type);
        return {e.data, e.size};
    }
    return {};
}

bool resourceListed(int id, ResourceType type)
{
    const ResourceTable table = searched();
    for (size_t i = 0; i < table.count; ++i) {
        const ResourceEntry& e = table.entries[i];
        // The first match decides, even if a later duplicate has bytes; an entry given up as
        // {nullptr, 0} counts as not listed.
        if (e.id == id && e.type == type) return e.data != nullptr || e.size > 0;
    }
    return false;
}

size_t resourcesWaiting()
{
    const ResourceTable table = searched();
    size_t waiting = 0;
    for (size_t i = 0; i < table.count; ++i)
        if (stillToMake(table.entries[i])) ++waiting;
    return waiting;
}

size_t unpackResources(PackedResource* list, size_t count)
{
    size_t rebuilt = 0;
    for (size_t i = 0; i < count; ++i) {
        ResourceEntry& e = *list[i].entry;
        if (unpackBitmap(list[i].packed, list[i].packedSize, list[i].buffer, e.size)) {
            e.data = list[i].buffer;
            ++rebuilt;
            continue;
        }
        logging::error("resources: bitmap %d is damaged; it is left out", e.id);
        // Both fields are cleared, because a null pointer with the old size would pass
        // stillToMake: resourcesWaiting would count it and findResource would call the late maker
        // for it.
        e.data = nullptr;
        e.size = 0;
    }
    return rebuilt;
}
