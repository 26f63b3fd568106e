/** @file load_test.cpp  vemraball-scores-load: a load test and a loss check for a running
 *  score server.
 *
 *  Load: `--clients` clients send `--submissions` runs between them (valid ones, each
 *  once; duplicates of runs sent before; bytes that are no replay; bodies one byte over the
 *  limit), half of the valid ones with a session token, while `--readers` clients read
 *  the board; then it prints what was answered, the rates and the latencies. A run
 *  answered 503 is sent again after the Retry-After the server named (at most 5 s);
 *  `--only-valid` makes every submission a valid run (for the rate of verification). With
 *  `--accepted FILE` every run answered 201 is written there ("ID SHA256", a line each, as
 *  soon as it is answered).
 *
 *  Check (`--check FILE`): every run of FILE is on the server with its replay byte for byte,
 *  every run on the board is listed once, and no replay is on it twice. Exit code 1 when
 *  something is missing or doubled. */
#include "crypto.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Turns the command line into one Options and hands it to runLoad or runCheck, which share the
// HTTP client setup and the hex digest. In a load, client threads take submission numbers from one
// atomic counter and choose the kind of body from the number, while reader threads poll the board
// until the client threads are joined; counts and latencies gather behind mutexes and are printed
// at the end. The check runs on a single thread and reads the file a load wrote with --accepted,
// so the load has to come first, against the same server.
struct Options {
    std::string host = "127.0.0.1";
    int port = 8090;
    std::string replays;
    // Above zero it wins over `replays`: loadReplays then reads no directory.
    int fake = 0;
    int submissions = 2000;
    int clients = 50;
    int readers = 10;
    // Has to match the limit of the server under test, or the oversized body does not probe its
    // edge.
    size_t bodyLimit = 1024 * 1024;
    std::string accepted;
    std::string check;
    bool onlyValid = false;
};

// Returns 2 so that main can end with `return usage()`; 1 is left for a failed check.
int usage()
{
    std::cerr << "usage: vemraball-scores-load --url http://HOST:PORT [--replays DIR | --fake N]\n"
                 "         [--submissions N] [--clients N] [--readers N] [--body-limit BYTES]\n"
                 "         [--accepted FILE] [--only-valid]\n"
                 "       vemraball-scores-load --url http://HOST:PORT --check FILE\n";
    return 2;
}

bool parseUrl(const std::string& url, Options* o)
{
    const std::string prefix = "http://";
    if (url.rfind(prefix, 0) != 0) return false;
    std::string rest = url.substr(prefix.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return false;
    o->host = rest.substr(0, colon);
    o->port = std::atoi(rest.c_str() + colon + 1);
    return o->port > 0;
}

// Each thread builds its own client, so that requests go out side by side. The timeouts are in
// seconds; in a load, a request that runs into one yields no result and is counted as status 0.
httplib::Client client(const Options& o)
{
    httplib::Client c(o.host, o.port);
    c.set_connection_timeout(10);
    c.set_read_timeout(120);
    c.set_write_timeout(30);
    return c;
}

std::string hex(const Digest& d) { return toHex(d.data(), d.size()); }

/** Latencies of one kind of request, in milliseconds. */
struct Latencies {
    std::mutex mutex;
    std::vector<double> ms;
    void add(double value)
    {
        std::lock_guard lock(mutex);
        ms.push_back(value);
    }
    // Sorts the values in place and picks by rank, without interpolating. Of 200 values p = 0.5
    // takes index 100; of 10 values p = 0.99 gives 9.9, cut to index 9. The min keeps p = 1 inside
    // the vector, and no values at all give 0.
    double percentile(double p)
    {
        std::lock_guard lock(mutex);
        if (ms.empty()) return 0;
        std::sort(ms.begin(), ms.end());
        const size_t at = std::min(ms.size() - 1, static_cast<size_t>(p * ms.size()));
        return ms[at];
    }
};

// Made-up replays come from a fixed seed and files are sorted by path, so a replay keeps its index
// from one run to the next over the same input.
std::vector<std::string> loadReplays(const Options& o)
{
    std::vector<std::string> replays;
    if (o.fake > 0) {
        // Made-up replays for the tests' stand-in verifier: a different game each.
        std::mt19937 random(20250520);
        // The pass count and the nonce follow i, so no two texts are equal although names repeat:
        // i = 0 and i = 26 are both named AAB.
        for (int i = 0; i < o.fake; ++i) {
            const std::string name(1, char('A' + i % 26));
            replays.push_back("fake-replay\nscore " + std::to_string(1000 + random() % 300000) +
                              "\nname " + name + "AB\npasses " + std::to_string(i + 1) +
                              "\ngameTime " + std::to_string(random() % 5000) + "\nnonce " +
                              std::to_string(i) + "\n");
        }
        return replays;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(o.replays))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // Binary mode leaves the bytes untouched; the digests that runCheck compares are taken
        // over exactly these bytes.
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        replays.push_back(bytes.str());
    }
    return replays;
}

// Returns 2 when there is nothing to send and otherwise 0, whatever the server answered: judging
// the result is left to runCheck.
int runLoad(const Options& o)
{
    const std::vector<std::string> replays = loadReplays(o);
    if (replays.empty()) {
        std::cerr << "vemraball-scores-load: no replays to send\n";
        return 2;
    }
    std::ofstream acceptedFile;
    // Appends, so several loads can collect their runs in one file and be checked together.
    if (!o.accepted.empty()) acceptedFile.open(o.accepted, std::ios::app);
    std::mutex acceptedMutex;

    // The next submission number, shared by the clients: `submissions` is the total, not a number
    // for each client.
    std::atomic<int> next{0};
    // Counts the valid runs handed out. It also tells the duplicate branch how many replays it may
    // choose from.
    std::atomic<size_t> nextValid{0};
    std::atomic<bool> submitting{true};
    std::mutex statusMutex;
    std::map<std::string, std::map<int, int>> statuses; // kind -> status -> count
    Latencies submitLatency, readLatency;
    std::atomic<long> reads{0};
    // Counts every 503 answer, so one run that is sent again three times adds three.
    std::atomic<long> busy{0};

    const std::string oversized(o.bodyLimit + 1, 'o');
    auto count = [&](const std::string& kind, int status) {
        std::lock_guard lock(statusMutex);
        ++statuses[kind][status];
    };

    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < o.clients; ++c) {
        threads.emplace_back([&, c] {
            // Seeded by the client's number, so that clients do not all send the same random
            // bytes.
            std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1);
            auto http = client(o);
            while (true) {
                const int i = next++;
                if (i >= o.submissions) break;
                // Twenty slots fix the mix: 0-11 valid, 12-14 duplicate, 15-17 invalid, 18-19
                // oversized. 2000 submissions give about 1200, 300, 300 and 200.
                const int slot = i % 20;
                std::string kind, body, query;
                // The last condition turns a duplicate into a valid run while none has been handed
                // out; without it the duplicate branch could compute a remainder by zero.
                if (o.onlyValid || slot < 12 || (slot < 15 && nextValid == 0)) {
                    const size_t v = nextValid++;
                    // Past the end the list starts over, and the run counts as a duplicate: with
                    // 100 replays v = 99 is the last valid one and v = 100 sends replay 0 again.
                    kind = v < replays.size() ? "valid" : "duplicate";
                    body = replays[v % replays.size()];
                    // The board name, for a game that did not make the player's table.
                    query = "?name=LDT";
                    // Every second valid run asks for a session first. Its time goes into the same
                    // latencies as the runs, and without a 201 the run is sent with no token.
                    if (v % 2 == 0) {
                        const auto t0 = Clock::now();
                        const auto session = http.Post("/api/sessions", "", "text/plain");
                        submitLatency.add(
                            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                        count("session", session ? session->status : 0);
                        if (session && session->status == 201)
                            query +=
                                "&session=" + nlohmann::json::parse(session->body, nullptr, false)
                                                  .value("token", "");
                    }
                } else if (slot < 15) {
                    kind = "duplicate";
                    // nextValid keeps growing after the replays have run out, hence the cap.
                    const size_t sent = std::min(nextValid.load(), replays.size());
                    body = replays[random() % sent];
                } else if (slot < 18) {
                    kind = "invalid";
                    body.resize(200 + random() % 3000);
                    for (char& b : body)
                        b = static_cast<char>(random());
                } else {
                    kind = "oversized";
                    body = oversized;
                }
                // A client told the server is busy sends the run again when it says.
                int status = 0;
                std::string answer;
                // Only a 503 leads to another attempt; no answer (status 0) ends the loop like any
                // other status. After 500 attempts the run is counted as 503.
                for (int attempt = 0; attempt < 500; ++attempt) {
                    const auto t0 = Clock::now();
                    const auto result =
                        http.Post("/api/runs" + query, body, "application/octet-stream");
                    // Taken for each attempt, before the sleep, so the waiting a busy server asks
                    // for does not show in the latencies.
                    submitLatency.add(
                        std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    status = result ? result->status : 0;
                    if (result) answer = result->body;
                    if (status != 503) break;
                    ++busy;
                    // A missing or unreadable header reads as 0 and becomes 1 second; 30 becomes
                    // 5.
                    const int wait = std::clamp(
                        std::atoi(result->get_header_value("Retry-After").c_str()), 1, 5);
                    std::this_thread::sleep_for(std::chrono::seconds(wait));
                }
                count(kind, status);
                // The digest is that of the body sent, not of anything the server returned, so the
                // check has an independent value to compare with. The lock keeps lines of
                // different clients apart.
                if (status == 201 && acceptedFile.is_open()) {
                    const auto created = nlohmann::json::parse(answer, nullptr, false);
                    std::lock_guard lock(acceptedMutex);
                    acceptedFile << created.value("id", int64_t(0)) << " " << hex(sha256(body))
                                 << std::endl;
                }
            }
        });
    }
    std::vector<std::thread> readerThreads;
    for (int r = 0; r < o.readers; ++r) {
        readerThreads.emplace_back([&, r] {
            auto http = client(o);
            // Reads back to back without a pause; the flag is looked at between requests, so a
            // request under way is finished first.
            for (int n = 0; submitting; ++n) {
                // Each reader alternates between the two queries, and odd readers start with the
                // other one, so both are asked for at the same time.
                const std::string query =
                    (n + r) % 2 == 0 ? "/api/board?limit=10" : "/api/board?timed=false&limit=50";
                const auto t0 = Clock::now();
                const auto result = http.Get(query);
                readLatency.add(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                count("board", result ? result->status : 0);
                ++reads;
            }
        });
    }
    // The clients are joined before the clock is read and the readers are told to stop, so board
    // reads go on for the whole load and `seconds` leaves out their last requests.
    for (std::thread& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    submitting = false;
    for (std::thread& t : readerThreads)
        t.join();

    int accepted = 0;
    std::cout << "answers (status: count)\n";
    // Needs no lock: all threads that count have been joined.
    for (const auto& [kind, counts] : statuses) {
        std::cout << "  " << kind << ":";
        for (const auto& [status, n] : counts)
            std::cout << " " << (status == 0 ? std::string("no answer") : std::to_string(status))
                      << ": " << n;
        std::cout << "\n";
        // A duplicate may overtake the valid run it copies, which can still be on its way, and be
        // the one answered 201; so both kinds are added up.
        if (kind == "valid" || kind == "duplicate") {
            const auto it = counts.find(201);
            if (it != counts.end()) accepted += it->second;
        }
    }
    char line[512];
    std::snprintf(line, sizeof line,
                  "%d submissions by %d clients with %d board readers in %.1f s\n"
                  "accepted runs: %d (%.1f a second); answers 503 (sent again later): %ld\n"
                  "board reads: %ld (%.1f a second)\n"
                  "latency of submissions and sessions: p50 %.1f ms, p99 %.1f ms\n"
                  "latency of board reads: p50 %.1f ms, p99 %.1f ms\n",
                  o.submissions, o.clients, o.readers, seconds, accepted, accepted / seconds,
                  busy.load(), reads.load(), reads.load() / seconds, submitLatency.percentile(0.5),
                  submitLatency.percentile(0.99), readLatency.percentile(0.5),
                  readLatency.percentile(0.99));
    std::cout << line;
    return 0;
}

// Goes both ways: from the file to the stored replays, then through the whole board, then from the
// file to the ids seen there. `missing` counts findings, not runs: a run gone from both places
// adds two.
int runCheck(const Options& o)
{
    auto http = client(o);
    std::ifstream in(o.check);
    std::map<int64_t, std::string> accepted;
    int64_t id;
    std::string digest;
    while (in >> id >> digest)
        accepted[id] = digest;
    int missing = 0;
    for (const auto& [runId, expected] : accepted) {
        const auto replay = http.Get("/api/runs/" + std::to_string(runId) + "/replay");
        if (!replay || replay->status != 200 || hex(sha256(replay->body)) != expected) {
            std::cout << "run " << runId << " answered 201 is missing or changed\n";
            ++missing;
        }
    }
    std::set<int64_t> ids;
    std::set<std::string> digests;
    int doubled = 0;
    // Pages by offset until one is short: 250 runs take three pages, 200 runs take two and an
    // empty one. The board should be quiet meanwhile, since a run entering ahead of the offset
    // pushes one already seen onto the next page.
    for (int64_t offset = 0;; offset += 100) {
        const auto page =
            http.Get("/api/board?timed=false&limit=100&offset=" + std::to_string(offset));
        if (!page || page->status != 200) {
            std::cout << "the board cannot be read\n";
            return 1;
        }
        const auto runs = nlohmann::json::parse(page->body)["runs"];
        for (const auto& run : runs) {
            const int64_t runId = run["id"];
            const auto replay = http.Get("/api/runs/" + std::to_string(runId) + "/replay");
            const std::string d = replay ? hex(sha256(replay->body)) : "";
            // insert reports false for a value already in the set. The id finds a run listed
            // twice, the digest finds one replay under two ids; either way the row counts once.
            if (!ids.insert(runId).second || !digests.insert(d).second) {
                std::cout << "run " << runId << " is on the board twice\n";
                ++doubled;
            }
        }
        if (runs.size() < 100) break;
    }
    for (const auto& [runId, expected] : accepted)
        if (!ids.count(runId)) {
            std::cout << "run " << runId << " answered 201 is not on the board\n";
            ++missing;
        }
    std::cout << "answered 201: " << accepted.size() << "; on the board: " << ids.size()
              << "; missing: " << missing << "; twice: " << doubled << "\n";
    return missing == 0 && doubled == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The server closes the connection of a body it refuses without reading it; the write
    // that meets the closed socket fails instead of ending this program.
    std::signal(SIGPIPE, SIG_IGN);
    Options o;
    bool haveUrl = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The one option without a value, so it is handled before the next argument is taken as
        // one.
        if (arg == "--only-valid") {
            o.onlyValid = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--url") {
            if (!parseUrl(value, &o)) return usage();
            haveUrl = true;
        } else if (arg == "--replays") {
            o.replays = value;
        } else if (arg == "--fake") {
            o.fake = std::atoi(value.c_str());
        } else if (arg == "--submissions") {
            o.submissions = std::atoi(value.c_str());
        } else if (arg == "--clients") {
            // Text that is no number reads as 0 and becomes one client, since with none nothing
            // would be sent. Zero readers are allowed.
            o.clients = std::max(1, std::atoi(value.c_str()));
        } else if (arg == "--readers") {
            o.readers = std::max(0, std::atoi(value.c_str()));
        } else if (arg == "--body-limit") {
            o.bodyLimit = static_cast<size_t>(std::atol(value.c_str()));
        } else if (arg == "--accepted") {
            o.accepted = value;
        } else if (arg == "--check") {
            o.check = value;
        } else {
            return usage();
        }
    }
    // A load needs a source of replays, a check does not. When both are asked for, the check runs
    // and the load options are ignored.
    if (!haveUrl || (o.check.empty() && o.replays.empty() && o.fake <= 0)) return usage();
    return o.check.empty() ? runLoad(o) : runCheck(o);
}
