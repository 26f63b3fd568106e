/** @file made_resources.h  Resources that a build makes with the asset generator instead of
 *  carrying their bytes (the browser build: synthesising the sounds and models when the
 *  program starts, and painting the pictures after it, takes less time than sending them).
 *  Each is checked against the SHA-256 of the bytes the build's own generator wrote. */
#pragma once

#include "platform/resources.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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
size_t makeSoundResources(MadeResource* list, size_t count);
size_t makeModelResources(MadeResource* list, size_t count);

/** Pictures painted after the program has started, as the browser build paints all but its
 *  first one: a helper (the page's worker, running its own copy of the module) paints them
 *  with paintNextLatePictures and hands each over with offerLatePicture; one still missing
 *  when the program first looks it up is painted then, here, by findResource. Each is
 *  checked against the SHA-256 of the build's file whoever painted it. Registering a list
 *  replaces the one before (nullptr, 0: none). */
void registerLatePictures(MadeResource* list, size_t count);

/** What became of a late picture's bytes offered to the program. */
enum class Offer {
    Taken,   ///< they were the build's file and are the picture now
    HadIt,   ///< the picture was there already (painted here first): they are not needed
    Refused, ///< not the build's file, or no late picture of that number: nothing changed
};
/** Takes the bytes of late picture `id` painted elsewhere where they are the build's file.
 *  Bytes that are not are refused and lose nothing: the picture is then painted here when
 *  first looked up. */
Offer offerLatePicture(int id, const uint8_t* data, size_t size);

/** Paints the next group of the registered late pictures, in the order a player meets them
 *  (the main menu first, the play screen's last); pictures painted from one painting come
 *  together. Gives each picture's number and bytes, and nothing once every group is painted.
 *  It keeps none of them: the helper that calls it sends them to the program. */
std::vector<std::pair<int, std::vector<uint8_t>>> paintNextLatePictures();
