// The score server's API against a real server process, on SQLite and on PostgreSQL (the
// same cases, instantiated once per engine).
#include "harness.h"
#include "storage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>

using json = nlohmann::json;

namespace {

struct Reply {
    int status = 0;
    json body;
    std::string raw;
    httplib::Headers headers;
};

Reply toReply(const httplib::Result& result)
{
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.raw = result->body;
    reply.headers = result->headers;
    reply.body = json::parse(result->body, nullptr, false);
    return reply;
}

class Api : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { db = std::make_unique<TestDatabase>(GetParam()); }

    /** Starts the server on this test's database, verifying with the game's replay player,
     *  with the base settings and `extra`. */
    void serve(const std::vector<std::string>& extra = {}) { start(baseArgs(*db), extra); }
    /** The same with the fake verifier. */
    void serveFake(const std::vector<std::string>& extra = {}) { start(fakeArgs(*db), extra); }

    Reply get(const std::string& path) { return toReply(server->client().Get(path)); }
    Reply post(const std::string& path, const std::string& body = "")
    {
        return toReply(server->client().Post(path, body, "application/octet-stream"));
    }
    std::string token()
    {
        const Reply reply = post("/api/sessions");
        EXPECT_EQ(reply.status, 201) << reply.raw;
        return reply.body.value("token", "");
    }
    Reply submit(const std::string& replay, const std::string& query = "")
    {
        return post("/api/runs" + (query.empty() ? "" : "?" + query), replay);
    }
    json board(const std::string& query = "")
    {
        const Reply reply = get("/api/board" + (query.empty() ? "" : "?" + query));
        EXPECT_EQ(reply.status, 200) << reply.raw;
        return reply.body["runs"];
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ServerProcess> server;

  private:
    void start(std::vector<std::string> args, const std::vector<std::string>& extra)
    {
        args.insert(args.end(), extra.begin(), extra.end());
        server = ServerProcess::start(args);
        ASSERT_NE(server, nullptr);
    }
};

TEST_P(Api, SessionsGiveFreshTokens)
{
    serve();
    std::set<std::string> tokens;
    for (int i = 0; i < 5; ++i) {
        const std::string t = token();
        ASSERT_EQ(t.size(), 64u);
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
        tokens.insert(t);
    }
    EXPECT_EQ(tokens.size(), 5u);
}

TEST_P(Api, RunIsPlayedAgainAndKeptAsSubmitted)
{
    serve();
    const std::string replay = realReplay("a");
    const json expected = expectedVerdict("a");
    const Reply created = submit(replay);
    ASSERT_EQ(created.status, 201) << created.raw;
    const int64_t id = created.body["id"].get<int64_t>();
    EXPECT_GT(id, 0);
    EXPECT_EQ(created.body["name"], "AAA");
    EXPECT_EQ(created.body["score"], expected["score"]);
    EXPECT_EQ(created.body["rank"], 1);
    EXPECT_EQ(created.body["timed"], false);
    EXPECT_EQ(std::string(httplib::detail::get_header_value(created.headers, "Location", 0, "")),
              "/api/runs/" + std::to_string(id));

    // What the server found is what the runner finds.
    const Reply data = get("/api/runs/" + std::to_string(id));
    ASSERT_EQ(data.status, 200) << data.raw;
    EXPECT_EQ(data.body["id"], id);
    EXPECT_EQ(data.body["name"], expected["name"]);
    EXPECT_EQ(data.body["score"], expected["score"]);
    EXPECT_EQ(data.body["timed"], false);
    EXPECT_EQ(data.body["gameTime"], expected["gameTime"]);
    EXPECT_EQ(data.body["passes"], expected["passes"]);
    EXPECT_EQ(data.body["frameHash"], expected["frameHash"]);
    EXPECT_EQ(data.body["version"], expected["version"]);
    EXPECT_EQ(data.body["rank"], 1);
    EXPECT_EQ(data.body["replayBytes"], replay.size());
    EXPECT_EQ(data.body["replay"], "/api/runs/" + std::to_string(id) + "/replay");
    const std::string submitted = data.body["submitted"];
    EXPECT_EQ(submitted.size(), 24u) << submitted;
    EXPECT_EQ(submitted.back(), 'Z');

    const auto bytes = server->client().Get("/api/runs/" + std::to_string(id) + "/replay");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->status, 200);
    EXPECT_EQ(bytes->body, replay);
    EXPECT_EQ(bytes->get_header_value("Content-Type"), "application/octet-stream");

    // Played without a token: on the board of all runs, not on the timed one.
    EXPECT_TRUE(board().empty());
    const json all = board("timed=false");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["id"], id);
    EXPECT_EQ(all[0]["name"], "AAA");
    EXPECT_EQ(all[0]["score"], expected["score"]);
    EXPECT_EQ(all[0]["timed"], false);
    EXPECT_EQ(all[0]["submitted"], submitted);
}

TEST_P(Api, ScoreAndNameAreTheServersOwn)
{
    serve();
    // The fields a client could forge in the query are not read, and the name entered in
    // the game wins over the name parameter.
    const Reply created = submit(
        realReplay("a"), "name=CAT&score=999999999&timed=true&rank=1&id=1&gameTime=0&ended=true");
    ASSERT_EQ(created.status, 201) << created.raw;
    EXPECT_EQ(created.body["score"], expectedVerdict("a")["score"]);
    EXPECT_EQ(created.body["name"], "AAA");
    EXPECT_EQ(created.body["timed"], false);

    // A run that did not make the player's own table has no name without the parameter...
    ASSERT_EQ(expectedVerdict("unnamed")["name"], "");
    const Reply nameless = submit(realReplay("unnamed"));
    EXPECT_EQ(nameless.status, 400);
    EXPECT_NE(nameless.body.value("error", "").find("no name"), std::string::npos) << nameless.raw;
    // ... and takes the parameter's.
    const Reply named = submit(realReplay("unnamed"), "name=z%20!");
    ASSERT_EQ(named.status, 201) << named.raw;
    EXPECT_EQ(named.body["name"], "z !");
    EXPECT_EQ(named.body["score"], expectedVerdict("unnamed")["score"]);
    EXPECT_EQ(board("timed=false").size(), 2u);
}

TEST_P(Api, BoardIsBestFirstWithTiesByEarlierSubmission)
{
    serve();
    // c and d are different games of the same score.
    ASSERT_EQ(expectedVerdict("c")["score"], expectedVerdict("d")["score"]);
    ASSERT_GT(expectedVerdict("c")["score"], expectedVerdict("a")["score"]);
    ASSERT_GT(expectedVerdict("a")["score"], expectedVerdict("b")["score"]);
    for (const char* name : {"b", "d", "a", "c"}) {
        const Reply r = submit(realReplay(name));
        ASSERT_EQ(r.status, 201) << name << ": " << r.raw;
    }
    const json all = board("timed=false");
    std::vector<std::string> order;
    for (const json& row : all)
        order.push_back(row["name"]);
    EXPECT_EQ(order, (std::vector<std::string>{"DDD", "CCC", "AAA", "BBB"}));

    // Each run's rank is its place there.
    for (size_t place = 0; place < all.size(); ++place) {
        const Reply data = get("/api/runs/" + std::to_string(all[place]["id"].get<int64_t>()));
        EXPECT_EQ(data.body["rank"], place + 1) << data.raw;
    }

    // Pages.
    const json page = board("timed=false&limit=2&offset=1");
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0]["name"], "CCC");
    EXPECT_EQ(page[1]["name"], "AAA");
    EXPECT_TRUE(board("timed=false&offset=4").empty());
    EXPECT_EQ(board("timed=false&limit=1").size(), 1u);
}

TEST_P(Api, BoardRefusesBadParameters)
{
    serve();
    for (const char* query :
         {"limit=0", "limit=101", "limit=-1", "limit=ten", "limit=", "offset=-1", "offset=10001",
          "offset=1000001", "offset=1e3", "timed=yes", "timed=", "timed=TRUE", "limit=5&limit=6",
          "limit=99999999999999999999"}) {
        const Reply r = get(std::string("/api/board?") + query);
        EXPECT_EQ(r.status, 400) << query << ": " << r.raw;
        EXPECT_FALSE(r.body.value("error", "").empty()) << query;
    }
    // Pages end at offset 10000 (--board-max-offset): a deep page costs the database a scan.
    EXPECT_EQ(get("/api/board?limit=100&offset=10000&timed=false").status, 200);
}

TEST_P(Api, TimedRunNeedsItsGameTimeOnTheServersClock)
{
    serveFake();
    // Submitted at once: far less than a minute has passed since the token.
    const Reply early =
        submit(fakeReplay({{"name", "FST"}, {"gameTime", "60000"}}), "session=" + token());
    ASSERT_EQ(early.status, 201) << early.raw;
    EXPECT_EQ(early.body["timed"], false);
    // A game reported with no game time lasted at least its score.
    const Reply noTime = submit(
        fakeReplay({{"name", "NGT"}, {"gameTime", "0"}, {"score", "50000"}}), "session=" + token());
    ASSERT_EQ(noTime.status, 201) << noTime.raw;
    EXPECT_EQ(noTime.body["timed"], false);

    // A run of 300 ms submitted when 300 ms have passed on this machine's clock since the
    // token came back (so at least as much has passed on the server's).
    const std::string t = token();
    const auto tokenTime = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(tokenTime + std::chrono::milliseconds(300));
    const Reply timed = submit(fakeReplay({{"name", "OK1"}, {"gameTime", "300"}, {"score", "300"}}),
                               "session=" + t);
    ASSERT_EQ(timed.status, 201) << timed.raw;
    EXPECT_EQ(timed.body["timed"], true);
    EXPECT_EQ(timed.body["rank"], 1);

    const json timedBoard = board();
    ASSERT_EQ(timedBoard.size(), 1u);
    EXPECT_EQ(timedBoard[0]["name"], "OK1");
    EXPECT_EQ(timedBoard[0]["timed"], true);
    // The board of all runs holds both, each marked; the untimed run ranks there.
    const json all = board("timed=false");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["name"], "FST");
    EXPECT_EQ(all[0]["timed"], false);
    EXPECT_EQ(early.body["rank"], 1);
}

TEST_P(Api, RealGameIsTimedOnceItsGameTimeHasPassed)
{
    serve();
    const std::string early = token();
    const std::string onTime = token();
    const auto tokenTime = std::chrono::steady_clock::now();
    // At once: the game's half a minute has not passed.
    const Reply fast = submit(realReplay("b"), "session=" + early);
    ASSERT_EQ(fast.status, 201) << fast.raw;
    EXPECT_EQ(fast.body["timed"], false);
    // After the game's own time on this machine's clock.
    const int gameTime = expectedVerdict("a")["gameTime"];
    std::this_thread::sleep_until(tokenTime + std::chrono::milliseconds(gameTime));
    const Reply timed = submit(realReplay("a"), "session=" + onTime);
    ASSERT_EQ(timed.status, 201) << timed.raw;
    EXPECT_EQ(timed.body["timed"], true);
    EXPECT_EQ(timed.body["rank"], 1);
    const json timedBoard = board();
    ASSERT_EQ(timedBoard.size(), 1u);
    EXPECT_EQ(timedBoard[0]["name"], "AAA");
}

TEST_P(Api, ATokenServesOneTimedRunAndNoTokenCostsARun)
{
    serve();
    const std::string t = token();
    ASSERT_EQ(submit(realReplay("a"), "session=" + t).status, 201);
    // The token again, and one of the right shape that was never given: the runs are
    // kept, untimed.
    const Reply again = submit(realReplay("b"), "session=" + t);
    EXPECT_EQ(again.status, 201) << again.raw;
    EXPECT_EQ(again.body["timed"], false);
    const Reply forged = submit(realReplay("c"), "session=" + std::string(64, 'a'));
    EXPECT_EQ(forged.status, 201) << forged.raw;
    EXPECT_EQ(forged.body["timed"], false);
    // Tokens of any other shape are not tokens at all.
    for (const char* bad : {"abc", "%27%3B%20DROP%20TABLE%20sessions%3B%20--",
                            "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}) {
        const Reply r = submit(realReplay("d"), std::string("session=") + bad);
        EXPECT_EQ(r.status, 400) << bad << ": " << r.raw;
    }
    EXPECT_EQ(board("timed=false").size(), 3u);
}

TEST_P(Api, TokensExpireAndEachAddressHoldsFewUnusedOnes)
{
    serve({"--tokens-per-address", "2", "--session-hours", "1"});
    const std::string first = token();
    token();
    const Reply third = post("/api/sessions");
    EXPECT_EQ(third.status, 429) << third.raw;
    EXPECT_NE(third.body.value("error", "").find("unused session tokens"), std::string::npos);
    // A run spends its token, and the address may take another.
    ASSERT_EQ(submit(realReplay("a"), "session=" + first).status, 201);
    EXPECT_EQ(post("/api/sessions").status, 201);
}

TEST_P(Api, RunsAlreadyThereAreRefused)
{
    serve();
    ASSERT_EQ(submit(realReplay("a"), "session=" + token()).status, 201);
    // Another player sends the same file with a token and a name of their own.
    const Reply stolen = submit(realReplay("a"), "session=" + token() + "&name=THF");
    EXPECT_EQ(stolen.status, 409) << stolen.raw;
    // The same game in other bytes (another name in the file's summary) is the same run.
    ASSERT_NE(realReplay("a-summary"), realReplay("a"));
    const Reply edited = submit(realReplay("a-summary"), "name=THF");
    EXPECT_EQ(edited.status, 409) << edited.raw;
    EXPECT_EQ(board("timed=false").size(), 1u);
}

TEST_P(Api, ReplaysTheServerCannotPlay)
{
    serve();
    struct Case {
        const char* replay;
        int status;
        const char* reason;
    };
    for (const Case& c :
         {Case{"unended", 400, "did not end"},
          Case{"other-version", 422, "another simulation version"},
          Case{"corrupted", 400, "not valid"}, Case{"truncated", 400, "not valid"}}) {
        const Reply r = submit(realReplay(c.replay), "name=ABC");
        EXPECT_EQ(r.status, c.status) << c.replay << ": " << r.raw;
        EXPECT_NE(r.body.value("error", "").find(c.reason), std::string::npos) << r.raw;
    }
    EXPECT_TRUE(board("timed=false").empty());
}

TEST_P(Api, ClientSendingTooMuchReadsItsAnswer)
{
    serve();
    // Over the default limit by a byte, and larger than what the connection's buffers
    // hold: the server takes it all in before it answers, so the 413 is not lost.
    const Reply r = submit(realReplay("a") + std::string(1 << 20, 'x'));
    EXPECT_EQ(r.status, 413) << r.raw;
    EXPECT_NE(r.body.value("error", "").find("1048576 bytes"), std::string::npos) << r.raw;
    EXPECT_TRUE(board("timed=false").empty());
}

TEST_P(Api, UnknownRunsAndRoutes)
{
    serve();
    for (const char* path :
         {"/api/runs/1", "/api/runs/0", "/api/runs/abc", "/api/runs/99999999999999999999",
          "/api/runs/1/replay", "/api/runs/-1", "/api/nothing", "/"}) {
        const Reply r = get(path);
        EXPECT_EQ(r.status, 404) << path << ": " << r.raw;
        EXPECT_FALSE(r.body.value("error", "").empty()) << path << ": " << r.raw;
    }
    EXPECT_EQ(toReply(server->client().Put("/api/runs", "x", "text/plain")).status, 405);
    EXPECT_EQ(toReply(server->client().Delete("/api/runs/1")).status, 405);
    EXPECT_EQ(post("/api/runs/1", "x").status, 405);
    EXPECT_EQ(post("/api/board", "x").status, 405);
    EXPECT_EQ(post("/api/nothing", "x").status, 404);
}

TEST_P(Api, HealthReportsStorageAndVerifiers)
{
    serve({"--workers", "3"});
    const Reply health = get("/healthz");
    ASSERT_EQ(health.status, 200) << health.raw;
    EXPECT_EQ(health.body["status"], "ok");
    EXPECT_EQ(health.body["storage"], GetParam() == Backend::SQLite ? "sqlite" : "postgresql");
    EXPECT_EQ(health.body["schema"], kSchemaVersion);
    EXPECT_EQ(health.body["verifications"]["workers"], 3);
    EXPECT_EQ(health.body["verifications"]["running"], 0);
}

TEST_P(Api, RunsAndTokensOutliveTheServer)
{
    serveFake();
    const Reply first = submit(fakeReplay({{"name", "OLD"}}));
    ASSERT_EQ(first.status, 201);
    const std::string t = token();
    EXPECT_EQ(server->stop(), 0);
    serveFake();
    const json all = board("timed=false");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["id"], first.body["id"]);
    const Reply second =
        submit(fakeReplay({{"name", "NEW"}, {"gameTime", "0"}, {"score", "1"}, {"passes", "2"}}),
               "session=" + t);
    ASSERT_EQ(second.status, 201) << second.raw;
    EXPECT_EQ(second.body["timed"], true);
    EXPECT_GT(second.body["id"].get<int64_t>(), first.body["id"].get<int64_t>());
}

TEST_P(Api, FullQueueIsTurnedAway)
{
    TempFolder folder;
    // The verifier looks for the gate as the worker's user (nobody, when the tests run as
    // root).
    std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const std::string gate = folder.path() + "/go";
    serveFake({"--workers", "1", "--queue", "1", "--threads", "8"});
    // The first run holds the only worker until the gate file appears; the second waits.
    std::thread first([&] {
        const Reply r = submit(fakeReplay({{"name", "GT1"}, {"act", "block " + gate}}));
        EXPECT_EQ(r.status, 201) << r.raw;
    });
    ASSERT_TRUE(waitFor([&] { return get("/healthz").body["verifications"]["running"] == 1; }));
    std::thread second([&] {
        const Reply r = submit(fakeReplay({{"name", "GT2"}, {"passes", "5"}}));
        EXPECT_EQ(r.status, 201) << r.raw;
    });
    ASSERT_TRUE(waitFor([&] { return get("/healthz").body["verifications"]["waiting"] == 1; }));
    const Reply busy = submit(fakeReplay({{"name", "GT3"}, {"passes", "6"}}));
    EXPECT_EQ(busy.status, 503) << busy.raw;
    EXPECT_NE(std::string(httplib::detail::get_header_value(busy.headers, "Retry-After", 0, "")),
              "");
    EXPECT_FALSE(busy.body.value("error", "").empty());
    // Reads go on meanwhile.
    EXPECT_EQ(get("/api/board").status, 200);
    {
        std::ofstream(gate) << "go";
    }
    first.join();
    second.join();
    EXPECT_EQ(board("timed=false").size(), 2u);
}

TEST_P(Api, RefusedReplayIsRefusedAgainWithoutBeingPlayed)
{
    serveFake({"--verify-cpu", "1"});
    // A replay that costs its verifier the whole CPU limit.
    const std::string spinner = fakeReplay({{"act", "spin"}});
    const auto start = std::chrono::steady_clock::now();
    const Reply first = submit(spinner);
    const auto firstTook = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(first.status, 400) << first.raw;
    EXPECT_GE(firstTook, std::chrono::milliseconds(900));
    // The same bytes again: the same answer at once, no verifier started.
    for (int i = 0; i < 3; ++i) {
        const auto again = std::chrono::steady_clock::now();
        const Reply second = submit(spinner, "name=XYZ");
        EXPECT_EQ(second.status, first.status) << second.raw;
        EXPECT_EQ(second.body, first.body);
        EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
    }
    // A refusal the replay is not to blame for is not remembered.
    const std::string unnamed = fakeReplay({{"name", ""}, {"nonce", "1"}});
    EXPECT_EQ(submit(unnamed).status, 400);
    EXPECT_EQ(submit(unnamed, "name=NEW").status, 201);
    EXPECT_EQ(get("/healthz").body["verifications"]["running"], 0);
}

TEST_P(Api, VerificationTimeIsChargedToTheAddress)
{
    // Five requests at once and one a second; a second of CPU costs ten more.
    serveFake({"--verify-cpu", "1", "--rate-limit", "60", "--rate-burst", "5", "--verify-charge-ms",
               "100"});
    EXPECT_EQ(submit(fakeReplay({{"act", "spin"}})).status, 400);
    const Reply after = post("/api/sessions");
    EXPECT_EQ(after.status, 429) << after.raw;
    const int retry =
        std::atoi(httplib::detail::get_header_value(after.headers, "Retry-After", 0, "0"));
    EXPECT_GE(retry, 5) << after.raw;
    EXPECT_LE(retry, 61) << after.raw;

    // A cheap verification costs the request alone: four more fit in the burst.
    serveFake({"--rate-limit", "60", "--rate-burst", "5", "--verify-charge-ms", "100"});
    for (int i = 0; i < 4; ++i) {
        const Reply r = submit(fakeReplay({{"name", "CHP"}, {"passes", std::to_string(i + 1)}}));
        EXPECT_EQ(r.status, 201) << r.raw;
    }
    EXPECT_EQ(post("/api/sessions").status, 201);
}

TEST_P(Api, BodyTypesTheClientsSendAreTaken)
{
    serveFake();
    // The desktop client and the page send application/octet-stream; others send none, or
    // anything that is not a multipart form (curl --data-binary: a urlencoded form's type).
    int passes = 0;
    for (const char* type : {"application/octet-stream", "", "application/x-vemraball-replay",
                             "text/plain; charset=utf-8", "application/x-www-form-urlencoded"}) {
        const std::string replay =
            fakeReplay({{"name", "TYP"}, {"passes", std::to_string(++passes)}});
        httplib::Headers headers;
        const auto result =
            *type ? server->client().Post("/api/runs", replay, type)
                  : server->client().Post("/api/runs", headers, replay.data(), replay.size(), "");
        ASSERT_TRUE(result) << type;
        EXPECT_EQ(result->status, 201) << type << ": " << result->body;
    }
}

TEST_P(Api, RunUnderWayWhenTheServerStopsIsAnswered)
{
    TempFolder folder;
    // The fake verifier, as nobody when the tests run as root, looks for the gate here.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const std::string gate = folder.path() + "/go";
    serveFake({"--workers", "1"});
    std::thread run([&] {
        const Reply r = submit(fakeReplay({{"name", "END"}, {"act", "block " + gate}}));
        EXPECT_EQ(r.status, 201) << r.raw;
    });
    ASSERT_TRUE(waitFor([&] { return get("/healthz").body["verifications"]["running"] == 1; }));
    const int port = server->port();
    int status = -1;
    std::thread stopper([&] { status = server->stop(); });
    // Stopping: no new connection is taken, and the run being verified is still answered.
    EXPECT_TRUE(waitFor([&] {
        const int fd = connectTo(port);
        if (fd >= 0) close(fd);
        return fd < 0;
    }));
    {
        std::ofstream(gate) << "go";
    }
    run.join();
    stopper.join();
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(SQLite, Api, testing::Values(Backend::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, Api, testing::Values(Backend::PostgreSQL));

} // namespace

namespace {

TEST_P(Api, RunsStoredBeforeIdentitiesAreIdentifiedWhenTheServerStarts)
{
    // A board as an older server left it: each run's digest covered its whole recording,
    // so a stolen, renamed copy of run 1 stands beside it as a run of its own.
    {
        auto storage = openStorage(db->url(), 2);
        const auto store = [&](const char* replay, const char* name, uint32_t score) {
            NewRun run;
            run.name = name;
            run.score = score;
            run.gameTime = score;
            run.frameHash = "0123456789abcdef";
            run.version = 1;
            run.replay = realReplay(replay);
            run.replayDigest = sha256(run.replay);
            run.gameDigest = sha256(std::string("old digest of ") + replay);
            ASSERT_EQ(storage->insertRun(run).status, InsertStatus::Inserted);
        };
        store("a", "AAA", expectedVerdict("a")["score"]);
        store("b", "BBB", expectedVerdict("b")["score"]);
        store("a-renamed", "THF", expectedVerdict("a")["score"]);
    }
    queryDatabase(*db, "UPDATE runs SET identity = 1");
    serve();
    const json all = board("timed=false");
    ASSERT_EQ(all.size(), 2u) << all.dump();
    const Reply copy = get("/api/runs/3");
    ASSERT_EQ(copy.status, 200) << copy.raw;
    EXPECT_EQ(copy.body["duplicateOf"], 1);
    EXPECT_EQ(copy.body["rank"], 0);
    EXPECT_FALSE(get("/api/runs/1").body.contains("duplicateOf"));
    // A new copy meets the run that holds the game now.
    const Reply again = submit(realReplay("a-padded"), "name=NEW");
    EXPECT_EQ(again.status, 409) << again.raw;
    EXPECT_NE(again.body.value("error", "").find("run 1 "), std::string::npos) << again.raw;
}

} // namespace
