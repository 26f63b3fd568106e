/** @file board_transport_fetch.cpp  The online board's client in the browser: the policy
 *  (board_client.cpp) on the browser's event loop, with Emscripten's fetch API as its
 *  transport and the page's localStorage as its spool.
 *
 *  The module is single-threaded: every request starts at once and its answer comes in a
 *  later event of the browser, never inside the call that started it; the retries run on a
 *  timer of the browser's. So the client works whether the program runs or not (on the
 *  cover, before the first start), and never touches the game's loop.
 *
 *  The page hands it what only the page knows (games are sent or not, the board name, the
 *  games' starts and ends) through the functions below; it tells the page of every change
 *  (Module.onBoardChanged), and the page shows status() and runs(). The spool keeps the
 *  layout the page's own client had, so that the games players kept to send go on:
 *    vemraball-board-pending  the runs to send, oldest first: a JSON list of
 *                             {key, replay (base64), token, name, waits, failures}
 *    vemraball-board-token    the start token of the game in progress
 *    vemraball-board-runs     the runs stored from here, newest first (at most 50):
 *                             {id, name, score, timed} */
#include "app/board_client.h"
#include "base/json_reader.h"

#include <emscripten/em_math.h>
#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/fetch.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kPendingKey = "vemraball-board-pending";
constexpr const char* kTokenKey = "vemraball-board-token";
constexpr const char* kRunsKey = "vemraball-board-runs";
constexpr size_t kMaxRuns = 50;
/** An answer's body is read up to this size. */
constexpr size_t kMaxAnswerBytes = 64 * 1024;

// The page's storage (web/site/page-storage.js): null when it has nothing under the key.
// clang-format off
EM_JS(char*, pageStorageRead, (const char* key), {
    var text = null;
    try {
        text = Module['boardStorage'] ? Module['boardStorage'].read(UTF8ToString(key)) : null;
    } catch (e) { text = null; }
    if (text === null || text === undefined) return 0;
    var size = lengthBytesUTF8(text) + 1;
    var at = _malloc(size);
    stringToUTF8(text, at, size);
    return at;
});
/* Stores `text` (removes the key for null); 0 when storage refused it (no room). */
EM_JS(int, pageStorageWrite, (const char* key, const char* text), {
    try {
        if (!Module['boardStorage']) return 0;
        return Module['boardStorage'].write(UTF8ToString(key), text ? UTF8ToString(text) : null)
            ? 1 : 0;
    } catch (e) { return 0; }
});
EM_JS(void, pageBoardChanged, (int stored), {
    try {
        if (Module['onBoardChanged']) Module['onBoardChanged'](stored !== 0);
    } catch (e) { err('onBoardChanged: ' + e); }
});
EM_JS(double, pageNowMs, (), { return performance.now(); });
// clang-format on

std::string readKey(const char* key, bool* found = nullptr)
{
    char* text = pageStorageRead(key);
    if (found != nullptr) *found = text != nullptr;
    if (text == nullptr) return {};
    std::string result(text);
    std::free(text);
    return result;
}

bool writeKey(const char* key, const std::string* text)
{
    return pageStorageWrite(key, text != nullptr ? text->c_str() : nullptr) != 0;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64(const std::vector<uint8_t>& bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = (uint32_t(bytes[i]) << 16) |
                           (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0);
        text += kBase64[(n >> 18) & 63];
        text += kBase64[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
    }
    return text;
}

/** False for anything but base64 with its padding. */
bool fromBase64(const std::string& text, std::vector<uint8_t>* bytes)
{
    if (text.size() % 4 != 0) return false;
    bytes->clear();
    bytes->reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t n = 0;
        int padding = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            const char* at = c != '\0' ? std::strchr(kBase64, c) : nullptr;
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                ++padding;
            } else if (at == nullptr || padding > 0) {
                return false;
            }
            n = (n << 6) | (at != nullptr ? uint32_t(at - kBase64) : 0);
        }
        bytes->push_back(uint8_t(n >> 16));
        if (padding < 2) bytes->push_back(uint8_t(n >> 8));
        if (padding < 1) bytes->push_back(uint8_t(n));
    }
    return true;
}

/** The runs to send as stored: only the objects of a list; their fields are checked as
 *  they are read. The list is kept in a variable while its items are read: items() refers
 *  into it. */
JsonValue readList(const char* key)
{
    const JsonValue list = readJsonOrNull(readKey(key));
    JsonValue result = JsonValue::makeArray();
    for (const JsonValue& item : list.items())
        if (list.isArray() && item.isObject()) result.push(item);
    return result;
}

std::string stringField(const JsonValue& item, const char* name) { return item[name].stringOr(""); }

class PageStore final : public board::Store {
  public:
    std::vector<board::Pending> pending() override
    {
        std::vector<board::Pending> runs;
        const JsonValue list = readList(kPendingKey);
        for (const JsonValue& item : list.items()) {
            board::Pending run;
            run.key = stringField(item, "key");
            if (run.key.empty()) continue;
            run.token = stringField(item, "token");
            if (!board::isToken(run.token)) run.token.clear();
            run.name = stringField(item, "name");
            if (!isBoardName(run.name)) run.name.clear();
            run.waits = item["waits"].boolOr(false);
            run.failures = static_cast<int>(std::clamp<int64_t>(item["failures"].intOr(0), 0, 99));
            runs.push_back(run);
        }
        return runs;
    }

    Kept add(board::Pending* run, const std::vector<uint8_t>& replay) override
    {
        // Unique across visits and tabs: the time and a random part, as the page's own
        // client named them.
        char key[48];
        std::snprintf(key, sizeof key, "%013.0f-%08x", emscripten_date_now(),
                      static_cast<unsigned>(emscripten_math_random() * 4294967295.0));
        run->key = key;
        JsonValue list = readList(kPendingKey);
        JsonValue item = itemOf(*run);
        item.set("replay", JsonValue::makeString(toBase64(replay)));
        list.push(std::move(item));
        const std::string text = list.dump();
        return writeKey(kPendingKey, &text) ? Kept::Yes : Kept::NoRoom;
    }

    bool replay(const std::string& key, std::vector<uint8_t>* bytes) override
    {
        const JsonValue list = readList(kPendingKey);
        for (const JsonValue& item : list.items())
            if (stringField(item, "key") == key)
                return fromBase64(stringField(item, "replay"), bytes);
        return false;
    }

    void update(const board::Pending& run) override
    {
        const JsonValue list = readList(kPendingKey);
        JsonValue updated = JsonValue::makeArray();
        for (const JsonValue& item : list.items()) {
            if (stringField(item, "key") != run.key) {
                updated.push(item);
                continue;
            }
            JsonValue changed = itemOf(run);
            changed.set("replay", JsonValue::makeString(stringField(item, "replay")));
            updated.push(std::move(changed));
        }
        write(updated);
    }

    void remove(const std::string& key) override
    {
        JsonValue kept = JsonValue::makeArray();
        const JsonValue list = readList(kPendingKey);
        for (const JsonValue& item : list.items())
            if (stringField(item, "key") != key) kept.push(item);
        write(kept);
    }

    std::string token() override
    {
        const std::string token = readKey(kTokenKey);
        return board::isToken(token) ? token : std::string();
    }

    void setToken(const std::string& token) override
    {
        writeKey(kTokenKey, token.empty() ? nullptr : &token);
    }

    void stored(const board::StoredRun& run) override
    {
        JsonValue mine = JsonValue::makeArray();
        JsonValue newest = JsonValue::makeObject();
        newest.set("id", JsonValue::makeInt(run.id));
        newest.set("name", JsonValue::makeString(run.name));
        newest.set("score", JsonValue::makeInt(static_cast<int64_t>(
                                std::min<uint64_t>(run.score, uint64_t(INT64_MAX)))));
        newest.set("timed", JsonValue::makeBool(run.timed));
        mine.push(std::move(newest));
        const JsonValue list = readList(kRunsKey);
        for (const JsonValue& item : list.items()) {
            const JsonValue& id = item["id"];
            if (mine.size() < kMaxRuns && !(id.isInt() && id.intOr(0) == run.id)) mine.push(item);
        }
        const std::string text = mine.dump();
        writeKey(kRunsKey, &text);
    }

  private:
    static JsonValue itemOf(const board::Pending& run)
    {
        const auto stringOrNull = [](const std::string& text) {
            return text.empty() ? JsonValue() : JsonValue::makeString(text);
        };
        JsonValue item = JsonValue::makeObject();
        item.set("key", JsonValue::makeString(run.key));
        item.set("token", stringOrNull(run.token));
        item.set("name", stringOrNull(run.name));
        item.set("waits", JsonValue::makeBool(run.waits));
        item.set("failures", JsonValue::makeInt(run.failures));
        return item;
    }
    static void write(const JsonValue& list)
    {
        const std::string text = list.dump();
        writeKey(kPendingKey, list.size() == 0 ? nullptr : &text);
    }
};

void afterEvent();

/** POSTs with Emscripten's fetch API (an XMLHttpRequest underneath). */
class FetchTransport final : public board::Transport {
  public:
    void send(const std::string& url, std::vector<uint8_t> body, Done done) override
    {
        auto* request = new Request{std::move(body), std::move(done)};
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "POST");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.requestHeaders = kHeaders;
        attr.requestData = reinterpret_cast<const char*>(request->body.data());
        attr.requestDataSize = request->body.size();
        attr.timeoutMSecs = 120000;
        attr.userData = request;
        attr.onsuccess = finished;
        attr.onerror = finished;
        emscripten_fetch(&attr, url.c_str());
    }

  private:
    struct Request {
        std::vector<uint8_t> body;
        Done done;
    };
    static constexpr const char* kHeaders[] = {"Content-Type", "application/octet-stream", nullptr};

    static void finished(emscripten_fetch_t* fetch)
    {
        auto* request = static_cast<Request*>(fetch->userData);
        board::Answer answer;
        answer.status = fetch->status;
        if (fetch->data != nullptr)
            answer.body.assign(fetch->data, std::min<size_t>(static_cast<size_t>(fetch->numBytes),
                                                             kMaxAnswerBytes));
        if (answer.status != 0) {
            const size_t size = emscripten_fetch_get_response_headers_length(fetch);
            std::string headers(size, '\0');
            if (size > 0) emscripten_fetch_get_response_headers(fetch, headers.data(), size);
            for (size_t at = 0; at < headers.size();) {
                const size_t end = std::min(headers.find('\n', at), headers.size());
                const long seconds =
                    board::retryAfterOf(std::string_view(headers).substr(at, end - at));
                if (seconds >= 0) answer.retryAfter = seconds;
                at = end + 1;
            }
        } else {
            answer.failure = "no answer from the online board";
        }
        emscripten_fetch_close(fetch);
        request->done(std::move(answer));
        delete request;
        afterEvent();
    }
};

struct WebClient {
    PageStore store;
    FetchTransport transport;
    std::unique_ptr<board::Policy> policy;
    long timer = 0;
    int64_t timerAt = 0;
    std::string status;
    std::string runs;
};

WebClient* theClient = nullptr;

void onTimer(void*)
{
    theClient->timer = 0;
    theClient->timerAt = 0;
    theClient->policy->poll();
    afterEvent();
}

/** The timer of the next retry follows the policy's. */
void afterEvent()
{
    WebClient& client = *theClient;
    const int64_t wake = client.policy->nextWake();
    if (wake == client.timerAt) return;
    if (client.timer != 0) emscripten_clear_timeout(client.timer);
    client.timer = 0;
    client.timerAt = wake;
    if (wake != 0)
        client.timer = emscripten_set_timeout(
            onTimer, static_cast<double>(std::max<int64_t>(0, wake - int64_t(pageNowMs()))),
            nullptr);
}

} // namespace

extern "C" {

/** Starts the client (at the page's first call: the runs kept from earlier visits are sent)
 *  or changes its settings: `sending` 0 or 1, `name` the board name (empty for none). */
EMSCRIPTEN_KEEPALIVE void vemra_board_setup(int sending, const char* name)
{
    if (theClient == nullptr) {
        theClient = new WebClient;
        board::Options options;
        options.api = "api/";
        options.boardName = isBoardName(name) ? name : "";
        options.waitForName = true;
        options.sending = sending != 0;
        theClient->policy = std::make_unique<board::Policy>(
            options, theClient->store, theClient->transport, [] { return int64_t(pageNowMs()); },
            [](const std::string& line) { std::printf("%s\n", line.c_str()); },
            [](bool stored) { pageBoardChanged(stored ? 1 : 0); });
    } else {
        theClient->policy->setBoardName(name);
        theClient->policy->setSending(sending != 0);
    }
    afterEvent();
}

EMSCRIPTEN_KEEPALIVE void vemra_board_game_started()
{
    if (theClient == nullptr) return;
    theClient->policy->gameStarted();
    afterEvent();
}

EMSCRIPTEN_KEEPALIVE void vemra_board_game_finished(const uint8_t* replay, int size,
                                                    const char* name)
{
    if (theClient == nullptr || size < 0) return;
    theClient->policy->gameFinished(std::vector<uint8_t>(replay, replay + size), name);
    afterEvent();
}

/** Sends the runs kept now (the browser is back online, the player chose a name). */
EMSCRIPTEN_KEEPALIVE void vemra_board_retry()
{
    if (theClient == nullptr) return;
    theClient->policy->retryNow();
    afterEvent();
}

/** What the player is told of the runs to send; valid until the next call. */
EMSCRIPTEN_KEEPALIVE const char* vemra_board_status()
{
    if (theClient == nullptr) return "";
    theClient->status = theClient->policy->status();
    return theClient->status.c_str();
}

/** The runs stored from here, newest first, as a JSON list of {id, name, score, timed};
 *  valid until the next call. */
EMSCRIPTEN_KEEPALIVE const char* vemra_board_runs()
{
    JsonValue runs = JsonValue::makeArray();
    const JsonValue list = readList(kRunsKey);
    for (const JsonValue& item : list.items()) {
        const JsonValue& id = item["id"];
        const JsonValue& score = item["score"];
        if (id.intOr(0) <= 0 || !score.isNumber()) continue;
        JsonValue run = JsonValue::makeObject();
        run.set("id", id);
        run.set("name", JsonValue::makeString(stringField(item, "name")));
        run.set("score", score);
        run.set("timed", JsonValue::makeBool(item["timed"].boolOr(false)));
        runs.push(std::move(run));
    }
    static std::string text;
    text = runs.dump();
    return text.c_str();
}

} // extern "C"
