/** @file settings.cpp  The score server's command line. */
#include "settings.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace {

// Accepts the text only if all of it is one number from low to high, both ends included. *value is
// written only on success, so a refused text leaves the caller's default as it was.
template <class T> bool parseNumber(const std::string& text, T low, T high, T* value)
{
    T parsed{};
    // from_chars takes no leading space or plus sign, and no minus for an unsigned T, so "-1"
    // fails for a size_t instead of wrapping round to a huge number.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Both tests are needed: ec catches an empty text and a number too big for T, while ptr
    // catches trailing characters. "80x" parses as 80 without an error, but ptr stops at the x.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    if (parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

/** "HOST:PORT", "[V6]:PORT" or ":PORT" (all addresses of the machine). */
bool parseListen(const std::string& text, std::string* host, int* port)
{
    std::string hostPart;
    std::string portPart;
    if (!text.empty() && text[0] == '[') {
        // For "[::1]:8090" close is 4, so the host is the 3 characters from index 1, "::1", and
        // the port starts at index 6.
        const size_t close = text.find(']');
        // The size test must come before text[close + 1] is read. It also refuses "[::1]", which
        // has no port.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        hostPart = text.substr(1, close - 1);
        portPart = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        hostPart = text.substr(0, colon);
        portPart = text.substr(colon + 1);
        // Splitting at the last colon would turn "::1:8090" into host "::1" and port 8090. A colon
        // left in the host means an IPv6 address without brackets, which is refused as ambiguous.
        if (hostPart.find(':') != std::string::npos) return false;
    }
    if (hostPart.empty()) hostPart = "0.0.0.0";
    // An empty port fails here too, as it holds no digits. The host is stored only after this
    // check, so a refused text changes neither output.
    if (!parseNumber(portPart, 0, 65535, port)) return false;
    *host = hostPart;
    return true;
}

} // namespace

// GCC announces AddressSanitizer with a macro, Clang through __has_feature. The feature test sits
// in an #if of its own because a compiler without __has_feature could not parse it, even behind a
// defined() in the same condition. A result of 0 means no limit.
int defaultVerifyMemoryMb()
{
#if defined(__SANITIZE_ADDRESS__)
    return 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 0;
#else
    return 512;
#endif
#else
    return 512;
#endif
}

// The text is also data: parseSettings searches it to tell a known option without its value from
// an unknown one. An option that takes a value must therefore stand here as two spaces, its name
// and one space.
const char* settingsUsage()
{
    return "usage: vemraball-scores [options]\n"
           "  --listen HOST:PORT     address to serve (default 127.0.0.1:8090; port 0: any)\n"
           "  --db URL               sqlite:PATH (default sqlite:vemraball-scores.db) or\n"
           "                         postgresql://[user@]host[:port]/dbname[?...]\n"
           "  --site DIR             serve the web build in DIR beside the API\n"
           "  --workers N            replays verified at once (default: one per CPU the\n"
           "                         process may use)\n"
           "  --queue N              runs that may wait for a worker (default 32)\n"
           "  --threads N            threads that call the storage (default 16)\n"
           "  --io-threads N         threads that serve the connections (default: one per\n"
           "                         CPU, at most 4)\n"
           "  --verifier PATH        program that verifies a replay (default: built in)\n"
           "  --verify-cpu SECONDS   CPU time of one verification (default 2)\n"
           "  --verify-memory MB     address space of one verification (default 512; 0: none)\n"
           "  --worker-user NAME     user of the verifiers when run as root (default nobody)\n"
           "  --body-limit BYTES     largest replay accepted (default 1048576)\n"
           "  --rate-limit N         submissions and sessions a minute per address (default 30)\n"
           "  --rate-burst N         of which may come at once (default 10)\n"
           "  --trusted-proxy ADDR   a proxy whose X-Forwarded-For is believed (address or\n"
           "                         CIDR block; repeat for several)\n"
           "  --read-timeout S       seconds a client sending a request may stay silent (5)\n"
           "  --write-timeout S      seconds a client may stall reading an answer (5)\n"
           "  --head-timeout S       seconds from a request's first byte to its head's end (10)\n"
           "  --body-timeout S       seconds from a request's head to its body's end (30)\n"
           "  --idle-timeout S       seconds a connection may wait for its next request (5)\n"
           "  --max-request-line B   bytes of a request line (default 8192; longer: 414)\n"
           "  --max-head B           bytes of a request's head (default 16384; larger: 431)\n"
           "  --max-header-lines N   header lines of a request (default 100; more: 431)\n"
           "  --max-connections N    open connections in all (default 4096)\n"
           "  --max-connections-per-address N   of one client address (default 128)\n"
           "  --board-max-offset N   the largest offset of a board page (default 10000)\n"
           "  --board-cache-ms MS    board pages answered from memory this long (1000; 0: no)\n"
           "  --verify-charge-ms MS  a run's verification takes one more of its address's\n"
           "                         allowance per MS of CPU time (default 100)\n"
           "  --refused-memory N     refused replays refused again unplayed (default 4096)\n"
           "  --session-hours N      hours a session token stays valid (default 24)\n"
           "  --session-days N       the same in days\n"
           "  --tokens-per-address N unused tokens one address may hold (default 64)\n"
           "  --help, -h             print this and exit\n"
           "  --version              print the version and exit\n";
}

// Works on a local copy that starts from the defaults and is stored in *settings only at the end,
// so an error leaves the caller's settings untouched. Options may come in any order, and a
// repeated one generally keeps its last value.
bool parseSettings(const std::vector<std::string>& args, ServerSettings* settings,
                   std::string* error)
{
    ServerSettings s;
    const int intMax = std::numeric_limits<int>::max();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The options without a value are handled before the test for a following argument, or
        // they would fail as the last one. They don't end the parsing: a bad argument after --help
        // is still an error.
        if (arg == "--verify-worker") {
            s.verifyWorker = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            s.help = true;
            continue;
        }
        if (arg == "--version") {
            s.version = true;
            continue;
        }
        // Reached with the last argument only. A final "--db" gives "--db needs a value", a final
        // "--foo" gives "unknown argument --foo"; an unknown name with something after it falls to
        // the last else below.
        if (i + 1 >= args.size()) {
            // The usage names every setting that takes a value ("  --NAME VALUE").
            const bool known =
                std::string_view(settingsUsage()).find("  " + arg + " ") != std::string_view::npos;
            *error = known ? arg + " needs a value" : "unknown argument " + arg;
            return false;
        }
        // The next argument is taken as the value whatever it looks like, and ++i keeps the loop
        // from reading it as an option.
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--listen") {
            ok = parseListen(value, &s.host, &s.port);
        } else if (arg == "--db") {
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            ok = value.rfind("sqlite:", 0) == 0 || value.rfind("postgresql://", 0) == 0 ||
                 value.rfind("postgres://", 0) == 0;
            // The prefix alone names no database file.
            if (value == "sqlite:") ok = false;
            s.db = value;
        } else if (arg == "--site") {
            ok = !value.empty();
            s.siteDir = value;
        } else if (arg == "--workers") {
            // The range starts at 1, so the 0 that stands for one per CPU is had only by leaving
            // the option out; --io-threads works the same way.
            ok = parseNumber(value, 1, 1024, &s.workers);
        } else if (arg == "--queue") {
            ok = parseNumber(value, 0, 100000, &s.queue);
        } else if (arg == "--threads") {
            ok = parseNumber(value, 2, 1024, &s.threads);
        } else if (arg == "--io-threads") {
            ok = parseNumber(value, 1, 256, &s.ioThreads);
        } else if (arg == "--verifier") {
            ok = !value.empty();
            s.verifier = value;
        } else if (arg == "--verify-cpu") {
            ok = parseNumber(value, 1, 3600, &s.verifyCpuSeconds);
        } else if (arg == "--verify-memory") {
            // 0 is accepted and means no limit. A negative number is not, which keeps -1 free to
            // mean that the option was not given.
            ok = parseNumber(value, 0, 1 << 20, &s.verifyMemoryMb);
        } else if (arg == "--worker-user") {
            ok = !value.empty();
            s.workerUser = value;
        } else if (arg == "--body-limit") {
            // The type is spelled out because the int 1 and the size_t limit would otherwise
            // deduce two different types for T.
            ok = parseNumber<size_t>(value, 1, size_t(1) << 30, &s.bodyLimit);
        } else if (arg == "--rate-limit") {
            ok = parseNumber(value, 1, intMax, &s.rateLimit);
        } else if (arg == "--rate-burst") {
            ok = parseNumber(value, 1, intMax, &s.rateBurst);
        } else if (arg == "--trusted-proxy") {
            // Repeats add up here instead of replacing the earlier value.
            s.trustedProxies.push_back(value);
        } else if (arg == "--read-timeout") {
            ok = parseNumber(value, 1, 3600, &s.readTimeoutSeconds);
        } else if (arg == "--write-timeout") {
            ok = parseNumber(value, 1, 3600, &s.writeTimeoutSeconds);
        } else if (arg == "--session-hours") {
            ok = parseNumber(value, 1, 24 * 3650, &s.sessionHours);
        } else if (arg == "--head-timeout") {
            ok = parseNumber(value, 1, 3600, &s.headTimeoutSeconds);
        } else if (arg == "--body-timeout") {
            ok = parseNumber(value, 1, 3600, &s.bodyTimeoutSeconds);
        } else if (arg == "--idle-timeout") {
            ok = parseNumber(value, 1, 3600, &s.idleTimeoutSeconds);
        } else if (arg == "--max-request-line") {
            ok = parseNumber<size_t>(value, 64, 1 << 20, &s.maxRequestLine);
        } else if (arg == "--max-head") {
            ok = parseNumber<size_t>(value, 256, 1 << 20, &s.maxHead);
        } else if (arg == "--max-header-lines") {
            ok = parseNumber(value, 1, 10000, &s.maxHeaderLines);
        } else if (arg == "--max-connections") {
            ok = parseNumber(value, 1, 1 << 20, &s.maxConnections);
        } else if (arg == "--max-connections-per-address") {
            ok = parseNumber(value, 1, 1 << 20, &s.maxPerAddress);
        } else if (arg == "--board-max-offset") {
            ok = parseNumber<int64_t>(value, 0, int64_t(1) << 40, &s.boardMaxOffset);
        } else if (arg == "--board-cache-ms") {
            ok = parseNumber(value, 0, 3600 * 1000, &s.boardCacheMs);
        } else if (arg == "--verify-charge-ms") {
            ok = parseNumber(value, 1, 3600 * 1000, &s.verifyChargeMs);
        } else if (arg == "--refused-memory") {
            ok = parseNumber(value, 1, 1 << 24, &s.refusedMemory);
        } else if (arg == "--session-days") {
            int days = 0;
            ok = parseNumber(value, 1, 3650, &days);
            // Kept in hours, so 2 days become 48 and the largest value, 3650 days, gives the 87600
            // that --session-hours allows. Of the two options, the later one on the command line
            // wins. After a bad number this stores 0, but s is then dropped.
            s.sessionHours = days * 24;
        } else if (arg == "--tokens-per-address") {
            ok = parseNumber(value, 1, 100000, &s.tokensPerAddress);
        } else {
            *error = "unknown argument " + arg;
            return false;
        }
        // One check serves all the branches above. Some of them have already stored the bad value
        // in s, which does no harm because s is not copied out on this path.
        if (!ok) {
            *error = "bad value for " + arg + ": " + value;
            return false;
        }
    }
    // Still negative only if --verify-memory was absent, so an explicit 0 is kept and not replaced
    // by the default.
    if (s.verifyMemoryMb < 0) s.verifyMemoryMb = defaultVerifyMemoryMb();
    *settings = s;
    return true;
}
