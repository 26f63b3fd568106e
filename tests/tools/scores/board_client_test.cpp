// The desktop's client of the online board against the real server: a finished game goes
// with its start token and its name, a run waits while the server is away (also across a
// restart of the program) and goes when it is back, refusals drop the run with the
// server's reason, and stopping never waits on a server that does not answer.
#include "app/board_client.h"
#include "harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** What a client logged, from its thread. */
class LogLines {
  public:
    board::Log sink()
    {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        };
    }
    std::string all() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string text;
        for (const std::string& line : lines_)
            text += line + "\n";
        return text;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class DesktopClient : public testing::Test {
  protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(Backend::SQLite);
        server = ServerProcess::start(baseArgs(*db));
        ASSERT_NE(server, nullptr);
    }
    std::string serverUrl() const { return "http://127.0.0.1:" + std::to_string(server->port()); }
    std::string onlineFolder() const { return (fs::path(folder.path()) / "online").string(); }
    json board()
    {
        const auto reply = server->client().Get("/api/board?timed=false");
        EXPECT_TRUE(reply && reply->status == 200);
        return reply ? json::parse(reply->body, nullptr, false)["runs"] : json();
    }

    TempFolder folder;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ServerProcess> server;
    LogLines log;
};

TEST_F(DesktopClient, AFinishedGameGoesWithItsTokenAndItsName)
{
    board::Client client({serverUrl(), "CAT"}, onlineFolder(), log.sink());
    client.gameStarted();
    ASSERT_TRUE(waitFor([&] { return !client.token().empty(); })) << log.all();
    const std::string token = client.token();
    EXPECT_EQ(readText(fs::path(onlineFolder()) / "token"), token); // kept for a resumed game

    client.gameFinished(bytesOf(realReplay("a")), "AAA");
    EXPECT_TRUE(client.token().empty());
    EXPECT_FALSE(fs::exists(fs::path(onlineFolder()) / "token"));
    ASSERT_TRUE(client.waitIdle(std::chrono::seconds(120))) << log.all();
    EXPECT_EQ(client.waiting(), 0u) << log.all();
    // A run without a name of its own goes under the board name.
    client.gameFinished(bytesOf(realReplay("unnamed")), "");
    ASSERT_TRUE(client.waitIdle(std::chrono::seconds(120))) << log.all();
    EXPECT_EQ(client.waiting(), 0u) << log.all();

    const json runs = board();
    ASSERT_EQ(runs.size(), 2u) << runs.dump();
    std::map<std::string, json> byName;
    for (const json& run : runs)
        byName[run["name"].get<std::string>()] = run;
    ASSERT_TRUE(byName.count("AAA") && byName.count("CAT")) << runs.dump();
    EXPECT_EQ(byName["AAA"]["score"], expectedVerdict("a")["score"]);
    EXPECT_EQ(byName["CAT"]["score"], expectedVerdict("unnamed")["score"]);
    // The token was used: a second run with it is kept, but not timed.
    const auto again = server->client().Post("/api/runs?session=" + token, realReplay("b"),
                                             "application/octet-stream");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 201) << again->body;
    EXPECT_EQ(json::parse(again->body)["timed"], false) << again->body;
    // The player's own runs, as the server stored them.
    const std::string own = readText(fs::path(onlineFolder()) / "runs.txt");
    EXPECT_NE(own.find(" " + expectedVerdict("a")["score"].dump() + " AAA\t"), std::string::npos)
        << own;
    EXPECT_NE(own.find(" CAT\t"), std::string::npos) << own;
}

TEST_F(DesktopClient, ARunWaitsWhileTheServerIsAwayAndGoesWhenItIsBack)
{
    // A port that nothing answers on, held so that no other server (of another test) can
    // take it meanwhile: bound, never listening, so that every connection is refused.
    const int held = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(held, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string away = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    server->stop();
    {
        board::Client client({away, ""}, onlineFolder(), log.sink());
        client.gameStarted(); // no token: the run will not be timed, but it is not lost
        client.gameFinished(bytesOf(realReplay("b")), "BBB");
        ASSERT_TRUE(client.waitIdle(std::chrono::seconds(60))) << log.all();
        EXPECT_EQ(client.waiting(), 1u) << log.all();
        EXPECT_NE(log.all().find("the run waits"), std::string::npos) << log.all();
    }
    close(held);
    // A later start of the program, the server back (on another port).
    server = ServerProcess::start(baseArgs(*db));
    ASSERT_NE(server, nullptr);
    board::Client client({serverUrl(), ""}, onlineFolder(), log.sink());
    ASSERT_TRUE(client.waitIdle(std::chrono::seconds(120))) << log.all();
    EXPECT_EQ(client.waiting(), 0u) << log.all();
    const json runs = board();
    ASSERT_EQ(runs.size(), 1u) << runs.dump();
    EXPECT_EQ(runs[0]["name"], "BBB");
}

TEST_F(DesktopClient, RefusedRunsAreDroppedWithTheServersReason)
{
    struct Case {
        const char* replay;
        const char* name;
        const char* logged;
    };
    const Case cases[] = {
        {"unended", "ZZZ", "refused"},       // the game did not end
        {"other-version", "ZZZ", "refused"}, // another simulation (422)
        {"truncated", "ZZZ", "refused"},     // not a valid replay
        {"unnamed", "", "refused"},          // no name entered and no board name
        {"c", "", "stored"},
        {"c", "", "on the board already"}, // the same run again (409)
    };
    board::Client client({serverUrl(), ""}, onlineFolder(), log.sink());
    for (const Case& c : cases) {
        const size_t before = log.all().size();
        client.gameFinished(bytesOf(realReplay(c.replay)), c.name);
        ASSERT_TRUE(client.waitIdle(std::chrono::seconds(120))) << c.replay;
        EXPECT_EQ(client.waiting(), 0u) << c.replay << "\n" << log.all();
        EXPECT_NE(log.all().find(c.logged, before), std::string::npos) << c.replay << "\n"
                                                                       << log.all();
    }
    EXPECT_EQ(board().size(), 1u);
}

TEST_F(DesktopClient, ATokenFromElsewhereDoesNotCostTheRun)
{
    // A game suspended under another server, resumed and finished under this one.
    fs::create_directories(onlineFolder());
    std::ofstream(fs::path(onlineFolder()) / "token") << std::string(64, 'a');
    board::Client client({serverUrl(), ""}, onlineFolder(), log.sink());
    EXPECT_EQ(client.token(), std::string(64, 'a'));
    client.gameFinished(bytesOf(realReplay("d")), "DDD");
    ASSERT_TRUE(client.waitIdle(std::chrono::seconds(120))) << log.all();
    EXPECT_EQ(client.waiting(), 0u) << log.all();
    const json runs = board();
    ASSERT_EQ(runs.size(), 1u) << runs.dump() << log.all();
    EXPECT_EQ(runs[0]["timed"], false);
}

TEST_F(DesktopClient, StoppingDoesNotWaitForAServerThatNeverAnswers)
{
    // A socket that takes connections into its backlog and never answers.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    {
        board::Client client({url, "EEE"}, onlineFolder(), log.sink());
        client.gameFinished(bytesOf(realReplay("a")), "");
        // The request is in flight (it waits up to two minutes for an answer) when the
        // client stops: the stop cuts it off, and the run stays for the next start.
        EXPECT_FALSE(client.waitIdle(std::chrono::milliseconds(300)));
    }
    close(silent);
    EXPECT_EQ(board::Client({serverUrl(), ""}, onlineFolder(), log.sink()).waiting(), 1u);
}

TEST(DesktopClientSettings, TheFileAndTheAddressesAreChecked)
{
    TempFolder folder;
    const std::string path = folder.path() + "/online.cfg";
    std::ofstream(path) << "# the online board\n"
                           "server = https://scores.example.org/  # the team's\n"
                           "name = Ab \n"
                           "colour = red\n"
                           "name = FOUR\n"
                           "server = ftp://example.org\n";
    std::string problems;
    const board::Settings settings = board::readSettings(path, &problems);
    EXPECT_EQ(settings.server, "https://scores.example.org");
    EXPECT_EQ(settings.name, "Ab ");
    EXPECT_NE(problems.find(":4: not a setting: colour"), std::string::npos) << problems;
    EXPECT_NE(problems.find(":5: a board name"), std::string::npos) << problems;
    EXPECT_NE(problems.find(":6: not an http"), std::string::npos) << problems;

    struct Url {
        const char* text;
        bool good;
    };
    const Url urls[] = {
        {"http://127.0.0.1:8090", true}, {"https://scores.example.org/vemra", true},
        {"file:///etc/passwd", false},   {"http://", false},
        {"http:///path", false},         {"http://host/a b", false},
        {"http://host/?x=1", false},     {"http://host/#x", false},
        {"http://host\r\nX: y", false},  {"gopher://host", false},
    };
    for (const Url& u : urls)
        EXPECT_EQ(board::isServerUrl(u.text), u.good) << u.text;
    EXPECT_TRUE(board::readSettings(folder.path() + "/none.cfg", &problems).server.empty());
}

TEST(DesktopClientAnswers, AStoredRunIsReadWhateverTypesItsFieldsHave)
{
    // A field of another type (a proxy's rewrite, another server) counts as missing: it
    // must never throw on the client's thread nor convert out of range.
    struct Case {
        const char* body;
        bool stored;
        uint64_t score;
        int64_t rank;
        bool timed;
    };
    const Case cases[] = {
        {R"({"id":42,"name":"fAv","rank":2,"score":35168,"timed":true})", true, 35168, 2, true},
        {R"({"id":42,"name":"fAv","rank":"2","score":35168,"timed":true})", true, 35168, 0, true},
        {R"({"id":43,"name":7,"rank":7,"score":1e300,"timed":1})", true, 0, 7, false},
        {R"({"id":44,"score":-5,"rank":2.5})", true, 0, 0, false},
        {R"({"id":"45","score":1})", false, 0, 0, false},
        {R"([1,2])", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        board::StoredRun run;
        ASSERT_EQ(board::readStoredRun(c.body, &run), c.stored) << c.body;
        if (!c.stored) continue;
        EXPECT_EQ(run.score, c.score) << c.body;
        EXPECT_EQ(run.rank, c.rank) << c.body;
        EXPECT_EQ(run.timed, c.timed) << c.body;
    }
    EXPECT_EQ(board::retryAfterOf("Retry-After: 60\r\n"), 60);
    EXPECT_EQ(board::retryAfterOf("retry-after:5"), 5);
    EXPECT_EQ(board::retryAfterOf("Retry-After: Wed, 21 Oct 2015 07:28:00 GMT"), -1);
    EXPECT_EQ(board::retryAfterOf("Retry-After: 999999999"), -1);
}

} // namespace
