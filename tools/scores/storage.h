/** @file storage.h  Where the board lives: one interface, one file per engine
 *  (storage_sqlite.cpp, storage_postgresql.cpp). Both keep the same tables, created and
 *  updated by the same numbered migrations when the server starts; every statement is
 *  prepared once per connection and every value is bound as a parameter.
 *
 *  Tables: sessions (the SHA-256 of each session token, when it was given, to which client
 *  address, whether it has served its run), runs (name, score, timed, when submitted, what
 *  the verification found, the SHA-256 of the replay's bytes, the identity of the game it
 *  plays, and for a copy of a game stored before identities were kept, the run that holds
 *  it) and replays (the submitted bytes of each run). Times are milliseconds since 1970 (UTC) on
 * the storage's clock: the server's for SQLite, the database server's for PostgreSQL, so that
 * several servers share one clock. */
#pragma once

#include "crypto.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

/** The number of the newest migration; both engines hold exactly this many. */
constexpr int kSchemaVersion = 2;

/** The database cannot be reached or failed a statement. The server answers 503. */
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct SessionInfo {
    bool used = false;
    int64_t ageMs = 0; ///< since the token was given, on the storage's clock
};

/** A verified run to store. */
struct NewRun {
    std::string name;
    uint32_t score = 0;
    bool timed = false;
    uint32_t gameTime = 0;
    int64_t passes = 0;
    std::string frameHash;
    uint32_t version = 0;
    Digest replayDigest{};
    /** The identity of the game the replay plays (app/game_identity.h): two runs with
     *  the same identity are the same game, whatever their bytes, names or menus. */
    Digest gameDigest{};
    std::string replay;            ///< the bytes as submitted
    std::optional<Digest> session; ///< the digest of the token the run was submitted with
};

struct BoardRow {
    int64_t id = 0;
    std::string name;
    uint32_t score = 0;
    bool timed = false;
    int64_t submittedMs = 0;
};

struct RunRow : BoardRow {
    uint32_t gameTime = 0;
    int64_t passes = 0;
    std::string frameHash;
    uint32_t version = 0;
    int64_t replayBytes = 0;
    /** For a copy of a game that another run holds (found when identities were given to
     *  runs stored before them): that run. Copies are on no board. */
    std::optional<int64_t> duplicateOf;
};

enum class InsertStatus {
    Inserted,
    Duplicate, ///< the same replay, or the same game in other bytes, is already stored
};

struct InsertResult {
    InsertStatus status = InsertStatus::Inserted;
    int64_t id = 0; ///< the new run; for a Duplicate, the run that holds the game
    int64_t submittedMs = 0;
    /** Whether the run was stored timed: a timed run whose token was claimed by another
     *  run meanwhile is stored untimed. */
    bool timed = false;
};

/** Every method may throw StorageError. Methods are safe to call from many threads. */
class Storage {
  public:
    virtual ~Storage() = default;

    virtual const char* engine() const = 0;
    /** The newest migration applied to the database. */
    virtual int schemaVersion() = 0;

    /** Keeps a new token given to `client` (the address's rate key), unless the client
     *  holds `maxUnused` unused tokens younger than `maxAgeMs` already: then false. */
    virtual bool createSession(const Digest& token, const std::string& client, int maxUnused,
                               int64_t maxAgeMs) = 0;
    virtual std::optional<SessionInfo> session(const Digest& token) = 0;
    /** Removes the sessions given more than `ageMs` ago; returns how many. */
    virtual int64_t purgeSessions(int64_t ageMs) = 0;

    /** The run holding these replay bytes, if one does (for a copy, the run it copies). */
    virtual std::optional<int64_t> runWithReplay(const Digest& replay) = 0;
    /** Stores the run, its replay and the use of its session in one transaction: all of
     *  them or none. A session that is unknown or used by then leaves the run untimed. */
    virtual InsertResult insertRun(const NewRun& run) = 0;

    /** Runs stored before game identities were kept, with ids above `afterId`, at most
     *  `limit`, lowest first. */
    virtual std::vector<int64_t> runsWithoutIdentity(int64_t afterId, int limit) = 0;
    /** Gives a run stored before identities its game's identity. When another run holds
     *  the identity, the earlier of the two keeps it and the later becomes its copy (off
     *  the boards, its row and replay kept). Returns the run that holds the identity. */
    virtual int64_t setIdentity(int64_t id, const Digest& game) = 0;

    /** The best runs, best first (score, then earlier submission, then lower id): only
     *  timed runs, or all of them. */
    virtual std::vector<BoardRow> board(bool timedOnly, int limit, int64_t offset) = 0;
    /** A run's place on its board: the timed board for a timed run, the board of all runs
     *  for the others. 0 when there is no such run. */
    virtual int64_t rank(int64_t id) = 0;
    virtual std::optional<RunRow> run(int64_t id) = 0;
    virtual std::optional<std::string> replay(int64_t id) = 0;

    /** Throws when the database cannot answer. */
    virtual void ping() = 0;
};

/** Opens "sqlite:PATH" or "postgresql://..." with up to `connections` connections, and
 *  applies the migrations the database lacks. Throws StorageError, with a message that
 *  never repeats the URL (it may hold a password). */
std::unique_ptr<Storage> openStorage(const std::string& url, int connections);

std::unique_ptr<Storage> openSqliteStorage(const std::string& path, int connections);
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, int connections);

/** Milliseconds since 1970 (UTC) as ISO 8601 text ("2025-05-20T12:34:56.789Z"). */
std::string isoTime(int64_t ms);
