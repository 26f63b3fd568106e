// Hostile input: one table of attacks, each run against a fresh server on SQLite and on
// PostgreSQL. Every case ends in the status and reason it names, the server still
// answers, and the board holds exactly the runs the case meant to store (none, for every
// refusal). The site's paths and slow clients, which involve no storage, follow.
#include "harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Sends malformed, oversized, forged and slow traffic to real server processes and checks the
// answers, the stored runs and that the server still works afterwards. In the Hostile table a case
// brings its settings and an attack function, whose Outcome the shared test body compares with the
// expected status, reason and number of runs; FuzzCorpus does the like for a folder of files. The
// Site tests cover static files, mostly through raw requests. The remaining tests hold sockets
// open against timeouts and connection caps, with different 127.0.0.x source addresses standing
// for different clients. Servers are stopped before their databases and folders go away. This
// limit is passed to the Hostile servers and must agree with the 4096 in the expected reasons.
constexpr int kBodyLimit = 4096;

// Status 0 means that no HTTP answer came, which matches no expected status. The body is an object
// only if the answer carried one as JSON; raw is kept for the failure messages.
struct Outcome {
    int status = 0;
    json body;
    std::string raw;
};

Outcome fromResult(const httplib::Result& result)
{
    Outcome o;
    // An empty result means the exchange itself failed, so there is nothing to dereference.
    if (!result) return o;
    o.status = result->status;
    o.raw = result->body;
    // Exceptions are off, so an answer that is no JSON becomes a discarded value that the test can
    // report along with the raw text.
    o.body = json::parse(result->body, nullptr, false);
    return o;
}

Outcome fromRaw(const std::string& response)
{
    Outcome o;
    o.status = rawStatus(response);
    o.raw = response;
    // The body is parsed as it came, without undoing a chunked coding. Anything behind the JSON,
    // such as a second answer, makes the parse fail, and is_object() is then false.
    const size_t start = response.find("\r\n\r\n");
    if (start != std::string::npos)
        o.body = json::parse(response.substr(start + 4), nullptr, false);
    return o;
}

// Compresses in one call: deflateBound gives room for the worst case, so a single deflate with
// Z_FINISH completes, and the string is then cut to what was written.
std::string gzip(const std::string& bytes)
{
    z_stream z{};
    // 31 is zlib's largest window, 15 bits, plus 16, which asks for a gzip header and trailer
    // instead of zlib's own.
    deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Adds no Content-Length of its own, so a case can leave it out or state a false one. Header lines
// passed in must end with their own line break; the blank line after them is added here.
std::string postRequest(const std::string& target, const std::string& headers,
                        const std::string& body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n" + body;
}

// The query goes in as it stands, so callers percent-encode it themselves. With the default empty
// query the replay is sent without a session or a name.
Outcome submit(ServerProcess& s, const std::string& replay, const std::string& query = "")
{
    return fromResult(
        s.client().Post("/api/runs" + (query.empty() ? "" : "?" + query), replay, "x/y"));
}

Outcome newSession(ServerProcess& s, const httplib::Headers& headers = {})
{
    return fromResult(s.client().Post("/api/sessions", headers, "", "text/plain"));
}

// Opens a new session on each call, so two calls stand for two players.
std::string sessionToken(ServerProcess& s) { return newSession(s).body.value("token", ""); }

// One row of the table. The fields are filled by position, so a case that sets fake has to state
// storedRuns as well, even if it is 0.
struct HostileCase {
    const char* name;
    std::vector<std::string> args; ///< settings beside the base ones
    std::function<Outcome(ServerProcess&)> attack;
    int status;
    const char* reason; ///< part of the reason given (for a refusal)
    // Runs expected on the board afterwards, counting those the attack stored itself as its
    // set-up: a stolen game is refused, but the original stays, so the number is 1.
    size_t storedRuns = 0;
    /** Verified by the fake verifier: for what no replay makes the real player do. */
    bool fake = false;
};

// The attacks run inside the test body, so an EXPECT in one counts for its case. The names become
// part of the test names, which GoogleTest wants unique and made of letters, digits and
// underscores.
const HostileCase kCases[] = {
    // Bodies.
    {"BodyOverTheLimit",
     {},
     [](ServerProcess& s) { return submit(s, realReplay("a") + std::string(5000, 'x')); },
     413,
     "limit of 4096 bytes"},
    {"BodyOverTheLimitInChunks",
     {},
     [](ServerProcess& s) {
         // Hexadecimal 400 is 1024, so eight chunks make 8192 bytes, twice the limit. No length is
         // announced, so the server can find the excess only by counting what it receives.
         std::string chunks;
         for (int i = 0; i < 8; ++i)
             chunks += "400\r\n" + std::string(1024, 'c') + "\r\n";
         return fromRaw(
             rawExchange(s.port(), postRequest("/api/runs", "Transfer-Encoding: chunked\r\n",
                                               chunks + "0\r\n\r\n")));
     },
     413,
     "limit of 4096 bytes"},
    {"BodyOverTheLimitWithoutLength",
     {},
     [](ServerProcess& s) {
         // No length and no chunks: the body would run until the client stops sending.
         return fromRaw(
             rawExchange(s.port(), postRequest("/api/runs", "", std::string(5 * kBodyLimit, 'b'))));
     },
     413,
     "limit of 4096 bytes"},
    {"BodyFarOverTheLimit",
     {},
     [](ServerProcess& s) {
         // Refused on its length alone: nothing of it is read.
         return fromRaw(rawExchange(
             s.port(), postRequest("/api/runs", "Content-Length: 100000000000\r\n", "xxxx")));
     },
     413,
     "limit of 4096 bytes"},
    {"CompressedBodyOverTheLimit",
     {},
     [](ServerProcess& s) {
         // A mebibyte of one repeated digit shrinks to very little. The check below makes sure the
         // compressed body fits the limit, so that only its inflated size can be the cause of the
         // refusal.
         const std::string bomb = gzip(realReplay("a") + std::string(1 << 20, '0'));
         EXPECT_LT(bomb.size(), size_t(kBodyLimit));
         return fromRaw(
             rawExchange(s.port(), postRequest("/api/runs",
                                               "Content-Encoding: gzip\r\nContent-Length: " +
                                                   std::to_string(bomb.size()) + "\r\n",
                                               bomb)));
     },
     413,
     "limit of 4096 bytes"},
    {"CompressedBodyCorrupted",
     {},
     [](ServerProcess& s) {
         const std::string junk = "\x1f\x8b\x08\x00 this is not deflate data at all";
         return fromRaw(
             rawExchange(s.port(), postRequest("/api/runs",
                                               "Content-Encoding: gzip\r\nContent-Length: " +
                                                   std::to_string(junk.size()) + "\r\n",
                                               junk)));
     },
     400,
     "no replay"},
    {"BodyClaimsLessThanItSends",
     {},
     [](ServerProcess& s) {
         // Only five bytes of the replay count as the body, too few to be valid. The rest of it
         // and a complete GET follow on the same connection; the search starts at 1 to step over
         // the first answer's own status line.
         const std::string response = rawExchange(
             s.port(), postRequest("/api/runs?name=ABC", "Content-Length: 5\r\n",
                                   realReplay("a") + "GET /api/board HTTP/1.1\r\nHost: x\r\n\r\n"));
         // One answer: the rest is not taken for a request of its own.
         EXPECT_EQ(response.find("HTTP/1.1", 1), std::string::npos) << response;
         return fromRaw(response);
     },
     400,
     "not valid"},
    {"NoBody", {}, [](ServerProcess& s) { return submit(s, ""); }, 400, "no replay"},

    // Replays and what is not one.
    {"JsonInsteadOfAReplay",
     {},
     [](ServerProcess& s) {
         return submit(s, R"({"score": 999999999, "name": "ABC", "timed": true, "ended": true})");
     },
     400,
     "not valid"},
    {"MalformedJson",
     {},
     [](ServerProcess& s) { return submit(s, "{\"score\": [1, 2,"); },
     400,
     "not valid"},
    {"RandomBytes",
     {},
     [](ServerProcess& s) {
         std::string bytes;
         // A fixed seed gives the same bytes in every run, so a failure can be repeated. At 3000
         // bytes the body stays under the limit and is refused for its content. The shift skips
         // the low bits, which repeat quickly in a generator of this kind.
         uint32_t x = 12345;
         for (int i = 0; i < 3000; ++i) {
             x = x * 1103515245u + 12345u;
             bytes.push_back(static_cast<char>(x >> 16));
         }
         return submit(s, bytes);
     },
     400,
     "not valid"},
    {"CorruptedReplay",
     {},
     [](ServerProcess& s) { return submit(s, realReplay("corrupted")); },
     400,
     "not valid"},
    {"TruncatedReplay",
     {},
     [](ServerProcess& s) { return submit(s, realReplay("truncated")); },
     400,
     "not valid"},
    {"AnotherSimulationVersion",
     {},
     [](ServerProcess& s) { return submit(s, realReplay("other-version")); },
     422,
     "another simulation version"},
    {"GameThatDidNotEnd",
     {},
     [](ServerProcess& s) { return submit(s, realReplay("unended"), "name=ABC"); },
     400,
     "did not end"},
    {"ReplayOverTheCpuLimit",
     {"--verify-cpu", "1", "--body-limit", "1048576"},
     [](ServerProcess& s) { return submit(s, realReplay("long"), "name=ABC"); },
     400,
     "1 s of CPU time"},
    {"VerifierThatSpins",
     {"--verify-cpu", "1"},
     [](ServerProcess& s) {
         // The fake verifier loops without end, so an answer comes only because the CPU limit
         // stops it.
         return submit(s, fakeReplay({{"act", "spin"}}));
     },
     400,
     "1 s of CPU time",
     0,
     true},
    {"VerifierOverTheMemoryLimit",
     {"--verify-memory", "128"},
     [](ServerProcess& s) {
         // The fake verifier takes and touches 16 MiB at a time until an allocation fails, then
         // exits with 3, the code of its contract for running out of memory.
         return submit(s, fakeReplay({{"act", "hog"}}));
     },
     400,
     "128 MB",
     0,
     true},
    {"VerifierCrashes",
     {},
     [](ServerProcess& s) {
         // Dying by a signal gives neither a verdict nor a reason line, so the expected answer is
         // a 500 for the server's side rather than a 400 that blames the replay.
         return submit(s, fakeReplay({{"act", "crash"}}));
     },
     500,
     "not stored",
     0,
     true},
    {"VerifierAnswersGarbage",
     {},
     [](ServerProcess& s) {
         // The verifier exits with 0 here but its JSON is cut short, so a good exit code alone
         // must not lead to a stored run.
         return submit(s, fakeReplay({{"act", "garbage"}}));
     },
     500,
     "not stored",
     0,
     true},

    // Names.
    {"NameTooLong",
     {},
     [](ServerProcess& s) { return submit(s, realReplay("unnamed"), "name=ABCD"); },
     400,
     "one to three"},
    {"NameOutsideTheAlphabet",
     {},
     [](ServerProcess& s) { return submit(s, realReplay("unnamed"), "name=%C3%A9"); },
     400,
     "one to three"},
    {"NameWithControlCharacter",
     {},
     [](ServerProcess& s) { return submit(s, realReplay("unnamed"), "name=A%00B"); },
     400,
     "one to three"},
    {"SqlInName",
     {},
     [](ServerProcess& s) {
         // Decodes to a name that closes a quoted string and appends a DROP TABLE statement. It is
         // expected to fail the ordinary rule for names, with the same reason as the cases above.
         return submit(s, realReplay("unnamed"), "name=x%27)%3B%20DROP%20TABLE%20runs%3B%20--");
     },
     400,
     "one to three"},
    {"SqlLookingNameIsKeptVerbatim",
     {},
     [](ServerProcess& s) {
         // "--" and "?" are glyphs of the name grid: a comment and a parameter marker in SQL.
         const Outcome o = submit(s, realReplay("unnamed"), "name=-%3F-");
         const json runs = fromResult(s.client().Get("/api/board?timed=false")).body["runs"];
         EXPECT_EQ(runs.size(), 1u);
         // Indexing an empty array of a constant json value is undefined, so the guard lets the
         // size check above report the failure instead.
         if (!runs.empty()) {
             EXPECT_EQ(runs[0]["name"], "-?-");
         }
         return o;
     },
     201,
     "",
     1},
    {"ParameterGivenTwice",
     {},
     [](ServerProcess& s) { return submit(s, realReplay("unnamed"), "name=AAA&name=BBB"); },
     400,
     "more than once"},

    // Tokens, copies and forged fields.
    {"MalformedToken",
     {},
     [](ServerProcess& s) {
         // Decodes to a quote followed by a DELETE statement; the token must be refused as
         // malformed, not merely as unknown.
         return submit(s, realReplay("a"), "session=%27%3B%20DELETE%20FROM%20sessions%3B%20--");
     },
     400,
     "session token"},
    {"AnotherPlayersSubmission",
     {},
     [](ServerProcess& s) {
         // The first submission has to succeed, or the 409 below would prove nothing. The second
         // sends the same bytes from another session and with a name of its own.
         EXPECT_EQ(submit(s, realReplay("c"), "session=" + sessionToken(s)).status, 201);
         return submit(s, realReplay("c"), "session=" + sessionToken(s) + "&name=THF");
     },
     409,
     "on the board already",
     1},
    {"AnotherPlayersGameInOtherBytes",
     {},
     [](ServerProcess& s) {
         // The second replay holds the same game in different bytes, so comparing the bytes of
         // submissions would not catch it; the server has to recognise the game.
         EXPECT_EQ(submit(s, realReplay("a")).status, 201);
         return submit(s, realReplay("a-summary"), "session=" + sessionToken(s));
     },
     409,
     "on the board already",
     1},
    // The first run of the board, taken and sent again as another player's: the same game.
    {"StolenAndRenamed",
     {},
     [](ServerProcess& s) {
         // The database is fresh, so the original is run 1, and the refusal must name just that
         // run.
         EXPECT_EQ(submit(s, realReplay("a")).status, 201);
         return submit(s, realReplay("a-renamed"), "session=" + sessionToken(s));
     },
     409,
     "on the board already: run 1",
     1},
    {"StolenAndPaddedAfterTheEnd",
     {},
     [](ServerProcess& s) {
         // This copy comes without a session and with a name instead, so the recognition cannot
         // depend on a session being given.
         EXPECT_EQ(submit(s, realReplay("a")).status, 201);
         return submit(s, realReplay("a-padded"), "name=THF");
     },
     409,
     "on the board already: run 1",
     1},
    {"StolenWithMoreMenusBeforeTheGame",
     {},
     [](ServerProcess& s) {
         EXPECT_EQ(submit(s, realReplay("a")).status, 201);
         return submit(s, realReplay("a-menus"), "name=THF");
     },
     409,
     "on the board already: run 1",
     1},
    {"FrozenClock",
     {},
     [](ServerProcess& s) {
         // The time check makes the case fail if the server works on the replay for long before
         // refusing it, even when the final answer is right.
         const auto start = std::chrono::steady_clock::now();
         const Outcome first = submit(s, realReplay("frozen"));
         EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
         return first;
     },
     400,
     "no real game takes more than one a millisecond",
     0},
    {"ForgedScoreFields",
     {},
     [](ServerProcess& s) {
         // The query claims a score, a rank, a timed run and a game time. The run is stored, but
         // its score must equal the recorded verdict of the runner, and without a session it must
         // stay untimed.
         const Outcome o =
             submit(s, realReplay("a"), "score=999999999&rank=1&timed=true&gameTime=0");
         EXPECT_EQ(o.body["score"], expectedVerdict("a")["score"]);
         EXPECT_EQ(o.body["timed"], false);
         return o;
     },
     201,
     "",
     1},

    // Floods.
    {"FloodFromOneAddress",
     {"--rate-limit", "60", "--rate-burst", "3"},
     [](ServerProcess& s) {
         // The burst of 3 is used up by three sessions, so the fourth request is the refused one
         // that the case returns.
         for (int i = 0; i < 3; ++i)
             EXPECT_EQ(newSession(s).status, 201);
         // Headers naming other clients change nothing: no proxy is trusted.
         const Outcome o = newSession(s, {{"X-Forwarded-For", "198.51.100.77"}});
         // Runs draw on the same allowance as sessions: a good replay is turned away as well, and
         // the board stays empty.
         EXPECT_EQ(submit(s, realReplay("a")).status, 429);
         return o;
     },
     429,
     "too many sessions and runs"},
    {"FloodBehindATrustedProxy",
     {"--rate-limit", "60", "--rate-burst", "3", "--trusted-proxy", "127.0.0.1"},
     [](ServerProcess& s) {
         const httplib::Headers flooder = {{"X-Forwarded-For", "198.51.100.1"}};
         for (int i = 0; i < 3; ++i)
             EXPECT_EQ(newSession(s, flooder).status, 201);
         EXPECT_EQ(newSession(s, flooder).status, 429);
         // Another client behind the same proxy is still served.
         EXPECT_EQ(newSession(s, {{"X-Forwarded-For", "198.51.100.2"}}).status, 201);
         // A forged entry in front of its own address does not let the flooder out.
         return newSession(s, {{"X-Forwarded-For", "203.0.113.9, 198.51.100.1"}});
     },
     429,
     "too many sessions and runs"},

    // Requests the API does not take.
    {"PostElsewhere",
     {},
     [](ServerProcess& s) {
         // Only 4 of the announced 100000000 bytes are sent, so a server that waited for the body
         // before looking at the path and method could not answer 405.
         return fromRaw(rawExchange(
             s.port(), postRequest("/api/board", "Content-Length: 100000000\r\n", "xxxx")));
     },
     405,
     "answers GET and HEAD only"},
    {"PostToNothing",
     {},
     [](ServerProcess& s) {
         return fromRaw(rawExchange(
             s.port(), postRequest("/api/nothing", "Content-Length: 100000000\r\n", "xxxx")));
     },
     404,
     "nothing to post"},
    {"OtherMethod",
     {},
     [](ServerProcess& s) { return fromResult(s.client().Put("/api/runs", "x", "text/plain")); },
     405,
     "answers POST only"},
    {"UnknownMethodElsewhere",
     {},
     [](ServerProcess& s) { return fromResult(s.client().Put("/nothing", "x", "text/plain")); },
     405,
     "GET, HEAD and POST"},
    {"AddressTooLong",
     {},
     [](ServerProcess& s) {
         // The 9000 digits make the request line itself too long. The expected 414 shows that it
         // is refused as such, before the value of limit is judged, which would be a 400.
         return fromRaw(rawExchange(s.port(), "GET /api/board?limit=" + std::string(9000, '1') +
                                                  " HTTP/1.1\r\nHost: x\r\n\r\n"));
     },
     414,
     "too long"},
    {"GetWithABody",
     {},
     [](ServerProcess& s) {
         return fromRaw(rawExchange(
             s.port(), "GET /api/board HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd"));
     },
     400,
     "has no body"},
    {"MultipartBody",
     {},
     [](ServerProcess& s) {
         // The form wraps a genuine replay and its length is stated correctly, so the refusal has
         // to come from the content type.
         const std::string body = "--b\r\nContent-Disposition: form-data; name=\"replay\"; "
                                  "filename=\"a.vbr\"\r\n\r\n" +
                                  realReplay("a") + "\r\n--b--\r\n";
         return fromRaw(
             rawExchange(s.port(), postRequest("/api/runs",
                                               "Content-Type: multipart/form-data; boundary=b\r\n"
                                               "Content-Length: " +
                                                   std::to_string(body.size()) + "\r\n",
                                               body)));
     },
     415,
     "form"},
    // What `curl --data-binary` labels its file: the body is read as the file it is.
    {"UrlencodedBodyIsReadAsItIs",
     {},
     [](ServerProcess& s) {
         // The body is not unpacked as a form field: it goes on to verification whole and fails
         // there, hence 400 and not 415.
         return fromResult(
             s.client().Post("/api/runs", "replay=abc", "application/x-www-form-urlencoded"));
     },
     400,
     "the replay is not valid"},
    {"BodyInAnUnknownEncoding",
     {},
     [](ServerProcess& s) {
         return fromRaw(rawExchange(
             s.port(),
             postRequest("/api/runs", "Content-Encoding: zstd\r\nContent-Length: 4\r\n", "abcd")));
     },
     415,
     "Content-Encoding"},
    {"HeaderLineFlood",
     {},
     [](ServerProcess& s) {
         // 5000 lines of 6 bytes are 30000 bytes, which is also over the 16384 allowed for the
         // head. The expected reason speaks of lines, so the count of lines has to stop the
         // request first.
         std::string request = "GET /api/board HTTP/1.1\r\n";
         for (int i = 0; i < 5000; ++i)
             request += "X: y\r\n";
         return fromRaw(rawExchange(s.port(), request + "\r\n"));
     },
     431,
     "header lines"},
    {"HeaderTooLarge",
     {},
     [](ServerProcess& s) {
         // The opposite of the line flood: only two lines, but one of them holds 20000 bytes, so
         // just the limit on size can apply.
         return fromRaw(rawExchange(s.port(), "GET /api/board HTTP/1.1\r\nCookie: " +
                                                  std::string(20000, 'c') + "\r\n\r\n"));
     },
     431,
     "larger than the limit of 16384 bytes"},
    {"BoardPageTooDeep",
     {},
     [](ServerProcess& s) { return fromResult(s.client().Get("/api/board?offset=10001")); },
     400,
     "from 0 to 10000"},
};

// GoogleTest finds this by the argument's type; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class Hostile : public testing::TestWithParam<std::tuple<Backend, HostileCase>> {};

// Runs one case on one backend with its own server and database, so cases cannot disturb one
// another. After the attack it asks for the health page and the board, and finally stops the
// server, whose status 0 shows that it neither crashed nor hung.
TEST_P(Hostile, IsRefusedAndNothingWrongIsStored)
{
    const auto& [backend, c] = GetParam();
    TestDatabase db(backend);
    std::vector<std::string> args = c.fake ? fakeArgs(db) : baseArgs(db);
    args.insert(args.end(), {"--body-limit", std::to_string(kBodyLimit)});
    // The case's settings come last so that they win: ReplayOverTheCpuLimit raises the body limit
    // to 1048576 because its replay must reach the verifier.
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto server = ServerProcess::start(args);
    ASSERT_NE(server, nullptr);

    const Outcome o = c.attack(*server);
    EXPECT_EQ(o.status, c.status) << o.raw;
    // Accepted cases carry an empty reason and answer with a run instead of an error, so the text
    // is compared for refusals only.
    if (c.status >= 400) {
        // An ASSERT, because value() throws on something that is not an object.
        ASSERT_TRUE(o.body.is_object()) << o.raw;
        const std::string reason = o.body.value("error", "");
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // Still serving, and the board holds what it should.
    const Outcome health = fromResult(server->client().Get("/healthz"));
    EXPECT_EQ(health.status, 200) << health.raw << server->log();
    // A run sent without a session is untimed, so the board is asked with timed=false to have
    // those counted too.
    const Outcome all = fromResult(server->client().Get("/api/board?timed=false&limit=100"));
    ASSERT_EQ(all.status, 200);
    EXPECT_EQ(all.body["runs"].size(), c.storedRuns) << all.raw;
    EXPECT_EQ(server->stop(), 0) << server->log();
}

/** Every input of the replay reader's fuzz corpus: refused with a status and a reason, or
 *  stored; never a failure of the server. */
class FuzzCorpus : public testing::TestWithParam<Backend> {};

// Submits the files one after another to a single server, so an earlier input could harm the
// answers to later ones and would show here. The stored runs are counted from the 201 answers and
// compared with the board at the end.
TEST_P(FuzzCorpus, IsAnsweredAndNothingBreaks)
{
    TestDatabase db(GetParam());
    auto server = ServerProcess::start(baseArgs(db));
    ASSERT_NE(server, nullptr);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(VEMRA_REPLAY_CORPUS))
        files.push_back(entry.path());
    // An empty folder would let the loop pass without having tested anything.
    ASSERT_FALSE(files.empty());
    size_t stored = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // The name gives inputs that carry none a chance to be stored instead of failing for that
        // alone.
        const Outcome o = submit(*server, bytes.str(), "name=FZZ");
        // 409 is allowed because two corpus files may hold the same game. A 500 is not in the
        // list: whatever the bytes are, the fault must be the input's.
        EXPECT_TRUE(o.status == 201 || o.status == 400 || o.status == 409 || o.status == 422)
            << file << ": " << o.raw;
        if (o.status == 201) {
            ++stored;
        } else {
            EXPECT_FALSE(o.body.value("error", "").empty()) << file << ": " << o.raw;
        }
    }
    // The page holds at most 100 runs, so the comparison works only as long as the corpus yields
    // no more than that.
    const Outcome all = fromResult(server->client().Get("/api/board?timed=false&limit=100"));
    EXPECT_EQ(all.body["runs"].size(), stored);
    EXPECT_EQ(server->stop(), 0) << server->log();
}

// One instantiation per backend puts its name in front of the test names, so either backend can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(SQLite, FuzzCorpus, testing::Values(Backend::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, FuzzCorpus, testing::Values(Backend::PostgreSQL));

// Ends the test names with the case's name, as in
// SQLite/Hostile.IsRefusedAndNothingWrongIsStored/NoBody, where GoogleTest would otherwise put a
// number.
std::string caseName(const testing::TestParamInfo<Hostile::ParamType>& info)
{
    return std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(SQLite, Hostile,
                         testing::Combine(testing::Values(Backend::SQLite),
                                          testing::ValuesIn(kCases)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(PostgreSQL, Hostile,
                         testing::Combine(testing::Values(Backend::PostgreSQL),
                                          testing::ValuesIn(kCases)),
                         caseName);

} // namespace

namespace {

/** A site folder with a secret file beside it (outside the site). */
class Site : public testing::Test {
  protected:
    // Runs before each test of the fixture, so a test may add files to the site without another
    // one seeing them. The servers themselves are started by the tests, once the files are in
    // place.
    void SetUp() override
    {
        site = folder.path() + "/site";
        fs::create_directories(site + "/sub");
        std::ofstream(site + "/index.html") << "<!doctype html><title>game</title>";
        std::ofstream(site + "/sub/page.html") << "page";
        // The length is given because the literal starts with a zero byte, which would otherwise
        // end the string at once. The eight bytes are the WebAssembly magic and version 1, the
        // smallest valid module.
        std::ofstream(site + "/game.wasm") << std::string("\0asm\1\0\0\0", 8);
        std::ofstream(folder.path() + "/secret.txt") << kSecret;
        db = std::make_unique<TestDatabase>(Backend::SQLite);
    }

    // The traversal test searches the answers for this text, so it must not occur in a file of the
    // site.
    static constexpr const char* kSecret = "TOP-SECRET-CONTENT";
    // The servers are local to the tests, so they have ended before this folder and the database
    // are removed.
    TempFolder folder;
    std::string site;
    std::unique_ptr<TestDatabase> db;
};

TEST_F(Site, ServesTheWebBuild)
{
    std::vector<std::string> args = baseArgs(*db);
    args.insert(args.end(), {"--site", site});
    auto server = ServerProcess::start(args);
    ASSERT_NE(server, nullptr);
    const auto index = server->client().Get("/");
    // A failed exchange gives an empty result, and reading through it would crash the test instead
    // of failing it.
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_NE(index->body.find("<title>game</title>"), std::string::npos);
    EXPECT_EQ(index->get_header_value("Content-Type"), "text/html");
    const auto wasm = server->client().Get("/game.wasm");
    ASSERT_TRUE(wasm);
    EXPECT_EQ(wasm->status, 200);
    EXPECT_EQ(wasm->get_header_value("Content-Type"), "application/wasm");
    // All 8 bytes have to arrive, including the zero ones, so the file may not pass through
    // anything that stops at a zero.
    EXPECT_EQ(wasm->body.size(), 8u);
    EXPECT_EQ(server->client().Get("/sub/page.html")->body, "page");
    // The API beside it.
    EXPECT_EQ(server->client().Get("/api/board")->status, 200);
}

TEST_F(Site, PathsNeverLeaveTheFolder)
{
    std::vector<std::string> args = baseArgs(*db);
    args.insert(args.end(), {"--site", site});
    auto server = ServerProcess::start(args);
    ASSERT_NE(server, nullptr);
    const std::string secretPath = folder.path() + "/secret.txt";
    // Different spellings of a way out of the folder: plain dots, percent-encoded dots and
    // slashes, backslashes, a double encoding (%252e decodes to %2e, not to a dot), an overlong
    // UTF-8 dot, a zero byte behind a real file name, absolute paths, and targets without a
    // leading slash.
    const std::vector<std::string> targets = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E/secret.txt",
        "/..%2fsecret.txt",
        "/%2e%2e%2fsecret.txt",
        "/sub/../../secret.txt",
        "/sub/%2e%2e/%2e%2e/secret.txt",
        "/./../secret.txt",
        "/sub/./.././../secret.txt",
        "/..\\secret.txt",
        "/%5c..%5csecret.txt",
        "/..%5csecret.txt",
        "/%252e%252e/secret.txt",
        "/%c0%ae%c0%ae/secret.txt",
        "/index.html%00/../../secret.txt",
        "/index.html%00.txt",
        "/" + secretPath,
        "//" + secretPath,
        secretPath.substr(1),
        "../secret.txt",
        "http://127.0.0.1/../secret.txt",
        "/sub/..%2f..%2fsecret.txt",
        "/....//secret.txt",
        "/.../secret.txt",
    };
    for (const std::string& target : targets) {
        bool closed = false;
        const std::string response =
            rawExchange(server->port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n",
                        std::chrono::seconds(30), &closed);
        // A refusal ends the connection; this also shows that the whole answer was read and
        // searched, not one cut off by the 30 s limit.
        EXPECT_TRUE(closed) << target;
        EXPECT_EQ(response.find(kSecret), std::string::npos) << target;
        const int status = rawStatus(response);
        // Either status will do, since the spellings differ in whether they are malformed or
        // merely name nothing. A 200 would fail even without the hidden text.
        EXPECT_TRUE(status == 400 || status == 404) << target << ": " << response;
    }
    EXPECT_EQ(server->stop(), 0) << server->log();
}

/** The head of a raw answer, and its body. */
std::pair<std::string, std::string> split(const std::string& answer)
{
    const size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos) return {answer, ""};
    // The head keeps the line break of its last header (+2), so any header can be looked for as
    // "Name: value\r\n" wherever it stands. The body starts after the blank line (+4).
    return {answer.substr(0, end + 2), answer.substr(end + 4)};
}

std::string get(int port, const std::string& path, const std::string& headers = "")
{
    // "Connection: close" makes rawExchange return as soon as the answer is complete instead of
    // waiting out its 30 s.
    return rawExchange(port, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                                 headers + "\r\n");
}

TEST_F(Site, ServesCopiesMadeAheadWhenTheClientTakesThem)
{
    // The copies hold plain words, not compressed data, and differ from one another, so the body
    // of an answer shows which file it came from.
    std::ofstream(site + "/app.js") << "plain";
    std::ofstream(site + "/app.js.br") << "brotli";
    std::ofstream(site + "/app.js.gz") << "gzipped";
    std::ofstream(site + "/only.css") << "css";
    std::ofstream(site + "/only.css.gz") << "css-gzipped";
    std::vector<std::string> args = baseArgs(*db);
    args.insert(args.end(), {"--site", site});
    auto server = ServerProcess::start(args);
    ASSERT_NE(server, nullptr);
    struct Case {
        const char* path;
        const char* acceptEncoding; ///< nullptr: no header
        const char* body;
        const char* encoding; ///< "": none
    };
    // The order of preference is brotli, then gzip, then the plain file, as far as the client
    // takes it and the copy exists. "br;q=0" rules brotli out, so gzip follows; "*" takes anything
    // and gets brotli; only.css has no .br copy, so a client that takes br alone gets the plain
    // file.
    for (const Case& c :
         {Case{"/app.js", "br, gzip", "brotli", "br"},
          Case{"/app.js", "gzip, deflate", "gzipped", "gzip"},
          Case{"/app.js", "br;q=0, gzip;q=0.5", "gzipped", "gzip"},
          Case{"/app.js", "*", "brotli", "br"}, Case{"/app.js", "identity", "plain", ""},
          Case{"/app.js", nullptr, "plain", ""},
          Case{"/only.css", "br, gzip", "css-gzipped", "gzip"},
          Case{"/only.css", "br", "css", ""}}) {
        const std::string headers =
            c.acceptEncoding ? std::string("Accept-Encoding: ") + c.acceptEncoding + "\r\n" : "";
        const auto [head, body] = split(get(server->port(), c.path, headers));
        const std::string label =
            std::string(c.path) + " " + (c.acceptEncoding ? c.acceptEncoding : "-");
        EXPECT_EQ(rawStatus(head), 200) << label << head;
        EXPECT_EQ(body, c.body) << label;
        // The header is expected on plain answers too: a cache that stored one without it could
        // hand it to clients that asked for something else.
        EXPECT_NE(head.find("Vary: Accept-Encoding\r\n"), std::string::npos) << label << head;
        if (*c.encoding) {
            EXPECT_NE(head.find("Content-Encoding: " + std::string(c.encoding) + "\r\n"),
                      std::string::npos)
                << label << head;
        } else {
            EXPECT_EQ(head.find("Content-Encoding"), std::string::npos) << label << head;
        }
        // The type is the file's own, not the copy's.
        EXPECT_NE(head.find(std::string("Content-Type: ") +
                            (c.path == std::string("/app.js") ? "text/javascript" : "text/css")),
                  std::string::npos)
            << label << head;
    }
    // A file without copies says nothing of encodings.
    const auto [head, body] = split(get(server->port(), "/index.html", "Accept-Encoding: br\r\n"));
    // The answer is the same for every client here, so naming Accept-Encoding would only split
    // caches.
    EXPECT_EQ(head.find("Vary"), std::string::npos) << head;
    EXPECT_EQ(head.find("Content-Encoding"), std::string::npos) << head;
}

TEST_F(Site, AnswersOneRangeAndNeverMoreThanTheFile)
{
    // A repeating alphabet of 1000 letters makes a range that is off by a few bytes differ from
    // the expected text.
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.push_back(static_cast<char>('a' + i % 26));
    std::ofstream(site + "/data.vbr", std::ios::binary) << bytes;
    std::vector<std::string> args = baseArgs(*db);
    args.insert(args.end(), {"--site", site});
    auto server = ServerProcess::start(args);
    ASSERT_NE(server, nullptr);
    struct Case {
        const char* range;
        int status;
        size_t from, length;      ///< of the body in the file (206 and 200)
        const char* contentRange; ///< "": none
    };
    // The last byte is 999. "bytes=-5" counts from the end, so it starts at 1000 - 5 = 995;
    // "bytes=-5000" asks for more than there is and is cut to the whole file, yet stays a 206.
    // "bytes=1000-" starts behind the last byte and "bytes=-0" asks for nothing, so both are 416.
    for (const Case& c : {
             Case{"bytes=0-9", 206, 0, 10, "bytes 0-9/1000"},
             Case{"bytes=990-", 206, 990, 10, "bytes 990-999/1000"},
             Case{"bytes=-5", 206, 995, 5, "bytes 995-999/1000"},
             Case{"bytes=-5000", 206, 0, 1000, "bytes 0-999/1000"},
             Case{"bytes=500-99999999", 206, 500, 500, "bytes 500-999/1000"},
             Case{"bytes=1000-", 416, 0, 0, "bytes */1000"},
             Case{"bytes=-0", 416, 0, 0, "bytes */1000"},
             // Several ranges, malformed ones and other units: the whole file, once.
             Case{"bytes=0-0,0-0,0-999,0-999", 200, 0, 1000, ""},
             Case{"bytes=5-1", 200, 0, 1000, ""},
             Case{"bytes=x-y", 200, 0, 1000, ""},
             Case{"pages=1-2", 200, 0, 1000, ""},
         }) {
        const auto [head, body] =
            split(get(server->port(), "/data.vbr", std::string("Range: ") + c.range + "\r\n"));
        EXPECT_EQ(rawStatus(head), c.status) << c.range << head;
        // A 416 carries no part of the file, so its body and type are left unchecked.
        if (c.status != 416) {
            EXPECT_EQ(body, bytes.substr(c.from, c.length)) << c.range;
            EXPECT_NE(head.find("Content-Type: application/octet-stream"), std::string::npos);
        }
        if (*c.contentRange) {
            EXPECT_NE(head.find(std::string("Content-Range: ") + c.contentRange + "\r\n"),
                      std::string::npos)
                << c.range << head;
        } else {
            EXPECT_EQ(head.find("Content-Range"), std::string::npos) << c.range << head;
        }
    }
    // HEAD: the headers of the whole file, no body.
    const std::string head = rawExchange(
        server->port(), "HEAD /data.vbr HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(rawStatus(head), 200) << head;
    // The length is that of the file although no body follows, and the check below makes sure that
    // none does.
    EXPECT_NE(head.find("Content-Length: 1000\r\n"), std::string::npos) << head;
    EXPECT_EQ(split(head).second, "");
}

TEST_F(Site, KeepsTheConnectionForTheNextRequestUntilAnError)
{
    std::vector<std::string> args = baseArgs(*db);
    args.insert(args.end(), {"--site", site});
    auto server = ServerProcess::start(args);
    ASSERT_NE(server, nullptr);
    // Three requests at once on one connection: two answered in turn, and the third, a
    // refusal, ends the connection; what follows it is not read.
    bool closed = false;
    const std::string answers = rawExchange(server->port(),
                                            "GET /sub/page.html HTTP/1.1\r\nHost: x\r\n\r\n"
                                            "GET /api/board HTTP/1.1\r\nHost: x\r\n\r\n"
                                            "GET /missing HTTP/1.1\r\nHost: x\r\n\r\n"
                                            "GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n",
                                            std::chrono::seconds(10), &closed);
    EXPECT_TRUE(closed);
    std::vector<int> statuses;
    // Collects the codes in the order the answers arrived. The search looks for status lines in
    // the bodies too, so the files served here must not contain that text.
    for (size_t at = answers.find("HTTP/1.1 "); at != std::string::npos;
         at = answers.find("HTTP/1.1 ", at + 1))
        statuses.push_back(std::atoi(answers.c_str() + at + 9));
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 404})) << answers;
    EXPECT_NE(answers.find("page"), std::string::npos);
    // The request after the 404 was already sent, so only the server's closing keeps its page out
    // of the answers.
    EXPECT_EQ(answers.find("<title>game</title>"), std::string::npos);
}

TEST_F(Site, MissingFolderIsAnError)
{
    std::vector<std::string> args = baseArgs(*db);
    // Run through the shell rather than ServerProcess::start, which would report the refusal to
    // start as a test failure.
    args.insert(args.end(), {"--site", folder.path() + "/none", "--listen", "127.0.0.1:0"});
    std::vector<std::string> words = {serverBinary()};
    words.insert(words.end(), args.begin(), args.end());
    std::string command;
    for (const std::string& w : words)
        command += "'" + w + "' ";
    // std::system waits for the command, so the test also needs the server to exit by itself
    // instead of serving without a site.
    EXPECT_NE(std::system((command + ">/dev/null 2>&1").c_str()), 0);
}

/** The state of the server's side of a connection in /proc/net/tcp: "01" established,
 *  "" when it is gone. */
std::string serverSideState(int serverPort, int clientPort)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char local[16], remote[16];
    // The table writes ports as four capital hexadecimal digits behind the address, so port 8080
    // is looked for as ":1F90 ". The space keeps the match at the end of the field.
    std::snprintf(local, sizeof local, ":%04X ", serverPort);
    std::snprintf(remote, sizeof remote, ":%04X ", clientPort);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, from, to, state;
        fields >> slot >> from >> to >> state;
        // Both ends of a loopback connection are in the table. Asking for the server's port as the
        // local one picks its side, not the client's mirror image.
        if ((from + " ").find(local) != std::string::npos &&
            (to + " ").find(remote) != std::string::npos)
            return state;
    }
    return "";
}

int localPort(int fd)
{
    // The kernel chose this port when the socket was connected; it comes in network byte order.
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

class SlowClients : public testing::Test {
  protected:
    void serve(const std::vector<std::string>& extra)
    {
        db = std::make_unique<TestDatabase>(Backend::SQLite);
        std::vector<std::string> args = baseArgs(*db);
        args.insert(args.end(), extra.begin(), extra.end());
        server = ServerProcess::start(args);
        ASSERT_NE(server, nullptr);
    }
    // Members are destroyed in reverse order, so the server stops before its database is removed.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(SlowClients, AreCutOffByTheReadTimeout)
{
    serve({"--read-timeout", "1"});
    // Each entry stops at another point of a request, because the server waits in a different
    // place each time: before the first byte, within the request line, the headers, a body of
    // known length and a chunk.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"silent", ""},
        {"half a request line", "GET /api/bo"},
        {"half the headers", "GET /api/board HTTP/1.1\r\nHost: x\r\nAcc"},
        {"part of the body", postRequest("/api/runs", "Content-Length: 1000\r\n", "fake-replay\n")},
        {"part of a chunk",
         postRequest("/api/runs", "Transfer-Encoding: chunked\r\n", "400\r\nabc")},
    };
    for (const auto& [name, bytes] : cases) {
        bool closed = false;
        const std::string response =
            rawExchange(server->port(), bytes, std::chrono::seconds(60), &closed);
        EXPECT_TRUE(closed) << name << ": the server kept the connection";
        const int status = rawStatus(response);
        // Status 0 stands for a connection closed without an answer, which is fine for a client
        // that has not sent a whole request.
        EXPECT_TRUE(status == 0 || status == 400 || status == 408) << name << ": " << response;
    }
    // An exactly empty board shows both that the server still answers and that no partial body
    // became a run.
    EXPECT_EQ(server->client().Get("/api/board?timed=false")->body, "{\"runs\":[]}");
}

TEST_F(SlowClients, OthersAreServedMeanwhile)
{
    // The read timeout of 60 s is long on purpose: the five held connections must still be waiting
    // while the others are served, not already cut off.
    serve({"--read-timeout", "60", "--threads", "8", "--workers", "1", "--queue", "1"});
    std::vector<int> held;
    for (int i = 0; i < 5; ++i) {
        const int fd = connectTo(server->port());
        ASSERT_GE(fd, 0);
        // Announces 100 bytes and sends 4, so the server is left waiting for the other 96.
        const std::string part = "POST /api/runs HTTP/1.1\r\nContent-Length: 100\r\n\r\nfake";
        send(fd, part.data(), part.size(), MSG_NOSIGNAL);
        held.push_back(fd);
    }
    for (int i = 0; i < 3; ++i) {
        const auto health = server->client().Get("/healthz");
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 200);
    }
    for (const int fd : held)
        close(fd);
}

TEST_F(SlowClients, ThatDoNotReadAreCutOffByTheWriteTimeout)
{
    TempFolder folder;
    fs::create_directories(folder.path() + "/site");
    // 48 MiB is meant to be far more than the socket buffers on both sides take, so the server's
    // writing has to come to a stop.
    const size_t size = 48u << 20;
    {
        std::ofstream big(folder.path() + "/site/big.bin", std::ios::binary);
        const std::string block(1 << 20, 'z');
        for (size_t i = 0; i < size; i += block.size())
            big << block;
    }
    serve({"--write-timeout", "1", "--site", folder.path() + "/site"});
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    // The small receive buffer has to be set before connecting, since the window's scale is agreed
    // during the handshake; that is why connectTo is not used here.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const int port = localPort(fd);
    // Waiting for the established state first gives the next check its meaning: otherwise a
    // connection not yet in the table would pass for one already cut off.
    ASSERT_TRUE(waitFor([&] { return serverSideState(server->port(), port) == "01"; }));
    // The server gives up on the client that reads nothing.
    EXPECT_TRUE(waitFor([&] { return serverSideState(server->port(), port) != "01"; }));
    size_t received = 0;
    char buffer[65536];
    ssize_t n;
    // Empties what the buffers still held until the end or a reset. Even with the headers counted
    // in, fewer bytes than the file holds show that it was not sent whole.
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        received += static_cast<size_t>(n);
    close(fd);
    EXPECT_LT(received, size);
    EXPECT_EQ(server->client().Get("/healthz")->status, 200);
}

} // namespace

namespace {

/** The resident memory of a process, in kB (0 when it cannot be read). */
long residentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

bool readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    // poll also wakes for a hang-up or an error, so a connection closed by the server counts as
    // readable, which closedByServer needs.
    return poll(&p, 1, timeoutMs) > 0;
}

/** Whether the server closed the connection: it is readable and gives no byte (or a
 *  reset). What it sent before the end is added to *answer. */
bool closedByServer(int fd, std::string* answer = nullptr)
{
    char buffer[4096];
    // Reads on while bytes are waiting, because the end of the connection is seen only behind
    // them. With a zero timeout and MSG_DONTWAIT it does not block, so hundreds of sockets can be
    // checked in turn.
    while (readable(fd, 0)) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // 0 is an orderly end and most errors mean a reset; EAGAIN only says that nothing is there
        // yet, so the connection is still open.
        if (n <= 0) return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        if (answer != nullptr) answer->append(buffer, static_cast<size_t>(n));
    }
    return false;
}

/** An honest player at another address (127.0.0.2) reading the board over and over while
 *  an attack runs: how many reads, how many failed, and the slowest. */
class HonestClient {
  public:
    explicit HonestClient(int port)
        : thread_([this, port] {
              std::unique_lock lock(mutex_);
              while (!stopping_) {
                  // The lock is dropped during the exchange, so finish() can set its flag without
                  // waiting up to 5 s for an answer.
                  lock.unlock();
                  const auto start = std::chrono::steady_clock::now();
                  const std::string answer = rawExchange(
                      port, "GET /api/board HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                      std::chrono::seconds(5), nullptr, "127.0.0.2");
                  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start);
                  lock.lock();
                  ++reads_;
                  if (rawStatus(answer) != 200) ++failures_;
                  slowest_ = std::max(slowest_, took);
                  // Pauses 50 ms between reads, but finish() can cut the pause short. The
                  // predicate also covers a stop requested while the lock was free.
                  wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; });
              }
          })
    {
    }
    ~HonestClient() { finish(); }

    struct Result {
        int reads = 0;
        int failures = 0;
        std::chrono::milliseconds slowest{0};
    };
    // Safe to repeat: the destructor calls it again after a test has done so, and joinable() skips
    // the second join. The counts are read after the join, when the thread can no longer change
    // them.
    Result finish()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return {reads_, failures_, slowest_};
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int reads_ = 0;
    int failures_ = 0;
    std::chrono::milliseconds slowest_{0};
    // Declared last because the thread starts within the constructor and uses the members above,
    // which must exist by then.
    std::thread thread_;
};

/** The number of connections the server holds, from its /healthz (asked from 127.0.0.2). */
int openConnections(int port)
{
    // The count includes the connection that asks, so 20 held ones are reported as 21. A refused
    // or unreadable answer gives -1, which no caller waits for.
    const std::string answer =
        rawExchange(port, "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                    std::chrono::seconds(5), nullptr, "127.0.0.2");
    const size_t start = answer.find("\r\n\r\n");
    if (start == std::string::npos) return -1;
    const json health = json::parse(answer.substr(start + 4), nullptr, false);
    if (!health.is_object()) return -1;
    return health["connections"].value("open", -1);
}

void closeAll(std::vector<int>& fds)
{
    for (const int fd : fds)
        close(fd);
    // Emptied so that a second call cannot close descriptor numbers that have since been given to
    // something else.
    fds.clear();
}

// The test below writes big.bin with this size, and RangeFlood compares each body with it.
constexpr size_t kBigFile = 838 * 1024;

// run returns nothing because an ASSERT inside it can only leave a void function.
struct Attack {
    const char* name;
    /** Runs the attack from 127.0.0.1 for a bounded time and checks what it was answered. */
    std::function<void(ServerProcess&)> run;
};

// The test may run an attack up to 20 times against the same server, so each closes its own
// connections before it returns.
const Attack kAttacks[] = {
    {"SlowHeaders",
     [](ServerProcess& s) {
         // A byte of the head every 300 ms, on 200 connections: each is let go when its head
         // is not whole 2 s (--head-timeout) after its first byte.
         std::vector<int> fds;
         for (int i = 0; i < 200; ++i) {
             const int fd = connectTo(s.port());
             ASSERT_GE(fd, 0);
             // The 25 bytes are the whole request line. What follows grows one header line that
             // never ends, so the head stays incomplete.
             send(fd, "GET /api/board HTTP/1.1\r\n", 25, MSG_NOSIGNAL);
             fds.push_back(fd);
         }
         const auto start = std::chrono::steady_clock::now();
         std::vector<bool> closed(fds.size(), false);
         size_t left = fds.size();
         while (left > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
             for (size_t i = 0; i < fds.size(); ++i) {
                 if (closed[i]) continue;
                 std::string answer;
                 // Every round adds a byte, so a timeout counted from the last byte received would
                 // not catch these clients; only one over the whole head does. A failed send also
                 // tells that the server has closed.
                 if (closedByServer(fds[i], &answer) || send(fds[i], "X", 1, MSG_NOSIGNAL) < 0) {
                     EXPECT_TRUE(answer.empty()) << answer;
                     closed[i] = true;
                     --left;
                 }
             }
             // Paces the rounds with up to 300 ms of waiting. It returns at once when the first
             // connection has been closed, since a closed socket is readable.
             readable(fds[0], 300);
         }
         const auto took = std::chrono::steady_clock::now() - start;
         EXPECT_EQ(left, 0u) << "connections still held";
         // The head timeout is 2 s, so 5 s leaves room for opening 200 connections and for the
         // pace of the rounds.
         EXPECT_LT(took, std::chrono::seconds(5));
         closeAll(fds);
     }},
    {"IdleConnections",
     [](ServerProcess& s) {
         // 500 connections that send nothing: held without a thread each, and let go
         // after 3 s (--idle-timeout).
         std::vector<int> fds;
         for (int i = 0; i < 500; ++i) {
             const int fd = connectTo(s.port());
             ASSERT_GE(fd, 0);
             fds.push_back(fd);
         }
         // The connections have to be counted before the idle timeout of 3 s starts to end them,
         // hence the short wait.
         EXPECT_TRUE(
             waitFor([&] { return openConnections(s.port()) >= 500; }, std::chrono::seconds(3)));
         // Asking a closed connection again is harmless, as it keeps reporting its end, so the
         // whole list can be checked anew on each try.
         EXPECT_TRUE(waitFor(
             [&] {
                 return std::all_of(fds.begin(), fds.end(),
                                    [](int fd) { return closedByServer(fd); });
             },
             std::chrono::seconds(8)));
         closeAll(fds);
     }},
    {"HeaderLineFlood",
     [](ServerProcess& s) {
         // Eight connections of header lines as fast as they go: each is answered 431 after
         // the 100th line, and the server's memory does not grow with them.
         const long before = residentKb(s.pid());
         std::vector<std::thread> floods;
         std::atomic<int> refused{0};
         for (int i = 0; i < 8; ++i) {
             floods.emplace_back([&] {
                 const int fd = connectTo(s.port());
                 if (fd < 0) return;
                 send(fd, "GET /api/board HTTP/1.1\r\n", 25, MSG_NOSIGNAL);
                 // One block already holds 200 lines, twice what the server takes, so the refusal
                 // is due within the first send; the later ones test that it does not go on
                 // reading.
                 std::string lines;
                 for (int n = 0; n < 200; ++n)
                     lines += "X-Flood: yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\r\n";
                 std::string answer;
                 const auto start = std::chrono::steady_clock::now();
                 while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
                     if (send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) < 0) break;
                     if (closedByServer(fd, &answer)) break;
                 }
                 // A send may fail before the answer was read, so the bytes still waiting are
                 // fetched here before the status is judged.
                 waitFor([&] { return closedByServer(fd, &answer); }, std::chrono::seconds(3));
                 if (rawStatus(answer) == 431) ++refused;
                 close(fd);
             });
         }
         for (std::thread& t : floods)
             t.join();
         EXPECT_EQ(refused, 8);
         // The difference is in kB, so the flood may add less than 16 MiB.
         EXPECT_LT(residentKb(s.pid()) - before, 16 * 1024);
     }},
    {"RangeFlood",
     [](ServerProcess& s) {
         // Thousands of ranges in one header: the header is ignored and the file is sent
         // once, never more bytes than it holds.
         std::string ranges = "bytes=0-";
         while (ranges.size() < 8000)
             ranges += ",0-";
         const long before = residentKb(s.pid());
         std::vector<std::thread> floods;
         std::atomic<int> whole{0};
         for (int i = 0; i < 20; ++i) {
             floods.emplace_back([&] {
                 const std::string answer = rawExchange(
                     s.port(), "GET /big.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: " +
                                   ranges + "\r\n\r\n");
                 const size_t body = answer.find("\r\n\r\n");
                 // Counts an answer only if its body, after the 4 bytes of the blank line, has
                 // exactly the size of the file.
                 if (rawStatus(answer) == 200 && body != std::string::npos &&
                     answer.size() - body - 4 == kBigFile)
                     ++whole;
             });
         }
         for (std::thread& t : floods)
             t.join();
         EXPECT_EQ(whole, 20);
         EXPECT_LT(residentKb(s.pid()) - before, 16 * 1024);
     }},
    {"OverlongRequestLines",
     [](ServerProcess& s) {
         for (int i = 0; i < 50; ++i) {
             bool closed = false;
             // The 64 KiB target has no line end behind it, so the 414 must come while the line is
             // still arriving.
             const std::string answer = rawExchange(s.port(), "GET /" + std::string(64 * 1024, 'a'),
                                                    std::chrono::seconds(5), &closed);
             EXPECT_EQ(rawStatus(answer), 414) << answer.substr(0, 200);
             EXPECT_TRUE(closed);
         }
     }},
    {"MultipartBodies",
     [](ServerProcess& s) {
         // The form is complete and its length true, so the server has no reason to wait for more
         // and the type alone decides.
         const std::string body = "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n" +
                                  std::string(3000, 'x') + "\r\n--b--\r\n";
         for (int i = 0; i < 50; ++i) {
             const std::string answer = rawExchange(
                 s.port(), postRequest("/api/runs",
                                       "Content-Type: multipart/form-data; boundary=b\r\n"
                                       "Content-Length: " +
                                           std::to_string(body.size()) + "\r\n",
                                       body));
             EXPECT_EQ(rawStatus(answer), 415) << answer;
         }
     }},
};

void PrintTo(const Attack& attack, std::ostream* out) { *out << attack.name; }

class OpenInternet : public testing::TestWithParam<Attack> {};

// Measures what one attack costs others: an HonestClient reads the board from another address
// during the whole attack, and its failures and slowest read decide the test along with the
// attack's own checks.
TEST_P(OpenInternet, AnHonestClientIsServedWithinASecondMeanwhile)
{
    TempFolder folder;
    fs::create_directories(folder.path() + "/site");
    std::ofstream(folder.path() + "/site/big.bin", std::ios::binary) << std::string(kBigFile, 'r');
    TestDatabase db(Backend::SQLite);
    std::vector<std::string> args = baseArgs(db);
    // The timeouts are short so that the slow attacks end within seconds. The 2000 connections per
    // address leave room for the 500 idle ones, so the timeouts are tested here and not the cap.
    args.insert(args.end(),
                {"--site", folder.path() + "/site", "--head-timeout", "2", "--read-timeout", "2",
                 "--idle-timeout", "3", "--max-connections-per-address", "2000"});
    auto server = ServerProcess::start(args);
    ASSERT_NE(server, nullptr);
    // Created after the server, so even if the test is left early its thread is joined before the
    // server stops.
    HonestClient honest(server->port());
    // Again and again for a second and a half at least (a few rounds of the quick ones).
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    do {
        GetParam().run(*server);
        ++rounds;
    } while (!HasFatalFailure() && rounds < 20 &&
             std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500));
    const HonestClient::Result result = honest.finish();
    // With too few reads, the checks on failures and on the slowest one would say next to nothing.
    EXPECT_GE(result.reads, 3);
    EXPECT_EQ(result.failures, 0);
    EXPECT_LT(result.slowest, std::chrono::seconds(1));
    EXPECT_EQ(server->stop(), 0) << server->log();
}

INSTANTIATE_TEST_SUITE_P(Attacks, OpenInternet, testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

// Fills the caps step by step with idle connections: 20 from the first address reach its own cap,
// and 10 from another bring the total to 30. The long idle timeout keeps them open, so a
// connection that ends early was ended by a cap.
TEST(ConnectionCaps, ConnectionsBeyondTheCapsAreClosedAtOnce)
{
    TestDatabase db(Backend::SQLite);
    std::vector<std::string> args = baseArgs(db);
    args.insert(args.end(), {"--max-connections-per-address", "20", "--max-connections", "30",
                             "--idle-timeout", "60"});
    auto server = ServerProcess::start(args);
    ASSERT_NE(server, nullptr);
    std::vector<int> held;
    for (int i = 0; i < 20; ++i)
        held.push_back(connectTo(server->port()));
    // connect succeeds once the kernel has the connection, which may be before the server has
    // counted it, so the test waits for 21: the 20 held and the one asking.
    ASSERT_TRUE(
        waitFor([&] { return openConnections(server->port()) == 21; }, std::chrono::seconds(5)));
    // One more from the same address: closed before anything is read, and answered nothing.
    bool closed = false;
    const auto start = std::chrono::steady_clock::now();
    std::string answer = rawExchange(server->port(), "GET /api/board HTTP/1.1\r\nHost: x\r\n\r\n",
                                     std::chrono::seconds(5), &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(answer, "");
    // Well before any of the timeouts (the head's 10 s, the idle 60 s) would have closed it,
    // with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Another address is served, up to the cap of all connections.
    EXPECT_EQ(rawStatus(rawExchange(server->port(),
                                    "GET /api/board HTTP/1.1\r\nHost: x\r\nConnection: "
                                    "close\r\n\r\n",
                                    std::chrono::seconds(5), nullptr, "127.0.0.2")),
              200);
    std::vector<int> others;
    for (int i = 0; i < 10; ++i)
        others.push_back(connectTo(server->port(), "127.0.0.3"));
    // The ten new connections may not be counted yet, so a first try can still be served. It is
    // repeated until a client at an address of its own, far from the cap per address, is closed
    // without an answer.
    ASSERT_TRUE(waitFor([&] {
        bool gone = false;
        const std::string a = rawExchange(server->port(), "GET /healthz HTTP/1.1\r\n\r\n",
                                          std::chrono::seconds(2), &gone, "127.0.0.4");
        return gone && a.empty();
    }));
    // Room again once connections end.
    closeAll(held);
    // 11 are the ten other connections and the one asking, so the 20 closed ones no longer take up
    // room.
    EXPECT_TRUE(waitFor([&] { return openConnections(server->port()) == 11; }));
    closeAll(others);
    EXPECT_EQ(server->stop(), 0) << server->log();
}

} // namespace
