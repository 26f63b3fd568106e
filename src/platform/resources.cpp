/** @file resources.cpp  Lookup of resources by number and type. */
#include "platform/resources.h"

namespace {
bool overridden = false;
ResourceTable current{nullptr, 0};
} // namespace

void setResourceTable(ResourceTable table)
{
    // A flag of its own, not a null check, lets an empty table replace the embedded one.
    overridden = true;
    current = table;
}

void useEmbeddedResources() { overridden = false; }

// The first entry with both number and type wins; without one the result is empty.
ResourceBytes findResource(int id, ResourceType type)
{
    const ResourceTable table = overridden ? current : embeddedResources();
    for (size_t i = 0; i < table.count; ++i) {
        const ResourceEntry& e = table.entries[i];
        if (e.id == id && e.type == type) return {e.data, e.size};
    }
    return {};
}
