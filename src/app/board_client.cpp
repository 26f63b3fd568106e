/** @file board_client.cpp  The desktop's client of the online board, on libcurl. */
#include "app/board_client.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace board {
namespace {

/** At most this many runs wait; beyond it the oldest is dropped. */
constexpr size_t kMaxWaiting = 50;
/** The largest replay the game writes and the server takes. */
constexpr uintmax_t kMaxReplayBytes = 1u << 20;
/** The first wait after a failure, doubled up to the last. */
constexpr std::chrono::seconds kFirstBackoff{30};
constexpr std::chrono::seconds kLastBackoff{1800};
/** An answer's body is read up to this size. */
constexpr size_t kMaxAnswerBytes = 64 * 1024;

std::string trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool readWhole(const fs::path& path, std::string* bytes, uintmax_t limit)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (error || size > limit) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

/** Writes beside and renames, so that a reader sees the whole file or none. */
bool writeWhole(const fs::path& path, std::string_view bytes)
{
    fs::path part = path;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return false;
    }
    std::error_code error;
    fs::rename(part, path, error);
    return !error;
}

struct Answer {
    long status = 0; ///< 0 when no answer came
    std::string body;
    long retryAfter = -1; ///< seconds, from Retry-After; -1 when none
    std::string failure;  ///< why no answer came
};

size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    body->append(data, std::min(bytes, kMaxAnswerBytes - std::min(kMaxAnswerBytes, body->size())));
    return bytes;
}

size_t collectHeader(char* data, size_t size, size_t count, void* user)
{
    const size_t bytes = size * count;
    const long seconds = retryAfterOf(std::string_view(data, bytes));
    if (seconds >= 0) *static_cast<long*>(user) = seconds;
    return bytes;
}

int stopWhenAsked(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

/** One POST; never follows a redirect, never speaks anything but HTTP(S). */
Answer post(const std::string& url, std::string_view body, const std::atomic<bool>& stop)
{
    Answer answer;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        answer.failure = "libcurl could not start a request";
        return answer;
    }
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vemraball");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.retryAfter);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&stop));
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
        answer.failure = error[0] != '\0' ? error : curl_easy_strerror(code);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

std::string reasonOf(const Answer& answer) { return reasonOfAnswer(answer.status, answer.body); }

std::string escaped(const std::string& text)
{
    char* escapedText = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    std::string result = escapedText != nullptr ? escapedText : "";
    curl_free(escapedText);
    return result;
}

std::string secondsText(uint64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu s", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000 / 10));
    return text;
}

/** The waiting runs, oldest first (their names sort in the order they were kept). */
std::vector<fs::path> waitingRuns(const fs::path& folder)
{
    std::vector<fs::path> runs;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("run-", 0) == 0 && entry.path().extension() == ".vbr")
            runs.push_back(entry.path());
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

void dropRun(const fs::path& replay)
{
    std::error_code error;
    fs::path meta = replay;
    meta.replace_extension(".txt");
    fs::remove(replay, error);
    fs::remove(meta, error);
}

} // namespace

std::string tokenOfAnswer(long status, const std::string& body)
{
    if (status != 201) return {};
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object() && json.contains("token") && json["token"].is_string())
        return json["token"].get<std::string>();
    return {};
}

bool readStoredRun(const std::string& body, StoredRun* run)
{
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object() || !json.value("id", nlohmann::json()).is_number_integer()) return false;
    const auto field = [&json](const char* key) { return json.value(key, nlohmann::json()); };
    run->id = json["id"].get<int64_t>();
    run->score = field("score").is_number_unsigned() ? field("score").get<uint64_t>() : 0;
    run->name = field("name").is_string() ? field("name").get<std::string>() : std::string();
    run->rank = field("rank").is_number_integer() ? field("rank").get<int64_t>() : 0;
    run->timed = field("timed").is_boolean() && field("timed").get<bool>();
    return true;
}

std::string reasonOfAnswer(long status, const std::string& body)
{
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object() && json.contains("error") && json["error"].is_string())
        return json["error"].get<std::string>();
    return "status " + std::to_string(status);
}

long retryAfterOf(std::string_view headerLine)
{
    constexpr std::string_view kName = "retry-after:";
    if (headerLine.size() <= kName.size()) return -1;
    std::string head(headerLine.substr(0, kName.size()));
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (head != kName) return -1;
    const std::string value = trim(headerLine.substr(kName.size()));
    if (value.empty() || value.size() >= 9 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stol(value);
}

bool isServerUrl(std::string_view url)
{
    size_t rest = 0;
    if (url.rfind("http://", 0) == 0)
        rest = 7;
    else if (url.rfind("https://", 0) == 0)
        rest = 8;
    else
        return false;
    if (url.size() <= rest || url.size() > 512) return false;
    if (url[rest] == '/' || url[rest] == ':') return false;
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F ||
            c == '?' || c == '#' || c == '\\')
            return false;
    return true;
}

Settings readSettings(const std::string& path, std::string* problems)
{
    Settings settings;
    std::ifstream in(path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = trim(line.substr(0, line.find('#')));
        if (text.empty()) continue;
        const size_t equals = text.find('=');
        const std::string key = equals == std::string::npos ? text : trim(text.substr(0, equals));
        // A name may be or end in a space: only the space before it is taken off.
        std::string value;
        if (equals != std::string::npos) {
            value = line.substr(line.find('=') + 1);
            value = value.substr(std::min(value.size(), value.find_first_not_of(" \t")));
            const size_t comment = value.find('#');
            if (comment != std::string::npos) value.resize(comment);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\t' ||
                                      (value.back() == ' ' && key != "name")))
                value.pop_back();
        }
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (key == "server" && isServerUrl(value)) {
            settings.server = value;
            while (!settings.server.empty() && settings.server.back() == '/')
                settings.server.pop_back();
        } else if (key == "name" && isBoardName(value)) {
            settings.name = value;
        } else if (key == "server") {
            *problems += where + "not an http:// or https:// address: " + value + "\n";
        } else if (key == "name") {
            *problems += where + "a board name is one to three of the game's letters\n";
        } else {
            *problems += where + "not a setting: " + key + "\n";
        }
    }
    return settings;
}

Client::Client(Settings settings, std::string folder, Log log)
    : settings_(std::move(settings)), folder_(std::move(folder)), log_(std::move(log))
{
    static std::once_flag curlStarted;
    std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::error_code error;
    fs::create_directories(folder_, error);
    std::string saved;
    if (readWhole(fs::path(folder_) / "token", &saved, 256) && saved.size() == 64 &&
        std::all_of(saved.begin(), saved.end(),
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        token_ = saved;
    thread_ = std::thread([this] { work(); });
}

Client::~Client()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Client::gameStarted()
{
    std::lock_guard<std::mutex> lock(mutex_);
    tokenWanted_ = ++generation_;
    token_.clear();
    writeToken("");
    busy_ = true;
    wake_.notify_all();
}

void Client::gameFinished(const std::vector<uint8_t>& replay, const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string session = token_;
    token_.clear();
    writeToken("");
    tokenWanted_ = 0;
    ++generation_;
    // Kept first, sent after: a run is not lost when the program ends before the server
    // answers.
    std::vector<fs::path> runs = waitingRuns(folder_);
    while (runs.size() >= kMaxWaiting) {
        log_("online board: too many runs waiting; the oldest is dropped");
        dropRun(runs.front());
        runs.erase(runs.begin());
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char stem[64];
    std::snprintf(stem, sizeof stem, "run-%015lld-%04llu", static_cast<long long>(now),
                  static_cast<unsigned long long>(runCounter_++ % 10000));
    const fs::path base = fs::path(folder_) / stem;
    const std::string meta =
        "session=" + session + "\nname=" + (name.empty() ? settings_.name : name) + "\n";
    fs::path metaPath = base;
    metaPath += ".txt";
    fs::path replayPath = base;
    replayPath += ".vbr";
    if (!writeWhole(metaPath, meta) ||
        !writeWhole(replayPath, std::string_view(reinterpret_cast<const char*>(replay.data()),
                                                 replay.size()))) {
        log_("online board: cannot keep the run in " + folder_);
        return;
    }
    sendWanted_ = true;
    busy_ = true;
    wake_.notify_all();
}

void Client::retryNow()
{
    std::lock_guard<std::mutex> lock(mutex_);
    sendWanted_ = true;
    busy_ = true;
    wake_.notify_all();
}

size_t Client::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waitingRuns(folder_).size();
}

std::string Client::token() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return token_;
}

bool Client::waitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return !busy_; });
}

void Client::writeToken(const std::string& token)
{
    const fs::path path = fs::path(folder_) / "token";
    std::error_code error;
    if (token.empty())
        fs::remove(path, error);
    else
        writeWhole(path, token);
}

void Client::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (tokenWanted_ != 0) {
            const uint64_t generation = tokenWanted_;
            tokenWanted_ = 0;
            lock.unlock();
            askToken(generation);
            lock.lock();
            continue;
        }
        const bool due = retryAt_ != std::chrono::steady_clock::time_point{} &&
                         std::chrono::steady_clock::now() >= retryAt_;
        if (sendWanted_ || due) {
            sendWanted_ = false;
            retryAt_ = {};
            lock.unlock();
            const bool done = sendWaiting();
            lock.lock();
            if (done) {
                backoff_ = std::chrono::seconds(0);
            } else if (retryAt_ == std::chrono::steady_clock::time_point{}) {
                backoff_ = std::clamp(backoff_ * 2, kFirstBackoff, kLastBackoff);
                retryAt_ = std::chrono::steady_clock::now() + backoff_;
            }
            continue;
        }
        busy_ = false;
        idle_.notify_all();
        const auto wanted = [this] { return stopping_ || tokenWanted_ != 0 || sendWanted_; };
        if (retryAt_ == std::chrono::steady_clock::time_point{})
            wake_.wait(lock, wanted);
        else
            wake_.wait_until(lock, retryAt_, wanted);
        busy_ = true;
    }
    busy_ = false;
    idle_.notify_all();
}

void Client::askToken(uint64_t generation)
{
    const Answer answer = post(settings_.server + "/api/sessions", {}, stop_);
    const std::string token = tokenOfAnswer(answer.status, answer.body);
    if (token.size() != 64) {
        if (stop_) return;
        log_("online board: no start token (" +
             (answer.status == 0 ? answer.failure : reasonOf(answer)) +
             "); this game's run will not count as timed");
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_) return; // the game ended before the answer
    token_ = token;
    writeToken(token);
}

bool Client::sendWaiting()
{
    for (const fs::path& replayPath : waitingRuns(folder_)) {
        if (stop_) return false;
        std::string body;
        if (!readWhole(replayPath, &body, kMaxReplayBytes)) {
            log_("online board: cannot read " + replayPath.string() + "; it is dropped");
            dropRun(replayPath);
            continue;
        }
        std::string meta;
        fs::path metaPath = replayPath;
        metaPath.replace_extension(".txt");
        readWhole(metaPath, &meta, 4096);
        std::string session, name;
        for (size_t at = 0; at < meta.size();) {
            const size_t end = std::min(meta.find('\n', at), meta.size());
            const std::string line = meta.substr(at, end - at);
            at = end + 1;
            if (line.rfind("session=", 0) == 0) session = line.substr(8);
            if (line.rfind("name=", 0) == 0) name = line.substr(5);
        }
        const auto send = [&](const std::string& token) {
            std::string url = settings_.server + "/api/runs";
            std::string query;
            if (!token.empty()) query += "session=" + escaped(token);
            if (!name.empty())
                query += (query.empty() ? "" : "&") + std::string("name=") + escaped(name);
            if (!query.empty()) url += "?" + query;
            // Stopping cuts the upload off; the run stays.
            return post(url, body, stop_);
        };
        Answer answer = send(session);
        // A token this server does not know (another server, or one kept past its days)
        // must not cost the run: it goes again without one, not timed.
        if (answer.status == 400 && !session.empty()) answer = send("");

        const long status = answer.status;
        if (status == 201) {
            StoredRun run;
            if (readStoredRun(answer.body, &run)) {
                log_("online board: run " + std::to_string(run.id) + " of " + run.name +
                     " stored: " + secondsText(run.score) + ", rank " + std::to_string(run.rank) +
                     (run.timed ? " (timed)" : " (not timed)"));
                std::ofstream runs(fs::path(folder_) / "runs.txt", std::ios::app);
                runs << run.id << ' ' << run.score << ' ' << run.name << '\t'
                     << (run.timed ? "timed" : "untimed") << '\n';
            }
            dropRun(replayPath);
        } else if (status == 409) {
            log_("online board: the run is on the board already (" + reasonOf(answer) + ")");
            dropRun(replayPath);
        } else if (status == 400 || status == 413 || status == 422) {
            log_("online board: the run was refused: " + reasonOf(answer));
            dropRun(replayPath);
        } else {
            // No answer, too many requests, the server busy or failing: later.
            log_("online board: the run waits (" +
                 (status == 0 ? answer.failure : reasonOf(answer)) + ")");
            if (answer.retryAfter >= 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                retryAt_ = std::chrono::steady_clock::now() +
                           std::chrono::seconds(std::clamp(answer.retryAfter, 1L, 3600L));
            }
            return false;
        }
    }
    return true;
}

} // namespace board
