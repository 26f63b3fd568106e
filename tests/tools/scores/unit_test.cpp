// The score server's parts on their own: settings, names, the board's pages, client
// addresses behind proxies, the rate limiter, and verifier processes under their limits.
#include "board_pages.h"
#include "client_address.h"
#include "harness.h"
#include "http_server.h"
#include "names.h"
#include "rate_limit.h"
#include "settings.h"
#include "verifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// Gives every option a value in one command line, so an option that swallowed its neighbour's
// value or wrote to the wrong field would show up in one of the checks.
TEST(Settings, ParsesEveryOption)
{
    ServerSettings s;
    std::string error;
    ASSERT_TRUE(parseSettings({"--listen",
                               "[::1]:9000",
                               "--db",
                               "postgresql://db/scores",
                               "--site",
                               "site",
                               "--workers",
                               "3",
                               "--queue",
                               "7",
                               "--threads",
                               "40",
                               "--verifier",
                               "/bin/v",
                               "--verify-cpu",
                               "4",
                               "--verify-memory",
                               "128",
                               "--worker-user",
                               "games",
                               "--body-limit",
                               "1000",
                               "--rate-limit",
                               "12",
                               "--rate-burst",
                               "4",
                               "--trusted-proxy",
                               "10.0.0.0/8",
                               "--trusted-proxy",
                               "::1",
                               "--read-timeout",
                               "2",
                               "--write-timeout",
                               "3",
                               "--session-days",
                               "9"},
                              &s, &error))
        << error;
    // The brackets only keep the colons of the IPv6 address apart from the one before the port, so
    // the stored host is without them.
    EXPECT_EQ(s.host, "::1");
    EXPECT_EQ(s.port, 9000);
    EXPECT_EQ(s.db, "postgresql://db/scores");
    EXPECT_EQ(s.siteDir, "site");
    EXPECT_EQ(s.workers, 3);
    EXPECT_EQ(s.queue, 7);
    EXPECT_EQ(s.threads, 40);
    EXPECT_EQ(s.verifier, "/bin/v");
    EXPECT_EQ(s.verifyCpuSeconds, 4);
    EXPECT_EQ(s.verifyMemoryMb, 128);
    EXPECT_EQ(s.workerUser, "games");
    EXPECT_EQ(s.bodyLimit, 1000u);
    EXPECT_EQ(s.rateLimit, 12);
    EXPECT_EQ(s.rateBurst, 4);
    // A repeated option adds to the list in the order given instead of replacing the earlier
    // value.
    EXPECT_EQ(s.trustedProxies, (std::vector<std::string>{"10.0.0.0/8", "::1"}));
    EXPECT_EQ(s.readTimeoutSeconds, 2);
    EXPECT_EQ(s.writeTimeoutSeconds, 3);
    // The option counts days but the setting is kept in hours: 9 days are stored as 216.
    EXPECT_EQ(s.sessionHours, 9 * 24);
}

TEST(Settings, Defaults)
{
    ServerSettings s;
    std::string error;
    ASSERT_TRUE(parseSettings({}, &s, &error));
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 8090);
    EXPECT_EQ(s.db, "sqlite:vemraball-scores.db");
    // This default comes from a function, so the test compares with that function's result rather
    // than a fixed number.
    EXPECT_EQ(s.verifyMemoryMb, defaultVerifyMemoryMb());
    EXPECT_TRUE(s.verifier.empty());
}

TEST(Settings, RefusesBadValues)
{
    // Each inner list is a whole command line. Most pair an option with a value out of range or
    // malformed; {"--workers"} lacks its value, "--frobnicate" is no known option and "stray" is
    // no option at all.
    const std::vector<std::vector<std::string>> cases = {
        {"--listen", "8090"},      {"--listen", "host:99999"},
        {"--listen", "a:b:1"},     {"--listen", "[::1]9000"},
        {"--db", "mysql://x"},     {"--db", "sqlite:"},
        {"--workers", "0"},        {"--workers", "two"},
        {"--queue", "-1"},         {"--threads", "1"},
        {"--verify-cpu", "0"},     {"--body-limit", "0"},
        {"--rate-limit", "0"},     {"--read-timeout", "1.5"},
        {"--session-days", "0"},   {"--workers"},
        {"--frobnicate", "1"},     {"stray"},
        {"--verify-memory", "-5"}, {"--worker-user", ""},
    };
    for (const auto& args : cases) {
        // Fresh settings and a fresh error for each case, so a message left by one refusal cannot
        // satisfy the check of the next.
        ServerSettings s;
        std::string error;
        EXPECT_FALSE(parseSettings(args, &s, &error)) << args[0];
        // A refusal has to explain itself: returning false with an empty error also fails the
        // test.
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

// A board name is one to three characters, each of them a glyph of the grid. Lower case is
// accepted, and so is a name that is a single space.
TEST(Names, OnlyTheNameGridsGlyphs)
{
    for (const char* good : {"A", "ABC", "abc", "a1?", "-_.", "! ?", " ", "Z9z", "--", "?"})
        EXPECT_TRUE(isBoardName(good)) << good;
    // Several of these are short enough and fail only by their characters: "@@@" has three, and
    // "\xc3\xa9" is one accented letter in two UTF-8 bytes. "ABCD" has good letters and fails by
    // its length, as "" does.
    for (const char* bad : {"", "ABCD", "A'B", "A;", "\"", "<b>", "a\tb", "\xc3\xa9", "A\nB", "%",
                            "@@@", "a/b", "\\"})
        EXPECT_FALSE(isBoardName(bad)) << bad;
    // The length is passed explicitly because a plain C string would end at the NUL and be tested
    // as "A", which is a valid name.
    EXPECT_FALSE(isBoardName(std::string_view("A\0B", 3)));
}

TEST(Pages, EveryStoredTextIsEscaped)
{
    // Besides the five markup characters, control bytes (NUL, ESC, DEL) become the replacement
    // character U+FFFD. Text that already looks escaped is escaped again, so "&amp;" is shown as
    // typed, and UTF-8 bytes pass through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"ABC", "ABC"},
        {"<b>", "&lt;b&gt;"},
        {"\"&'", "&quot;&amp;&#39;"},
        {"</td><script>x</script>", "&lt;/td&gt;&lt;script&gt;x&lt;/script&gt;"},
        {"a\"onclick=\"x", "a&quot;onclick=&quot;x"},
        {std::string("A\0B", 3), "A&#xFFFD;B"},
        {"\x1b[1m\x7f", "&#xFFFD;[1m&#xFFFD;"},
        {"&amp;", "&amp;amp;"},
        {"\xc3\xa9", "\xc3\xa9"},
    };
    for (const auto& [text, html] : cases)
        EXPECT_EQ(pages::escape(text), html) << text;

    // Written into the pages: a hostile name never reaches them as markup.
    const std::string hostile = "\"><script>alert(1)</script><a href='x";
    // The hostile name carries both kinds of quote and angle brackets, so it would break out of an
    // attribute as well as out of element text.
    BoardRow row;
    row.id = 7;
    row.name = hostile;
    row.score = 1000;
    RunRow run;
    run.id = 7;
    run.name = hostile;
    // The frame hash gets markup too: the run page has to escape it like the name, whatever form a
    // hash normally has.
    run.frameHash = "<i>";
    pages::BoardView view;
    view.maxOffset = 10000;
    for (const std::string& page :
         {pages::boardPage(view, {row}), pages::runPage(run, 1, pages::kBoardRows, 10000),
          pages::errorPage(404, hostile, hostile, "../")}) {
        // These searches cover the whole page, so they also require that the templates contain no
        // script element, no <i> and no 'x of their own. Adding one to a page would fail here
        // without any escaping being wrong.
        EXPECT_EQ(page.find("<script"), std::string::npos) << page;
        EXPECT_EQ(page.find("<i>"), std::string::npos) << page;
        EXPECT_EQ(page.find("'x"), std::string::npos) << page;
        // The escaped name must be present. Without this check a page that simply dropped the name
        // would pass the three searches above.
        EXPECT_NE(page.find("&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    }
}

// The last pair of digits is not hundredths of a second: it is the milliseconds modulo 200,
// halved. For 83456 ms that is 1 minute, 23 seconds and 456 % 200 / 2 = 28. Minutes wrap at 65536,
// so the largest value, 71582 minutes and 47295 ms, reads 6046.47.47.
TEST(Pages, TimeIsTheGamesText)
{
    // The cases of the game's own test of its time text (tests/screens/time_text_test.cpp).
    const std::pair<uint32_t, const char*> cases[] = {
        {83456, "01.23.28"},
        {300000, "05.00.00"},
        {0, "00.00.00"},
        {199, "00.00.99"},
        {200, "00.00.00"},
        {59999, "00.59.99"},
        {3600000, "60.00.00"},
        {65535u * 60000u, "65535.00.00"},
        {4294967295u, "6046.47.47"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(pages::timeText(ms), text) << ms;
}

TEST(Pages, BoardPagesLinkTheirNeighboursWithinTheDeepestOffset)
{
    // One row more than the limit of 3 used below. The extra row is never shown; its presence
    // tells the page that there is a next one.
    std::vector<BoardRow> rows(4);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].id = int64_t(i + 1);
        rows[i].name = "N" + std::to_string(i);
    }
    struct Case {
        // True is the default view and is left out of the links; only false is written, as
        // timed=false.
        bool timed;
        int limit;
        int64_t offset, maxOffset;
        // How many rows are handed to the page, which may be one more than the limit.
        size_t rows;
        const char* prev; ///< the link to the page before, or nothing
        const char* next;
    };
    // Links leave out whatever has its default value: offset 0, the timed view and a limit of
    // kBoardRows. With limit 3 and offset 4 the neighbours are 1 and 7. With offset 3 and a
    // deepest offset of 5 the next page would start at 6, so it gets no link even though a fourth
    // row exists.
    const Case cases[] = {
        {true, 3, 0, 100, 4, nullptr, "board?limit=3&amp;offset=3"},
        {true, 3, 3, 100, 4, "board?limit=3", "board?limit=3&amp;offset=6"},
        {false, 3, 4, 100, 4, "board?timed=false&amp;limit=3&amp;offset=1",
         "board?timed=false&amp;limit=3&amp;offset=7"},
        {true, 3, 3, 100, 3, "board?limit=3", nullptr}, // no row past the page
        {true, 3, 3, 5, 4, "board?limit=3", nullptr},   // the next page is past the deepest
        {true, pages::kBoardRows, 25, 100, 0, "board", nullptr},
    };
    for (const Case& c : cases) {
        pages::BoardView view{c.timed, c.limit, c.offset, c.maxOffset};
        const std::string page = pages::boardPage(
            view, std::vector<BoardRow>(rows.begin(), rows.begin() + long(c.rows)));
        // Returns the href that directly follows the given rel attribute, up to its closing quote
        // and still escaped, which is why the expected links contain &amp;. A missing link gives
        // an empty string, matching the null pointers in the cases.
        const auto link = [&](const char* rel) {
            const std::string key = std::string("rel=\"") + rel + "\" href=\"";
            const size_t at = page.find(key);
            if (at == std::string::npos) return std::string();
            return page.substr(at + key.size(), page.find('"', at + key.size()) - at - key.size());
        };
        const std::string where = std::to_string(c.offset) + "/" + std::to_string(c.rows);
        EXPECT_EQ(link("prev"), c.prev ? c.prev : "") << where;
        EXPECT_EQ(link("next"), c.next ? c.next : "") << where;
        // The page shows at most `limit` rows, ranked from the offset.
        const size_t shown = std::min(c.rows, size_t(c.limit));
        // Counts the rows shown by their watch links, one to a row. The search resumes one
        // character past each match so that it moves on.
        size_t watches = 0;
        for (size_t at = page.find("class=\"watch\""); at != std::string::npos;
             at = page.find("class=\"watch\"", at + 1))
            ++watches;
        EXPECT_EQ(watches, shown) << where;
        if (shown > 0) {
            // Ranks count from 1 while offsets count from 0, so a page at offset 3 begins with
            // rank 4.
            EXPECT_NE(page.find("<td class=\"rank\">" + std::to_string(c.offset + 1) + ".</td>"),
                      std::string::npos)
                << where;
        } else {
            EXPECT_NE(page.find("No runs this far down"), std::string::npos) << where;
        }
    }
}

struct ClientCase {
    const char* name;
    std::vector<std::string> trusted;
    // The address at the other end of the connection itself, as opposed to those claimed in the
    // header.
    const char* peer;
    // One string for each header line; a line may list several addresses separated by commas.
    std::vector<std::string> forwarded;
    const char* client; ///< its rate key
};

class ClientAddress : public testing::TestWithParam<ClientCase> {};

// The trust list must be configured before a client is asked for. The result is compared through
// rateKey, so these cases also cover how addresses are grouped for the limiter.
TEST_P(ClientAddress, IsThePeerUnlessATrustedProxyNamesIt)
{
    const ClientCase& c = GetParam();
    ProxyTrust trust;
    std::string error;
    ASSERT_TRUE(trust.configure(c.trusted, &error)) << error;
    const auto client = trust.client(c.peer, c.forwarded);
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ(rateKey(*client), c.client);
}

const ClientCase kClientCases[] = {
    {"NoProxyIgnoresTheHeader", {}, "203.0.113.5", {"198.51.100.1"}, "203.0.113.5"},
    {"UntrustedPeerIgnoresTheHeader", {"10.0.0.1"}, "203.0.113.5", {"198.51.100.1"}, "203.0.113.5"},
    {"TrustedPeerNamesTheClient", {"10.0.0.1"}, "10.0.0.1", {"198.51.100.1"}, "198.51.100.1"},
    {"ForgedEntriesOnTheLeftDoNotCount",
     {"10.0.0.1"},
     "10.0.0.1",
     {"1.2.3.4, 5.6.7.8, 198.51.100.1"},
     "198.51.100.1"},
    {"ChainOfTrustedProxies",
     {"10.0.0.0/8"},
     "10.0.0.1",
     {"198.51.100.1, 10.9.9.9"},
     "198.51.100.1"},
    {"SeveralHeaderLines",
     {"10.0.0.0/8"},
     "10.0.0.1",
     {"198.51.100.1", "10.2.2.2"},
     "198.51.100.1"},
    {"MalformedEntryStopsAtTheLastProxy",
     {"10.0.0.0/8"},
     "10.0.0.1",
     {"198.51.100.1, not-an-address, 10.3.3.3"},
     "10.3.3.3"},
    {"EmptyHeaderMeansTheProxy", {"10.0.0.1"}, "10.0.0.1", {""}, "10.0.0.1"},
    {"OnlyProxiesMeansTheLeftmost", {"10.0.0.0/8"}, "10.0.0.1", {"10.1.1.1, 10.2.2.2"}, "10.1.1.1"},
    {"Ipv6ClientsCountBy64", {"::1"}, "::1", {"2001:db8:1:2:aaaa::1"}, "2001:db8:1:2::/64"},
    {"Ipv6NetworkOfProxies", {"2001:db8::/32"}, "2001:db8::5", {"192.0.2.9"}, "192.0.2.9"},
    {"MappedIpv4PeerMatchesIpv4Block",
     {"127.0.0.0/8"},
     "::ffff:127.0.0.1",
     {"192.0.2.1"},
     "192.0.2.1"},
};

// The case's own name becomes part of the test's name, and GoogleTest accepts only letters, digits
// and underscores there, so the names must also be unique.
INSTANTIATE_TEST_SUITE_P(Cases, ClientAddress, testing::ValuesIn(kClientCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyTrust, RefusesEntriesThatAreNotAddresses)
{
    // The prefix lengths lie just past the widths of the address families, 32 bits for IPv4 and
    // 128 for IPv6, or below zero. Host names are refused too, not looked up.
    for (const char* bad : {"", "proxy.example", "10.0.0.0/33", "::/129", "10.0.0.1/-1", "1.2.3"}) {
        ProxyTrust trust;
        std::string error;
        EXPECT_FALSE(trust.configure({bad}, &error)) << bad;
    }
}

TEST(RateLimiter, BurstThenSteadyRatePerClient)
{
    RateLimiter limiter(60, 3); // one a second after a burst of three
    // Time is an argument of the limiter, so the test steps it by hand from a fixed point and
    // never sleeps.
    const auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    int retry = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limiter.take("a", t0, &retry)) << i;
    EXPECT_FALSE(limiter.take("a", t0, &retry));
    // The wait is given in whole seconds: an empty bucket at 60 a minute has its next token after
    // one second.
    EXPECT_EQ(retry, 1);
    EXPECT_TRUE(limiter.take("b", t0, &retry)); // others are not held back
    // After 900 ms only 0.9 of a token is back. The refused attempt must cost nothing, or the one
    // at 1000 ms would fail as well.
    EXPECT_FALSE(limiter.take("a", t0 + std::chrono::milliseconds(900), &retry));
    EXPECT_TRUE(limiter.take("a", t0 + std::chrono::milliseconds(1000), &retry));
    // Exactly one token came back in that second, and the line before has spent it.
    EXPECT_FALSE(limiter.take("a", t0 + std::chrono::milliseconds(1000), &retry));
}

TEST(RateLimiter, ChargesWorkAfterTheRequestDownToAMinutesDebt)
{
    RateLimiter limiter(60, 3); // one a second after a burst of three
    const auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    int retry = 0;
    EXPECT_TRUE(limiter.take("a", t0, &retry));
    // Work worth 10 more: two seconds of debt past the two left.
    limiter.charge("a", 10, t0);
    EXPECT_FALSE(limiter.take("a", t0, &retry));
    // The burst of 3 less the request leaves 2, and the charge of 10 brings that to -8. A request
    // needs a balance of 1, so at one token a second the wait is 9 seconds.
    EXPECT_EQ(retry, 9);
    // After 8 seconds the balance is back at 0, which is still not enough for a request.
    EXPECT_FALSE(limiter.take("a", t0 + std::chrono::seconds(8), &retry));
    EXPECT_TRUE(limiter.take("a", t0 + std::chrono::seconds(9), &retry));
    // The debt stops at a minute's allowance, however much is charged.
    limiter.charge("a", 1e9, t0 + std::chrono::seconds(9));
    // The huge charge is made at second 9 and stops at -60, one minute's allowance. Sixty seconds
    // later the balance is 0, and at second 70 it is 1.
    EXPECT_FALSE(limiter.take("a", t0 + std::chrono::seconds(69), &retry));
    EXPECT_TRUE(limiter.take("a", t0 + std::chrono::seconds(70), &retry));
    // Others are not charged.
    EXPECT_TRUE(limiter.take("b", t0, &retry));
}

// The memory holds at most three entries, keyed by the digest of the replay, and drops the one
// that has gone unused for longest.
TEST(RefusedReplays, KeepsTheMostRecentlyUsed)
{
    RefusedReplays memory(3);
    const auto digest = [](int i) { return sha256("replay " + std::to_string(i)); };
    for (int i = 0; i < 3; ++i)
        memory.remember(digest(i), {400, "reason " + std::to_string(i)});
    // Looking one up makes it the newest; the oldest goes when a fourth comes.
    ASSERT_TRUE(memory.find(digest(0)));
    // By now entry 0 has been refreshed by the lookup, so entry 1 is the oldest and makes room.
    memory.remember(digest(3), {422, "reason 3"});
    EXPECT_EQ(memory.size(), 3u);
    EXPECT_FALSE(memory.find(digest(1)));
    const auto kept = memory.find(digest(0));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 400);
    EXPECT_EQ(kept->reason, "reason 0");
    EXPECT_EQ(memory.find(digest(3))->status, 422);
    // Remembered again: the newer answer.
    memory.remember(digest(2), {400, "again"});
    // Remembering a digest already held replaces its answer in place, so the size stays at 3 and
    // nothing else is dropped.
    EXPECT_EQ(memory.find(digest(2))->reason, "again");
    EXPECT_EQ(memory.size(), 3u);
}

TEST(PercentDecode, Cases)
{
    struct Case {
        const char* in;
        // Whether a plus sign stands for a space; without it a plus is kept as it is.
        bool plus;
        bool ok;
        // A std::string rather than a C string, so the case that decodes to a single NUL byte is
        // compared by its full length.
        std::string out;
    };
    for (const Case& c :
         {Case{"a%20b", false, true, "a b"}, Case{"a+b", true, true, "a b"},
          Case{"a+b", false, true, "a+b"}, Case{"%2e%2E", false, true, ".."},
          Case{"%00", false, true, std::string(1, '\0')}, Case{"%", false, false, ""},
          Case{"%2", false, false, ""}, Case{"a%zz", false, false, ""},
          Case{"%c3%a9", false, true, "\xc3\xa9"}}) {
        std::string out;
        EXPECT_EQ(percentDecode(c.in, c.plus, &out), c.ok) << c.in;
        // The output is compared only after a success; what a failed decode leaves in it is not
        // fixed by this test.
        if (c.ok) EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(RateLimiter, HoldsBoundedClients)
{
    // The third argument caps how many clients are held at once.
    RateLimiter limiter(60, 2, 100);
    const auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    int retry = 0;
    // All the requests carry the same time, so no bucket refills and no held client becomes idle
    // enough to be replaced.
    for (int i = 0; i < 1000; ++i) {
        limiter.take("client" + std::to_string(i), t0, &retry);
        EXPECT_LE(limiter.clientsHeld(), 100u);
    }
    // When every held client is busy, newcomers share one bucket and are limited too.
    int allowed = 0;
    for (int i = 0; i < 50; ++i)
        allowed += limiter.take("new" + std::to_string(i), t0, &retry) ? 1 : 0;
    // Only an upper bound, the burst of 2: the thousand clients before may already have used up
    // the shared bucket.
    EXPECT_LE(allowed, 2);
    // Idle clients make room again.
    EXPECT_TRUE(limiter.take("later", t0 + std::chrono::minutes(5), &retry));
}

VerifierProgram fake(int cpu = 10, int memoryMb = 0)
{
    VerifierProgram program;
    program.path = fakeVerifier();
    program.cpuSeconds = cpu;
    program.memoryMb = memoryMb;
    return program;
}

TEST(Verifier, ReadsTheVerdict)
{
    const Verification v = runVerifier(fake(), fakeReplay({{"score", "180000"},
                                                           {"name", "A b"},
                                                           {"passes", "5400"},
                                                           {"gameTime", "181000"},
                                                           {"frameHash", "DEADbeef"},
                                                           {"version", "3"}}));
    ASSERT_EQ(v.kind, Verification::Verified) << v.reason;
    EXPECT_TRUE(v.ended);
    EXPECT_EQ(v.score, 180000u);
    EXPECT_EQ(v.name, "A b");
    EXPECT_EQ(v.passes, 5400);
    EXPECT_EQ(v.gameTime, 181000u);
    EXPECT_EQ(v.frameHash, "DEADbeef");
    EXPECT_EQ(v.version, 3u);
    EXPECT_EQ(v.game.size(), 64u);
    // Another nonce is the same game; another score is not.
    const Verification copy = runVerifier(fake(), fakeReplay({{"score", "180000"},
                                                              {"name", "A b"},
                                                              {"passes", "5400"},
                                                              {"gameTime", "181000"},
                                                              {"frameHash", "DEADbeef"},
                                                              {"version", "3"},
                                                              {"nonce", "other bytes"}}));
    // The digest identifies the game played rather than the bytes sent, so a replay padded
    // differently is still recognised as a copy.
    EXPECT_EQ(copy.game, v.game);
    EXPECT_NE(runVerifier(fake(), fakeReplay({{"score", "5"}})).game, v.game);
    EXPECT_TRUE(runVerifier(fake(), fakeReplay({{"game", "none"}})).game.empty());
}

struct VerifierCase {
    const char* name;
    std::string replay;
    int cpu;
    int memoryMb;
    Verification::Kind kind;
    // A part of the expected reason, not the whole text.
    const char* reason;
};

class VerifierOutcome : public testing::TestWithParam<VerifierCase> {};

TEST_P(VerifierOutcome, IsClassified)
{
    const VerifierCase& c = GetParam();
    const Verification v = runVerifier(fake(c.cpu, c.memoryMb), c.replay);
    EXPECT_EQ(v.kind, c.kind) << v.reason;
    EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
}

// The spinning case uses up its CPU time, while the sleeping one uses almost none and is stopped
// only by the clock, at 8 s for a CPU limit of 1 s, so it takes that long to run. The score
// 4294967296 is 2^32, one more than 32 bits hold. The replays are built during static
// initialisation, before main, so fakeReplay must not depend on anything main sets up.
const VerifierCase kVerifierCases[] = {
    {"NotAReplay", "PK\x03\x04 zip", 10, 0, Verification::Refused, "not a replay"},
    {"Empty", "", 10, 0, Verification::Refused, "not a replay"},
    {"Corrupted", fakeReplay({{"act", "refuse"}}), 10, 0, Verification::Refused,
     "checksum mismatch"},
    {"OtherVersion", fakeReplay({{"act", "other-version"}}), 10, 0, Verification::OtherVersion,
     "another simulation version"},
    {"SpinsPastTheCpuLimit", fakeReplay({{"act", "spin"}}), 1, 0, Verification::TooSlow,
     "1 s of CPU time"},
    {"SleepsPastTheClock", fakeReplay({{"act", "sleep"}}), 1, 0, Verification::TooSlow,
     "limit of 8 s"},
    {"OverTheMemoryLimit", fakeReplay({{"act", "hog"}}), 10, 128, Verification::TooLarge, "128 MB"},
    {"Crashes", fakeReplay({{"act", "crash"}}), 10, 0, Verification::Failed, "signal 11"},
    {"AnswersGarbage", fakeReplay({{"act", "garbage"}}), 10, 0, Verification::Failed, "not JSON"},
    {"UnknownExitCode", fakeReplay({{"act", "exit-4"}}), 10, 0, Verification::Failed, "code 4"},
    {"NameOutsideTheGlyphs", fakeReplay({{"name", "<a>"}}), 10, 0, Verification::Failed, "name"},
    {"NegativeScore", fakeReplay({{"score", "-5"}}), 10, 0, Verification::Failed, "field"},
    {"ScoreTooLarge", fakeReplay({{"score", "4294967296"}}), 10, 0, Verification::Failed, "field"},
    {"HashNotHex", fakeReplay({{"frameHash", "xyz"}}), 10, 0, Verification::Failed, "frame hash"},
    {"GameDigestNotOne", fakeReplay({{"act", "bad-game"}}), 10, 0, Verification::Failed,
     "game digest"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VerifierOutcome, testing::ValuesIn(kVerifierCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Verifier, MissingProgramIsAFailure)
{
    VerifierProgram program = fake();
    program.path = "/nonexistent/verifier";
    const Verification v = runVerifier(program, fakeReplay({}));
    EXPECT_EQ(v.kind, Verification::Failed);
    EXPECT_NE(v.reason.find("/nonexistent/verifier cannot be opened"), std::string::npos)
        << v.reason;
}

TEST(Verifier, ProgramThatReadsNothingIsAFailure)
{
    VerifierProgram program = fake();
    // This program exits with success without reading its input or printing anything, so the
    // failure has to come from the missing answer: empty output is not JSON.
    program.path = "/bin/true";
    // More than a pipe holds: the writes meet a closed pipe, which must not end this
    // process with SIGPIPE.
    const Verification v = runVerifier(program, fakeReplay({{"nonce", std::string(1 << 20, 'x')}}));
    EXPECT_EQ(v.kind, Verification::Failed);
    EXPECT_NE(v.reason.find("not JSON"), std::string::npos) << v.reason;
}

TEST(Verifier, ScriptStartsByItsPath)
{
    TempFolder folder;
    VerifierProgram program = fake();
    program.path = folder.path() + "/verifier.sh";
    // The stream is a temporary, so the file is closed at the end of this statement. That matters
    // because Linux refuses to execute a file still open for writing. The exec in the script
    // replaces the shell, so the verifier runs in the very process that was started.
    std::ofstream(program.path) << "#!/bin/sh\nexec " << fakeVerifier() << "\n";
    // A newly written file has no execute permission, and without it the script could not be
    // started.
    std::filesystem::permissions(program.path, std::filesystem::perms::owner_all);
    const Verification v = runVerifier(program, fakeReplay({{"score", "7"}}));
    ASSERT_EQ(v.kind, Verification::Verified) << v.reason;
    EXPECT_EQ(v.score, 7u);
}

TEST(Verifier, LargeReplayReachesTheProgram)
{
    // More than a pipe holds, so that writing and reading have to take turns.
    const std::string replay = fakeReplay({{"score", "5"}, {"nonce", std::string(1 << 20, 'x')}});
    // If the whole replay were written before any output was read, each side could end up waiting
    // for the other on a full pipe.
    const Verification v = runVerifier(fake(), replay);
    ASSERT_EQ(v.kind, Verification::Verified) << v.reason;
    EXPECT_EQ(v.score, 5u);
}

TEST(VerifierPool, BoundsRunningAndWaiting)
{
    TempFolder folder;
    // The blocked verifiers wait for this file, which lets the test decide when they finish.
    const std::string gate = folder.path() + "/go";
    // One verifier may run and one more may wait.
    VerifierPool pool(fake(), 1, 1);
    const std::string blocked = fakeReplay({{"act", "block " + gate}});
    std::optional<Verification> first, second;
    // verify returns only with the verdict, so each blocked call needs a thread of its own.
    std::thread a([&] { first = pool.verify(blocked); });
    // The first must have left the queue before the second arrives; otherwise it could still hold
    // the single waiting place and the second would be refused.
    ASSERT_TRUE(waitFor([&] { return pool.load().running == 1; }));
    std::thread b([&] { second = pool.verify(blocked); });
    ASSERT_TRUE(waitFor([&] { return pool.load().waiting == 1; }));
    EXPECT_FALSE(pool.verify(fakeReplay({})).has_value()); // the queue is full
    {
        std::ofstream(gate) << "go";
    }
    // The joins come before the results are read, since the threads write them without a lock.
    a.join();
    b.join();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->kind, Verification::Verified);
    EXPECT_EQ(second->kind, Verification::Verified);
    EXPECT_EQ(pool.load().running, 0);
    // The refusal was for that moment only: once the queue is empty the pool accepts work again.
    EXPECT_TRUE(pool.verify(fakeReplay({})).has_value());
}

TEST(VerifierPool, SubmitReturnsAtOnceAndCallsBack)
{
    TempFolder folder;
    const std::string gate = folder.path() + "/go";
    // The CPU limit is lowered to 1 s so that the spinning replay ends soon.
    VerifierPool pool(fake(1), 1, 1);
    std::mutex mutex;
    std::vector<Verification> verdicts;
    // The callback runs on a thread of the pool, so the list is guarded here and in the wait
    // below.
    const auto keep = [&](Verification v) {
        std::lock_guard lock(mutex);
        verdicts.push_back(std::move(v));
    };
    // Both return while the first is blocked in its verifier; the third finds the queue full.
    ASSERT_TRUE(pool.submit(fakeReplay({{"act", "block " + gate}, {"score", "1"}}), keep));
    ASSERT_TRUE(waitFor([&] { return pool.load().running == 1; }));
    ASSERT_TRUE(pool.submit(fakeReplay({{"act", "spin"}}), keep));
    // Read without waiting: the replay must already be counted in the queue when submit returns.
    EXPECT_EQ(pool.load().waiting, 1);
    EXPECT_FALSE(pool.submit(fakeReplay({}), keep));
    {
        std::ofstream(gate) << "go";
    }
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return verdicts.size() == 2;
    }));
    // With a single worker the verdicts arrive in the order of submission, so the indices are
    // fixed.
    EXPECT_EQ(verdicts[0].kind, Verification::Verified);
    EXPECT_EQ(verdicts[0].score, 1u);
    // The second spun until its CPU limit of 1 s: that is the CPU time it reports.
    EXPECT_EQ(verdicts[1].kind, Verification::TooSlow);
    // The lower bound leaves room for coarse accounting of CPU time; the upper one rules out a
    // figure far beyond the limit.
    EXPECT_GE(verdicts[1].cpuMs, 900);
    EXPECT_LT(verdicts[1].cpuMs, 5000);
}

TEST(VerifierPool, DrainEndsTheWaitingAndWaitsForTheRunning)
{
    TempFolder folder;
    const std::string gate = folder.path() + "/go";
    VerifierPool pool(fake(), 1, 2);
    std::atomic<int> done{0};
    // Sized beforehand so that each callback writes its own element. The atomic counter is raised
    // only after that write.
    std::vector<Verification::Kind> kinds(2);
    ASSERT_TRUE(pool.submit(fakeReplay({{"act", "block " + gate}}), [&](Verification v) {
        kinds[0] = v.kind;
        ++done;
    }));
    ASSERT_TRUE(waitFor([&] { return pool.load().running == 1; }));
    ASSERT_TRUE(pool.submit(fakeReplay({}), [&](Verification v) {
        kinds[1] = v.kind;
        ++done;
    }));
    // The gate opens only once one callback has come, and with the running verifier blocked that
    // can only be the waiting one's. So drain has to end the queue first; if it waited for the
    // running verifier first, this wait would not be met.
    std::thread opener([&] {
        waitFor([&] { return done == 1; });
        std::ofstream(gate) << "go";
    });
    pool.drain();
    opener.join();
    // drain returns only after the running verifier's callback, so both are counted here without a
    // further wait.
    EXPECT_EQ(done, 2);
    EXPECT_EQ(kinds[1], Verification::Failed); // never started
    EXPECT_EQ(kinds[0], Verification::Verified);
    // A drained pool stays closed: it refuses new work although nothing is running or waiting.
    EXPECT_FALSE(pool.submit(fakeReplay({}), [](Verification) {}));
}

} // namespace
