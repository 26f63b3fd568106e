/** @file storage_postgresql.cpp  The board in PostgreSQL, for a deployment of several
 *  servers behind a load balancer. Times come from the database server's clock, so every
 *  server measures sessions on the same clock; migrations run under an advisory lock, so
 *  servers that start together apply each of them once. */
#include "connection_pool.h"
#include "storage.h"

#include <libpq-fe.h>

#include <charconv>
#include <initializer_list>
#include <type_traits>

namespace {

/** Entry i brings the schema to version i + 1: the tables of the SQLite file, in this
 *  dialect. */
const char* const kMigrations[kSchemaVersion] = {
    R"sql(
CREATE TABLE sessions (
    token_hash BYTEA PRIMARY KEY,
    created_ms BIGINT NOT NULL,
    used INTEGER NOT NULL DEFAULT 0 CHECK (used IN (0, 1))
);
CREATE INDEX sessions_created ON sessions (created_ms);
CREATE TABLE runs (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 3),
    score BIGINT NOT NULL CHECK (score >= 0),
    timed INTEGER NOT NULL CHECK (timed IN (0, 1)),
    submitted_ms BIGINT NOT NULL,
    game_time BIGINT NOT NULL,
    passes BIGINT NOT NULL,
    frame_hash TEXT NOT NULL,
    version BIGINT NOT NULL,
    replay_sha256 BYTEA NOT NULL UNIQUE,
    game_sha256 BYTEA NOT NULL UNIQUE
);
CREATE INDEX runs_board_timed ON runs (timed, score DESC, submitted_ms, id);
CREATE INDEX runs_board_all ON runs (score DESC, submitted_ms, id);
CREATE TABLE replays (
    run_id BIGINT PRIMARY KEY REFERENCES runs (id) ON DELETE CASCADE,
    bytes BYTEA NOT NULL
);
)sql",
    R"sql(
ALTER TABLE sessions ADD COLUMN client TEXT NOT NULL DEFAULT '';
CREATE INDEX sessions_client ON sessions (client, used, created_ms);
ALTER TABLE runs ADD COLUMN identity INTEGER NOT NULL DEFAULT 1;
ALTER TABLE runs ADD COLUMN duplicate_of BIGINT REFERENCES runs (id);
CREATE INDEX runs_identity ON runs (identity, id);
DROP INDEX runs_board_timed;
DROP INDEX runs_board_all;
CREATE INDEX runs_board_timed ON runs (timed, score DESC, submitted_ms, id)
    WHERE duplicate_of IS NULL;
CREATE INDEX runs_board_all ON runs (score DESC, submitted_ms, id) WHERE duplicate_of IS NULL;
)sql",
};

// Text pasted into the statements below, so the database reads its clock while it runs them.
// clock_timestamp() moves on inside a transaction, where now() would stay at its start: a run that
// waited for a lock is stamped with the time it was really stored. Epoch seconds such as
// 1700000000.123 become 1700000000123.
#define NOW_MS "(extract(epoch from clock_timestamp()) * 1000)::bigint"

// Each value is the index of its SQL in kStatements and also the number in its prepared name, so
// both lists must keep the same order; a new statement goes to the same place in each, before
// kStatementCount.
enum StatementId {
    SchemaVersion,
    CreateSession,
    CountUnusedSessions,
    LockClient,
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
    LockIdentities,
    RunIdentity,
    IdentityHolder,
    SetIdentity,
    MakeCopy,
    MoveCopies,
    kStatementCount
};

// The parameters are numbered in the order in which the callers list them in run(). Rows with
// identity 1 came from before the second migration, and new runs are written with 2. ON CONFLICT
// DO NOTHING turns a duplicate into an empty result; an error there would abort the transaction,
// and insertRun() could no longer look up the holder.
const char* const kStatements[kStatementCount] = {
    "SELECT COALESCE(MAX(version), 0) FROM schema_migrations",
    "INSERT INTO sessions (token_hash, created_ms, client) VALUES ($1, " NOW_MS ", $2)",
    "SELECT COUNT(*) FROM sessions WHERE client = $1 AND used = 0"
    " AND created_ms >= " NOW_MS " - $2::bigint",
    // Servers that give tokens to one client at once count them one after the other.
    "SELECT pg_advisory_xact_lock(7305, hashtext($1))",
    "SELECT used, " NOW_MS " - created_ms FROM sessions WHERE token_hash = $1",
    "UPDATE sessions SET used = 1, client = '' WHERE token_hash = $1 AND used = 0",
    "DELETE FROM sessions WHERE created_ms < " NOW_MS " - $1::bigint",
    "SELECT COALESCE(duplicate_of, id) FROM runs WHERE replay_sha256 = $1",
    "SELECT COALESCE(duplicate_of, id) FROM runs WHERE game_sha256 = $1 OR replay_sha256 = $2",
    "INSERT INTO runs (name, score, timed, submitted_ms, game_time, passes, frame_hash, version,"
    " replay_sha256, game_sha256, identity) VALUES ($1, $2, $3, " NOW_MS
    ", $4, $5, $6, $7, $8, $9, 2) ON CONFLICT DO NOTHING RETURNING id, submitted_ms",
    "INSERT INTO replays (run_id, bytes) VALUES ($1, $2)",
    "SELECT id, name, score, timed, submitted_ms FROM runs WHERE timed = 1"
    " AND duplicate_of IS NULL ORDER BY score DESC, submitted_ms, id LIMIT $1 OFFSET $2",
    "SELECT id, name, score, timed, submitted_ms FROM runs WHERE duplicate_of IS NULL"
    " ORDER BY score DESC, submitted_ms, id LIMIT $1 OFFSET $2",
    "SELECT r.id, r.name, r.score, r.timed, r.submitted_ms, r.game_time, r.passes, r.frame_hash,"
    " r.version, octet_length(p.bytes), COALESCE(r.duplicate_of, 0) FROM runs r"
    " JOIN replays p ON p.run_id = r.id WHERE r.id = $1",
    "SELECT (SELECT COUNT(*) FROM runs WHERE timed = 1 AND duplicate_of IS NULL AND score > $1)"
    " + (SELECT COUNT(*) FROM runs WHERE timed = 1 AND duplicate_of IS NULL AND score = $1"
    " AND (submitted_ms < $2 OR (submitted_ms = $2 AND id < $3)))",
    "SELECT (SELECT COUNT(*) FROM runs WHERE duplicate_of IS NULL AND score > $1)"
    " + (SELECT COUNT(*) FROM runs WHERE duplicate_of IS NULL AND score = $1"
    " AND (submitted_ms < $2 OR (submitted_ms = $2 AND id < $3)))",
    "SELECT bytes FROM replays WHERE run_id = $1",
    "SELECT id FROM runs WHERE identity < 2 AND id > $1 ORDER BY id LIMIT $2",
    // Identities are given one at a time over all servers, so that the earlier run wins.
    "SELECT pg_advisory_xact_lock(7305002104)",
    "SELECT identity, COALESCE(duplicate_of, id) FROM runs WHERE id = $1",
    "SELECT id FROM runs WHERE game_sha256 = $1 AND id <> $2",
    "UPDATE runs SET game_sha256 = $1, identity = 2 WHERE id = $2",
    // A copy gives up the identity: its digest becomes its bytes' digest, unique as well.
    "UPDATE runs SET game_sha256 = replay_sha256, identity = 2, duplicate_of = $1 WHERE id = $2",
    "UPDATE runs SET duplicate_of = $1 WHERE duplicate_of = $2",
};

/** A parameter: text, or bytes sent in binary form. */
struct Param {
    // The parameter owns its text or bytes, because run() hands libpq bare pointers into it.
    std::string value;
    bool binary = false;

    // The constructors are implicit, so that a call can list plain values in braces. A number
    // travels as decimal text, and the server turns it into the type of its place in the
    // statement.
    Param(int64_t number) : value(std::to_string(number)) {}
    Param(const std::string& text) : value(text) {}
    // A digest is raw bytes and may hold zeros, which would end a text parameter early; the binary
    // form is sent by length.
    Param(const Digest& digest) : value(digest.begin(), digest.end()), binary(true) {}
    // A std::string alone becomes a text parameter, so bytes for a BYTEA column must be wrapped in
    // this to be sent by length.
    static Param bytes(const std::string& bytes)
    {
        Param p{bytes};
        p.binary = true;
        return p;
    }
};

// Owns one PGresult and frees it once: a move leaves null behind, and PQclear() does nothing with
// null. The object may hold null when libpq had no memory for a result; its status then reads as a
// fatal error, which check() turns into StorageError.
class Result {
  public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    PGresult* get() const { return result_; }
    int rows() const { return PQntuples(result_); }
    // Reads a field that came in text form and accepts it only when all of it is a number that
    // fits: "42" gives 42, "42x" throws. A NULL has length 0 and throws too, which is why the
    // statements wrap nullable columns in COALESCE.
    int64_t integer(int row, int column) const
    {
        const char* text = PQgetvalue(result_, row, column);
        const int size = PQgetlength(result_, row, column);
        int64_t value = 0;
        const auto r = std::from_chars(text, text + size, value);
        if (r.ec != std::errc() || r.ptr != text + size)
            throw StorageError("PostgreSQL: a number came back as " + std::string(text, size));
        return value;
    }
    // Copies by length, not up to the first zero, so the bytes of a replay asked for in binary
    // form come through whole. The copy outlives the result.
    std::string text(int row, int column) const
    {
        return std::string(PQgetvalue(result_, row, column),
                           static_cast<size_t>(PQgetlength(result_, row, column)));
    }
    // The count arrives as text: "1" after an UPDATE of one row, an empty text for commands that
    // count nothing, which leaves value at 0.
    int64_t affected() const
    {
        const char* text = PQcmdTuples(result_);
        int64_t value = 0;
        std::from_chars(text, text + std::char_traits<char>::length(text), value);
        return value;
    }

  private:
    PGresult* result_;
};

// Owns the libpq connection. PQfinish() accepts null, so the object can be destroyed before conn
// is set.
struct Connection {
    PGconn* conn = nullptr;
    ~Connection() { PQfinish(conn); }

    // PQerrorMessage() tells of the latest operation on this connection, so call this before
    // another command is sent on it.
    [[noreturn]] void fail(const char* what) const
    {
        throw StorageError(std::string("PostgreSQL: ") + what + ": " + PQerrorMessage(conn));
    }

    // For SQL without parameters. PQexec() takes several commands in one text, which the
    // migrations need and a prepared statement would refuse.
    Result exec(const char* sql)
    {
        Result result(PQexec(conn, sql));
        check(result, sql);
        return result;
    }

    // Runs a statement that prepare() has made on this connection. The arrays have room for 16
    // parameters; the longest list here, InsertRun's, has 9. A resultFormat of 1 asks for the
    // columns in binary, which text() can copy but integer() cannot parse.
    Result run(StatementId id, std::initializer_list<Param> params, int resultFormat = 0)
    {
        const char* values[16];
        int lengths[16];
        int formats[16];
        int n = 0;
        for (const Param& p : params) {
            // Only pointers are kept. The Param objects live until the caller's whole call ends,
            // so they outlast PQexecPrepared(). libpq uses the length for binary values and reads
            // text ones to their closing zero, which std::string provides.
            values[n] = p.value.data();
            lengths[n] = static_cast<int>(p.value.size());
            formats[n] = p.binary ? 1 : 0;
            ++n;
        }
        Result result(PQexecPrepared(conn, statementName(id).c_str(), n, values, lengths, formats,
                                     resultFormat));
        check(result, kStatements[id]);
        return result;
    }

    // prepare() and run() both take the name from here, so they cannot drift apart: CreateSession
    // is 1 and becomes "vemra_1". Prepared names belong to one connection, so all connections can
    // use the same ones.
    static std::string statementName(int id) { return "vemra_" + std::to_string(id); }

  private:
    // A command without rows ends in COMMAND_OK, a query in TUPLES_OK even when it found nothing.
    // An empty result is therefore no failure here; callers look at rows() or affected().
    void check(const Result& result, const char* what) const
    {
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(what);
    }
};

// libpq prints notices to stderr by default, and CREATE TABLE IF NOT EXISTS raises one whenever
// the table is already there.
void ignoreNotice(void*, const char*) {}

std::unique_ptr<Connection> connect(const std::string& url)
{
    // The owner exists before the connection is made, so the throws below close a half-open one.
    auto connection = std::make_unique<Connection>();
    // PQconnectdb() returns null only when it lacks memory; other failures come back as an object
    // with a bad status and a message.
    connection->conn = PQconnectdb(url.c_str());
    if (connection->conn == nullptr) throw StorageError("PostgreSQL: out of memory");
    if (PQstatus(connection->conn) != CONNECTION_OK) connection->fail("cannot connect");
    PQsetNoticeProcessor(connection->conn, ignoreNotice, nullptr);
    return connection;
}

// The server resolves tables and columns while it prepares, so the migrations must have run
// before. No parameter types are given: the server infers them from each statement, helped by the
// ::bigint casts.
void prepare(Connection& connection)
{
    for (int i = 0; i < kStatementCount; ++i) {
        Result result(PQprepare(connection.conn, Connection::statementName(i).c_str(),
                                kStatements[i], 0, nullptr));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) connection.fail(kStatements[i]);
    }
}

void migrate(Connection& connection)
{
    // All steps share one transaction. PostgreSQL rolls back CREATE, ALTER and DROP too, so a
    // failure midway leaves the old schema and its old version number.
    connection.exec("BEGIN");
    try {
        // One server at a time: the others wait here, then find the work done.
        connection.exec("SELECT pg_advisory_xact_lock(7305002101)");
        // Made only under the lock above, which lasts until COMMIT or ROLLBACK, so two servers on
        // an empty database do not create it at once.
        connection.exec("CREATE TABLE IF NOT EXISTS schema_migrations ("
                        "version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL)");
        // Must be read after the lock is held: a server that waited then sees the versions the
        // other has committed, and the loop below finds nothing to do.
        const Result current =
            connection.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        const int64_t version = current.integer(0, 0);
        if (version > kSchemaVersion)
            throw StorageError("the database was made by a newer server (schema " +
                               std::to_string(version) + ")");
        // An empty database reads version 0, so entries 0 and 1 run and versions 1 and 2 are
        // recorded. At version 1 only entry 1 runs; at 2 the loop is skipped.
        for (int64_t next = version + 1; next <= kSchemaVersion; ++next) {
            connection.exec(kMigrations[next - 1]);
            const std::string number = std::to_string(next);
            const char* values[1] = {number.c_str()};
            Result record(PQexecParams(connection.conn,
                                       "INSERT INTO schema_migrations (version, applied_ms)"
                                       " VALUES ($1, " NOW_MS ")",
                                       1, nullptr, values, nullptr, nullptr, 0));
            if (PQresultStatus(record.get()) != PGRES_COMMAND_OK) connection.fail("schema version");
        }
        connection.exec("COMMIT");
    } catch (...) {
        // Sent with PQexec() directly, since exec() could throw and replace the error that is on
        // its way to the caller.
        PQclear(PQexec(connection.conn, "ROLLBACK"));
        throw;
    }
}

/** BEGIN; ROLLBACK unless committed. */
class Transaction {
  public:
    explicit Transaction(Connection& connection) : connection_(connection)
    {
        // When BEGIN throws, the object was never built and its destructor does not run, so
        // nothing is rolled back.
        connection_.exec("BEGIN");
    }
    ~Transaction()
    {
        // Reached on exceptions and on early returns, which is how callers drop work they decide
        // against. A destructor must not throw, so the result is freed unread.
        if (!done_) PQclear(PQexec(connection_.conn, "ROLLBACK"));
    }
    void commit()
    {
        // done_ is set only after COMMIT has succeeded; when it throws, the destructor still sends
        // ROLLBACK.
        connection_.exec("COMMIT");
        done_ = true;
    }

  private:
    Connection& connection_;
    bool done_ = false;
};

// Each operation hands use() a function that does its work on one leased connection and returns
// plain values, copied out of the results before the lease ends. A Transaction inside that
// function is finished before the connection goes back.
class PostgresStorage final : public Storage {
  public:
    PostgresStorage(const std::string& url, int connections)
        : pool_(static_cast<size_t>(connections), [url] {
              // This works only once the tables exist, because prepare() needs them; the
              // constructor's body sees to that. The URL is captured by copy, since the pool keeps
              // this function after the constructor's argument is gone.
              auto connection = connect(url);
              prepare(*connection);
              return connection;
          })
    {
        // Migrates on a connection of its own that has no prepared statements, as their tables may
        // not exist yet. It closes when the constructor ends.
        auto first = connect(url);
        migrate(*first);
    }

    const char* engine() const override { return "postgresql"; }

    int schemaVersion() override
    {
        // MAX over an empty table still gives one row, and COALESCE makes it 0, so row 0 can be
        // read unchecked.
        return use([](Connection& c) { return int(c.run(SchemaVersion, {}).integer(0, 0)); });
    }

    bool createSession(const Digest& token, const std::string& client, int maxUnused,
                       int64_t maxAgeMs) override
    {
        return use([&](Connection& c) {
            Transaction transaction(c);
            // Held until the transaction ends. Without it, two requests of one client could both
            // count 2 of 3 allowed tokens and both insert, leaving 4. The lock goes by a hash of
            // the client, so two clients with equal hashes merely wait for each other.
            c.run(LockClient, {client});
            // With maxUnused 3, a count of 2 lets the token in and a count of 3 refuses it. The
            // early return rolls back, which frees the lock.
            if (c.run(CountUnusedSessions, {client, maxAgeMs}).integer(0, 0) >= maxUnused)
                return false;
            c.run(CreateSession, {token, client});
            transaction.commit();
            return true;
        });
    }

    std::optional<SessionInfo> session(const Digest& token) override
    {
        return use([&](Connection& c) -> std::optional<SessionInfo> {
            const Result r = c.run(GetSession, {token});
            if (r.rows() == 0) return std::nullopt;
            // The age was subtracted in the database from its own clock, so this server's clock
            // plays no part.
            return SessionInfo{r.integer(0, 0) != 0, r.integer(0, 1)};
        });
    }

    int64_t purgeSessions(int64_t ageMs) override
    {
        // Used and unused sessions go alike. One that is exactly ageMs old stays, as the
        // comparison is strict.
        return use([&](Connection& c) { return c.run(PurgeSessions, {ageMs}).affected(); });
    }

    std::optional<int64_t> runWithReplay(const Digest& replay) override
    {
        return use([&](Connection& c) -> std::optional<int64_t> {
            const Result r = c.run(RunWithReplay, {replay});
            if (r.rows() == 0) return std::nullopt;
            return r.integer(0, 0);
        });
    }

    InsertResult insertRun(const NewRun& run) override
    {
        return use([&](Connection& c) -> InsertResult {
            Transaction transaction(c);
            InsertResult result;
            result.timed = run.timed;
            // The UPDATE matches only an unused session, so the check and the claim are one step:
            // of two runs with one token, the second waits for the first to commit, then changes 0
            // rows and is stored untimed. It comes before the insert because it decides the timed
            // column.
            if (run.session && c.run(ClaimSession, {*run.session}).affected() == 0)
                result.timed = false;
            const Result inserted =
                c.run(InsertRun, {run.name, int64_t(run.score), int64_t(result.timed ? 1 : 0),
                                  int64_t(run.gameTime), run.passes, run.frameHash,
                                  int64_t(run.version), run.replayDigest, run.gameDigest});
            // No row came back, so the replay or game digest is already there. Returning without
            // commit() also undoes the claim above, and the token stays free for another run. The
            // id is 0 if the holder cannot be found.
            if (inserted.rows() == 0) {
                const Result holder = c.run(RunWithGame, {run.gameDigest, run.replayDigest});
                return {InsertStatus::Duplicate, holder.rows() > 0 ? holder.integer(0, 0) : 0, 0,
                        false};
            }
            result.id = inserted.integer(0, 0);
            result.submittedMs = inserted.integer(0, 1);
            // After the run, because replays.run_id refers to a row that must exist.
            c.run(InsertReplay, {result.id, Param::bytes(run.replay)});
            transaction.commit();
            return result;
        });
    }

    std::vector<BoardRow> board(bool timedOnly, int limit, int64_t offset) override
    {
        return use([&](Connection& c) {
            const Result r = c.run(timedOnly ? BoardTimed : BoardAll, {int64_t(limit), offset});
            std::vector<BoardRow> rows;
            for (int i = 0; i < r.rows(); ++i)
                rows.push_back({r.integer(i, 0), r.text(i, 1), uint32_t(r.integer(i, 2)),
                                r.integer(i, 3) != 0, r.integer(i, 4)});
            return rows;
        });
    }

    int64_t rank(int64_t id) override
    {
        // run() gives its connection back before the count takes one, so a call holds one at a
        // time. Copies are on no board and get 0, like unknown ids.
        const auto row = run(id);
        if (!row || row->duplicateOf) return 0;
        return use([&](Connection& c) {
            // Counts the higher scores and the equal ones that come earlier, then adds 1. With
            // 900, 700 and a later 700 on the board, the last has 1 above and 1 tied before it:
            // place 3.
            return c.run(row->timed ? RankTimed : RankAll,
                         {int64_t(row->score), row->submittedMs, row->id})
                       .integer(0, 0) +
                   1;
        });
    }

    std::optional<RunRow> run(int64_t id) override
    {
        return use([&](Connection& c) -> std::optional<RunRow> {
            const Result r = c.run(RunById, {id});
            if (r.rows() == 0) return std::nullopt;
            RunRow row;
            row.id = r.integer(0, 0);
            row.name = r.text(0, 1);
            row.score = uint32_t(r.integer(0, 2));
            row.timed = r.integer(0, 3) != 0;
            row.submittedMs = r.integer(0, 4);
            row.gameTime = uint32_t(r.integer(0, 5));
            row.passes = r.integer(0, 6);
            row.frameHash = r.text(0, 7);
            row.version = uint32_t(r.integer(0, 8));
            row.replayBytes = r.integer(0, 9);
            // The statement sends 0 in place of NULL, since integer() refuses NULL; generated ids
            // start at 1, so 0 cannot be a run.
            if (const int64_t copied = r.integer(0, 10); copied != 0) row.duplicateOf = copied;
            return row;
        });
    }

    std::optional<std::string> replay(int64_t id) override
    {
        return use([&](Connection& c) -> std::optional<std::string> {
            // The 1 asks for binary form; as text, a BYTEA would arrive escaped and not as the
            // submitted bytes.
            const Result r = c.run(ReplayById, {id}, 1);
            if (r.rows() == 0) return std::nullopt;
            return r.text(0, 0);
        });
    }

    std::vector<int64_t> runsWithoutIdentity(int64_t afterId, int limit) override
    {
        // Passing the last id of one batch as the next afterId walks through all such runs, and
        // moves past those that still have no identity instead of returning them again.
        return use([&](Connection& c) {
            const Result r = c.run(RunsWithoutIdentity, {afterId, int64_t(limit)});
            std::vector<int64_t> ids;
            for (int i = 0; i < r.rows(); ++i)
                ids.push_back(r.integer(i, 0));
            return ids;
        });
    }

    int64_t setIdentity(int64_t id, const Digest& game) override
    {
        return use([&](Connection& c) -> int64_t {
            Transaction transaction(c);
            // Taken before anything is read, so that no other server changes the holder between
            // the look-up and the updates.
            c.run(LockIdentities, {});
            const Result current = c.run(RunIdentity, {id});
            if (current.rows() == 0) return 0;
            // Already settled, perhaps by another server: the stored answer is returned and
            // nothing is written.
            if (current.integer(0, 0) >= 2) return current.integer(0, 1);
            const Result holder = c.run(IdentityHolder, {game, id});
            int64_t keeper = id;
            // With id 7 and holder 3, run 7 becomes a copy of 3, and 3 is returned.
            if (holder.rows() > 0 && holder.integer(0, 0) < id) {
                keeper = holder.integer(0, 0);
                c.run(MakeCopy, {keeper, id});
            } else {
                if (holder.rows() > 0) {
                    // With id 3 and holder 7, run 7 must let go of the digest first: game_sha256
                    // is unique, so SetIdentity for 3 would fail while 7 still has it.
                    c.run(MakeCopy, {id, holder.integer(0, 0)});
                    // Runs that were copies of 7 now point to 3. duplicate_of thus leads straight
                    // to the holder, as the look-ups with COALESCE expect.
                    c.run(MoveCopies, {id, holder.integer(0, 0)});
                }
                c.run(SetIdentity, {game, id});
            }
            transaction.commit();
            return keeper;
        });
    }

    void ping() override
    {
        // Any prepared statement would do: the round trip is the test, and run() throws when it
        // fails.
        use([](Connection& c) { return c.run(SchemaVersion, {}).rows(); });
    }

  private:
    /** Runs `work` on a connection of the pool; a connection that broke under it is
     *  closed, so that the next request makes a new one. */
    template <class Work> std::invoke_result_t<Work, Connection&> use(Work work)
    {
        // The lease lasts until the result of work has been built, so work may read its Result
        // objects freely but must not return pointers into them.
        auto lease = pool_.acquire();
        try {
            return work(*lease);
        } catch (...) {
            // A refused statement leaves the status OK, and the connection goes back for reuse;
            // only a lost link is discarded.
            if (PQstatus(lease->conn) != CONNECTION_OK) lease.discard();
            throw;
        }
    }

    ConnectionPool<Connection> pool_;
};

} // namespace

std::unique_ptr<Storage> openPostgresStorage(const std::string& url, int connections)
{
    // The constructor connects and migrates, so an unreachable server or a schema that is too new
    // shows here, not at the first request.
    return std::make_unique<PostgresStorage>(url, connections);
}
