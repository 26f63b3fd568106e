/** @file server.cpp  Routes, refusals and the flow of a submitted run. */
#include "server.h"

#include "base/replay.h"
#include "board_pages.h"
#include "crypto.h"
#include "names.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using json = nlohmann::json;

namespace {

HttpResponse jsonResponse(int status, const json& body)
{
    HttpResponse res;
    res.status = status;
    res.headers.emplace_back("Cache-Control", "no-store");
    res.contentType = "application/json";
    res.body = body.dump();
    return res;
}

/** Every refusal: a status and a reason. */
HttpResponse refusalOf(int status, const std::string& reason)
{
    return jsonResponse(status, json{{"error", reason}});
}

void refuse(const HttpReply& reply, int status, const std::string& reason)
{
    reply.send(refusalOf(status, reason));
}

template <class T> bool parseWhole(const std::string& text, T* value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

/** The reason a parameter given more than once is refused for. */
std::optional<std::string> givenOnce(const HttpRequest& req, const char* name)
{
    if (req.paramCount(name) <= 1) return std::nullopt;
    return std::string("the parameter ") + name + " is given more than once";
}

/** An optional whole-number parameter within [low, high]; the reason when it is not. */
std::optional<std::string> numberParam(const HttpRequest& req, const char* name, int64_t low,
                                       int64_t high, int64_t* value)
{
    if (auto twice = givenOnce(req, name)) return twice;
    const auto text = req.param(name);
    if (!text) return std::nullopt;
    int64_t parsed = 0;
    if (!parseWhole(*text, &parsed) || parsed < low || parsed > high)
        return std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
               std::to_string(high);
    *value = parsed;
    return std::nullopt;
}

/** The page of a board that the API and /board are asked for: `limit`, `offset` and
 *  `timed`, each at most once; the reason when they are not in range. */
struct BoardQuery {
    bool timedOnly = true;
    int64_t limit = 10;
    int64_t offset = 0;
};
std::optional<std::string> boardQuery(const HttpRequest& req, int64_t maxOffset, BoardQuery* q)
{
    if (auto bad = numberParam(req, "limit", 1, 100, &q->limit)) return bad;
    if (auto bad = numberParam(req, "offset", 0, maxOffset, &q->offset)) return bad;
    if (auto bad = givenOnce(req, "timed")) return bad;
    if (const auto timed = req.param("timed")) {
        if (*timed != "true" && *timed != "false")
            return std::string("timed must be true or false");
        q->timedOnly = *timed == "true";
    }
    return std::nullopt;
}

/** The run id of /api/runs/ID and /api/runs/ID/replay (1 to 19 digits). */
bool runPath(const std::string& path, int64_t* id, bool* replay)
{
    const std::string prefix = "/api/runs/";
    if (path.rfind(prefix, 0) != 0) return false;
    std::string rest = path.substr(prefix.size());
    *replay = false;
    const std::string suffix = "/replay";
    if (rest.size() > suffix.size() &&
        rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
        rest.resize(rest.size() - suffix.size());
        *replay = true;
    }
    if (rest.empty() || rest.size() > 19 ||
        !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    *id = 0;
    if (!parseWhole(rest, id)) *id = 0; // past int64: no such run
    return true;
}

/** The server's own pages (board_pages.h): /board, /runs/ID and /runs/ID/watch. */
bool isPagePath(const std::string& path)
{
    return path == "/board" || path.rfind("/runs/", 0) == 0;
}

/** The methods a route of the server's own answers (its Allow header); empty for a path
 *  that is none (a file of the site, or nothing). */
std::string routeMethods(const std::string& path)
{
    if (path == "/api/sessions" || path == "/api/runs") return "POST";
    int64_t id = 0;
    bool replay = false;
    if (path == "/api/board" || path == "/healthz" || runPath(path, &id, &replay) ||
        isPagePath(path))
        return "GET, HEAD";
    return "";
}

/** Whether a list of methods ("GET, HEAD") holds `method`. */
bool allows(const std::string& allowed, const std::string& method)
{
    size_t at = 0;
    while (at <= allowed.size()) {
        const size_t comma = std::min(allowed.find(", ", at), allowed.size());
        if (allowed.compare(at, comma - at, method) == 0) return true;
        at = comma + 2;
    }
    return false;
}

/** From a path to the server's root: "../" for each folder the path is in. */
std::string upFrom(const std::string& path)
{
    std::string up;
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') up += "../";
    return up;
}

/** A page: HTML that may load nothing but its own style and the site's images. */
HttpResponse pageResponse(int status, std::string html)
{
    HttpResponse res;
    res.status = status;
    res.headers.emplace_back("Content-Security-Policy", pages::securityPolicy());
    res.headers.emplace_back("Referrer-Policy", "no-referrer");
    res.headers.emplace_back("Cache-Control", status == 200 ? "no-cache" : "no-store");
    res.contentType = "text/html; charset=utf-8";
    res.body = std::move(html);
    return res;
}

/** A refusal of a page's address, as a page. */
HttpResponse pageRefusal(int status, const std::string& title, const std::string& reason,
                         const std::string& path)
{
    return pageResponse(status, pages::errorPage(status, title, reason, upFrom(path)));
}

/** The reason of a 409: the run that holds the game already. */
std::string onTheBoard(int64_t holder)
{
    return "this game is on the board already: run " + std::to_string(holder) + " (/api/runs/" +
           std::to_string(holder) + ")";
}

json boardEntry(const BoardRow& row)
{
    return json{{"id", row.id},
                {"name", row.name},
                {"score", row.score},
                {"timed", row.timed},
                {"submitted", isoTime(row.submittedMs)}};
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

/** The media type of a site file, by its extension. */
std::string mimeType(const std::string& path)
{
    static const std::map<std::string, std::string> kTypes = {
        {"html", "text/html"},        {"htm", "text/html"},
        {"css", "text/css"},          {"js", "text/javascript"},
        {"mjs", "text/javascript"},   {"json", "application/json"},
        {"map", "application/json"},  {"webmanifest", "application/manifest+json"},
        {"wasm", "application/wasm"}, {"vbr", "application/octet-stream"},
        {"txt", "text/plain"},        {"xml", "application/xml"},
        {"svg", "image/svg+xml"},     {"png", "image/png"},
        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},         {"webp", "image/webp"},
        {"ico", "image/x-icon"},      {"woff", "font/woff"},
        {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
        {"otf", "font/otf"},          {"mp3", "audio/mpeg"},
        {"ogg", "audio/ogg"},         {"wav", "audio/wave"},
        {"pdf", "application/pdf"},   {"zip", "application/zip"},
        {"gz", "application/gzip"},
    };
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "application/octet-stream";
    const auto it = kTypes.find(lower(path.substr(dot + 1)));
    return it == kTypes.end() ? "application/octet-stream" : it->second;
}

/** Whether Accept-Encoding takes `coding` (a q-value of 0 refuses it; "*" stands for
 *  every coding it does not name). */
bool accepts(const std::vector<std::string>& acceptEncoding, const std::string& coding)
{
    std::optional<bool> named, star;
    for (const std::string& header : acceptEncoding) {
        size_t at = 0;
        while (at <= header.size()) {
            const size_t comma = std::min(header.find(',', at), header.size());
            std::string item = header.substr(at, comma - at);
            at = comma + 1;
            const size_t semicolon = item.find(';');
            std::string name = item.substr(0, semicolon);
            name.erase(0, name.find_first_not_of(" \t"));
            name.erase(name.find_last_not_of(" \t") + 1);
            name = lower(name);
            bool allowed = true;
            if (semicolon != std::string::npos) {
                std::string param = lower(item.substr(semicolon + 1));
                param.erase(std::remove(param.begin(), param.end(), ' '), param.end());
                if (param.rfind("q=", 0) == 0) {
                    const std::string q = param.substr(2);
                    allowed =
                        !(q == "0" || q == "0." || q.find_first_not_of("0.") == std::string::npos);
                }
            }
            if (name == coding) named = allowed;
            if (name == "*") star = allowed;
        }
    }
    return named ? *named : star.value_or(false);
}

/** One range of "Range: bytes=...": nothing when the header is to be ignored (not
 *  bytes, several ranges, malformed), {0, 0} with *unsatisfiable for a range past the
 *  end, else the first byte and the length. */
std::optional<std::pair<uint64_t, uint64_t>> oneRange(const std::string& header, uint64_t size,
                                                      bool* unsatisfiable)
{
    *unsatisfiable = false;
    std::string spec = header;
    spec.erase(std::remove(spec.begin(), spec.end(), ' '), spec.end());
    if (lower(spec).rfind("bytes=", 0) != 0) return std::nullopt;
    spec = spec.substr(6);
    const size_t dash = spec.find('-');
    if (spec.find(',') != std::string::npos || dash == std::string::npos) return std::nullopt;
    const std::string first = spec.substr(0, dash), last = spec.substr(dash + 1);
    uint64_t a = 0, b = 0;
    if (first.empty()) {
        if (!parseWhole(last, &b)) return std::nullopt;
        if (b == 0 || size == 0) {
            *unsatisfiable = true;
            return std::pair<uint64_t, uint64_t>{0, 0};
        }
        b = std::min(b, size);
        return std::pair<uint64_t, uint64_t>{size - b, b};
    }
    if (!parseWhole(first, &a)) return std::nullopt;
    if (!last.empty() && (!parseWhole(last, &b) || b < a)) return std::nullopt;
    if (a >= size) {
        *unsatisfiable = true;
        return std::pair<uint64_t, uint64_t>{0, 0};
    }
    const uint64_t end = last.empty() ? size - 1 : std::min(b, size - 1);
    return std::pair<uint64_t, uint64_t>{a, end - a + 1};
}

/** An open regular file, or -1. */
int openRegular(const std::string& path, struct stat* info)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool isRegular(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

/** The threads that call the storage: a queue of tasks, taken in order. */
class ScoreServer::Tasks {
  public:
    explicit Tasks(int threads)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { work(); });
    }
    ~Tasks() { join(); }
    void post(std::function<void()> task)
    {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }
    /** Waits until every task posted so far has run. */
    void waitIdle()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
    }
    /** Runs what was posted, then ends the threads. */
    void join()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

  private:
    void work()
    {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            ++running_;
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            --running_;
            if (tasks_.empty() && running_ == 0) idle_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    int running_ = 0;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

/** Board pages as answered, for a short time: reads between two inserts of this server
 *  cost no query; the time limit keeps a page fresh when other servers share the
 *  database. */
class ScoreServer::BoardCache {
  public:
    using Clock = std::chrono::steady_clock;
    explicit BoardCache(int ttlMs) : ttl_(std::chrono::milliseconds(ttlMs)) {}

    /** The page to answer with; nothing when the caller is to read it (and keep() or
     *  letGo() it). A page that an insert of this server made stale is read again by one
     *  caller at a time: meanwhile the others are answered with it as it was, a read
     *  before, so that a flood of runs cannot turn every board read into a query. */
    std::optional<std::string> find(const std::string& key)
    {
        if (ttl_.count() == 0) return std::nullopt;
        std::lock_guard lock(mutex_);
        const auto it = pages_.find(key);
        if (it == pages_.end() || Clock::now() - it->second.made > ttl_) return std::nullopt;
        Page& page = it->second;
        if (page.generation == generation_ || page.reading) return page.body;
        page.reading = true;
        return std::nullopt;
    }
    uint64_t generation()
    {
        std::lock_guard lock(mutex_);
        return generation_;
    }
    /** `generation` is the one read before the query: a page read across an insert is
     *  kept as stale, to be read again. */
    void keep(const std::string& key, std::string body, uint64_t generation)
    {
        if (ttl_.count() == 0) return;
        std::lock_guard lock(mutex_);
        if (pages_.size() >= kPages && pages_.count(key) == 0) pages_.clear();
        pages_[key] = Page{std::move(body), Clock::now(), generation, false};
    }
    /** The caller that was to read the page could not. */
    void letGo(const std::string& key)
    {
        std::lock_guard lock(mutex_);
        const auto it = pages_.find(key);
        if (it != pages_.end()) it->second.reading = false;
    }
    /** An insert: every page is stale. */
    void clear()
    {
        std::lock_guard lock(mutex_);
        ++generation_;
    }

  private:
    static constexpr size_t kPages = 1024;
    struct Page {
        std::string body;
        Clock::time_point made;
        uint64_t generation = 0; ///< the inserts it has seen
        bool reading = false;    ///< a caller reads it again
    };
    std::chrono::milliseconds ttl_;
    std::mutex mutex_;
    std::map<std::string, Page> pages_;
    uint64_t generation_ = 0;
};

namespace {

HttpLimits limitsOf(const ServerSettings& s)
{
    HttpLimits limits;
    limits.requestLineBytes = s.maxRequestLine;
    limits.headBytes = std::max(s.maxHead, s.maxRequestLine + 2);
    limits.headerLines = s.maxHeaderLines;
    limits.headTimeout = std::chrono::seconds(s.headTimeoutSeconds);
    limits.bodyTimeout = std::chrono::seconds(s.bodyTimeoutSeconds);
    limits.readTimeout = std::chrono::seconds(s.readTimeoutSeconds);
    limits.writeTimeout = std::chrono::seconds(s.writeTimeoutSeconds);
    limits.idleTimeout = std::chrono::seconds(s.idleTimeoutSeconds);
    limits.maxConnections = s.maxConnections;
    limits.maxPerAddress = s.maxPerAddress;
    limits.ioThreads = std::max(1, s.ioThreads);
    return limits;
}

} // namespace

/** A quarter of the storage threads of runs, two at least. */
int readThreads(const ServerSettings& settings) { return std::max(2, settings.threads / 4); }

ScoreServer::ScoreServer(const ServerSettings& settings, const ProxyTrust& proxies,
                         Storage& storage, VerifierPool& verifiers)
    : settings_(settings), proxies_(proxies), storage_(storage), verifiers_(verifiers),
      limiter_(settings.rateLimit, settings.rateBurst),
      refused_(static_cast<size_t>(settings.refusedMemory)),
      boardCache_(std::make_unique<BoardCache>(settings.boardCacheMs)),
      tasks_(std::make_unique<Tasks>(settings.threads)),
      reads_(std::make_unique<Tasks>(readThreads(settings))),
      http_(std::make_unique<HttpServer>(
          limitsOf(settings), static_cast<HttpHandler&>(*this),
          [this](const IpAddress& address) { return proxies_.trusts(address); }))
{
}

ScoreServer::~ScoreServer()
{
    // Nothing may answer through a connection once they are gone: the verifications
    // call back, and the storage threads finish their tasks, first.
    http_->stopAccepting();
    http_->stop();
    verifiers_.drain();
    tasks_->join();
    reads_->join();
}

int ScoreServer::bind()
{
    if (!settings_.siteDir.empty()) {
        struct stat info {};
        if (stat(settings_.siteDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            std::cerr << "vemraball-scores: the site folder " << settings_.siteDir
                      << " is not a folder\n";
            return -1;
        }
    }
    return http_->bind(settings_.host, settings_.port);
}

bool ScoreServer::serve()
{
    http_->serve();
    return true;
}

void ScoreServer::stop()
{
    // The runs under way are answered first: no new connection, the verifications running
    // end (those waiting are answered 500, not stored), their storage work is done, and
    // their answers are written (for at most a few seconds more).
    http_->stopAccepting();
    verifiers_.drain();
    tasks_->waitIdle();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (http_->inFlight() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    http_->stop();
}

HttpResponse ScoreServer::refusal(int status, const std::string& reason)
{
    return refusalOf(status, reason);
}

HeadDecision ScoreServer::onHead(const HttpRequest& req)
{
    // Before any body is read: only what the API and the site answer gets that far.
    HeadDecision decision;
    if (req.path.find('\0') != std::string::npos || req.path.find('\\') != std::string::npos ||
        req.path.empty() || req.path[0] != '/') {
        decision.refusal = refusalOf(400, "the path is not one this server serves");
        return decision;
    }
    // A route of the server's own answers its methods, and is 405 (with Allow) for others.
    if (const std::string allowed = routeMethods(req.path);
        !allowed.empty() && !allows(allowed, req.method)) {
        const std::string reason =
            req.path + " answers " +
            (allowed == "POST" ? std::string("POST only") : std::string("GET and HEAD only"));
        decision.refusal = isPagePath(req.path)
                               ? pageRefusal(405, "Not a request this page answers",
                                             "This page answers GET and HEAD only", req.path)
                               : refusalOf(405, reason);
        decision.refusal->headers.emplace_back("Allow", allowed);
        decision.refusal->headOnly = req.method == "HEAD";
        return decision;
    }
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
        decision.refusal = refusalOf(405, "this server answers GET, HEAD and POST only");
        decision.refusal->headers.emplace_back("Allow", "GET, HEAD, POST");
        return decision;
    }
    if (req.method != "POST") {
        const auto length = req.header("Content-Length");
        if (req.header("Transfer-Encoding") || (length && *length != "0"))
            decision.refusal = refusalOf(400, "a " + req.method + " request has no body");
        return decision;
    }
    if (req.path != "/api/sessions" && req.path != "/api/runs") {
        decision.refusal = refusalOf(404, "nothing to post to here");
        return decision;
    }
    // The body of a run is the replay file as it is; a multipart form (what a browser's
    // <form> sends with a file) is not one, whatever it holds. Other types are not read:
    // `curl --data-binary @run.vbr` labels the file application/x-www-form-urlencoded.
    const std::string type = lower(req.header("Content-Type").value_or(""));
    if (type.rfind("multipart/", 0) == 0) {
        decision.refusal = refusalOf(415, "the body is a form; send the replay file as it is "
                                          "(application/octet-stream)");
        return decision;
    }
    decision.bodyLimit = settings_.bodyLimit;
    // A body over the limit is still read, and dropped, up to four times the limit, so that
    // the client has sent it all and reads the answer: a connection closed on unread bytes
    // is reset, and the reset can overtake the 413. Past that the connection is cut.
    decision.drainLimit = settings_.bodyLimit * 4;
    decision.tooLarge =
        "the replay is larger than the limit of " + std::to_string(settings_.bodyLimit) + " bytes";
    decision.undecodable = "the body holds no replay: its Content-Encoding cannot be undone";
    decision.bodyUntilClose = req.path == "/api/runs";
    return decision;
}

void ScoreServer::onRequest(HttpRequest&& request, HttpReply reply)
{
    HttpRequest req = std::move(request);
    if (req.method == "POST") {
        if (req.path == "/api/sessions")
            return onPool(reply, [this, req](const HttpReply& r) { postSession(req, r); });
        return postRun(std::move(req), std::move(reply));
    }
    int64_t id = 0;
    bool replay = false;
    if (req.path == "/api/board") return getBoard(req, reply);
    if (req.path == "/board") return getBoardPage(req, reply);
    if (isPagePath(req.path))
        return onReadPool(reply, [this, req](const HttpReply& r) { getRunPage(req, r); });
    if (req.path == "/healthz")
        return onReadPool(reply, [this, req](const HttpReply& r) { getHealth(req, r); });
    if (runPath(req.path, &id, &replay)) {
        return onReadPool(reply, [this, req, id, replay](const HttpReply& r) {
            replay ? getReplay(req, r, id) : getRun(req, r, id);
        });
    }
    if (!settings_.siteDir.empty() && req.path.rfind("/api/", 0) != 0) return getFile(req, reply);
    refuse(reply, 404, "not found");
}

void ScoreServer::onPool(const HttpReply& reply, std::function<void(const HttpReply&)> task)
{
    onPool(*tasks_, reply, std::move(task));
}

void ScoreServer::onReadPool(const HttpReply& reply, std::function<void(const HttpReply&)> task)
{
    onPool(*reads_, reply, std::move(task));
}

void ScoreServer::onPool(Tasks& tasks, const HttpReply& reply,
                         std::function<void(const HttpReply&)> task)
{
    tasks.post([reply, task = std::move(task)] {
        try {
            task(reply);
        } catch (const StorageError& e) {
            std::cerr << "vemraball-scores: storage: " << e.what() << "\n";
            HttpResponse res =
                refusalOf(503, "the board's storage is unavailable; try again later");
            res.headers.emplace_back("Retry-After", "5");
            reply.send(std::move(res));
        } catch (const std::exception& e) {
            std::cerr << "vemraball-scores: " << e.what() << "\n";
            refuse(reply, 500, "internal error");
        } catch (...) {
            refuse(reply, 500, "internal error");
        }
    });
}

bool ScoreServer::admit(const HttpRequest& req, const HttpReply& reply, std::string* client)
{
    const auto address = proxies_.client(req.peer, req.headerValues("X-Forwarded-For"));
    *client = address ? rateKey(*address) : "unknown";
    int retryAfter = 1;
    if (limiter_.take(*client, RateLimiter::Clock::now(), &retryAfter)) return true;
    HttpResponse res = refusalOf(429, "this address has sent too many sessions and runs; try "
                                      "again in " +
                                          std::to_string(retryAfter) + " s");
    res.headers.emplace_back("Retry-After", std::to_string(retryAfter));
    reply.send(std::move(res));
    return false;
}

void ScoreServer::postSession(const HttpRequest& req, const HttpReply& reply)
{
    std::string client;
    if (!admit(req, reply, &client)) return;
    const std::string token = newSessionToken();
    const int64_t maxAge = int64_t(settings_.sessionHours) * 3600 * 1000;
    if (!storage_.createSession(sha256(token), client, settings_.tokensPerAddress, maxAge)) {
        HttpResponse res =
            refusalOf(429, "this address holds " + std::to_string(settings_.tokensPerAddress) +
                               " unused session tokens already; send a run or try again later");
        res.headers.emplace_back("Retry-After", "60");
        return reply.send(std::move(res));
    }
    reply.send(jsonResponse(201, json{{"token", token}}));
}

void ScoreServer::postRun(HttpRequest request, HttpReply httpReply)
{
    // On the storage threads up to the verification; the verifier pool calls back when the
    // replay has been played, and the rest runs on the storage threads again. No thread
    // waits for the verifier meanwhile.
    onPool(httpReply, [this, req = std::move(request)](const HttpReply& reply) {
        std::string client;
        if (!admit(req, reply, &client)) return;
        for (const char* name : {"session", "name"})
            if (auto twice = givenOnce(req, name)) return refuse(reply, 400, *twice);

        std::optional<Digest> session;
        if (const auto token = req.param("session")) {
            if (!isSessionTokenShape(*token))
                return refuse(reply, 400, "the session token is not one this server gives");
            session = sha256(*token);
        }
        std::string nameParam;
        if (const auto name = req.param("name")) {
            nameParam = *name;
            if (!isBoardName(nameParam))
                return refuse(reply, 400,
                              "a name is one to three of the game's letters: A-Z a-z 0-9 - _ . "
                              "! ? and space");
        }

        // (The body's limit was kept as it was read: see onHead.)
        if (req.body.empty()) return refuse(reply, 400, "the body holds no replay");
        auto replay = std::make_shared<const std::string>(req.body);

        const Digest digest = sha256(*replay);
        // A replay refused once is refused again without being played.
        if (const auto known = refused_.find(digest))
            return refuse(reply, known->status, known->reason);
        if (const auto holder = storage_.runWithReplay(digest))
            return refuse(reply, 409, onTheBoard(*holder));

        // The session's age is taken now, when the run has arrived, before it is verified.
        // A token that is unknown, expired or used makes the run untimed; it never costs
        // the run.
        std::optional<SessionInfo> info;
        if (session) {
            info = storage_.session(*session);
            const int64_t maxAge = int64_t(settings_.sessionHours) * 3600 * 1000;
            if (info && (info->used || info->ageMs > maxAge)) info.reset();
        }

        const auto verified = [=, this](Verification verdict) {
            onPool(reply, [=, this, verdict = std::move(verdict)](const HttpReply&) {
                // The verification's CPU time is charged to the client's allowance.
                limiter_.charge(client, double(verdict.cpuMs / settings_.verifyChargeMs),
                                RateLimiter::Clock::now());
                // What the replay itself makes of the run is remembered.
                const auto refuseReplay = [&](int status, const std::string& reason) {
                    refused_.remember(digest, {status, reason});
                    refuse(reply, status, reason);
                };
                switch (verdict.kind) {
                case Verification::Verified: break;
                case Verification::Refused:
                    return refuseReplay(400, "the replay is not valid: " + verdict.reason);
                case Verification::OtherVersion:
                    return refuseReplay(422, "the replay was made by another version of the "
                                             "game: " +
                                                 verdict.reason);
                case Verification::TooSlow:
                case Verification::TooLarge: return refuseReplay(400, verdict.reason);
                case Verification::Failed:
                    std::cerr << "vemraball-scores: verifier: " << verdict.reason << "\n";
                    return refuse(reply, 500,
                                  "the replay could not be verified; it was not stored");
                }
                if (!verdict.ended) return refuseReplay(400, "the game in this replay did not end");

                NewRun run;
                run.name = verdict.name.empty() ? nameParam : verdict.name;
                if (run.name.empty())
                    return refuse(reply, 400,
                                  "the run has no name: it did not make the player's own "
                                  "table, and no name parameter was given");
                run.score = verdict.score;
                run.gameTime = verdict.gameTime;
                run.passes = verdict.passes;
                run.frameHash = verdict.frameHash;
                run.version = verdict.version;
                run.replayDigest = digest;
                // The game's identity: the same game under another name, in other bytes or
                // with other menus is the same run. A verifier of its own that gives none:
                // the bytes are the game.
                run.gameDigest = digestFromHex(verdict.game).value_or(digest);
                run.replay = *replay;
                run.session = session;
                // The game lasted at least its score (the time survived) and its game time.
                const int64_t played = std::max<int64_t>(verdict.gameTime, verdict.score);
                run.timed = info && std::max<int64_t>(info->ageMs, 0) >= played;

                const InsertResult stored = storage_.insertRun(run);
                if (stored.status == InsertStatus::Duplicate)
                    return refuse(reply, 409, onTheBoard(stored.id));
                boardCache_->clear();
                HttpResponse res = jsonResponse(201, json{{"id", stored.id},
                                                          {"name", run.name},
                                                          {"score", run.score},
                                                          {"rank", storage_.rank(stored.id)},
                                                          {"timed", stored.timed}});
                res.headers.emplace_back("Location", "/api/runs/" + std::to_string(stored.id));
                reply.send(std::move(res));
            });
        };
        if (!verifiers_.submit(*replay, verified)) {
            HttpResponse res =
                refusalOf(503, "the server is busy verifying other runs; try again later");
            res.headers.emplace_back("Retry-After", "5");
            return reply.send(std::move(res));
        }
    });
}

void ScoreServer::getBoard(const HttpRequest& req, const HttpReply& reply)
{
    BoardQuery q;
    if (auto bad = boardQuery(req, settings_.boardMaxOffset, &q)) return refuse(reply, 400, *bad);
    const bool headOnly = req.method == "HEAD";
    const auto answer = [reply, headOnly](std::string body) {
        HttpResponse res;
        res.headers.emplace_back("Cache-Control", "no-store");
        res.contentType = "application/json";
        res.body = std::move(body);
        res.headOnly = headOnly;
        reply.send(std::move(res));
    };
    cachedBoard(
        reply, "json ", q.timedOnly, int(q.limit), q.offset,
        [answer](const std::vector<BoardRow>& rows) {
            json runs = json::array();
            for (const BoardRow& row : rows)
                runs.push_back(boardEntry(row));
            return json{{"runs", runs}}.dump();
        },
        answer);
}

void ScoreServer::cachedBoard(const HttpReply& reply, const std::string& kind, bool timedOnly,
                              int rows, int64_t offset,
                              std::function<std::string(const std::vector<BoardRow>&)> write,
                              std::function<void(std::string)> answer)
{
    const std::string key = kind + std::string(timedOnly ? "t" : "a") + std::to_string(rows) + "@" +
                            std::to_string(offset);
    if (auto page = boardCache_->find(key)) return answer(std::move(*page));
    onReadPool(reply, [this, key, timedOnly, rows, offset, write = std::move(write),
                       answer = std::move(answer)](const HttpReply&) {
        struct LetGo {
            BoardCache& cache;
            const std::string& key;
            bool kept = false;
            ~LetGo()
            {
                if (!kept) cache.letGo(key);
            }
        } letGo{*boardCache_, key};
        const uint64_t generation = boardCache_->generation();
        std::string body = write(storage_.board(timedOnly, rows, offset));
        boardCache_->keep(key, body, generation);
        letGo.kept = true;
        answer(std::move(body));
    });
}

void ScoreServer::getBoardPage(const HttpRequest& req, const HttpReply& reply)
{
    BoardQuery q;
    q.limit = pages::kBoardRows;
    if (auto bad = boardQuery(req, settings_.boardMaxOffset, &q))
        return reply.send(pageRefusal(400, "Not a page of the board", *bad, req.path));
    pages::BoardView view;
    view.timed = q.timedOnly;
    view.limit = int(q.limit);
    view.offset = q.offset;
    view.maxOffset = settings_.boardMaxOffset;
    const bool headOnly = req.method == "HEAD";
    // One row more than the page shows: whether there is a next page.
    cachedBoard(
        reply, "page ", q.timedOnly, view.limit + 1, q.offset,
        [view](const std::vector<BoardRow>& rows) { return pages::boardPage(view, rows); },
        [reply, headOnly](std::string body) {
            HttpResponse res = pageResponse(200, std::move(body));
            res.headOnly = headOnly;
            reply.send(std::move(res));
        });
}

void ScoreServer::getRunPage(const HttpRequest& req, const HttpReply& reply)
{
    // /runs/ID or /runs/ID/watch
    std::string rest = req.path.substr(std::string("/runs/").size());
    bool watch = false;
    const std::string suffix = "/watch";
    if (rest.size() > suffix.size() &&
        rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
        rest.resize(rest.size() - suffix.size());
        watch = true;
    }
    int64_t id = 0;
    const bool digits =
        !rest.empty() && rest.size() <= 19 &&
        std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || !parseWhole(rest, &id)) id = 0;
    const bool headOnly = req.method == "HEAD";
    const auto unknown = [&] {
        HttpResponse res = pageRefusal(404, "No such run",
                                       "The board has no run " +
                                           (digits ? rest : std::string("of that name")) + ".",
                                       req.path);
        res.headOnly = headOnly;
        reply.send(std::move(res));
    };
    if (id <= 0) return unknown();
    if (watch) {
        auto bytes = storage_.replay(id);
        if (!bytes) return unknown();
        const std::string link =
            replay::toLinkText(std::vector<uint8_t>(bytes->begin(), bytes->end()));
        HttpResponse res;
        if (link.size() <= pages::kRedirectLinkLimit) {
            res.status = 303;
            res.headers.emplace_back("Location", pages::watchTarget(link));
            res.headers.emplace_back("Cache-Control", "no-cache");
        } else {
            res = pageResponse(200, pages::watchPage(id, link));
        }
        res.headOnly = headOnly;
        return reply.send(std::move(res));
    }
    const auto row = storage_.run(id);
    if (!row) return unknown();
    HttpResponse res =
        pageResponse(200, pages::runPage(*row, storage_.rank(row->id), pages::kBoardRows,
                                         settings_.boardMaxOffset));
    res.headOnly = headOnly;
    reply.send(std::move(res));
}

void ScoreServer::getRun(const HttpRequest& req, const HttpReply& reply, int64_t id)
{
    const auto row = id > 0 ? storage_.run(id) : std::nullopt;
    if (!row) return refuse(reply, 404, "no such run");
    json body = boardEntry(*row);
    body["rank"] = storage_.rank(row->id);
    body["gameTime"] = row->gameTime;
    body["passes"] = row->passes;
    body["frameHash"] = row->frameHash;
    body["version"] = row->version;
    body["replayBytes"] = row->replayBytes;
    body["replay"] = "/api/runs/" + std::to_string(row->id) + "/replay";
    if (row->duplicateOf) body["duplicateOf"] = *row->duplicateOf;
    HttpResponse res = jsonResponse(200, body);
    res.headOnly = req.method == "HEAD";
    reply.send(std::move(res));
}

void ScoreServer::getReplay(const HttpRequest& req, const HttpReply& reply, int64_t id)
{
    auto bytes = id > 0 ? storage_.replay(id) : std::nullopt;
    if (!bytes) return refuse(reply, 404, "no such run");
    HttpResponse res;
    res.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    res.headers.emplace_back("Content-Disposition", "attachment; filename=\"vemraball-run-" +
                                                        std::to_string(id) + ".vbr\"");
    res.contentType = "application/octet-stream";
    res.body = std::move(*bytes);
    res.headOnly = req.method == "HEAD";
    reply.send(std::move(res));
}

void ScoreServer::getHealth(const HttpRequest& req, const HttpReply& reply)
{
    const VerifierPool::Load load = verifiers_.load();
    const HttpServer::Counts counts = http_->counts();
    json verifications{
        {"workers", verifiers_.workers()}, {"running", load.running}, {"waiting", load.waiting}};
    json connections{{"open", counts.connections}, {"refused", counts.refused}};
    HttpResponse res;
    try {
        const int schema = storage_.schemaVersion();
        res = jsonResponse(200, json{{"status", "ok"},
                                     {"storage", storage_.engine()},
                                     {"schema", schema},
                                     {"verifications", verifications},
                                     {"connections", connections}});
    } catch (const StorageError& e) {
        std::cerr << "vemraball-scores: storage: " << e.what() << "\n";
        res = jsonResponse(503, json{{"status", "unavailable"},
                                     {"error", "the board's storage is unavailable"},
                                     {"storage", storage_.engine()},
                                     {"verifications", verifications},
                                     {"connections", connections}});
    }
    res.headOnly = req.method == "HEAD";
    reply.send(std::move(res));
}

void ScoreServer::getFile(const HttpRequest& req, const HttpReply& reply)
{
    // The path, segment by segment: "." is nothing, ".." is refused, so that no path leaves
    // the folder (the path is %-decoded already, and holds no NUL and no backslash).
    std::string relative;
    size_t at = 1;
    while (at <= req.path.size()) {
        const size_t slash = std::min(req.path.find('/', at), req.path.size());
        const std::string segment = req.path.substr(at, slash - at);
        at = slash + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") return refuse(reply, 400, "the path is not one this server serves");
        relative += "/" + segment;
    }
    std::string path = settings_.siteDir + relative;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) path += "/index.html";

    const bool headOnly = req.method == "HEAD";
    HttpResponse res;
    res.contentType = mimeType(path);
    res.headOnly = headOnly;
    // A copy made ahead of time (FILE.br, FILE.gz), when the client takes it; not for a
    // request of a range, which is of the file's own bytes.
    const std::vector<std::string> acceptEncoding = req.headerValues("Accept-Encoding");
    const auto range = req.header("Range");
    const bool ranged = range && !req.header("If-Range");
    int fd = -1;
    bool variants = false;
    for (const auto& [suffix, coding] :
         {std::pair<const char*, const char*>{".br", "br"}, {".gz", "gzip"}}) {
        if (!isRegular(path + suffix)) continue;
        variants = true;
        if (fd >= 0 || ranged || !accepts(acceptEncoding, coding)) continue;
        fd = openRegular(path + suffix, &info);
        if (fd >= 0) res.headers.emplace_back("Content-Encoding", coding);
    }
    if (variants) res.headers.emplace_back("Vary", "Accept-Encoding");
    if (fd < 0) fd = openRegular(path, &info);
    if (fd < 0) return refuse(reply, 404, "not found");
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    res.fileFd = fd;
    res.fileOffset = 0;
    res.fileLength = size;
    res.headers.emplace_back("Accept-Ranges", "bytes");
    // The game's page learns from its files that the board is beside it (and links to it).
    res.headers.emplace_back("Vemraball-Board", "board");
    if (ranged) {
        bool unsatisfiable = false;
        const auto one = oneRange(*range, size, &unsatisfiable);
        if (unsatisfiable) {
            close(fd);
            HttpResponse refused = refusalOf(416, "the range is past the end of the file");
            refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            return reply.send(std::move(refused));
        }
        if (one) {
            res.status = 206;
            res.fileOffset = one->first;
            res.fileLength = one->second;
            res.headers.emplace_back("Content-Range",
                                     "bytes " + std::to_string(one->first) + "-" +
                                         std::to_string(one->first + one->second - 1) + "/" +
                                         std::to_string(size));
        }
    }
    reply.send(std::move(res));
}
