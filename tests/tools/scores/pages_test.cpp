// The board's pages (/board, /runs/ID, /runs/ID/watch) and the methods of every route,
// against a real server process: what a player's name can hold never reaches a page as
// markup, the pages are paged as the API is, unknown runs are pages of their own, and each
// route answers its methods and 405 (with Allow) for the others.
#include "harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <fstream>
#include <regex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

using json = nlohmann::json;

namespace {

class Pages : public testing::Test {
  protected:
    void SetUp() override { db = std::make_unique<TestDatabase>(Backend::SQLite); }
    void start(std::vector<std::string> args, const std::vector<std::string>& extra = {})
    {
        args.insert(args.end(), extra.begin(), extra.end());
        server = ServerProcess::start(args);
        ASSERT_NE(server, nullptr);
    }
    httplib::Result get(const std::string& path) { return server->client().Get(path); }
    /** Sends a made-up run to the fake verifier; its id. */
    int64_t fakeRun(std::map<std::string, std::string> fields, const std::string& query = "")
    {
        static int nonce = 0;
        fields.emplace("nonce", std::to_string(++nonce));
        fields.emplace("name", "FAK");
        const auto r = server->client().Post("/api/runs" + (query.empty() ? "" : "?" + query),
                                             fakeReplay(fields), "application/octet-stream");
        EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
        return r ? json::parse(r->body, nullptr, false).value("id", int64_t(0)) : 0;
    }
    /** The runs a board page lists, in its order: the ids of their Watch links (to the
     *  game's page, which fetches the run's replay). */
    static std::vector<int64_t> listed(const std::string& page)
    {
        std::vector<int64_t> ids;
        static const std::regex watch("href=\"\\./#run=([0-9]+)\"");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), watch);
             it != std::sregex_iterator(); ++it)
            ids.push_back(std::stoll((*it)[1]));
        return ids;
    }
    static std::vector<int64_t> ids(const json& runs)
    {
        std::vector<int64_t> out;
        for (const json& run : runs)
            out.push_back(run["id"]);
        return out;
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ServerProcess> server;
};

std::string base64(const std::string& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

/** The bytes of a link's base64url text (no padding). */
std::string fromBase64Url(std::string text)
{
    for (char& c : text)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (text.size() % 4 != 0)
        text += '=';
    std::string out(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return "";
    out.resize(size_t(n) - (text.size() - text.find_last_not_of('=') - 1));
    return out;
}

/** The page's policy lets its own style apply, and nothing else: no script of any kind. */
void expectStrictPage(const httplib::Result& r, int status)
{
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, status);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string policy = r->get_header_value("Content-Security-Policy");
    EXPECT_EQ(policy.rfind("default-src 'none'; ", 0), 0u) << policy;
    EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("script-src"), std::string::npos) << policy;
    if (!r->has_header("Content-Length") || r->body.empty()) return; // HEAD
    const size_t open = r->body.find("<style>");
    const size_t close = r->body.find("</style>");
    ASSERT_NE(open, std::string::npos);
    const std::string style = r->body.substr(open + 7, close - open - 7);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(style.data()), style.size(), digest);
    EXPECT_NE(policy.find("style-src 'sha256-" +
                          base64(std::string(reinterpret_cast<char*>(digest), sizeof digest)) +
                          "'"),
              std::string::npos)
        << "the style's digest is not the policy's: the page would show unstyled";
    EXPECT_EQ(r->body.find("<script"), std::string::npos);
}

TEST_F(Pages, HostileNamesAreTextOnEveryPage)
{
    // The server stores only names of the game's glyphs, but a page shows whatever the
    // database holds (written by another program, or by a server of another version) as
    // text: the names are set in the database itself here.
    start(fakeArgs(*db));
    // (The database keeps names of one to three characters.)
    const std::vector<std::pair<std::string, std::string>> names = {{"<b>", "&lt;b&gt;"},
                                                                    {"\"><", "&quot;&gt;&lt;"},
                                                                    {"'&'", "&#39;&amp;&#39;"},
                                                                    {"&lt", "&amp;lt"},
                                                                    {"</a", "&lt;/a"},
                                                                    {"A\x01"
                                                                     "B",
                                                                     "A&#xFFFD;B"}};
    std::vector<int64_t> runs;
    for (size_t i = 0; i < names.size(); ++i) {
        runs.push_back(fakeRun({{"score", std::to_string(1000 + i)}}));
        std::string quoted;
        for (const char c : names[i].first)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        // (The server may hold the file's lock a moment after its insert: tried until the
        // name reads back.)
        const std::string path = "/api/runs/" + std::to_string(runs.back());
        EXPECT_TRUE(waitFor(
            [&] {
                queryDatabase(*db, "UPDATE runs SET name = '" + quoted +
                                       "' WHERE id = " + std::to_string(runs.back()));
                return json::parse(get(path)->body).value("name", "") == names[i].first;
            },
            std::chrono::seconds(10)))
            << names[i].first;
    }
    const auto board = get("/board?timed=false");
    expectStrictPage(board, 200);
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string id = std::to_string(runs[i]);
        const auto page = get("/runs/" + id);
        expectStrictPage(page, 200);
        // Each name is text where it stands, in the board's row and on its run's page.
        EXPECT_NE(board->body.find("<a href=\"runs/" + id + "\">" + names[i].second + "</a>"),
                  std::string::npos)
            << names[i].first;
        EXPECT_NE(page->body.find("<dd class=\"name\">" + names[i].second + "</dd>"),
                  std::string::npos)
            << names[i].first;
        for (const std::string& body : {board->body, page->body})
            for (const char* raw : {"<b>", "'&'", "</a</a>", "\x01"})
                EXPECT_EQ(body.find(raw), std::string::npos) << raw;
    }
    EXPECT_EQ(listed(board->body).size(), names.size());
}

TEST_F(Pages, BoardPagesArePagedAsTheApiAndShowNewRunsAtOnce)
{
    start(fakeArgs(*db), {"--board-max-offset", "6"});
    // Seven runs: two timed (a token older than their game), five not.
    for (int i = 0; i < 7; ++i) {
        std::string query;
        if (i % 3 == 0 && i < 6) {
            const auto token = server->client().Post("/api/sessions", "", "text/plain");
            ASSERT_TRUE(token && token->status == 201);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            query = "session=" + json::parse(token->body)["token"].get<std::string>();
        }
        fakeRun({{"score", std::to_string(10 + i)}, {"gameTime", "5"}}, query);
    }
    const json all = json::parse(get("/api/board?timed=false&limit=100")->body)["runs"];
    const json timed = json::parse(get("/api/board?limit=100")->body)["runs"];
    ASSERT_EQ(all.size(), 7u);
    ASSERT_EQ(timed.size(), 2u);

    // Page by page, the same runs in the same order as the API's board.
    std::vector<int64_t> paged;
    for (int64_t offset = 0; offset <= 6; offset += 3) {
        const auto r = get("/board?timed=false&limit=3&offset=" + std::to_string(offset));
        expectStrictPage(r, 200);
        const auto page = listed(r->body);
        EXPECT_EQ(page.size(), offset < 6 ? 3u : 1u) << offset;
        paged.insert(paged.end(), page.begin(), page.end());
        EXPECT_EQ(r->body.find("rel=\"next\"") != std::string::npos, offset < 6) << offset;
        EXPECT_EQ(r->body.find("rel=\"prev\"") != std::string::npos, offset > 0) << offset;
        EXPECT_NE(r->body.find("<td class=\"rank\">" + std::to_string(offset + 1) + ".</td>"),
                  std::string::npos);
    }
    EXPECT_EQ(paged, ids(all));
    const auto timedPage = get("/board");
    expectStrictPage(timedPage, 200);
    EXPECT_EQ(listed(timedPage->body), ids(timed));
    EXPECT_EQ(timedPage->body.find(">untimed<"), std::string::npos);
    const auto allPage = get("/board?timed=false");
    size_t untimed = 0;
    for (size_t at = allPage->body.find(">untimed<"); at != std::string::npos;
         at = allPage->body.find(">untimed<", at + 1))
        ++untimed;
    EXPECT_EQ(untimed, 5u);

    // HEAD: the head of the same page, without it.
    const auto head = server->client().Head("/board?timed=false");
    expectStrictPage(head, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(allPage->body.size()));
    EXPECT_TRUE(head->body.empty());

    // A run stored now is on the next read (the page's memory is cleared by the insert).
    const int64_t best = fakeRun({{"score", "999"}});
    EXPECT_EQ(listed(get("/board?timed=false")->body).front(), best);

    // Parameters out of range are refused as the API refuses them, on a page.
    for (const char* query : {"limit=0", "limit=101", "offset=7", "offset=-1", "timed=yes",
                              "limit=3&limit=4", "limit=x"}) {
        const auto r = get(std::string("/board?") + query);
        expectStrictPage(r, 400);
        EXPECT_EQ(get(std::string("/api/board?") + query)->status, 400) << query;
        EXPECT_NE(r->body.find(json::parse(get(std::string("/api/board?") + query)->body)["error"]
                                   .get<std::string>()),
                  std::string::npos)
            << query << ": " << r->body;
    }
    // Past the last run: a page that says so.
    const auto past = get("/board?offset=6");
    expectStrictPage(past, 200);
    EXPECT_NE(past->body.find("No runs this far down"), std::string::npos);
}

TEST_F(Pages, RunPagesShowTheRunAndWatchLeadsToTheGamesPage)
{
    start(baseArgs(*db));
    const std::string replay = realReplay("a");
    const auto sent = server->client().Post("/api/runs", replay, "application/octet-stream");
    ASSERT_TRUE(sent && sent->status == 201);
    const json run = json::parse(get("/api/runs/1")->body);

    // The pages' header leads to the game's page, the server's root, from each depth.
    for (const auto& [path, root] :
         std::vector<std::pair<std::string, std::string>>{{"/board", "./"},
                                                          {"/board?timed=false", "./"},
                                                          {"/runs/1", "../"},
                                                          {"/runs/9", "../"},
                                                          {"/board?limit=x", "./"}}) {
        const auto r = get(path);
        ASSERT_TRUE(r);
        EXPECT_NE(r->body.find("<a class=\"site\" href=\"" + root + "\">"), std::string::npos)
            << path << ":\n"
            << r->body;
        EXPECT_NE(r->body.find("<a href=\"" + root + "\">Play the game</a>"), std::string::npos)
            << path;
    }

    const auto page = get("/runs/1");
    expectStrictPage(page, 200);
    const std::string name = run["name"];
    const std::string score = std::to_string(run["score"].get<int64_t>());
    for (const std::string& fact : std::vector<std::string>{
             "<dd class=\"name\">" + name + "</dd>", "(" + score + " ms survived)",
             "<dd>" + std::to_string(run["passes"].get<int64_t>()) + " of the main loop",
             run["frameHash"].get<std::string>(), std::string("href=\"../#run=1\""),
             std::string("href=\"../api/runs/1/replay\" download"),
             "1 <a href=\"../board?timed=false\">on the board of all runs</a>",
             std::string("<dd>no: ")})
        EXPECT_NE(page->body.find(fact), std::string::npos) << fact << " in\n" << page->body;

    // The older Watch address (links made before the pages linked the game's page with the
    // run's number): to the game's page (the server's root), with the replay in the game's
    // link form.
    for (const bool head : {false, true}) {
        const auto watch = head ? server->client().Head("/runs/1/watch") : get("/runs/1/watch");
        ASSERT_TRUE(watch);
        EXPECT_EQ(watch->status, 303);
        const std::string location = watch->get_header_value("Location");
        const std::string prefix = "../../#replay=";
        ASSERT_EQ(location.rfind(prefix, 0), 0u) << location;
        EXPECT_EQ(fromBase64Url(location.substr(prefix.size())), replay);
    }
}

TEST_F(Pages, AReplayTooLongForARedirectIsWatchedFromALinkOnAPage)
{
    start(fakeArgs(*db));
    // About 60 KB of replay: its link text is over the redirect's 64 KB.
    const int64_t id = fakeRun({{"pad", std::string(60000, 'p')}, {"name", "PAD"}});
    const auto watch = get("/runs/" + std::to_string(id) + "/watch");
    expectStrictPage(watch, 200);
    const std::string key = "href=\"../../#replay=";
    const size_t at = watch->body.find(key);
    ASSERT_NE(at, std::string::npos);
    const std::string link = watch->body.substr(
        at + key.size(), watch->body.find('"', at + key.size()) - at - key.size());
    const std::string bytes = fromBase64Url(link);
    EXPECT_EQ(bytes.rfind("fake-replay\n", 0), 0u);
    EXPECT_NE(bytes.find(std::string(60000, 'p')), std::string::npos);
}

TEST_F(Pages, UnknownRunsArePagesOfTheirOwn)
{
    start(fakeArgs(*db));
    fakeRun({{"name", "ONE"}});
    for (const char* path :
         {"/runs/2", "/runs/0", "/runs/abc", "/runs/99999999999999999999", "/runs/-1", "/runs/",
          "/runs/2/watch", "/runs/1/other", "/runs/1/watch/x", "/runs/01x"}) {
        const auto r = get(path);
        expectStrictPage(r, 404);
        EXPECT_NE(r->body.find("<h1>No such run</h1>"), std::string::npos) << path;
        const auto head = server->client().Head(path);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, 404) << path;
        EXPECT_TRUE(head->body.empty()) << path;
    }
    EXPECT_EQ(get("/runs/1")->status, 200);
    EXPECT_EQ(get("/runs/1/watch")->status, 303);
}

TEST_F(Pages, EachRouteAnswersItsMethodsAnd405ForOthers)
{
    start(fakeArgs(*db));
    fakeRun({{"name", "ONE"}});
    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* allow; ///< the Allow header of a 405
        bool page;         ///< answered as a page (else JSON)
    };
    const Case cases[] = {
        {"GET", "/api/sessions", 405, "POST", false},
        {"HEAD", "/api/sessions", 405, "POST", false},
        {"GET", "/api/runs", 405, "POST", false},
        {"PUT", "/api/runs", 405, "POST", false},
        {"POST", "/api/board", 405, "GET, HEAD", false},
        {"POST", "/api/runs/1", 405, "GET, HEAD", false},
        {"POST", "/api/runs/1/replay", 405, "GET, HEAD", false},
        {"DELETE", "/api/runs/1", 405, "GET, HEAD", false},
        {"POST", "/healthz", 405, "GET, HEAD", false},
        {"POST", "/board", 405, "GET, HEAD", true},
        {"PUT", "/board", 405, "GET, HEAD", true},
        {"POST", "/runs/1", 405, "GET, HEAD", true},
        {"POST", "/runs/1/watch", 405, "GET, HEAD", true},
        {"PATCH", "/runs/abc", 405, "GET, HEAD", true},
        {"GET", "/board", 200, "", true},
        {"HEAD", "/board", 200, "", true},
        {"GET", "/runs/1", 200, "", true},
        {"HEAD", "/api/board", 200, "", false},
        // What is no route: not found, or no method this server knows.
        {"POST", "/api/nothing", 404, "", false},
        {"GET", "/api/nothing", 404, "", false},
        {"PUT", "/nothing", 405, "GET, HEAD, POST", false},
    };
    for (const Case& c : cases) {
        const std::string request = std::string(c.method) + " " + c.path +
                                    " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n"
                                    "Connection: close\r\n\r\n";
        const std::string response = rawExchange(server->port(), request);
        const std::string what = std::string(c.method) + " " + c.path;
        EXPECT_EQ(rawStatus(response), c.status) << what << "\n" << response;
        const std::string allow = std::string("\r\nAllow: ") + c.allow + "\r\n";
        EXPECT_EQ(response.find("\r\nAllow: ") != std::string::npos, *c.allow != '\0') << what;
        if (*c.allow) {
            EXPECT_NE(response.find(allow), std::string::npos) << what << "\n" << response;
        }
        EXPECT_NE(response.find(c.page ? "Content-Type: text/html; charset=utf-8"
                                       : "Content-Type: application/json"),
                  std::string::npos)
            << what << "\n"
            << response;
    }
}

/** Sends the bytes, ends the sending side, and returns what the server answers. */
std::string sendAndHalfClose(int port, const std::string& bytes)
{
    const int fd = connectTo(port);
    if (fd < 0) return "";
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
    shutdown(fd, SHUT_WR);
    std::string response;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        response.append(buffer, size_t(n));
    close(fd);
    return response;
}

TEST_F(Pages, TheApisWordingsAreTheDocumentedOnes)
{
    start(baseArgs(*db), {"--rate-limit", "60", "--rate-burst", "6"});
    // An empty body, however it comes, holds no replay.
    std::string emptyGzip;
    {
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
        char out[64];
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        deflate(&z, Z_FINISH);
        emptyGzip.assign(out, z.total_out);
        deflateEnd(&z);
    }
    const std::string head = "POST /api/runs HTTP/1.1\r\nHost: x\r\n";
    const std::pair<const char*, std::string> empties[] = {
        {"Content-Length: 0", head + "Content-Length: 0\r\n\r\n"},
        {"no chunk", head + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
        {"gzip of nothing", head + "Content-Encoding: gzip\r\nContent-Length: " +
                                std::to_string(emptyGzip.size()) + "\r\n\r\n" + emptyGzip},
        {"until the client closes", head + "\r\n"},
    };
    for (const auto& [what, request] : empties) {
        const std::string response = sendAndHalfClose(server->port(), request);
        EXPECT_EQ(rawStatus(response), 400) << what << "\n" << response;
        EXPECT_NE(response.find("{\"error\":\"the body holds no replay\"}"), std::string::npos)
            << what << "\n"
            << response;
    }
    // The address's allowance spent: the refusal says of what.
    int status = 0;
    std::string body;
    bool retryAfter = false;
    for (int i = 0; i < 20 && status != 429; ++i) {
        const auto r = server->client().Post("/api/sessions", "", "text/plain");
        ASSERT_TRUE(r);
        status = r->status;
        body = r->body;
        retryAfter = r->has_header("Retry-After");
    }
    EXPECT_EQ(status, 429);
    EXPECT_TRUE(retryAfter);
    const std::string reason = json::parse(body)["error"];
    EXPECT_EQ(reason.rfind("this address has sent too many sessions and runs; try again in ", 0),
              0u)
        << reason;
}

} // namespace
