// The board client's policy, the one the desktop and the page both run, against a transport
// whose answers the test gives: what each answer does to the run (stored, let go with the
// reason, kept and sent again after Retry-After or a back-off), the start token and its
// expiry, the spool's limits, and what the player is told.
#include "app/board_client.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using board::Answer;
using board::Pending;

/** Requests as the policy starts them, in the desktop's queue; the test answers them in
 *  order. */
class FakeTransport : public board::QueuedTransport {
  public:
    /** Answers the oldest request; returns its address. */
    std::string answer(long status, const std::string& body = "{}", long retryAfter = -1)
    {
        EXPECT_FALSE(requests().empty());
        if (requests().empty()) return {};
        Request request = take();
        Answer a;
        a.status = status;
        a.body = body;
        a.retryAfter = retryAfter;
        if (status == 0) a.failure = "connection refused";
        request.done(a);
        return request.url;
    }
};

/** The spool in memory; `room` runs fit (the page's storage may be full). */
class MemoryStore : public board::Store {
  public:
    std::vector<Pending> pending() override
    {
        std::vector<Pending> result;
        for (const auto& [key, run] : runs)
            result.push_back(run.first);
        return result;
    }
    Kept add(Pending* run, const std::vector<uint8_t>& replay) override
    {
        if (runs.size() >= room) return Kept::NoRoom;
        char key[16];
        std::snprintf(key, sizeof key, "%06d", next++);
        run->key = key;
        runs[key] = {*run, replay};
        return Kept::Yes;
    }
    bool replay(const std::string& key, std::vector<uint8_t>* bytes) override
    {
        const auto at = runs.find(key);
        if (at == runs.end()) return false;
        *bytes = at->second.second;
        return true;
    }
    void update(const Pending& run) override
    {
        const auto at = runs.find(run.key);
        if (at != runs.end()) at->second.first = run;
    }
    void remove(const std::string& key) override { runs.erase(key); }
    std::string token() override { return savedToken; }
    void setToken(const std::string& token) override { savedToken = token; }
    void stored(const board::StoredRun& run) override { storedRuns.push_back(run); }

    std::map<std::string, std::pair<Pending, std::vector<uint8_t>>> runs;
    std::string savedToken;
    std::vector<board::StoredRun> storedRuns;
    size_t room = 1000;
    int next = 0;
};

const std::string kToken(64, 'c');
const std::string kStored = R"({"id":7,"name":"ABC","score":31833,"rank":1,"timed":true})";

class BoardPolicy : public testing::Test {
  protected:
    std::unique_ptr<board::Policy> make(board::Options options = {})
    {
        if (options.api.empty()) options.api = "http://h/api/";
        return std::make_unique<board::Policy>(
            options, store, transport, [this] { return now; },
            [this](const std::string& line) { log += line + "\n"; },
            [this](bool stored) { storedChanges += stored ? 1 : 0; });
    }
    /** Lets the clock run to the policy's next retry and starts it. */
    void toRetry(board::Policy& policy)
    {
        ASSERT_NE(policy.nextWake(), 0);
        now = policy.nextWake() - 1;
        policy.poll();
        EXPECT_TRUE(transport.requests().empty()) << "sent before its time";
        now += 1;
        policy.poll();
    }

    MemoryStore store;
    FakeTransport transport;
    int64_t now = 1000;
    std::string log;
    int storedChanges = 0;
    const std::vector<uint8_t> replay{1, 2, 3};
};

TEST_F(BoardPolicy, EachAnswerToARunDecidesItsFate)
{
    struct Case {
        long status;
        const char* body;
        long retryAfter;
        bool kept;            // the run stays to send
        int64_t retryAfterMs; // when it goes again (from the answer), 0 for not
        const char* told;     // what the player is told
    };
    const Case cases[] = {
        {201, kStored.c_str(), -1, false, 0, ""},
        {409, R"({"error":"this game is on the board already: run 3"})", -1, false, 0, ""},
        {400, R"({"error":"not a replay"})", -1, false, 0,
         "A game was not taken by the online board: not a replay."},
        {413, R"({"error":"too large"})", -1, false, 0,
         "A game was not taken by the online board: too large."},
        {422, "not json", -1, false, 0,
         "A game was not taken by the online board: the server answered 422."},
        {429, R"({"error":"slow down"})", 7, true, 7000,
         "1 game waits to be sent: it goes when the online board can be reached."},
        {503, R"({"error":"busy"})", 99999, true, 3600000, "1 game waits"},
        {503, R"({"error":"busy"})", -1, true, board::Policy::kFirstRetryMs, "1 game waits"},
        {0, "", -1, true, board::Policy::kFirstRetryMs, "1 game waits"},
        {404, "", -1, true, board::Policy::kFirstRetryMs, "1 game waits"},
        {500, R"({"error":"the verifier failed"})", -1, true, board::Policy::kFirstRetryMs,
         "1 game waits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        store = MemoryStore();
        const auto policy = make();
        policy->gameFinished(replay, "ABC");
        ASSERT_EQ(transport.requests().size(), 1u);
        EXPECT_EQ(transport.requests().front().body, replay);
        EXPECT_EQ(transport.answer(c.status, c.body, c.retryAfter), "http://h/api/runs?name=ABC");
        EXPECT_EQ(store.runs.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(policy->nextWake(), c.retryAfterMs == 0 ? 0 : now + c.retryAfterMs);
        EXPECT_EQ(policy->status().find(c.told), 0u) << policy->status();
        EXPECT_TRUE(transport.requests().empty());
        EXPECT_TRUE(policy->idle());
        EXPECT_EQ(store.storedRuns.size(), c.status == 201 ? 1u : 0u);
        if (c.kept) {
            // Sent again at its time, and then stored.
            toRetry(*policy);
            transport.answer(201, kStored);
            EXPECT_TRUE(store.runs.empty());
            EXPECT_EQ(policy->nextWake(), 0);
        }
    }
}

TEST_F(BoardPolicy, TheWaitAfterFailuresDoublesUpToItsLastAndStartsAgainAfterASuccess)
{
    const auto policy = make();
    policy->gameFinished(replay, "ABC");
    int64_t wait = board::Policy::kFirstRetryMs;
    for (int i = 0; i < 8; ++i) {
        transport.answer(0);
        EXPECT_EQ(policy->nextWake() - now, wait) << i;
        wait = std::min(wait * 2, board::Policy::kLastRetryMs);
        toRetry(*policy);
    }
    EXPECT_EQ(wait, board::Policy::kLastRetryMs);
    transport.answer(201, kStored);
    policy->gameFinished(replay, "ABC");
    transport.answer(503);
    EXPECT_EQ(policy->nextWake() - now, board::Policy::kFirstRetryMs);
    // Retry-After is the server's word: the doubling starts again after it.
    toRetry(*policy);
    transport.answer(429, "{}", 3);
    EXPECT_EQ(policy->nextWake() - now, 3000);
    toRetry(*policy);
    transport.answer(0);
    EXPECT_EQ(policy->nextWake() - now, board::Policy::kFirstRetryMs);
}

TEST_F(BoardPolicy, ARunAServerFailsAgainAndAgainIsLetGo)
{
    const auto policy = make();
    policy->gameFinished(replay, "ABC");
    for (int i = 1; i < board::Policy::kMaxFailures; ++i) {
        transport.answer(502, R"({"error":"bad gateway"})");
        ASSERT_EQ(store.runs.size(), 1u);
        EXPECT_EQ(store.runs.begin()->second.first.failures, i);
        toRetry(*policy);
    }
    // 501 (no board here) is not the server failing: it does not count.
    transport.answer(501);
    EXPECT_EQ(store.runs.begin()->second.first.failures, board::Policy::kMaxFailures - 1);
    toRetry(*policy);
    transport.answer(500, R"({"error":"the verifier crashed"})");
    EXPECT_TRUE(store.runs.empty());
    EXPECT_EQ(policy->status(), "A game was not taken by the online board: the verifier crashed.");
    EXPECT_EQ(policy->nextWake(), 0);
}

TEST_F(BoardPolicy, AGameGoesWithTheTokenOfItsStart)
{
    const auto policy = make();
    policy->gameStarted();
    ASSERT_EQ(transport.requests().size(), 1u);
    EXPECT_EQ(transport.answer(201, R"({"token":")" + kToken + R"("})"), "http://h/api/sessions");
    EXPECT_EQ(store.savedToken, kToken); // kept for a game resumed at a later start
    policy->gameFinished(replay, "AB ");
    EXPECT_EQ(store.savedToken, "");
    EXPECT_EQ(transport.answer(201, kStored),
              "http://h/api/runs?session=" + kToken + "&name=AB%20");

    // The game ends before its token comes: the run waits for it, then goes with it.
    policy->gameStarted();
    policy->gameFinished(replay, "ABC");
    ASSERT_EQ(transport.requests().size(), 1u) << "the run went before its token";
    EXPECT_EQ(policy->status(), "1 game waits to be sent: it goes when the online board can be "
                                "reached.");
    transport.answer(201, R"({"token":")" + kToken + R"("})");
    EXPECT_EQ(store.savedToken, "") << "the token of an ended game is not the next game's";
    EXPECT_EQ(transport.answer(201, kStored), "http://h/api/runs?session=" + kToken + "&name=ABC");

    // No token (the server away, or answering something else): the run goes without one.
    for (const char* answer : {"", R"({"token":"short"})", R"({"token":7})"}) {
        policy->gameStarted();
        transport.answer(answer[0] == '\0' ? 0 : 201, answer);
        EXPECT_NE(log.find("no start token"), std::string::npos);
        policy->gameFinished(replay, "ABC");
        EXPECT_EQ(transport.answer(201, kStored), "http://h/api/runs?name=ABC") << answer;
    }

    // A game resumed at a later start of the program goes with the token kept.
    store.savedToken = kToken;
    const auto later = make();
    later->gameFinished(replay, "ABC");
    EXPECT_EQ(transport.answer(201, kStored), "http://h/api/runs?session=" + kToken + "&name=ABC");
}

TEST_F(BoardPolicy, AnExpiredTokenDoesNotCostTheRun)
{
    store.savedToken = kToken;
    const auto policy = make();
    policy->gameFinished(replay, "ABC");
    EXPECT_EQ(transport.answer(400, R"({"error":"the session token is unknown"})"),
              "http://h/api/runs?session=" + kToken + "&name=ABC");
    ASSERT_EQ(store.runs.size(), 1u);
    EXPECT_EQ(store.runs.begin()->second.first.token, "");
    // Again without it, at once; a refusal then is for good.
    EXPECT_EQ(transport.answer(400, R"({"error":"not a replay"})"), "http://h/api/runs?name=ABC");
    EXPECT_TRUE(store.runs.empty());
    EXPECT_TRUE(transport.requests().empty());
}

TEST_F(BoardPolicy, TheBoardNameGoesFirstAndARunWithoutANameWaitsForOne)
{
    board::Options options;
    options.waitForName = true;
    options.boardName = "Snd";
    const auto policy = make(options);
    policy->gameFinished(replay, "ABC");
    EXPECT_EQ(transport.answer(201, kStored), "http://h/api/runs?name=Snd");

    policy->setBoardName("");
    policy->gameFinished(replay, "");
    EXPECT_TRUE(transport.requests().empty());
    EXPECT_EQ(policy->status(), "1 game waits to be sent: choose a board name.");
    policy->setBoardName("a/b"); // not a board name: none
    policy->retryNow();
    EXPECT_TRUE(transport.requests().empty());
    policy->setBoardName("Ab");
    EXPECT_TRUE(transport.requests().empty()) << "a name alone sends nothing";
    policy->retryNow();
    EXPECT_EQ(transport.answer(201, kStored), "http://h/api/runs?name=Ab");

    // Where no name can come later (the desktop), the run goes and the server says why.
    const auto desktop = make();
    desktop->gameFinished(replay, "");
    EXPECT_EQ(transport.answer(400, R"({"error":"the run has no name"})"), "http://h/api/runs");
    EXPECT_NE(log.find("refused: the run has no name"), std::string::npos);
}

TEST_F(BoardPolicy, WithSendingOffNothingIsAskedKeptOrSent)
{
    board::Options options;
    options.sending = false;
    store.savedToken = kToken;
    const auto policy = make(options);
    policy->gameStarted();
    policy->gameFinished(replay, "ABC");
    EXPECT_TRUE(transport.requests().empty());
    EXPECT_TRUE(store.runs.empty());
    EXPECT_EQ(store.savedToken, "");

    // Runs kept while sending was on wait, and go when it is on again.
    Pending kept;
    store.add(&kept, replay);
    EXPECT_EQ(policy->status(), "1 game waits to be sent (sending is off).");
    policy->retryNow();
    EXPECT_TRUE(transport.requests().empty());
    policy->setSending(true);
    EXPECT_EQ(transport.requests().size(), 1u);
    EXPECT_EQ(policy->status(), "1 game waits to be sent: sending\u2026");
    policy->setSending(true); // no change: no second round
    EXPECT_EQ(transport.requests().size(), 1u);
}

TEST_F(BoardPolicy, RunsKeptEarlierAreSentAtTheStartOldestFirst)
{
    // Kept by an earlier start, one of them while its token was asked for.
    Pending first, second;
    first.name = "ONE";
    first.waits = true;
    second.name = "TWO";
    second.token = kToken;
    store.add(&first, {1});
    store.add(&second, {2});
    const auto policy = make();
    EXPECT_FALSE(store.runs.begin()->second.first.waits);
    EXPECT_EQ(transport.answer(503), "http://h/api/runs?name=ONE");
    EXPECT_TRUE(transport.requests().empty()) << "a busy server is left alone until the retry";
    toRetry(*policy);
    EXPECT_EQ(transport.answer(201, kStored), "http://h/api/runs?name=ONE");
    EXPECT_EQ(transport.answer(201, kStored), "http://h/api/runs?session=" + kToken + "&name=TWO");
    EXPECT_EQ(store.storedRuns.size(), 2u);
    EXPECT_EQ(storedChanges, 2) << "the page hears of each run stored";
    EXPECT_NE(log.find("run 7 of ABC stored: 31.83 s, rank 1 on the timed board; its page: "
                       "http://h/runs/7"),
              std::string::npos)
        << log;
}

TEST(BoardRunPage, TheRunsPageStandsBesideTheApi)
{
    EXPECT_EQ(board::runPageAddress("https://scores.example/api/", 42),
              "https://scores.example/runs/42");
    EXPECT_EQ(board::runPageAddress("https://example.org/vemra/api/", 7),
              "https://example.org/vemra/runs/7");
    EXPECT_EQ(board::runPageAddress("api/", 3), "runs/3");
}

TEST_F(BoardPolicy, TheSpoolKeepsTheNewestRunsThatFit)
{
    const auto policy = make();
    // The first is in flight (the server does not answer yet); the rest wait.
    for (size_t i = 0; i < board::Policy::kMaxPending + 2; ++i)
        policy->gameFinished({uint8_t(i)}, "ABC");
    EXPECT_EQ(store.runs.size(), board::Policy::kMaxPending);
    EXPECT_EQ(store.runs.begin()->second.second, std::vector<uint8_t>{2});
    EXPECT_EQ(policy->status().find("2 games could not be kept to send (at most 50 wait). 50 "
                                    "games wait to be sent: sending"),
              0u)
        << policy->status();
    // The run in flight was dropped meanwhile: its answer drops nothing else, and the
    // oldest run kept goes next.
    transport.answer(201, kStored);
    EXPECT_EQ(store.runs.size(), board::Policy::kMaxPending);
    ASSERT_EQ(transport.requests().size(), 1u);
    EXPECT_EQ(transport.requests().front().body, std::vector<uint8_t>{2});
    transport.take();

    // Storage full (the page's quota): the oldest goes to make room.
    store = MemoryStore();
    store.room = 2;
    const auto full = make();
    for (uint8_t i = 0; i < 3; ++i)
        full->gameFinished({i}, "ABC");
    ASSERT_EQ(store.runs.size(), 2u);
    EXPECT_EQ(store.runs.begin()->second.second, std::vector<uint8_t>{1});
    EXPECT_NE(full->status().find("A game could not be kept"), std::string::npos);
}

TEST_F(BoardPolicy, AnAnswerAfterThePolicyIsGoneIsDropped)
{
    {
        const auto policy = make();
        policy->gameStarted();
        policy->gameFinished(replay, "ABC");
    }
    transport.answer(201, R"({"token":")" + kToken + R"("})");
    EXPECT_EQ(store.savedToken, "");
    EXPECT_TRUE(transport.requests().empty());
    EXPECT_EQ(store.runs.size(), 1u) << "the run stays for the next start";
}

} // namespace
