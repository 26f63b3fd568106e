/** @file identities.h  Giving runs stored before game identities were kept their game's
 *  identity, when the server starts on such a database. */
#pragma once

#include "storage.h"
#include "verifier.h"

#include <cstdint>
#include <ostream>

struct IdentityUpgrade {
    int64_t identified = 0; ///< runs that hold their game's identity now
    int64_t copies = 0;     ///< runs found to be copies of an earlier run's game
    int64_t unplayed = 0;   ///< runs whose replay gave no identity (kept as they were)
};

/** Plays the replay of every run stored without an identity again (`workers` at once) and
 *  gives the run its identity; of two runs of one game the earlier keeps it and the later
 *  becomes its copy, off the boards. Runs whose replay gives none (another simulation
 *  version, say) keep their old digest. Says what it did on `log`. Throws StorageError. */
IdentityUpgrade identifyStoredRuns(Storage& storage, const VerifierProgram& program, int workers,
                                   std::ostream& log);
