/** @file server.cpp  Routes, refusals and the flow of a submitted run. */
#include "server.h"

#include "crypto.h"
#include "names.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <iostream>
#include <sys/socket.h>

using json = nlohmann::json;

namespace {

void sendJson(httplib::Response& res, int status, const json& body)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json");
}

/** Every refusal: a status and a reason. */
void refuse(httplib::Response& res, int status, const std::string& reason)
{
    sendJson(res, status, json{{"error", reason}});
}

const char* statusReason(int status)
{
    switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 408: return "the request took too long";
    case 413: return "the request is larger than the limit";
    case 414: return "the address is too long";
    case 416: return "range not satisfiable";
    case 431: return "the headers are too large";
    case 500: return "internal error";
    case 503: return "unavailable";
    default: return "refused";
    }
}

template <class T> bool parseWhole(const std::string& text, T* value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

/** A query parameter given at most once. */
bool single(const httplib::Request& req, const char* name, httplib::Response& res)
{
    if (req.get_param_value_count(name) <= 1) return true;
    refuse(res, 400, std::string("the parameter ") + name + " is given more than once");
    return false;
}

/** An optional whole-number parameter within [low, high]. */
bool numberParam(const httplib::Request& req, httplib::Response& res, const char* name, int64_t low,
                 int64_t high, int64_t* value)
{
    if (!single(req, name, res)) return false;
    if (!req.has_param(name)) return true;
    int64_t parsed = 0;
    if (!parseWhole(req.get_param_value(name), &parsed) || parsed < low || parsed > high) {
        refuse(res, 400,
               std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high));
        return false;
    }
    *value = parsed;
    return true;
}

bool runId(const httplib::Request& req, int64_t* id)
{
    return req.matches.size() > 1 && parseWhole(req.matches[1].str(), id) && *id > 0;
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

} // namespace

/** The library's server, with the backlog of its listening socket widened: the library
 *  listens with room for 5 waiting connections, and a busy server has many more. */
class ScoreServer::Http : public httplib::Server {
  public:
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

ScoreServer::ScoreServer(const ServerSettings& settings, const ProxyTrust& proxies,
                         Storage& storage, VerifierPool& verifiers)
    : settings_(settings), proxies_(proxies), storage_(storage), verifiers_(verifiers),
      limiter_(settings.rateLimit, settings.rateBurst), http_(std::make_unique<Http>())
{
    Http& http = *http_;
    const size_t threads = static_cast<size_t>(settings_.threads);
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_read_timeout(settings_.readTimeoutSeconds, 0);
    http.set_write_timeout(settings_.writeTimeoutSeconds, 0);
    // Bodies are counted by the handler of runs (see postRun); the library's own limit only
    // has to stay out of its way.
    http.set_payload_max_length(settings_.bodyLimit * 4);
    // One request a connection: a refused body is never read, and this version of the
    // HTTP library cannot close a connection on a handler's word, so the connection ends
    // with every answer and no unread bytes can be taken for a request of their own.
    http.set_keep_alive_max_count(1);
    http.set_default_headers({{"X-Content-Type-Options", "nosniff"}});

    if (!settings_.siteDir.empty()) {
        http.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
        http.set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
        http.set_file_extension_and_mimetype_mapping("js", "text/javascript");
        http.set_file_extension_and_mimetype_mapping("vbr", "application/octet-stream");
    }

    // Before any body is read: only what the API and the site answer gets that far.
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (req.path.find('\0') != std::string::npos || req.path.find('\\') != std::string::npos ||
            req.path.empty() || req.path[0] != '/') {
            refuse(res, 400, "the path is not one this server serves");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
            res.set_header("Allow", "GET, HEAD, POST");
            refuse(res, 405, "this server answers GET, HEAD and POST only");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "POST" && req.path != "/api/sessions" && req.path != "/api/runs") {
            refuse(res, 404, "nothing to post to here");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) refuse(res, res.status, statusReason(res.status));
    });
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const StorageError& e) {
                std::cerr << "vemraball-scores: storage: " << e.what() << "\n";
                res.set_header("Retry-After", "5");
                refuse(res, 503, "the board's storage is unavailable; try again later");
            } catch (const std::exception& e) {
                std::cerr << "vemraball-scores: " << e.what() << "\n";
                refuse(res, 500, "internal error");
            } catch (...) {
                refuse(res, 500, "internal error");
            }
        });

    http.Post("/api/sessions", [this](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader&) { postSession(req, res); });
    http.Post("/api/runs",
              [this](const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& reader) { postRun(req, res, reader); });
    http.Get("/api/board",
             [this](const httplib::Request& req, httplib::Response& res) { getBoard(req, res); });
    http.Get(R"(/api/runs/(\d{1,19}))",
             [this](const httplib::Request& req, httplib::Response& res) { getRun(req, res); });
    http.Get(R"(/api/runs/(\d{1,19})/replay)",
             [this](const httplib::Request& req, httplib::Response& res) { getReplay(req, res); });
    http.Get("/healthz",
             [this](const httplib::Request& req, httplib::Response& res) { getHealth(req, res); });
}

ScoreServer::~ScoreServer() = default;

int ScoreServer::bind()
{
    if (!settings_.siteDir.empty() && !http_->set_mount_point("/", settings_.siteDir)) {
        std::cerr << "vemraball-scores: the site folder " << settings_.siteDir
                  << " is not a folder\n";
        return -1;
    }
    const int port = settings_.port == 0 ? http_->bind_to_any_port(settings_.host)
                     : http_->bind_to_port(settings_.host, settings_.port) ? settings_.port
                                                                           : -1;
    if (port > 0) http_->widenBacklog();
    return port;
}

bool ScoreServer::serve() { return http_->listen_after_bind(); }

void ScoreServer::stop() { http_->stop(); }

std::string ScoreServer::clientKey(const httplib::Request& req) const
{
    std::vector<std::string> forwarded;
    const auto range = req.headers.equal_range("X-Forwarded-For");
    for (auto it = range.first; it != range.second; ++it)
        forwarded.push_back(it->second);
    const auto client = proxies_.client(req.remote_addr, forwarded);
    return client ? rateKey(*client) : "unknown";
}

bool ScoreServer::admit(const httplib::Request& req, httplib::Response& res)
{
    const std::string key = clientKey(req);
    int retryAfter = 1;
    if (limiter_.take(key, RateLimiter::Clock::now(), &retryAfter)) return true;
    res.set_header("Retry-After", std::to_string(retryAfter));
    refuse(res, 429,
           "too many submissions from this address; try again in " + std::to_string(retryAfter) +
               " s");
    return false;
}

void ScoreServer::postSession(const httplib::Request& req, httplib::Response& res)
{
    if (!admit(req, res)) return;
    const std::string token = newSessionToken();
    const int64_t maxAge = int64_t(settings_.sessionHours) * 3600 * 1000;
    if (!storage_.createSession(sha256(token), clientKey(req), settings_.tokensPerAddress,
                                maxAge)) {
        res.set_header("Retry-After", "60");
        return refuse(res, 429,
                      "this address holds " + std::to_string(settings_.tokensPerAddress) +
                          " unused session tokens already; send a run or try again later");
    }
    sendJson(res, 201, json{{"token", token}});
}

void ScoreServer::postRun(const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader)
{
    if (!admit(req, res)) return;
    if (!single(req, "session", res) || !single(req, "name", res)) return;

    std::optional<Digest> session;
    if (req.has_param("session")) {
        const std::string token = req.get_param_value("session");
        if (!isSessionTokenShape(token))
            return refuse(res, 400, "the session token is not one this server gives");
        session = sha256(token);
    }
    std::string nameParam;
    if (req.has_param("name")) {
        nameParam = req.get_param_value("name");
        if (!isBoardName(nameParam))
            return refuse(res, 400,
                          "a name is one to three of the game's letters: A-Z a-z 0-9 - _ . ! ? "
                          "and space");
    }

    const std::string tooLarge =
        "the replay is larger than the limit of " + std::to_string(settings_.bodyLimit) + " bytes";
    // A body over the limit is still read, and dropped, up to four times the limit, so that
    // the client has sent it all and reads the answer: a connection closed on unread bytes
    // is reset, and the reset can overtake the 413. Past that the connection is cut.
    const uint64_t drainLimit = uint64_t(settings_.bodyLimit) * 4;
    uint64_t claimed = 0;
    if (req.has_header("Content-Length") &&
        parseWhole(req.get_header_value("Content-Length"), &claimed) && claimed > drainLimit)
        return refuse(res, 413, tooLarge);
    std::string replay;
    bool over = false;
    uint64_t received = 0;
    const bool complete = reader([&](const char* data, size_t size) {
        received += size;
        if (received > drainLimit) return false;
        if (over || replay.size() + size > settings_.bodyLimit) {
            over = true;
            replay.clear();
            return true;
        }
        replay.append(data, size);
        return true;
    });
    if (over || received > settings_.bodyLimit) return refuse(res, 413, tooLarge);
    if (!complete) return refuse(res, 400, "the body could not be read");
    if (replay.empty()) return refuse(res, 400, "the body holds no replay");

    const Digest digest = sha256(replay);
    if (const auto holder = storage_.runWithReplay(digest))
        return refuse(res, 409, onTheBoard(*holder));

    // The session's age is taken now, when the run has arrived, before it is verified. A
    // token that is unknown, expired or used makes the run untimed; it never costs the run.
    std::optional<SessionInfo> info;
    if (session) {
        info = storage_.session(*session);
        const int64_t maxAge = int64_t(settings_.sessionHours) * 3600 * 1000;
        if (info && (info->used || info->ageMs > maxAge)) info.reset();
    }

    const auto verdict = verifiers_.verify(replay);
    if (!verdict) {
        res.set_header("Retry-After", "5");
        return refuse(res, 503, "the server is busy verifying other runs; try again later");
    }
    switch (verdict->kind) {
    case Verification::Verified: break;
    case Verification::Refused:
        return refuse(res, 400, "the replay is not valid: " + verdict->reason);
    case Verification::OtherVersion:
        return refuse(res, 422,
                      "the replay was made by another version of the game: " + verdict->reason);
    case Verification::TooSlow:
    case Verification::TooLarge: return refuse(res, 400, verdict->reason);
    case Verification::Failed:
        std::cerr << "vemraball-scores: verifier: " << verdict->reason << "\n";
        return refuse(res, 500, "the replay could not be verified; it was not stored");
    }
    if (!verdict->ended) return refuse(res, 400, "the game in this replay did not end");

    NewRun run;
    run.name = verdict->name.empty() ? nameParam : verdict->name;
    if (run.name.empty())
        return refuse(res, 400,
                      "the run has no name: it did not make the player's own table, and no "
                      "name parameter was given");
    run.score = verdict->score;
    run.gameTime = verdict->gameTime;
    run.passes = verdict->passes;
    run.frameHash = verdict->frameHash;
    run.version = verdict->version;
    run.replayDigest = digest;
    // The game's identity: the same game under another name, in other bytes or with other
    // menus is the same run. A verifier of its own that gives none: the bytes are the game.
    run.gameDigest = digestFromHex(verdict->game).value_or(digest);
    run.replay = std::move(replay);
    run.session = session;
    // The game lasted at least its score (the time survived) and its game time.
    const int64_t played = std::max(verdict->gameTime, verdict->score);
    run.timed = info && std::max<int64_t>(info->ageMs, 0) >= played;

    const InsertResult stored = storage_.insertRun(run);
    if (stored.status == InsertStatus::Duplicate) return refuse(res, 409, onTheBoard(stored.id));
    res.set_header("Location", "/api/runs/" + std::to_string(stored.id));
    sendJson(res, 201,
             json{{"id", stored.id},
                  {"name", run.name},
                  {"score", run.score},
                  {"rank", storage_.rank(stored.id)},
                  {"timed", stored.timed}});
}

void ScoreServer::getBoard(const httplib::Request& req, httplib::Response& res)
{
    int64_t limit = 10;
    int64_t offset = 0;
    if (!numberParam(req, res, "limit", 1, 100, &limit) ||
        !numberParam(req, res, "offset", 0, 1000000, &offset) || !single(req, "timed", res))
        return;
    bool timedOnly = true;
    if (req.has_param("timed")) {
        const std::string timed = req.get_param_value("timed");
        if (timed != "true" && timed != "false")
            return refuse(res, 400, "timed must be true or false");
        timedOnly = timed == "true";
    }
    json runs = json::array();
    for (const BoardRow& row : storage_.board(timedOnly, int(limit), offset))
        runs.push_back(boardEntry(row));
    sendJson(res, 200, json{{"runs", runs}});
}

void ScoreServer::getRun(const httplib::Request& req, httplib::Response& res)
{
    int64_t id = 0;
    const auto row = runId(req, &id) ? storage_.run(id) : std::nullopt;
    if (!row) return refuse(res, 404, "no such run");
    json body = boardEntry(*row);
    body["rank"] = storage_.rank(row->id);
    body["gameTime"] = row->gameTime;
    body["passes"] = row->passes;
    body["frameHash"] = row->frameHash;
    body["version"] = row->version;
    body["replayBytes"] = row->replayBytes;
    body["replay"] = "/api/runs/" + std::to_string(row->id) + "/replay";
    if (row->duplicateOf) body["duplicateOf"] = *row->duplicateOf;
    sendJson(res, 200, body);
}

void ScoreServer::getReplay(const httplib::Request& req, httplib::Response& res)
{
    int64_t id = 0;
    const auto bytes = runId(req, &id) ? storage_.replay(id) : std::nullopt;
    if (!bytes) return refuse(res, 404, "no such run");
    res.status = 200;
    res.set_header("Cache-Control", "public, max-age=31536000, immutable");
    res.set_header("Content-Disposition",
                   "attachment; filename=\"vemraball-run-" + std::to_string(id) + ".vbr\"");
    res.set_content(*bytes, "application/octet-stream");
}

void ScoreServer::getHealth(const httplib::Request&, httplib::Response& res)
{
    const VerifierPool::Load load = verifiers_.load();
    json verifications{
        {"workers", verifiers_.workers()}, {"running", load.running}, {"waiting", load.waiting}};
    try {
        const int schema = storage_.schemaVersion();
        sendJson(res, 200,
                 json{{"status", "ok"},
                      {"storage", storage_.engine()},
                      {"schema", schema},
                      {"verifications", verifications}});
    } catch (const StorageError& e) {
        std::cerr << "vemraball-scores: storage: " << e.what() << "\n";
        sendJson(res, 503,
                 json{{"status", "unavailable"},
                      {"error", "the board's storage is unavailable"},
                      {"storage", storage_.engine()},
                      {"verifications", verifications}});
    }
}
