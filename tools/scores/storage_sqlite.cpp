/** @file storage_sqlite.cpp  The board in one SQLite file: the embedded default, nothing to
 *  run beside the server. Write-ahead logging lets readers go on while a run is stored;
 *  every commit is synced to the disk before the server answers. */
#include "connection_pool.h"
#include "storage.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

/** The migrations, oldest first; entry i brings the schema to version i + 1. The
 *  PostgreSQL file holds the same tables in its own dialect. */
const char* const kMigrations[kSchemaVersion] = {
    R"sql(
CREATE TABLE sessions (
    token_hash BLOB PRIMARY KEY,
    created_ms INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0 CHECK (used IN (0, 1))
);
CREATE INDEX sessions_created ON sessions (created_ms);
CREATE TABLE runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 3),
    score INTEGER NOT NULL CHECK (score >= 0),
    timed INTEGER NOT NULL CHECK (timed IN (0, 1)),
    submitted_ms INTEGER NOT NULL,
    game_time INTEGER NOT NULL,
    passes INTEGER NOT NULL,
    frame_hash TEXT NOT NULL,
    version INTEGER NOT NULL,
    replay_sha256 BLOB NOT NULL UNIQUE,
    game_sha256 BLOB NOT NULL UNIQUE
);
CREATE INDEX runs_board_timed ON runs (timed, score DESC, submitted_ms, id);
CREATE INDEX runs_board_all ON runs (score DESC, submitted_ms, id);
CREATE TABLE replays (
    run_id INTEGER PRIMARY KEY REFERENCES runs (id) ON DELETE CASCADE,
    bytes BLOB NOT NULL
);
)sql",
    // The game's identity: runs stored before it keep their old digest (identity 1) until
    // the server gives them the new one; sessions know their client address.
    R"sql(
ALTER TABLE sessions ADD COLUMN client TEXT NOT NULL DEFAULT '';
CREATE INDEX sessions_client ON sessions (client, used, created_ms);
ALTER TABLE runs ADD COLUMN identity INTEGER NOT NULL DEFAULT 1;
ALTER TABLE runs ADD COLUMN duplicate_of INTEGER REFERENCES runs (id);
CREATE INDEX runs_identity ON runs (identity, id);
DROP INDEX runs_board_timed;
DROP INDEX runs_board_all;
CREATE INDEX runs_board_timed ON runs (timed, score DESC, submitted_ms, id)
    WHERE duplicate_of IS NULL;
CREATE INDEX runs_board_all ON runs (score DESC, submitted_ms, id) WHERE duplicate_of IS NULL;
)sql",
};

// The order must match kStatements, since each value is the index of its SQL and of its compiled
// statement in Connection. BEGIN, COMMIT and ROLLBACK are in the list because Transaction runs
// them as prepared statements.
enum StatementId {
    Begin,
    Commit,
    Rollback,
    SchemaVersion,
    CreateSession,
    CountUnusedSessions,
    GetSession,
    ClaimSession,
    PurgeSessions,
    RunWithReplay,
    RunWithGame,
    InsertRun,
    InsertReplay,
    BoardTimed,
    BoardAll,
    RunById,
    RankTimed,
    RankAll,
    ReplayById,
    RunsWithoutIdentity,
    RunIdentity,
    IdentityHolder,
    SetIdentity,
    MakeCopy,
    MoveCopies,
    kStatementCount
};

// Times are bound by the callers from nowMs(), as the clock here is the server's own. Rows with
// identity 1 date from before the second migration; new runs get 2. In the rank statements ?1 and
// ?2 appear several times but are bound once.
const char* const kStatements[kStatementCount] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT COALESCE(MAX(version), 0) FROM schema_migrations",
    "INSERT INTO sessions (token_hash, created_ms, client) VALUES (?1, ?2, ?3)",
    "SELECT COUNT(*) FROM sessions WHERE client = ?1 AND used = 0 AND created_ms >= ?2",
    "SELECT used, created_ms FROM sessions WHERE token_hash = ?1",
    "UPDATE sessions SET used = 1, client = '' WHERE token_hash = ?1 AND used = 0",
    "DELETE FROM sessions WHERE created_ms < ?1",
    "SELECT COALESCE(duplicate_of, id) FROM runs WHERE replay_sha256 = ?1",
    "SELECT COALESCE(duplicate_of, id) FROM runs WHERE game_sha256 = ?1 OR replay_sha256 = ?2",
    "INSERT INTO runs (name, score, timed, submitted_ms, game_time, passes, frame_hash, version,"
    " replay_sha256, game_sha256, identity) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 2)"
    " ON CONFLICT DO NOTHING RETURNING id, submitted_ms",
    "INSERT INTO replays (run_id, bytes) VALUES (?1, ?2)",
    "SELECT id, name, score, timed, submitted_ms FROM runs WHERE timed = 1"
    " AND duplicate_of IS NULL ORDER BY score DESC, submitted_ms, id LIMIT ?1 OFFSET ?2",
    "SELECT id, name, score, timed, submitted_ms FROM runs WHERE duplicate_of IS NULL"
    " ORDER BY score DESC, submitted_ms, id LIMIT ?1 OFFSET ?2",
    "SELECT r.id, r.name, r.score, r.timed, r.submitted_ms, r.game_time, r.passes, r.frame_hash,"
    " r.version, length(p.bytes), r.duplicate_of FROM runs r JOIN replays p ON p.run_id = r.id"
    " WHERE r.id = ?1",
    "SELECT (SELECT COUNT(*) FROM runs WHERE timed = 1 AND duplicate_of IS NULL AND score > ?1)"
    " + (SELECT COUNT(*) FROM runs WHERE timed = 1 AND duplicate_of IS NULL AND score = ?1"
    " AND (submitted_ms < ?2 OR (submitted_ms = ?2 AND id < ?3)))",
    "SELECT (SELECT COUNT(*) FROM runs WHERE duplicate_of IS NULL AND score > ?1)"
    " + (SELECT COUNT(*) FROM runs WHERE duplicate_of IS NULL AND score = ?1"
    " AND (submitted_ms < ?2 OR (submitted_ms = ?2 AND id < ?3)))",
    "SELECT bytes FROM replays WHERE run_id = ?1",
    "SELECT id FROM runs WHERE identity < 2 AND id > ?1 ORDER BY id LIMIT ?2",
    "SELECT identity, COALESCE(duplicate_of, id) FROM runs WHERE id = ?1",
    "SELECT id FROM runs WHERE game_sha256 = ?1 AND id <> ?2",
    "UPDATE runs SET game_sha256 = ?1, identity = 2 WHERE id = ?2",
    // A copy gives up the identity: its digest becomes its bytes' digest, unique as well.
    "UPDATE runs SET game_sha256 = replay_sha256, identity = 2, duplicate_of = ?1 WHERE id = ?2",
    "UPDATE runs SET duplicate_of = ?1 WHERE duplicate_of = ?2",
};

// Wall-clock time, because the values are stored and compared after restarts and by other
// processes on the same file; a steady clock has no meaning outside its own run.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// sqlite3_errmsg() describes the latest call on db, so call this before using db again. db is null
// when SQLite had no memory to open it.
[[noreturn]] void fail(sqlite3* db, const char* what)
{
    throw StorageError(std::string("SQLite: ") + what + ": " +
                       (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

// Owns the database handle and one compiled statement for each StatementId. The handle is opened
// without SQLite's own mutex, so a Connection must be used by one thread at a time.
struct Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* statements[kStatementCount] = {};

    ~Connection()
    {
        // Statements go before the handle they belong to. sqlite3_finalize() ignores null, so a
        // connection whose prepare() stopped halfway, or was never called, is cleaned up the same
        // way.
        for (sqlite3_stmt* statement : statements)
            sqlite3_finalize(statement);
        sqlite3_close_v2(db);
    }

    void exec(const char* sql)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, "statement");
    }
};

/** One run of a prepared statement; its bindings are cleared when it ends. */
class Query {
  public:
    // Borrows the compiled statement that this connection has for the id, so two live Query
    // objects must not share an id on one connection.
    Query(Connection& connection, StatementId id)
        : db_(connection.db), statement_(connection.statements[id])
    {
    }
    ~Query()
    {
        // Resetting ends the statement even when rows were left unread; otherwise it would keep
        // its read of the database open, and a later bind would be refused. A reset keeps the
        // bound values, so they are cleared separately.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Parameters count from 1, while the columns read below count from 0. Each bind returns the
    // query, so that calls can be chained.
    Query& bind(int index, int64_t value)
    {
        check(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }
    Query& bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may be gone by the time
        // step() runs.
        check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Query& bindBlob(int index, const void* bytes, size_t size)
    {
        // A null pointer would bind NULL, which a NOT NULL column refuses; the "" gives an empty
        // value a valid address, so it is stored as a blob of length 0.
        check(
            sqlite3_bind_blob64(statement_, index, size == 0 ? "" : bytes, size, SQLITE_TRANSIENT));
        return *this;
    }
    Query& bind(int index, const Digest& digest)
    {
        return bindBlob(index, digest.data(), digest.size());
    }

    /** True when a row is there to read, false when the statement is done. */
    bool step()
    {
        // A plain INSERT, UPDATE or DELETE gives false when it succeeds. Anything but a row or the
        // end, such as a lock that was not freed in time or a broken constraint, throws with the
        // SQL as its label.
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        fail(db_, sqlite3_sql(statement_));
    }
    // SQLite reads NULL as 0 here; where the two must be told apart, run() looks at the column's
    // type through raw().
    int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    sqlite3_stmt* raw() const { return statement_; }
    std::string text(int column) const
    {
        // The text is asked for before its size, since the first call may convert the value and
        // change its length. The pointer is good only until the next step or reset, so the result
        // is a copy.
        const unsigned char* text = sqlite3_column_text(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return text == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    }
    std::string blob(int column) const
    {
        // A blob of length 0 comes back as a null pointer, which must not reach the std::string
        // constructor.
        const void* bytes = sqlite3_column_blob(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return bytes == nullptr ? std::string()
                                : std::string(static_cast<const char*>(bytes), size_t(size));
    }

  private:
    void check(int result)
    {
        if (result != SQLITE_OK) fail(db_, "bind");
    }
    sqlite3* db_;
    sqlite3_stmt* statement_;
};

/** BEGIN IMMEDIATE (the write lock is taken at once, so that two writers never deadlock
 *  on an upgrade); ROLLBACK unless committed. */
class Transaction {
  public:
    explicit Transaction(Connection& connection) : connection_(connection)
    {
        // The temporary Query resets BEGIN at once, ready for the next transaction. If it throws,
        // for example because the lock was not free within the busy timeout, the destructor does
        // not run and no ROLLBACK is sent.
        Query(connection_, Begin).step();
    }
    ~Transaction()
    {
        if (!done_) {
            // Steps the statement directly because Query::step() throws, and an exception from a
            // destructor would end the program. The last reset makes ROLLBACK usable again on this
            // connection.
            sqlite3_reset(connection_.statements[Rollback]);
            sqlite3_step(connection_.statements[Rollback]);
            sqlite3_reset(connection_.statements[Rollback]);
        }
    }
    void commit()
    {
        // Queries that write must be finished by now: SQLite refuses to commit while one is still
        // in progress. That is why callers keep theirs in inner blocks or temporaries.
        Query(connection_, Commit).step();
        done_ = true;
    }

  private:
    Connection& connection_;
    bool done_ = false;
};

std::unique_ptr<Connection> connect(const std::string& path)
{
    auto connection = std::make_unique<Connection>();
    // Without SQLite's mutex the calls are cheaper, but threads must not share the connection;
    // each request works on its own lease.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // Even a failed open usually leaves a handle, which holds the message and is closed by the
    // Connection's destructor.
    if (sqlite3_open_v2(path.c_str(), &connection->db, flags, nullptr) != SQLITE_OK)
        fail(connection->db, "cannot open the database file");
    // Results now carry a detail above the low byte: SQLITE_BUSY is 5, and its recovery variant is
    // 261, or 5 + 256. Comparisons with a plain code must mask it, as the loop below does.
    sqlite3_extended_result_codes(connection->db, 1);
    // A statement that meets another writer's lock waits up to 10 seconds before it fails.
    sqlite3_busy_timeout(connection->db, 10000);
    // SQLite does not enforce REFERENCES unless each connection asks for it, so this belongs here
    // and not in a migration.
    connection->exec("PRAGMA foreign_keys = ON");
    // In write-ahead logging, FULL syncs the log at each commit; NORMAL could lose the last
    // commits when the power fails.
    connection->exec("PRAGMA synchronous = FULL");
    sqlite3_stmt* mode = nullptr;
    if (sqlite3_prepare_v2(connection->db, "PRAGMA journal_mode = WAL", -1, &mode, nullptr) !=
        SQLITE_OK)
        fail(connection->db, "journal mode");
    // Turning a new file to write-ahead logging takes it whole, and does not wait for the
    // busy timeout: while another server makes the file, this one tries again.
    int stepped = sqlite3_step(mode);
    // 1000 tries, 10 ms apart, wait about as long as the busy timeout. The mask lets the extended
    // forms of SQLITE_BUSY count as well.
    for (int tries = 0; (stepped & 0xFF) == SQLITE_BUSY && tries < 1000; ++tries) {
        sqlite3_reset(mode);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stepped = sqlite3_step(mode);
    }
    const bool wal =
        stepped == SQLITE_ROW &&
        std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") == 0;
    sqlite3_finalize(mode);
    if (!wal) fail(connection->db, "the file does not take write-ahead logging");
    return connection;
}

// Compiling looks up the tables and columns, so the migrations must have run. PERSISTENT tells
// SQLite that the statements will be kept for long. On a failure, those already compiled are
// finalized by the Connection's destructor.
void prepare(Connection& connection)
{
    for (int i = 0; i < kStatementCount; ++i)
        if (sqlite3_prepare_v3(connection.db, kStatements[i], -1, SQLITE_PREPARE_PERSISTENT,
                               &connection.statements[i], nullptr) != SQLITE_OK)
            fail(connection.db, kStatements[i]);
}

void migrate(Connection& connection)
{
    // Takes the write lock before the version is read: a second server starting on the same file
    // waits here, then reads the version the first has committed. It stands before the try, since
    // a failed BEGIN leaves nothing to roll back.
    connection.exec("BEGIN IMMEDIATE");
    try {
        connection.exec("CREATE TABLE IF NOT EXISTS schema_migrations ("
                        "version INTEGER PRIMARY KEY, applied_ms INTEGER NOT NULL)");
        sqlite3_stmt* select = nullptr;
        // Compiled by hand, because this connection has not been through prepare(), which would
        // fail before the tables exist.
        if (sqlite3_prepare_v2(connection.db,
                               "SELECT COALESCE(MAX(version), 0) FROM schema_migrations", -1,
                               &select, nullptr) != SQLITE_OK)
            fail(connection.db, "schema version");
        int version = 0;
        if (sqlite3_step(select) == SQLITE_ROW) version = sqlite3_column_int(select, 0);
        // Ends the read before the migrations change tables and indexes on the same connection.
        sqlite3_finalize(select);
        if (version > kSchemaVersion)
            throw StorageError("the database was made by a newer server (schema " +
                               std::to_string(version) + ")");
        // A file at version 1 runs only kMigrations[1] and records 2. The schema changes and their
        // records share one transaction, so the number always matches the tables, even after a
        // failure midway.
        for (int next = version + 1; next <= kSchemaVersion; ++next) {
            connection.exec(kMigrations[next - 1]);
            sqlite3_stmt* record = nullptr;
            if (sqlite3_prepare_v2(connection.db,
                                   "INSERT INTO schema_migrations (version, applied_ms)"
                                   " VALUES (?1, ?2)",
                                   -1, &record, nullptr) != SQLITE_OK)
                fail(connection.db, "schema version");
            sqlite3_bind_int(record, 1, next);
            sqlite3_bind_int64(record, 2, nowMs());
            // The result is kept so that the statement can be finalized before a failure is
            // thrown.
            const int result = sqlite3_step(record);
            sqlite3_finalize(record);
            if (result != SQLITE_DONE) fail(connection.db, "schema version");
        }
        connection.exec("COMMIT");
    } catch (...) {
        // Called directly and its result ignored, so that a failed ROLLBACK cannot replace the
        // error being rethrown.
        sqlite3_exec(connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Each operation takes a lease first and declares its Transaction and Query objects after it. C++
// destroys them in reverse, so queries are reset, then an unfinished transaction is rolled back,
// and only then does the connection return to the pool. Keep that order in new methods.
class SqliteStorage final : public Storage {
  public:
    SqliteStorage(const std::string& path, int connections)
        : pool_(static_cast<size_t>(connections), [path] {
              // Usable only after the constructor's body has migrated the file, as prepare() needs
              // the tables. The path is captured by copy because the pool keeps the function.
              auto connection = connect(path);
              prepare(*connection);
              return connection;
          })
    {
        // A separate connection without prepared statements, closed when the constructor ends.
        auto first = connect(path);
        migrate(*first);
    }

    const char* engine() const override { return "sqlite"; }

    int schemaVersion() override
    {
        auto c = pool_.acquire();
        Query q(*c, SchemaVersion);
        return q.step() ? static_cast<int>(q.integer(0)) : 0;
    }

    bool createSession(const Digest& token, const std::string& client, int maxUnused,
                       int64_t maxAgeMs) override
    {
        auto c = pool_.acquire();
        // The write lock covers both the count and the insert, so two requests of one client
        // cannot both take the last free place; no lock per client is needed here.
        Transaction transaction(*c);
        // Read after the lock is held, so the time spent waiting for it does not make the token
        // look older than it is.
        const int64_t now = nowMs();
        {
            Query count(*c, CountUnusedSessions);
            // With now at 1000000 and maxAgeMs at 60000, tokens given at 940000 or later are
            // counted.
            count.bind(1, client).bind(2, now - maxAgeMs);
            // Returning here rolls back a transaction that has written nothing.
            if (count.step() && count.integer(0) >= maxUnused) return false;
        }
        Query(*c, CreateSession).bind(1, token).bind(2, now).bind(3, client).step();
        transaction.commit();
        return true;
    }

    std::optional<SessionInfo> session(const Digest& token) override
    {
        auto c = pool_.acquire();
        Query q(*c, GetSession);
        q.bind(1, token);
        if (!q.step()) return std::nullopt;
        // The age is measured on this server's clock, the same one that stamped the session.
        return SessionInfo{q.integer(0) != 0, nowMs() - q.integer(1)};
    }

    int64_t purgeSessions(int64_t ageMs) override
    {
        auto c = pool_.acquire();
        Query(*c, PurgeSessions).bind(1, nowMs() - ageMs).step();
        // Counts the rows of the latest change on this connection. The lease is still held, so no
        // other request can have put its own change in between.
        return sqlite3_changes64(c->db);
    }

    std::optional<int64_t> runWithReplay(const Digest& replay) override
    {
        auto c = pool_.acquire();
        Query q(*c, RunWithReplay);
        q.bind(1, replay);
        if (!q.step()) return std::nullopt;
        return q.integer(0);
    }

    InsertResult insertRun(const NewRun& run) override
    {
        auto c = pool_.acquire();
        Transaction transaction(*c);
        InsertResult result;
        result.timed = run.timed;
        if (run.session) {
            // The statement matches only an unused session, so 0 changed rows means that the token
            // is unknown or already used. The claim comes first because its outcome decides the
            // timed value stored below.
            Query(*c, ClaimSession).bind(1, *run.session).step();
            if (sqlite3_changes64(c->db) == 0) result.timed = false;
        }
        {
            Query q(*c, InsertRun);
            q.bind(1, run.name)
                .bind(2, int64_t(run.score))
                .bind(3, int64_t(result.timed ? 1 : 0))
                .bind(4, nowMs())
                .bind(5, int64_t(run.gameTime))
                .bind(6, run.passes)
                .bind(7, run.frameHash)
                .bind(8, int64_t(run.version))
                .bind(9, run.replayDigest)
                .bind(10, run.gameDigest);
            // SQLite does the whole insert in the first step and then hands out the RETURNING row;
            // no row means that one of the unique digests was already stored. Leaving without
            // commit() takes the claim back too, so the token can still serve another run.
            if (!q.step()) {
                Query holder(*c, RunWithGame);
                holder.bind(1, run.gameDigest).bind(2, run.replayDigest);
                return {InsertStatus::Duplicate, holder.step() ? holder.integer(0) : 0, 0, false};
            }
            result.id = q.integer(0);
            // The block ends here so that the insert is reset before the commit below.
            result.submittedMs = q.integer(1);
        }
        // Follows the run's insert, since run_id must name an existing run. The replay is bound as
        // a blob by its length, so zeros in it are kept.
        Query(*c, InsertReplay)
            .bind(1, result.id)
            .bindBlob(2, run.replay.data(), run.replay.size())
            .step();
        transaction.commit();
        return result;
    }

    std::vector<BoardRow> board(bool timedOnly, int limit, int64_t offset) override
    {
        auto c = pool_.acquire();
        Query q(*c, timedOnly ? BoardTimed : BoardAll);
        // The second page of 50 is limit 50, offset 50. The id as last sort key gives equal runs a
        // fixed order, so pages do not shuffle them.
        q.bind(1, int64_t(limit)).bind(2, offset);
        std::vector<BoardRow> rows;
        while (q.step())
            rows.push_back(
                {q.integer(0), q.text(1), uint32_t(q.integer(2)), q.integer(3) != 0, q.integer(4)});
        return rows;
    }

    int64_t rank(int64_t id) override
    {
        // run() has returned its connection by the time the next line takes one, so a call never
        // holds two. Unknown runs and copies have no place and give 0.
        const auto row = run(id);
        if (!row || row->duplicateOf) return 0;
        auto c = pool_.acquire();
        Query q(*c, row->timed ? RankTimed : RankAll);
        q.bind(1, int64_t(row->score)).bind(2, row->submittedMs).bind(3, row->id);
        // The statement counts the runs that stand before this one: with two higher scores and one
        // equal score submitted earlier, 3 + 1 gives place 4.
        return q.step() ? q.integer(0) + 1 : 0;
    }

    std::optional<RunRow> run(int64_t id) override
    {
        auto c = pool_.acquire();
        Query q(*c, RunById);
        q.bind(1, id);
        // The statement joins the replay, whose size it reports, so a row needs both the run and
        // its replay.
        if (!q.step()) return std::nullopt;
        RunRow row;
        row.id = q.integer(0);
        row.name = q.text(1);
        row.score = uint32_t(q.integer(2));
        row.timed = q.integer(3) != 0;
        row.submittedMs = q.integer(4);
        row.gameTime = uint32_t(q.integer(5));
        row.passes = q.integer(6);
        row.frameHash = q.text(7);
        row.version = uint32_t(q.integer(8));
        row.replayBytes = q.integer(9);
        // Column 10 is NULL for a run that is no copy; integer() would read that as 0 and mark the
        // run as a copy of run 0.
        if (sqlite3_column_type(q.raw(), 10) != SQLITE_NULL) row.duplicateOf = q.integer(10);
        return row;
    }

    std::optional<std::string> replay(int64_t id) override
    {
        auto c = pool_.acquire();
        Query q(*c, ReplayById);
        q.bind(1, id);
        if (!q.step()) return std::nullopt;
        return q.blob(0);
    }

    std::vector<int64_t> runsWithoutIdentity(int64_t afterId, int limit) override
    {
        auto c = pool_.acquire();
        Query q(*c, RunsWithoutIdentity);
        // The caller pages by passing the last id it got as the next afterId; the first call can
        // pass 0, as ids start at 1.
        q.bind(1, afterId).bind(2, int64_t(limit));
        std::vector<int64_t> ids;
        while (q.step())
            ids.push_back(q.integer(0));
        return ids;
    }

    int64_t setIdentity(int64_t id, const Digest& game) override
    {
        auto c = pool_.acquire();
        // The write lock is held from the first look to the commit, so the holder found below
        // cannot change before the updates.
        Transaction transaction(*c);
        {
            // Another server may have given it already.
            Query current(*c, RunIdentity);
            current.bind(1, id);
            // An unknown run gives 0, and one that already has its identity gives the stored
            // holder; neither writes anything.
            if (!current.step()) return 0;
            if (current.integer(0) >= 2) return current.integer(1);
        }
        // Copied out of the query so that the block can reset it before the rows it read are
        // updated.
        std::optional<int64_t> holder;
        {
            Query q(*c, IdentityHolder);
            q.bind(1, game).bind(2, id);
            if (q.step()) holder = q.integer(0);
        }
        int64_t keeper = id;
        // Ids grow with each new run, so the lower one is the earlier. With id 12 and holder 5,
        // run 12 becomes a copy and 5 is returned.
        if (holder && *holder < id) {
            Query(*c, MakeCopy).bind(1, *holder).bind(2, id).step();
            keeper = *holder;
        } else {
            if (holder) {
                // With id 5 and holder 12, run 12 takes its replay's digest first. game_sha256 is
                // unique, so giving the identity to 5 before that would fail.
                Query(*c, MakeCopy).bind(1, id).bind(2, *holder).step();
                // Copies of 12 are pointed at 5, so that no copy leads to another copy and one
                // look at duplicate_of finds the holder.
                Query(*c, MoveCopies).bind(1, id).bind(2, *holder).step();
            }
            Query(*c, SetIdentity).bind(1, game).bind(2, id).step();
        }
        transaction.commit();
        return keeper;
    }

    void ping() override
    {
        auto c = pool_.acquire();
        Query q(*c, SchemaVersion);
        // The row does not matter: step() throws when the file cannot be read.
        q.step();
    }

  private:
    ConnectionPool<Connection> pool_;
};

} // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path, int connections)
{
    // SQLite gives each connection a private database for an empty path or ":memory:", so the
    // tables migrated on the first connection would be missing on the pool's. rfind() from
    // position 0 tests only the start of the path.
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0)
        throw StorageError("sqlite: needs the path of a database file");
    return std::make_unique<SqliteStorage>(path, connections);
}
