/** @file storage.h  Where the board lives: one interface, one file per engine
 *  (storage_sqlite.cpp, storage_postgresql.cpp). Both keep the same tables, created and
 *  updated by the same numbered migrations when the server starts; every statement is
 *  prepared once per connection and every value is bound as a parameter.
 *
 *  Tables: sessions (the SHA-256 of each session token, when it was given, whether it has
 *  served its run), runs (name, score, timed, when submitted, what the verification found,
 *  the SHA-256 of the replay's bytes and of the game it holds) and replays (the submitted bytes of
 * each run). Times are milliseconds since 1970 (UTC) on the storage's clock: the server's for
 * SQLite, the database server's for PostgreSQL, so that several servers share one clock. */
#pragma once

#include "crypto.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

/** The number of the newest migration; both engines hold exactly this many. */
constexpr int kSchemaVersion = 1;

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
    /** The game the replay holds: two runs with the same digest are the same game, though
     *  their bytes may differ. */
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
};

enum class InsertStatus {
    Inserted,
    Duplicate,      ///< the same replay, or the same game in other bytes, is already stored
    SessionUsed,    ///< the token has served a run already
    SessionUnknown, ///< no such token
};

struct InsertResult {
    InsertStatus status = InsertStatus::Inserted;
    int64_t id = 0;
    int64_t submittedMs = 0;
};

/** Every method may throw StorageError. Methods are safe to call from many threads. */
class Storage {
  public:
    virtual ~Storage() = default;

    virtual const char* engine() const = 0;
    /** The newest migration applied to the database. */
    virtual int schemaVersion() = 0;

    virtual void createSession(const Digest& token) = 0;
    virtual std::optional<SessionInfo> session(const Digest& token) = 0;
    /** Removes the sessions given more than `ageMs` ago; returns how many. */
    virtual int64_t purgeSessions(int64_t ageMs) = 0;

    virtual bool hasReplay(const Digest& replay) = 0;
    /** Stores the run, its replay and the use of its session in one transaction: all of
     *  them or none. */
    virtual InsertResult insertRun(const NewRun& run) = 0;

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
