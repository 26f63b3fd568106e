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

/** Whether the entry is listed before its bytes are there: a resource made late. */
inline bool stillToMake(const ResourceEntry& e) { return e.data == nullptr && e.size > 0; }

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

/** Whether the table has resource `id` of `type`, with its bytes or to be made
 *  (findResource may still find nothing where making it fails); makes nothing. */
bool resourceListed(int id, ResourceType type);

/** How many resources of the table are still to be made (late: no bytes yet). */
size_t resourcesWaiting();

/** Makes a resource that its table lists before its bytes are there (data null, size the
 *  bytes it will have): fills the entry in, or leaves it {nullptr, 0} where it cannot. The
 *  browser build paints most of its pictures so, after the program has started. */
using LateResourceMaker = void (*)(int id, ResourceType type);
/** findResource calls `maker` for such an entry before it answers (nullptr: no maker). */
void setLateResourceMaker(LateResourceMaker maker);

/** The table generated at build time from the files of assets/ (defined by the
 *  generated source of the vemra_resources library). */
ResourceTable embeddedResources();

/** Replaces the table that findResource searches (tests use small fixtures);
 *  a table with no entries makes every lookup fail. */
void setResourceTable(ResourceTable table);
/** Goes back to the embedded table. */
void useEmbeddedResources();
