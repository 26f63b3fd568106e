/** @file board_client.h  The desktop's client of the online board (vemraball-scores).
 *
 *  Opt-in: it runs only when a server is set, in `online.cfg` (online_settings.h says where)
 *  or with `vemraball --scores-server URL`. When a game starts it asks the server for a start
 *  token; when the game has ended (after its name entry) its replay waits in the folder
 *  `online/` of the data folder until the server has it. Everything that talks to the
 *  server runs on a thread of its own: the game's loop never waits for the network. A run
 *  the server cannot take now (no connection, the server busy or limiting) stays and is
 *  sent again later, also by a later start of the program; a run the server refuses for
 *  good (not valid, already there) is dropped with the server's reason in the log.
 *
 *  online.cfg:
 *    # lines "key = value"; '#' starts a comment
 *    server = https://scores.example.org
 *    name = ABC      (the board name for a run that did not make the game's own table)
 *
 *  online/ holds run-*.vbr (a run waiting, beside run-*.txt with its token and name),
 *  token (the start token of the game in progress, so a suspended game keeps it) and
 *  runs.txt (one line per run the server stored: id, score in ms, name, timed or not). */
#pragma once

#include "frontend/board_name.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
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
/** The reason a refusal gives, or its status when it gives none. */
std::string reasonOfAnswer(long status, const std::string& body);
/** The seconds of a "Retry-After:" header line; -1 for another line or another value. */
long retryAfterOf(std::string_view headerLine);

/** How the client reports what happened (one line, without a newline). */
using Log = std::function<void(const std::string&)>;

class Client {
  public:
    /** `folder` is the data folder's online/ (created when missing). Starts the thread,
     *  which first sends the runs still waiting from earlier. */
    Client(Settings settings, std::string folder, Log log);
    /** Stops the thread: a request in flight is cut off within a moment, its run stays. */
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    /** A new game started: its start token is asked for in the background. */
    void gameStarted();
    /** A game ended: its replay waits in the folder and is sent in the background, with
     *  the game's token and the name entered (or the board name when none was). */
    void gameFinished(const std::vector<uint8_t>& replay, const std::string& name);
    /** Sends the waiting runs now instead of at the next retry. */
    void retryNow();

    /** Runs waiting in the folder. */
    size_t waiting() const;
    /** The token of the game in progress, empty when there is none (yet). */
    std::string token() const;
    /** Waits until the thread has nothing to do before the next retry; false on timeout. */
    bool waitIdle(std::chrono::milliseconds limit);

  private:
    void work();
    void askToken(uint64_t generation);
    /** Sends the waiting runs in order; false when the rest must wait for a retry. */
    bool sendWaiting();
    void writeToken(const std::string& token);

    const Settings settings_;
    const std::string folder_;
    const Log log_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool stopping_ = false;
    std::atomic<bool> stop_{false}; ///< read by a request in flight
    bool busy_ = true;
    bool sendWanted_ = true;
    uint64_t tokenWanted_ = 0; ///< the generation whose token is asked for, 0: none
    uint64_t generation_ = 0;  ///< one per game started or finished
    std::string token_;
    uint64_t runCounter_ = 0;
    std::chrono::steady_clock::time_point retryAt_{};
    std::chrono::seconds backoff_{0};
    std::thread thread_;
};

} // namespace board
