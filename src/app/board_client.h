/** @file board_client.h  The game's client of the online board (vemraball-scores), on
 *  every platform: one policy, with the transport and the storage passed in.
 *
 *  The policy (board::Policy) decides everything: when a game starts it asks the server
 *  for a start token; when the game has ended (after its name entry) its replay is kept
 *  in the spool first, then sent with that token and a board name. A run the server
 *  cannot take now (no answer, 429, 503, a server that fails) stays and is sent again
 *  later: after Retry-After when the server gives one, else after a wait that doubles
 *  from 15 s to 10 minutes, and at the next start of the program. A run the server
 *  refuses for good (not valid, too large, another version, already there) is dropped
 *  with the server's reason, and so is a run a server failed five times. The policy runs
 *  on one thread and never blocks: its requests go to a Transport, whose answers come
 *  back later on that same thread, and poll() starts the retries that are due.
 *
 *  Opt-in on the desktop: it runs only when a server is set, in `online.cfg`
 *  (online_settings.h says where) or with `vemraball --scores-server URL`.
 *
 *  Who drives it:
 *  - the desktop (board::Client, below): a thread of its own, with libcurl
 *    (board_transport_curl.cpp) and the spool in the data folder's online/;
 *  - the page (board_transport_fetch.cpp): the browser's event loop, with Emscripten's
 *    fetch API and a timer for the retries; the spool is the page's localStorage.
 *
 *  online.cfg (the desktop's settings):
 *    # lines "key = value"; '#' starts a comment
 *    server = https://scores.example.org
 *    name = ABC      (the board name for a run that did not make the game's own table)
 *
 *  The desktop's online/ holds run-*.vbr (a run waiting, beside run-*.txt with its token,
 *  name and failures), token (the start token of the game in progress, so a suspended game
 *  keeps it) and runs.txt (one line per run the server stored: id, score in ms, name,
 *  timed or not). */
#pragma once

#include "frontend/board_name.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace board {

struct Settings {
    std::string server; ///< the server's base URL without a trailing '/'; empty: off
    std::string name;   ///< the board name for runs without a name of their own
};

/** http:// or https://, a host, and nothing that could change the request (no spaces,
 *  controls, query or fragment). */
bool isServerUrl(std::string_view url);

/** Reads the settings file; a missing file gives empty settings. A line it cannot use is
 *  skipped and said in *problems (one line each). */
Settings readSettings(const std::string& path, std::string* problems);

/** The server's answers, read without trusting them (the server may be anyone's). */
/** The start token in an answer to POST /api/sessions; empty when it gives none. */
std::string tokenOfAnswer(long status, const std::string& body);
/** What a 201 answer to POST /api/runs says of the stored run; false when it is not one.
 *  A field of another type than the API's counts as missing. */
struct StoredRun {
    int64_t id = 0;
    uint64_t score = 0; ///< ms
    std::string name;
    int64_t rank = 0;
    bool timed = false;
};
bool readStoredRun(const std::string& body, StoredRun* run);
/** The address of a stored run's page on the server whose API is at `api`
 *  ("https://host/api/" gives "https://host/runs/ID"; "api/" beside the page gives "runs/ID"). */
std::string runPageAddress(const std::string& api, int64_t id);
/** The reason a refusal gives, or its status when it gives none. */
std::string reasonOfAnswer(long status, const std::string& body);
/** The seconds of a "Retry-After:" header line; -1 for another line or another value. */
long retryAfterOf(std::string_view headerLine);
/** A start token as the server gives them: 64 hexadecimal digits. */
bool isToken(std::string_view text);

/** How the client reports what happened (one line, without a newline). */
using Log = std::function<void(const std::string&)>;

// --- what the policy is given ---------------------------------------------------------

/** One answer of the server, or why none came. */
struct Answer {
    long status = 0; ///< 0 when no answer came
    std::string body;
    long retryAfter = -1; ///< seconds, from Retry-After; -1 when none
    std::string failure;  ///< why no answer came
};

/** Sends POST requests. send() only starts one: `done` is called later, on the thread
 *  that drives the policy, never from inside send(). A transport that is stopped drops
 *  the answers still to come. */
class Transport {
  public:
    using Done = std::function<void(Answer)>;
    virtual ~Transport() = default;
    /** POSTs `body` (application/octet-stream) to `url`. */
    virtual void send(const std::string& url, std::vector<uint8_t> body, Done done) = 0;
};

/** A transport whose requests wait in a queue until its driver takes them: the desktop's
 *  thread performs them with libcurl, a test answers them. */
class QueuedTransport : public Transport {
  public:
    struct Request {
        std::string url;
        std::vector<uint8_t> body;
        Done done;
    };
    void send(const std::string& url, std::vector<uint8_t> body, Done done) override
    {
        requests_.push_back({url, std::move(body), std::move(done)});
    }
    const std::deque<Request>& requests() const { return requests_; }
    Request take()
    {
        Request request = std::move(requests_.front());
        requests_.pop_front();
        return request;
    }

  private:
    std::deque<Request> requests_;
};

/** A run kept to send. */
struct Pending {
    std::string key;    ///< the store's name for it, in the order runs were kept
    std::string token;  ///< the start token of its game, empty for none
    std::string name;   ///< the name it goes by, empty: the board name when it is sent
    bool waits = false; ///< its game's token is still being asked for
    int failures = 0;   ///< answers of a failing server (500 and the like)
};

/** Where the runs to send, the token of the game in progress and the runs stored live.
 *  Every change is kept at once, so that a later start of the program finds it. */
class Store {
  public:
    virtual ~Store() = default;
    /** The runs kept, oldest first. */
    virtual std::vector<Pending> pending() = 0;
    enum class Kept { Yes, NoRoom, Failed };
    /** Keeps a new run (its key is given here). NoRoom: dropping an older run may make
     *  room for it; Failed: it cannot be kept at all. */
    virtual Kept add(Pending* run, const std::vector<uint8_t>& replay) = 0;
    /** The replay of a kept run; false when it cannot be read. */
    virtual bool replay(const std::string& key, std::vector<uint8_t>* bytes) = 0;
    /** Keeps the token, name, waits and failures of a kept run. */
    virtual void update(const Pending& run) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual std::string token() = 0;
    virtual void setToken(const std::string& token) = 0; ///< empty: none
    /** A run the server stored. */
    virtual void stored(const StoredRun& run) = 0;
};

/** What the policy needs of its platform. */
struct Options {
    /** The API's address, with its trailing '/': "https://host/api/", or "api/" beside
     *  the page. */
    std::string api;
    std::string boardName;
    /** A run without any name waits until a board name is set (the page has a field for
     *  it); otherwise it is sent and the server says what is missing. */
    bool waitForName = false;
    /** Whether games are sent at all; off, nothing is asked, kept or sent. */
    bool sending = true;
};

/** The client's whole policy. Every member runs on the thread that drives it. */
class Policy {
  public:
    /** Milliseconds of a steady clock. */
    using Clock = std::function<int64_t()>;
    /** Called whenever what the player is told may have changed; `stored`: a run was
     *  stored (the board has changed). */
    using Changed = std::function<void(bool stored)>;

    static constexpr size_t kMaxPending = 50;
    static constexpr int kMaxFailures = 5;
    static constexpr int64_t kFirstRetryMs = 15000;
    static constexpr int64_t kLastRetryMs = 600000;

    /** Starts sending the runs kept from earlier. */
    Policy(Options options, Store& store, Transport& transport, Clock clock, Log log,
           Changed changed = {});
    ~Policy();
    Policy(const Policy&) = delete;
    Policy& operator=(const Policy&) = delete;

    /** A new game started: it gets a token of its own (asked now, kept once given), and an
     *  earlier game's token is forgotten. */
    void gameStarted();
    /** A game ended: its replay is kept, then sent with its token and the name entered
     *  (the board name goes first: the server takes the name in the replay for a run that
     *  made the player's table). */
    void gameFinished(const std::vector<uint8_t>& replay, const std::string& name);
    /** Sends the runs kept now instead of at the next retry. */
    void retryNow();
    /** Starts what is due (a retry); call it at nextWake() or at any time. */
    void poll();
    /** The clock's time at which poll() has something to do; 0 for none. */
    int64_t nextWake() const { return retryAt_; }
    /** Nothing in flight: no request waits for an answer. */
    bool idle() const { return !flushing_ && asks_ == 0; }

    void setSending(bool sending);
    void setBoardName(const std::string& name);

    /** What the player is told of the runs to send: how many wait and why, the last
     *  refusal, the runs that could not be kept. Empty when there is nothing to say. */
    std::string status();
    size_t waiting() { return store_.pending().size(); }

  private:
    struct Game {
        std::string token;
        bool asking = false;
        std::string entry; ///< the run of this game that waits for its token
    };
    std::string nameOf(const Pending& run) const;
    void flush();
    void sendNext();
    void tokenAnswered(const std::shared_ptr<Game>& game, const Answer& answer);
    void runAnswered(Pending run, const Answer& answer);
    void endRound();
    void retryLater(long seconds);
    void refused(const std::string& reason);

    Options options_;
    Store& store_;
    Transport& transport_;
    const Clock clock_;
    const Log log_;
    const Changed changed_;
    /** Answers that come after the policy is gone are dropped. */
    std::shared_ptr<Policy*> self_;

    std::shared_ptr<Game> game_; ///< the game in progress, null for none
    int asks_ = 0;               ///< token requests in flight
    bool flushing_ = false;
    bool flushAgain_ = false;
    std::set<std::string> tried_; ///< runs sent in this round
    int64_t retryAt_ = 0;
    int64_t retryDelay_ = 0;
    std::string lastRefusal_;
    int dropped_ = 0;
};

// --- the desktop ---------------------------------------------------------------------

#ifndef __EMSCRIPTEN__

/** The spool in a folder: run-*.vbr beside run-*.txt (session=, name=, failures= lines),
 *  token, runs.txt. Whatever it finds there it reads without trusting it. */
class FileStore final : public Store {
  public:
    FileStore(std::string folder, Log log);
    std::vector<Pending> pending() override;
    Kept add(Pending* run, const std::vector<uint8_t>& replay) override;
    bool replay(const std::string& key, std::vector<uint8_t>* bytes) override;
    void update(const Pending& run) override;
    void remove(const std::string& key) override;
    std::string token() override;
    void setToken(const std::string& token) override;
    void stored(const StoredRun& run) override;

  private:
    const std::string folder_;
    const Log log_;
    uint64_t counter_ = 0;
};

/** The desktop's client: the policy on a thread of its own, with libcurl and the spool in
 *  a folder. The game's loop never waits for the network. */
class Client {
  public:
    /** `folder` is the data folder's online/ (created when missing). Starts the thread,
     *  which first sends the runs still waiting from earlier. */
    Client(Settings settings, std::string folder, Log log);
    /** Stops the thread: a request in flight is cut off within a moment, its run stays. */
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void gameStarted();
    void gameFinished(const std::vector<uint8_t>& replay, const std::string& name);
    void retryNow();

    /** Runs waiting in the folder. */
    size_t waiting() const;
    /** The token of the game in progress, empty when there is none (yet). */
    std::string token() const;
    /** Waits until the thread has nothing to do before the next retry; false on timeout. */
    bool waitIdle(std::chrono::milliseconds limit);

  private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool stopping_ = false;
    std::atomic<bool> stop_{false}; ///< read by the request in flight
    bool performing_ = false;       ///< a request is in flight
    std::unique_ptr<FileStore> store_;
    QueuedTransport transport_;
    std::unique_ptr<Policy> policy_;
    std::thread thread_;
};
#endif

} // namespace board
