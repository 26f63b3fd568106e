// The storage interface itself, on both engines: migrations, parameters, transactions and
// concurrent writers.
#include "harness.h"
#include "storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Builds a run whose whole identity comes from `unique`: the pass count, the replay bytes and both
// digests derive from it, while name and score play no part. Two calls with the same `unique`
// therefore give runs the storage must treat as one game, and different values give independent
// runs. The tests steer duplicates this way, then overwrite single fields (session, timed, replay,
// digests) to set up the case they need.
NewRun makeRun(const std::string& name, uint32_t score, const std::string& unique)
{
    NewRun run;
    run.name = name;
    run.score = score;
    run.gameTime = score;
    // With a 64-bit hash the shift leaves at most 62 bits, so the cast to a signed 64-bit value
    // cannot turn negative.
    run.passes = static_cast<int64_t>(std::hash<std::string>{}(unique) >> 2);
    run.frameHash = "0123456789abcdef";
    run.version = 1;
    run.replay = "replay bytes of " + unique;
    run.replayDigest = sha256(run.replay);
    // Hashed from another text than the replay, so a test can change the bytes and keep the game,
    // or the reverse.
    run.gameDigest = sha256("game of " + unique);
    return run;
}

// Gives each test a fresh database on the engine it is instantiated for. open() may be called
// several times in a test and reaches the same database each time, which is how restarts and
// servers starting together are played. A storage held in a local of the test body is gone before
// the fixture drops the database.
class StorageTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { db = std::make_unique<TestDatabase>(GetParam()); }
    std::unique_ptr<Storage> open() { return openStorage(db->url(), 8); }
    std::unique_ptr<TestDatabase> db;
};

TEST_P(StorageTest, MigrationsApplyOnceAtStart)
{
    auto first = open();
    EXPECT_EQ(first->schemaVersion(), kSchemaVersion);
    // Closed before the second open, so that one meets a database already migrated and not in use.
    first.reset();
    auto second = open(); // a restart finds nothing to do
    EXPECT_EQ(second->schemaVersion(), kSchemaVersion);
    // One row per schema version is expected, so a migration recorded twice would raise the count
    // above kSchemaVersion.
    EXPECT_EQ(queryDatabase(*db, "SELECT COUNT(*) FROM schema_migrations"),
              std::vector<std::string>{std::to_string(kSchemaVersion)});
}

TEST_P(StorageTest, MigrationsOfServersStartingTogetherApplyOnce)
{
    std::vector<std::thread> starts;
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i)
        starts.emplace_back([&] {
            // An exception that leaves a thread's function ends the whole test program, so it is
            // caught here and turned into a failure.
            try {
                open();
            } catch (const StorageError& e) {
                ++failures;
                ADD_FAILURE() << e.what();
            }
        });
    for (std::thread& t : starts)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(queryDatabase(*db, "SELECT COUNT(*) FROM schema_migrations"),
              std::vector<std::string>{std::to_string(kSchemaVersion)});
}

TEST_P(StorageTest, DatabaseOfANewerServerIsRefused)
{
    // The first open creates schema_migrations; without it the insert below would have no table to
    // write to.
    open().reset();
    queryDatabase(*db, "INSERT INTO schema_migrations (version, applied_ms) VALUES (99, 0)");
    try {
        open();
        ADD_FAILURE() << "opened a database of schema 99";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("newer server"), std::string::npos) << e.what();
    }
}

TEST_P(StorageTest, ValuesAreBoundNeverSpliced)
{
    auto storage = open();
    // Names the server would refuse, given straight to the storage: quotes, parameter
    // markers, comments and escapes come back as they went in.
    const std::vector<std::string> names = {"'",  "';", "\"",  "?",  "?1", "$1", "%",
                                            "\\", "--", "'--", "/*", ":a", "@a", "\x01"};
    for (size_t i = 0; i < names.size(); ++i) {
        // The name also serves as `unique`, so no two of these runs are duplicates, and the scores
        // rise with i to fix their order on the board.
        const InsertResult r = storage->insertRun(makeRun(names[i], 1000 + i, names[i]));
        ASSERT_EQ(r.status, InsertStatus::Inserted) << names[i];
        EXPECT_EQ(storage->run(r.id)->name, names[i]);
    }
    const auto rows = storage->board(false, 100, 0);
    ASSERT_EQ(rows.size(), names.size());
    // The board puts the highest score first, so the names come back reversed: row 0 is names[13]
    // with score 1013, row 13 is names[0] with score 1000.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].name, names[names.size() - 1 - i]);
}

TEST_P(StorageTest, ReplaysComeBackByteForByte)
{
    auto storage = open();
    NewRun run = makeRun("ABC", 5, "bytes");
    run.replay.clear();
    // 7 is odd, so the low byte of i * 7 takes all 256 values in each 256 steps, zero bytes
    // included. A storage that stopped at a zero byte or converted text would return something
    // else.
    for (int i = 0; i < 70000; ++i)
        run.replay.push_back(static_cast<char>(i * 7));
    // The digest from makeRun belongs to the bytes just replaced; runWithReplay below finds the
    // run only by the new one.
    run.replayDigest = sha256(run.replay);
    const InsertResult r = storage->insertRun(run);
    ASSERT_EQ(r.status, InsertStatus::Inserted);
    EXPECT_EQ(storage->replay(r.id), run.replay);
    EXPECT_EQ(storage->run(r.id)->replayBytes, 70000);
    EXPECT_EQ(storage->runWithReplay(run.replayDigest), r.id);
    // This is the only run in a fresh database, so the next id is unknown and must give an empty
    // result, not an error.
    EXPECT_FALSE(storage->replay(r.id + 1).has_value());
    EXPECT_FALSE(storage->run(r.id + 1).has_value());
}

TEST_P(StorageTest, OneRunPerReplayAmongConcurrentWriters)
{
    auto storage = open();
    const NewRun run = makeRun("ABC", 100, "same");
    std::atomic<int> inserted{0}, duplicate{0};
    std::vector<std::thread> writers;
    // All writers share one storage and insert the identical run, so they compete for the same
    // digests.
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&] {
            const InsertResult r = storage->insertRun(run);
            (r.status == InsertStatus::Inserted ? inserted : duplicate)++;
        });
    for (std::thread& t : writers)
        t.join();
    EXPECT_EQ(inserted, 1);
    // Any status but Inserted lands in this counter, so the two always add up to the eight
    // writers.
    EXPECT_EQ(duplicate, 7);
    EXPECT_EQ(storage->board(false, 100, 0).size(), 1u);
}

TEST_P(StorageTest, OneTimedRunPerSessionAmongConcurrentWriters)
{
    auto storage = open();
    const Digest token = sha256("token");
    ASSERT_TRUE(storage->createSession(token, "client", 16, 3600 * 1000));
    std::atomic<int> inserted{0}, timed{0};
    std::vector<std::thread> writers;
    // i is captured by value because the loop goes on changing it while the threads run.
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            // Each writer has its own game, so no insert can fail as a duplicate and the token is
            // the only thing they compete for.
            NewRun run = makeRun("ABC", 100 + i, "run " + std::to_string(i));
            run.session = token;
            run.timed = true;
            const InsertResult r = storage->insertRun(run);
            if (r.status == InsertStatus::Inserted) ++inserted;
            if (r.timed) ++timed;
            // Whichever writer wins, the stored row must agree with what insertRun told its
            // caller.
            EXPECT_EQ(storage->run(r.id)->timed, r.timed);
        });
    for (std::thread& t : writers)
        t.join();
    // A token serves one timed run; the others are kept all the same, untimed.
    EXPECT_EQ(inserted, 8);
    EXPECT_EQ(timed, 1);
    EXPECT_TRUE(storage->session(token)->used);
}

TEST_P(StorageTest, RefusedRunLeavesItsSessionUnusedAndAnUnknownOneCostsNoRun)
{
    auto storage = open();
    const InsertResult first = storage->insertRun(makeRun("ABC", 1, "first"));
    ASSERT_EQ(first.status, InsertStatus::Inserted);
    const Digest token = sha256("token");
    ASSERT_TRUE(storage->createSession(token, "client", 16, 3600 * 1000));
    NewRun again = makeRun("ABC", 1, "first"); // a duplicate: nothing of it may stay
    again.session = token;
    const InsertResult duplicate = storage->insertRun(again);
    EXPECT_EQ(duplicate.status, InsertStatus::Duplicate);
    EXPECT_EQ(duplicate.id, first.id);
    // The refused insert must not spend the token, so the player can still use it for another run.
    EXPECT_FALSE(storage->session(token)->used);
    NewRun unknown = makeRun("ABC", 2, "second");
    // This token was never created. The run is still stored, but its request to be timed is turned
    // down.
    unknown.session = sha256("never given");
    unknown.timed = true;
    const InsertResult stored = storage->insertRun(unknown);
    EXPECT_EQ(stored.status, InsertStatus::Inserted);
    EXPECT_FALSE(stored.timed);
    EXPECT_FALSE(storage->run(stored.id)->timed);
}

TEST_P(StorageTest, SameGameInOtherBytesIsADuplicateOfTheRunThatHoldsIt)
{
    auto storage = open();
    NewRun run = makeRun("ABC", 50, "game");
    const InsertResult first = storage->insertRun(run);
    ASSERT_EQ(first.status, InsertStatus::Inserted);
    // Changes the replay's digest but leaves gameDigest alone, so only the match on the game can
    // expose the copy.
    run.replay += " repacked";
    run.replayDigest = sha256(run.replay);
    run.name = "XYZ";
    const InsertResult copy = storage->insertRun(run);
    EXPECT_EQ(copy.status, InsertStatus::Duplicate);
    EXPECT_EQ(copy.id, first.id);
    // The refused bytes were not kept, so their digest leads to no run, not even to the one
    // holding the game.
    EXPECT_FALSE(storage->runWithReplay(run.replayDigest).has_value());
}

TEST_P(StorageTest, EachClientHoldsABoundedNumberOfUnusedTokens)
{
    auto storage = open();
    const int64_t day = 24 * 3600 * 1000;
    // Three unused tokens fill the limit of 3 passed here, so the fourth is refused and leaves no
    // session behind.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(storage->createSession(sha256("a" + std::to_string(i)), "a", 3, day));
    EXPECT_FALSE(storage->createSession(sha256("a3"), "a", 3, day));
    EXPECT_FALSE(storage->session(sha256("a3")).has_value());
    // Another client is not held back, and a used token no longer counts.
    EXPECT_TRUE(storage->createSession(sha256("b0"), "b", 3, day));
    NewRun run = makeRun("ABC", 1, "uses a0");
    run.session = sha256("a0");
    ASSERT_EQ(storage->insertRun(run).status, InsertStatus::Inserted);
    // a0 is spent, which leaves a1 and a2 unused; a3 fits as the third.
    EXPECT_TRUE(storage->createSession(sha256("a3"), "a", 3, day));
    // Nor do tokens older than the lifetime.
    ASSERT_TRUE(waitFor([&] { return storage->session(sha256("a3"))->ageMs >= 20; }));
    // a3 is the client's youngest token, so once it is 20 ms old a1 and a2 are too. With a
    // lifetime of 10 ms none of them counts, where a day's lifetime would still find three and
    // refuse.
    EXPECT_TRUE(storage->createSession(sha256("a4"), "a", 3, 10));
}

TEST_P(StorageTest, RunsStoredBeforeIdentitiesGetThemAndTheEarlierOfTwoCopiesKeepsIt)
{
    auto storage = open();
    std::vector<int64_t> ids;
    for (int i = 0; i < 5; ++i) {
        const InsertResult r = storage->insertRun(
            makeRun("R" + std::to_string(i), 100 + i, "old " + std::to_string(i)));
        ASSERT_EQ(r.status, InsertStatus::Inserted);
        ids.push_back(r.id);
    }
    // As a database of the schema before: no run has its identity yet.
    queryDatabase(*db, "UPDATE runs SET identity = 1");
    EXPECT_EQ(storage->runsWithoutIdentity(0, 100), ids);
    // The first argument is the id to continue after, itself excluded, and the second the most ids
    // to return, so the runs can be worked through in batches.
    EXPECT_EQ(storage->runsWithoutIdentity(ids[1], 2), (std::vector<int64_t>{ids[2], ids[3]}));

    const Digest gameA = sha256("identity A");
    const Digest gameB = sha256("identity B");
    // Run 3 is identified first (another server, say), then run 1 of the same game: the
    // earlier run keeps the game; the later becomes its copy.
    EXPECT_EQ(storage->setIdentity(ids[3], gameA), ids[3]);
    // setIdentity returns the run that holds the game afterwards. Run 3 held it alone, but run 1
    // has the lower id and takes it over; run 4 then finds run 1 in place.
    EXPECT_EQ(storage->setIdentity(ids[1], gameA), ids[1]);
    EXPECT_EQ(storage->setIdentity(ids[4], gameA), ids[1]);
    EXPECT_EQ(storage->setIdentity(ids[0], gameB), ids[0]);
    EXPECT_EQ(storage->setIdentity(ids[0], gameB), ids[0]); // again: nothing changes
    EXPECT_EQ(storage->setIdentity(ids[2], sha256("identity C")), ids[2]);
    EXPECT_TRUE(storage->runsWithoutIdentity(0, 100).empty());

    // Run 3 was a holder until run 1 came, so its link was set by the call for run 1, not by its
    // own.
    EXPECT_EQ(storage->run(ids[3])->duplicateOf, ids[1]);
    EXPECT_EQ(storage->run(ids[4])->duplicateOf, ids[1]);
    EXPECT_FALSE(storage->run(ids[1])->duplicateOf.has_value());
    // Rank 0 means the run is on no board.
    EXPECT_EQ(storage->rank(ids[3]), 0);
    // Copies are off the boards; their rows and replays stay.
    const auto board = storage->board(false, 100, 0);
    // Five runs less the copies 3 and 4.
    ASSERT_EQ(board.size(), 3u);
    for (const BoardRow& row : board)
        EXPECT_TRUE(row.id == ids[0] || row.id == ids[1] || row.id == ids[2]) << row.id;
    EXPECT_TRUE(storage->replay(ids[3]).has_value());
    // A new submission of the game meets the run that holds it, and one of a copy's bytes
    // names that run too.
    NewRun again = makeRun("NEW", 1, "new bytes");
    // The replay bytes are new, so only the game's identity can lead to run 1.
    again.gameDigest = gameA;
    const InsertResult copy = storage->insertRun(again);
    EXPECT_EQ(copy.status, InsertStatus::Duplicate);
    EXPECT_EQ(copy.id, ids[1]);
    // This is the text makeRun built for run 3. The lookup follows the copy to its holder and does
    // not answer ids[3].
    EXPECT_EQ(storage->runWithReplay(sha256("replay bytes of old 3")), ids[1]);
}

TEST_P(StorageTest, SessionsAgeAndArePurged)
{
    auto storage = open();
    const Digest token = sha256("aging");
    ASSERT_TRUE(storage->createSession(token, "client", 16, 3600 * 1000));
    const auto fresh = storage->session(token);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_FALSE(fresh->used);
    EXPECT_GE(fresh->ageMs, 0);
    // A wide bound, so a slow machine does not fail the test while a wrong unit or clock still
    // shows.
    EXPECT_LT(fresh->ageMs, 60000);
    EXPECT_EQ(storage->purgeSessions(3600 * 1000), 0);
    ASSERT_TRUE(waitFor([&] { return storage->session(token)->ageMs >= 20; }));
    // The session is at least 20 ms old, past the 10 ms given, and the result counts the sessions
    // removed.
    EXPECT_EQ(storage->purgeSessions(10), 1);
    EXPECT_FALSE(storage->session(token).has_value());
}

TEST_P(StorageTest, BoardsAndRanks)
{
    auto storage = open();
    struct Entry {
        const char* name;
        uint32_t score;
        bool timed;
    };
    // Holds ties on purpose: T2 and T3 at 700, T1 and U2 at 500. The earlier insert goes first,
    // also between a timed and an untimed run.
    const Entry entries[] = {{"T1", 500, true},
                             {"U1", 900, false},
                             {"T2", 700, true},
                             {"U2", 500, false},
                             {"T3", 700, true}};
    std::vector<int64_t> ids;
    for (const Entry& e : entries) {
        NewRun run = makeRun(e.name, e.score, e.name);
        run.timed = e.timed;
        ids.push_back(storage->insertRun(run).id);
    }
    std::vector<std::string> timed, all;
    for (const BoardRow& row : storage->board(true, 10, 0))
        timed.push_back(row.name);
    for (const BoardRow& row : storage->board(false, 10, 0))
        all.push_back(row.name);
    EXPECT_EQ(timed, (std::vector<std::string>{"T2", "T3", "T1"}));
    EXPECT_EQ(all, (std::vector<std::string>{"U1", "T2", "T3", "T1", "U2"}));
    // A timed run ranks on the timed board, the others on the board of all runs.
    EXPECT_EQ(storage->rank(ids[0]), 3);
    EXPECT_EQ(storage->rank(ids[1]), 1);
    EXPECT_EQ(storage->rank(ids[2]), 1);
    EXPECT_EQ(storage->rank(ids[3]), 5);
    EXPECT_EQ(storage->rank(ids[4]), 2);
    EXPECT_EQ(storage->rank(ids[4] + 100), 0);
    // Limit 2 after skipping 3: U1, T2 and T3 are passed over, leaving T1 and U2.
    EXPECT_EQ(storage->board(false, 2, 3).size(), 2u);
    EXPECT_EQ(storage->board(false, 2, 3)[0].name, "T1");
}

// Separate instantiations put the engine in the test's name, so one engine can be picked with a
// test filter.
INSTANTIATE_TEST_SUITE_P(SQLite, StorageTest, testing::Values(Backend::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, StorageTest, testing::Values(Backend::PostgreSQL));

/** Both engines hold the same tables with the same columns. */
class SchemaTest : public testing::TestWithParam<Backend> {};

// Makes a database of each engine whatever the parameter; the parameter only files the test under
// the PostgreSQL name, so a filter on that engine covers it.
TEST_P(SchemaTest, MatchesSQLite)
{
    TestDatabase sqlite(Backend::SQLite);
    TestDatabase postgres(Backend::PostgreSQL);
    // Opening runs the migrations; the storage is dropped at once because the queries below go to
    // the database directly.
    openStorage(sqlite.url(), 1).reset();
    openStorage(postgres.url(), 1).reset();
    for (const char* table : {"schema_migrations", "sessions", "runs", "replays"}) {
        auto sqliteColumns =
            queryDatabase(sqlite, std::string("SELECT name FROM pragma_table_info('") + table +
                                      "') ORDER BY cid");
        auto postgresColumns =
            queryDatabase(postgres, std::string("SELECT column_name FROM information_schema.columns"
                                                " WHERE table_name = '") +
                                        table + "' ORDER BY ordinal_position");
        // Two empty lists would compare equal, so a misspelt or missing table has to be caught
        // first.
        EXPECT_FALSE(sqliteColumns.empty()) << table;
        EXPECT_EQ(sqliteColumns, postgresColumns) << table;
    }
    const std::string indexes =
        "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'"
        " ORDER BY name";
    // PostgreSQL names the indexes behind primary keys and unique constraints with these endings,
    // and SQLite starts its own with sqlite_. Leaving out both compares just the indexes the
    // migrations create by name, so such an index must not be given a name of that form.
    const std::string pgIndexes =
        "SELECT indexname FROM pg_indexes WHERE schemaname = 'public' AND indexname NOT LIKE"
        " '%_pkey' AND indexname NOT LIKE '%_key' ORDER BY indexname";
    EXPECT_EQ(queryDatabase(sqlite, indexes), queryDatabase(postgres, pgIndexes));
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, SchemaTest, testing::Values(Backend::PostgreSQL));

} // namespace
