/** @file resources.h  The table of resources compiled into the executable. */
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

struct ResourceEntry {
    int id;
    ResourceType type;
    const uint8_t* data;
    size_t size;
};

struct ResourceTable {
    const ResourceEntry* entries;
    size_t count;
};

/** A bitmap that the table carries packed (base/bitmap_pack.h), as the browser build carries
 *  its bitmaps: the entry's data points at `buffer`, which is filled from `packed` on the
 *  first look-up. */
struct PackedResource {
    ResourceEntry* entry;
    uint8_t* buffer; ///< entry->size bytes
    const uint8_t* packed;
    size_t packedSize;
};

/** Rebuilds every listed bitmap into its buffer. One whose packed form is damaged is left
 *  out of its table ({nullptr, 0}: findResource finds nothing) with a message on stderr.
 *  Returns how many were rebuilt. */
size_t unpackResources(PackedResource* list, size_t count);

/** The table generated at build time from the files of assets/ (defined by the
 *  generated source of the vemra_resources library). */
ResourceTable embeddedResources();

/** Replaces the table that findResource searches (tests use small fixtures);
 *  a table with no entries makes every lookup fail. */
void setResourceTable(ResourceTable table);
/** Goes back to the embedded table. */
void useEmbeddedResources();
