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

/** The table generated at build time from the files of assets/ (defined by the
 *  generated source of the vemra_resources library). */
ResourceTable embeddedResources();

/** Replaces the table that findResource searches (tests use small fixtures);
 *  a table with no entries makes every lookup fail. */
void setResourceTable(ResourceTable table);
/** Goes back to the embedded table. */
void useEmbeddedResources();
