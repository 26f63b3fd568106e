/** @file made_resources.h  Resources that a build makes when the program starts, with the
 *  asset generator, instead of carrying their bytes (the browser build: painting the small
 *  pictures and synthesising the sounds takes less time than sending them). Each is
 *  checked against the SHA-256 of the bytes the build's own generator wrote. */
#pragma once

#include "platform/resources.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct MadeResource {
    /** The table's entry: its data points at `buffer` once the bytes are made and match,
     *  and is {nullptr, 0} when they do not. `size` is the size the build wrote. */
    ResourceEntry* entry;
    uint8_t* buffer;              ///< entry->size bytes
    std::array<uint8_t, 32> hash; ///< SHA-256 of the bytes the build wrote
};

/** Makes every listed resource of one kind with the generator (each once, whatever the
 *  order) and keeps those whose bytes have the size and hash the build wrote. One that
 *  differs, that is of another kind, or that the generator has none of that number for, is
 *  left out of its table (findResource then finds nothing) with a message on stderr.
 *  Returns how many were kept. One function per kind, so that a program links the
 *  generator's code of the kinds it makes only. */
size_t makeSmallPictureResources(MadeResource* list, size_t count);
size_t makeSoundResources(MadeResource* list, size_t count);
size_t makeModelResources(MadeResource* list, size_t count);
