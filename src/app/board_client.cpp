/** @file board_client.cpp  The online board's client: its policy, the answers it reads, the
 *  settings file and the desktop's spool in a folder. */
#include "app/board_client.h"

#include "base/json_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace board {
namespace {

/** The largest replay the game writes and the server takes. */
constexpr uintmax_t kMaxReplayBytes = 1u << 20;

// Gives an empty string for blank text; without the early return, substr would throw when asked to
// start at npos.
std::string trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

#ifndef __EMSCRIPTEN__
// Checks the size before opening, so a file over `limit` costs no memory; exactly `limit` bytes
// still pass. `bytes` is left as it was when the file is missing, too large or cannot be opened.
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
    // The suffix is appended, not swapped in: run-X.vbr becomes run-X.vbr.part, whose extension is
    // .part, so waitingRuns never lists a half-written run.
    fs::path part = path;
    part += ".part";
    {
        // The inner block closes the stream before the rename, which some systems refuse for a
        // file that is still open.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return false;
    }
    std::error_code error;
    fs::rename(part, path, error);
    return !error;
}

#endif

// Hundredths are cut off, not rounded: 83456 ms gives 83 and 456 / 10 = 45, so "83.45 s".
std::string secondsText(uint64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu s", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000 / 10));
    return text;
}

#ifndef __EMSCRIPTEN__
/** The waiting runs, oldest first (their names sort in the order they were kept). */
std::vector<fs::path> waitingRuns(const fs::path& folder)
{
    std::vector<fs::path> runs;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields no entries instead of
    // throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("run-", 0) == 0 && entry.path().extension() == ".vbr")
            runs.push_back(entry.path());
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

// The replay goes first: waitingRuns looks for .vbr files, so an interruption between the two
// removals leaves only a .txt that is never listed. Errors are ignored, as either file may be
// absent already.
void dropRun(const fs::path& replay)
{
    std::error_code error;
    fs::path meta = replay;
    meta.replace_extension(".txt");
    fs::remove(replay, error);
    fs::remove(meta, error);
}

#endif

} // namespace

// Takes a token from a 201 answer only, and does not judge its form: tokenAnswered tests it with
// isToken.
std::string tokenOfAnswer(long status, const std::string& body)
{
    if (status != 201) return {};
    return readJsonOrNull(body)["token"].stringOr("");
}

// Only an integer id is required; the other fields fall back to defaults. Without the id `run` is
// left untouched.
bool readStoredRun(const std::string& body, StoredRun* run)
{
    const JsonValue json = readJsonOrNull(body);
    if (!json["id"].isInt()) return false;
    run->id = json["id"].intOr(0);
    const int64_t score = json["score"].intOr(0);
    // A negative score must not reach the cast: -1 would become the largest 64-bit number.
    run->score = score > 0 ? static_cast<uint64_t>(score) : 0;
    run->name = json["name"].stringOr("");
    run->rank = json["rank"].intOr(0);
    run->timed = json["timed"].boolOr(false);
    return true;
}

std::string reasonOfAnswer(long status, const std::string& body)
{
    const JsonValue json = readJsonOrNull(body);
    const JsonValue& reason = json["error"];
    return reason.isString() ? reason.stringOr("")
                             : "the server answered " + std::to_string(status);
}

// Takes one raw header line and compares the name without regard to case: "Retry-After: 120\r\n"
// gives 120. Another header, a missing value or the form that carries a date gives -1, which
// retryLater reads as no wait given.
long retryAfterOf(std::string_view headerLine)
{
    constexpr std::string_view kName = "retry-after:";
    if (headerLine.size() <= kName.size()) return -1;
    std::string head(headerLine.substr(0, kName.size()));
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (head != kName) return -1;
    const std::string value = trim(headerLine.substr(kName.size()));
    // At most eight digits pass, so std::stol cannot overflow even where long has 32 bits; the
    // digit test also keeps out signs.
    if (value.empty() || value.size() >= 9 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stol(value);
}

// A check of form only, with the scheme in lower case. At least one character must follow the
// scheme, and the whole may have up to 512.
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
    // A '?' or '#' would turn whatever path is appended later into part of a query or fragment;
    // blanks, control characters and bytes outside ASCII have no place in a raw address.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F ||
            c == '?' || c == '#' || c == '\\')
            return false;
    return true;
}

// A file that cannot be opened gives the default settings and no problem, since the first getline
// fails. Bad lines are appended to `problems`, which must not be null, with their line number, and
// reading goes on. When a key is repeated, its last valid line wins.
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
            // For a value of blanks alone the search gives npos, and the minimum turns that into
            // the value's size, so substr gives an empty string and does not throw.
            value = value.substr(std::min(value.size(), value.find_first_not_of(" \t")));
            const size_t comment = value.find('#');
            if (comment != std::string::npos) value.resize(comment);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\t' ||
                                      (value.back() == ' ' && key != "name")))
                value.pop_back();
        }
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // The valid cases come first, so the later tests for the same keys catch only bad values.
        // A key without '=' has an empty value and ends up there too.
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

bool isToken(std::string_view text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// --- the policy ------------------------------------------------------------------------

namespace {

/** A query parameter's value: every byte but the unreserved ones as %XX. */
std::string escaped(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : text) {
        // Plain char may be signed; without the cast a byte from 0x80 up would be negative and
        // index kHex out of range.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
            result += c;
        } else {
            result += '%';
            // High half first: a space is 0x20, so it becomes %20.
            result += kHex[byte >> 4];
            result += kHex[byte & 15];
        }
    }
    return result;
}

// `one` and `many` are the verb in its two forms: with "waits" and "wait", 1 gives "1 game waits"
// and 3 gives "3 games wait".
std::string gamesText(size_t count, const char* one, const char* many)
{
    return count == 1 ? std::string("1 game ") + one : std::to_string(count) + " games " + many;
}

} // namespace

// The store and the transport are held by reference and must outlive the policy. `self_` is a
// shared cell holding this object's address; answer callbacks keep a weak pointer to it, so one
// that arrives late can tell that the policy is gone.
Policy::Policy(Options options, Store& store, Transport& transport, Clock clock, Log log,
               Changed changed)
    : options_(std::move(options)), store_(store), transport_(transport), clock_(std::move(clock)),
      log_(std::move(log)), changed_(std::move(changed)), self_(std::make_shared<Policy*>(this))
{
    // Tokens asked by an earlier start of the program are not coming any more.
    const std::vector<Pending> runs = store_.pending();
    for (Pending run : runs) {
        if (!run.waits) continue;
        run.waits = false;
        store_.update(run);
    }
    // This can call `changed_` and the transport before the constructor returns, so the owner must
    // be ready for both by then.
    if (!runs.empty()) flush();
}

// Emptying the cell also covers a callback that has locked it already: it finds a null pointer and
// does nothing.
Policy::~Policy() { *self_ = nullptr; }

// Each game gets its own Game object, which the request's callback shares. An answer that comes
// after the next game has begun therefore still reaches the game it was asked for.
void Policy::gameStarted()
{
    // Cleared even with sending off, so that this game's run can never carry the token of the one
    // before.
    store_.setToken("");
    auto game = std::make_shared<Game>();
    game_ = game;
    if (!options_.sending) return;
    // Set before the send, so that an answer given from inside send() is not overwritten by it.
    game->asking = true;
    ++asks_;
    std::weak_ptr<Policy*> self = self_;
    // The path is appended as it is, so `options_.api` has to end in a slash.
    transport_.send(options_.api + "sessions", {}, [self, game](Answer answer) {
        const std::shared_ptr<Policy*> policy = self.lock();
        if (policy && *policy) (*policy)->tokenAnswered(game, answer);
    });
}

// Two cases matter here: the game has ended and its run waits in the store under `game->entry`, or
// it is still being played and the token is saved for its end. A token for a game that ended
// without a kept run is discarded.
void Policy::tokenAnswered(const std::shared_ptr<Game>& game, const Answer& answer)
{
    --asks_;
    game->asking = false;
    std::string token = tokenOfAnswer(answer.status, answer.body);
    // A failed request is treated like a malformed token: the run goes on without one. Status 0
    // stands for no answer at all, where `failure` holds the reason.
    if (!isToken(token)) {
        token.clear();
        log_("online board: no start token (" +
             (answer.status == 0 ? answer.failure : reasonOfAnswer(answer.status, answer.body)) +
             "); this game's run will not count as timed");
    }
    game->token = token;
    if (!game->entry.empty()) {
        // The game ended before its token came: the token goes with its run.
        for (Pending run : store_.pending()) {
            if (run.key != game->entry) continue;
            run.token = token;
            run.waits = false;
            store_.update(run);
        }
        game->entry.clear();
        // Needed without a token too: the run has just stopped waiting, and sendNext passed over
        // it until now.
        flush();
    } else if (!token.empty() && game_ == game) {
        store_.setToken(token);
    }
    if (changed_) changed_(false);
}

// Settles the run's token and name, puts it in the store, dropping the oldest runs if room is
// short, and starts a round of sending. With sending off the run is not kept at all.
void Policy::gameFinished(const std::vector<uint8_t>& replay, const std::string& name)
{
    const std::shared_ptr<Game> game = game_;
    game_.reset();
    // A game resumed at this start of the program was started at an earlier one: its
    // token was kept.
    const std::string token = game && !game->token.empty() ? game->token : store_.token();
    // Done after the token is read and before the return below, so that it serves one run only.
    store_.setToken("");
    if (!options_.sending) return;
    Pending run;
    run.token = token;
    // The board name is for a run that did not make the player's table; the server takes
    // the name entered in the game for one that did.
    run.name = isBoardName(options_.boardName) ? options_.boardName
               : isBoardName(name)             ? name
                                               : std::string();
    // With the token still on its way the run is stored but held back; tokenAnswered releases it.
    run.waits = game && game->asking;
    // Kept first, sent after: a run is not lost when the program ends before the server
    // answers.
    std::vector<Pending> runs = store_.pending();
    // Ends in every case: each pass that finds no room removes one run, and once `runs` is empty
    // the new run itself is given up and counted as dropped.
    for (;;) {
        while (runs.size() >= kMaxPending) {
            log_("online board: too many runs waiting; the oldest is dropped");
            store_.remove(runs.front().key);
            runs.erase(runs.begin());
            ++dropped_;
        }
        const Store::Kept kept = store_.add(&run, replay);
        if (kept == Store::Kept::Yes) break;
        if (kept == Store::Kept::Failed || runs.empty()) {
            log_("online board: the run cannot be kept to send");
            ++dropped_;
            if (changed_) changed_(false);
            return;
        }
        // No room: the oldest goes.
        store_.remove(runs.front().key);
        runs.erase(runs.begin());
        ++dropped_;
    }
    // Only now is the key known, as add() gives it. A run that could not be kept leaves `entry`
    // empty, so tokenAnswered looks for none.
    if (run.waits) game->entry = run.key;
    flush();
    if (changed_) changed_(false);
}

// Does not wait for the retry time, which flush clears. `retryDelay_` keeps its length, so another
// failure without a wait from the server continues the doubling.
void Policy::retryNow() { flush(); }

// Nothing here sets a timer: the owner has to call this regularly for retries to happen. A
// `retryAt_` of 0 means that none is due.
void Policy::poll()
{
    if (retryAt_ != 0 && clock_() >= retryAt_) {
        retryAt_ = 0;
        flush();
    }
}

// Switching off does not recall a request under way; sendNext ends the round at its next step. The
// runs already stored stay, and switching on sends them at once.
void Policy::setSending(bool sending)
{
    const bool was = options_.sending;
    options_.sending = sending;
    if (sending && !was) flush();
    if (changed_) changed_(false);
}

// An invalid name counts as none. No round is started here, so runs held back for want of a name
// go with the next flush.
void Policy::setBoardName(const std::string& name)
{
    options_.boardName = isBoardName(name) ? name : std::string();
    if (changed_) changed_(false);
}

// Worked out at each sending, so a board name chosen later also serves runs that were kept without
// one.
std::string Policy::nameOf(const Pending& run) const
{
    return !run.name.empty() ? run.name : options_.boardName;
}

// Starts a round, in which each run that is ready is normally tried once, one request at a time. A
// call during a round only leaves a note, and endRound then starts another, so two rounds never
// overlap.
void Policy::flush()
{
    if (flushing_) {
        flushAgain_ = true;
        return;
    }
    if (!options_.sending) return;
    retryAt_ = 0;
    flushing_ = true;
    flushAgain_ = false;
    tried_.clear();
    if (changed_) changed_(false);
    sendNext();
}

// Sends the oldest run that is ready and returns; runAnswered calls it again for the next, which
// makes the chain of a round. The loop itself repeats only past runs whose replay cannot be read.
void Policy::sendNext()
{
    for (;;) {
        if (!options_.sending) return endRound();
        std::optional<Pending> next;
        // The store is read afresh each time, because runs may have been added, changed or removed
        // while the last answer was awaited.
        for (const Pending& run : store_.pending()) {
            if (tried_.count(run.key) != 0 || run.waits) continue;
            if (options_.waitForName && nameOf(run).empty()) continue;
            next = run;
            break;
        }
        if (!next) return endRound();
        // Marked before the send: a run that stays in the store after its answer would otherwise
        // be picked again and again in this round.
        tried_.insert(next->key);
        std::vector<uint8_t> replay;
        if (!store_.replay(next->key, &replay) || replay.size() > kMaxReplayBytes) {
            log_("online board: a run kept to send cannot be read; it is dropped");
            store_.remove(next->key);
            continue;
        }
        std::string query;
        if (!next->token.empty()) query = "session=" + escaped(next->token);
        const std::string name = nameOf(*next);
        // With both parts the address ends like "runs?session=TOKEN&name=A%20B"; without either
        // there is no '?'.
        if (!name.empty()) query += (query.empty() ? "" : "&") + ("name=" + escaped(name));
        std::string url = options_.api + "runs";
        if (!query.empty()) url += "?" + query;
        std::weak_ptr<Policy*> self = self_;
        // The callback takes a copy of the run, since `next` is gone when the answer comes.
        transport_.send(url, std::move(replay), [self, run = *next](Answer answer) {
            const std::shared_ptr<Policy*> policy = self.lock();
            if (policy && *policy) (*policy)->runAnswered(run, answer);
        });
        return;
    }
}

std::string runPageAddress(const std::string& api, int64_t id)
{
    // The server's pages stand beside its API: "https://host/api/" -> "https://host/runs/ID".
    std::string root = api;
    if (root.size() >= 4 && root.compare(root.size() - 4, 4, "api/") == 0)
        root.resize(root.size() - 4);
    return root + "runs/" + std::to_string(id);
}

// Decides by status whether the run leaves the store, goes again or waits. Branches that settle
// one run fall through to sendNext; those that suggest the server cannot serve now end the round,
// as the other runs would probably fare the same.
void Policy::runAnswered(Pending run, const Answer& answer)
{
    const long status = answer.status;
    const std::string reason = status == 0 ? answer.failure : reasonOfAnswer(status, answer.body);
    if (status == 201) {
        store_.remove(run.key);
        retryDelay_ = 0;
        StoredRun stored;
        // A 201 whose body cannot be read still counts as stored: the run is already removed, and
        // only the log line and the store's record are missed.
        if (readStoredRun(answer.body, &stored)) {
            log_("online board: run " + std::to_string(stored.id) + " of " + stored.name +
                 " stored: " + secondsText(stored.score) + ", rank " + std::to_string(stored.rank) +
                 (stored.timed ? " on the timed board" : " on the board of all runs (not timed)") +
                 "; its page: " + runPageAddress(options_.api, stored.id));
            store_.stored(stored);
        }
        if (changed_) changed_(true);
    } else if (status == 409) {
        log_("online board: the run is on the board already (" + reason + ")");
        store_.remove(run.key);
    } else if (status == 400 && !run.token.empty()) {
        // A token this server does not take (another server's, one kept past its days)
        // must not cost the run: it goes again without one, not timed.
        run.token.clear();
        store_.update(run);
        // Lets this round pick the run again. It cannot go round for ever: the token is now empty,
        // so a second 400 falls to the refusal below.
        tried_.erase(run.key);
    } else if (status == 400 || status == 413 || status == 422) {
        log_("online board: the run was refused: " + reason);
        store_.remove(run.key);
        refused(reason);
    } else if (status == 429 || status == 503 || status == 0) {
        // No answer, too many requests, the server busy: later, or at the next start.
        log_("online board: the run waits (" + reason + ")");
        retryLater(status == 0 ? -1 : answer.retryAfter);
        return endRound();
    } else {
        // No board here (404, 405, 501), or the server failed (500, 502, ...): kept and
        // sent again later; a run a working server fails again and again is let go.
        if (status >= 500 && status != 501) {
            // The count is saved with the run by update(), so it carries over to later rounds. 503
            // was taken above and 501 is excluded, so neither counts against the run.
            if (++run.failures >= kMaxFailures) {
                log_("online board: the run was refused: " + reason);
                store_.remove(run.key);
                refused(reason);
                return sendNext();
            }
            store_.update(run);
        }
        log_("online board: the run waits (" + reason + ")");
        retryLater(-1);
        return endRound();
    }
    sendNext();
}

void Policy::refused(const std::string& reason)
{
    lastRefusal_ = "A game was not taken by the online board: " + reason + ".";
}

// `flushing_` must be cleared first, or the flush below would only leave another note. A round
// asked for meanwhile starts at once and, with sending on, clears a retry time that has just been
// set.
void Policy::endRound()
{
    flushing_ = false;
    if (flushAgain_) {
        flush();
        return;
    }
    if (changed_) changed_(false);
}

// A positive wait from the server is used, up to an hour: 7200 becomes 3600 s, or 3600000 ms. Zero
// or less means none was given, and the delay doubles from kFirstRetryMs up to kLastRetryMs.
void Policy::retryLater(long seconds)
{
    int64_t wait = 0;
    if (seconds > 0) {
        // After a wait named by the server, the doubling starts again from its first step.
        retryDelay_ = 0;
        wait = std::min(seconds, 3600L) * 1000;
    } else {
        retryDelay_ = retryDelay_ == 0 ? kFirstRetryMs : std::min(kLastRetryMs, retryDelay_ * 2);
        wait = retryDelay_;
    }
    retryAt_ = clock_() + wait;
}

// Builds the text for the player from the last refusal, the runs dropped and the runs waiting,
// joined by spaces; it is empty when there is nothing to tell.
std::string Policy::status()
{
    const std::vector<Pending> runs = store_.pending();
    std::vector<std::string> parts;
    if (!lastRefusal_.empty()) parts.push_back(lastRefusal_);
    if (dropped_ > 0)
        parts.push_back(
            (dropped_ == 1 ? std::string("A game") : std::to_string(dropped_) + " games") +
            " could not be kept to send (at most " + std::to_string(kMaxPending) + " wait).");
    if (!runs.empty()) {
        const bool one = runs.size() == 1;
        const std::string games = gamesText(runs.size(), "waits", "wait") + " to be sent";
        // One run without a name is enough for the request to choose one, though the named runs
        // are sent meanwhile.
        const bool nameless = options_.waitForName &&
                              std::any_of(runs.begin(), runs.end(),
                                          [this](const Pending& r) { return nameOf(r).empty(); });
        if (!options_.sending)
            parts.push_back(games + " (sending is off).");
        else if (nameless)
            parts.push_back(games + ": choose a board name.");
        else if (flushing_)
            parts.push_back(games + ": sending\u2026");
        else
            parts.push_back(games + ": " + (one ? "it goes" : "they go") +
                            " when the online board can be reached.");
    }
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

// --- the desktop's spool ---------------------------------------------------------------

#ifndef __EMSCRIPTEN__

FileStore::FileStore(std::string folder, Log log) : folder_(std::move(folder)), log_(std::move(log))
{
    // The error is not looked at: if the folder cannot be made, add() fails later and logs it.
    std::error_code error;
    fs::create_directories(folder_, error);
}

// Reads the folder at each call and holds no copy, so the files are the only state and a change
// made by update() or remove() shows at once.
std::vector<Pending> FileStore::pending()
{
    std::vector<Pending> runs;
    for (const fs::path& replayPath : waitingRuns(folder_)) {
        Pending run;
        run.key = replayPath.stem().string();
        std::string meta;
        fs::path metaPath = replayPath;
        metaPath.replace_extension(".txt");
        // The result is ignored on purpose: a run whose .txt is missing or too large has no token
        // or name and does not wait, but can still be sent.
        readWhole(metaPath, &meta, 4096);
        for (size_t at = 0; at < meta.size();) {
            // A last line without a newline ends at the text's end; `at` then passes the size and
            // the loop stops.
            const size_t end = std::min(meta.find('\n', at), meta.size());
            const std::string line = meta.substr(at, end - at);
            at = end + 1;
            if (line.rfind("session=", 0) == 0 && isToken(line.substr(8)))
                run.token = line.substr(8);
            if (line.rfind("name=", 0) == 0 && isBoardName(line.substr(5)))
                run.name = line.substr(5);
            if (line.rfind("waits=1", 0) == 0) run.waits = true;
            // Ten characters are "failures=" and exactly one digit, which is why metaText writes
            // no count above 9.
            if (line.rfind("failures=", 0) == 0 && line.size() == 10 &&
                std::isdigit(static_cast<unsigned char>(line[9])))
                run.failures = line[9] - '0';
        }
        runs.push_back(run);
    }
    return runs;
}

namespace {

std::string metaText(const Pending& run)
{
    return "session=" + run.token + "\nname=" + run.name + "\n" + (run.waits ? "waits=1\n" : "") +
           (run.failures > 0 ? "failures=" + std::to_string(std::min(run.failures, 9)) + "\n" : "");
}

} // namespace

// Never reports a lack of room: the result is Yes or Failed. `run->key` is set in both cases.
Store::Kept FileStore::add(Pending* run, const std::vector<uint8_t>& replay)
{
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char stem[64];
    // The time is padded to 15 digits so that sorting names sorts by time, as in
    // "run-001234567890123-0007". The counter tells apart runs kept in the same millisecond.
    std::snprintf(stem, sizeof stem, "run-%015lld-%04llu", static_cast<long long>(now),
                  static_cast<unsigned long long>(counter_++ % 10000));
    run->key = stem;
    const fs::path base = fs::path(folder_) / stem;
    fs::path metaPath = base;
    metaPath += ".txt";
    fs::path replayPath = base;
    replayPath += ".vbr";
    // The .txt is written before the .vbr, since a run counts as waiting once its .vbr exists: it
    // is then never listed without its token and name.
    if (!writeWhole(metaPath, metaText(*run)) ||
        !writeWhole(replayPath, std::string_view(reinterpret_cast<const char*>(replay.data()),
                                                 replay.size()))) {
        log_("online board: cannot keep the run in " + folder_);
        dropRun(replayPath);
        return Kept::Failed;
    }
    return Kept::Yes;
}

bool FileStore::replay(const std::string& key, std::vector<uint8_t>* bytes)
{
    std::string body;
    const fs::path path = fs::path(folder_) / (key + ".vbr");
    if (!readWhole(path, &body, kMaxReplayBytes)) {
        log_("online board: cannot read " + path.string());
        return false;
    }
    bytes->assign(body.begin(), body.end());
    return true;
}

void FileStore::update(const Pending& run)
{
    // A run removed in the meantime must not leave a stray .txt behind.
    if (fs::exists(fs::path(folder_) / (run.key + ".vbr")))
        writeWhole(fs::path(folder_) / (run.key + ".txt"), metaText(run));
}

void FileStore::remove(const std::string& key) { dropRun(fs::path(folder_) / (key + ".vbr")); }

// The file must hold the 64 hex digits and nothing else; even a newline at the end makes it count
// as no token.
std::string FileStore::token()
{
    std::string saved;
    if (readWhole(fs::path(folder_) / "token", &saved, 256) && isToken(saved)) return saved;
    return {};
}

// One file holds the token of the game being played, so that a game resumed after a restart still
// finds it; an empty token deletes the file.
void FileStore::setToken(const std::string& token)
{
    const fs::path path = fs::path(folder_) / "token";
    std::error_code error;
    if (token.empty())
        fs::remove(path, error);
    else
        writeWhole(path, token);
}

void FileStore::stored(const StoredRun& run)
{
    // Appends one line per stored run, such as "12 83450 ABC", a tab and "timed". The tab marks
    // where the name ends, as a name may contain spaces.
    std::ofstream runs(fs::path(folder_) / "runs.txt", std::ios::app);
    runs << run.id << ' ' << run.score << ' ' << run.name << '\t'
         << (run.timed ? "timed" : "untimed") << '\n';
}

#endif

} // namespace board
