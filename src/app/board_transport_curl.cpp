/** @file board_transport_curl.cpp  The desktop's transport of the online board, on libcurl,
 *  and the thread that drives the board's policy there. */
#include "app/board_client.h"

#include <curl/curl.h>

#include <algorithm>

namespace board {
namespace {

/** An answer's body is read up to this size. */
constexpr size_t kMaxAnswerBytes = 64 * 1024;

// Returns the full count even when part of the data is dropped, because libcurl takes a smaller
// return for a write error and fails the transfer. With 65,000 bytes held and 1,000 arriving, 536
// are appended and 464 discarded.
size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    body->append(data, std::min(bytes, kMaxAnswerBytes - std::min(kMaxAnswerBytes, body->size())));
    return bytes;
}

// libcurl calls this for each header line, and the data has no closing zero byte, hence the view
// with its length. A negative result leaves the stored seconds alone; a later matching line
// replaces an earlier one.
size_t collectHeader(char* data, size_t size, size_t count, void* user)
{
    const size_t bytes = size * count;
    const long seconds = retryAfterOf(std::string_view(data, bytes));
    if (seconds >= 0) *static_cast<long*>(user) = seconds;
    return bytes;
}

// A nonzero return makes libcurl abort the transfer, so perform() comes back with a failure
// instead of running on to its timeout.
int stopWhenAsked(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

/** One POST; never follows a redirect, never speaks anything but HTTP(S). `stop` cuts
 *  it off. */
Answer perform(const QueuedTransport::Request& request, const std::atomic<bool>& stop)
{
    Answer answer;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        answer.failure = "libcurl could not start a request";
        return answer;
    }
    // Starts empty, so that an empty buffer after a failure means libcurl gave no detail and the
    // code's general text is used.
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    // A header without a value removes it: libcurl would otherwise send "Expect: 100-continue"
    // with larger bodies and wait for the server's go-ahead.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes, so the request must outlive the transfer. The size is set
    // explicitly because binary data may contain zero bytes, at which a measured string would end.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vemraball");
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.retryAfter);
    // The progress callback is called only with this set to 0; without it `stop` would go
    // unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&stop));
    const CURLcode code = curl_easy_perform(curl);
    // An HTTP error such as 404 or 503 also arrives here, as a status with a body; `failure` is
    // for transfers that did not complete.
    if (code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
        answer.failure = error[0] != '\0' ? error : curl_easy_strerror(code);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

// The policy gets this clock and work() subtracts it from nextWake(), so both must use the same
// one. Changes of the wall clock do not move the retries.
int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

Client::Client(Settings settings, std::string folder, Log log)
{
    static std::once_flag curlStarted;
    std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Options options;
    options.api = settings.server + "/api/";
    options.boardName = settings.name;
    store_ = std::make_unique<FileStore>(std::move(folder), log);
    // Everything the policy does runs under the mutex: on this thread for the calls, on
    // the client's thread for the answers and the retries.
    std::lock_guard<std::mutex> lock(mutex_);
    policy_ = std::make_unique<Policy>(options, *store_, transport_, steadyMs, std::move(log));
    // Started last and with the mutex held: work() blocks on it until the constructor is done.
    thread_ = std::thread([this] { work(); });
}

Client::~Client()
{
    {
        // Set under the mutex so that work() cannot miss the change between testing its condition
        // and going to sleep. `stop_` is the atomic one, which the transfer reads without the
        // mutex.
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
    policy_->gameStarted();
    wake_.notify_all();
}

void Client::gameFinished(const std::vector<uint8_t>& replay, const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    policy_->gameFinished(replay, name);
    wake_.notify_all();
}

void Client::retryNow()
{
    std::lock_guard<std::mutex> lock(mutex_);
    policy_->retryNow();
    wake_.notify_all();
}

size_t Client::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return policy_->waiting();
}

std::string Client::token() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return store_->token();
}

// Returns false when the limit passes first, and true also when the client is stopping, even with
// runs left. `performing_` is needed because a request being sent has already left the queue.
bool Client::waitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, limit, [this] {
        return stopping_ || (!performing_ && transport_.requests().empty() && policy_->idle());
    });
}

void Client::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        policy_->poll();
        if (!transport_.requests().empty()) {
            QueuedTransport::Request request = transport_.take();
            performing_ = true;
            // The network is used without the mutex, so the game's calls do not wait for a
            // transfer that may take two minutes.
            lock.unlock();
            Answer answer = perform(request, stop_);
            lock.lock();
            performing_ = false;
            // A request cut off by the stop is not an answer: its run stays for the next
            // start.
            if (!stopping_) request.done(std::move(answer));
            idle_.notify_all();
            continue;
        }
        idle_.notify_all();
        const auto wanted = [this] { return stopping_ || !transport_.requests().empty(); };
        const int64_t wake = policy_->nextWake();
        // 0 means that no retry is planned, so only a request or the stop ends the wait. Otherwise
        // it sleeps for the rest: wake 5000 at time 4200 gives 800 ms, and a time already past
        // gives 0. The loop then polls again.
        if (wake == 0)
            wake_.wait(lock, wanted);
        else
            wake_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(0, wake - steadyMs())),
                           wanted);
    }
    idle_.notify_all();
}

} // namespace board
