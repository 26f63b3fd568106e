/** @file server.h  The score server's HTTP side: the API of docs/scores-api.md, the board's
 *  pages (board_pages.h) and, with a site folder, the web build beside it.
 *
 *  Connections are served by http_server.h's I/O threads, which never wait: every call
 *  of the storage runs on a small pool of threads of its own (--threads), and a run
 *  waiting for its verification holds no thread at all (the verifier pool calls back). */
#pragma once

#include "client_address.h"
#include "http_server.h"
#include "rate_limit.h"
#include "settings.h"
#include "storage.h"
#include "verifier.h"

#include <functional>
#include <memory>

/** The threads that read the board for the API, beside the `threads` of the runs. */
int readThreads(const ServerSettings& settings);

class ScoreServer : private HttpHandler {
  public:
    /** The storage and the pool must outlive the server. */
    ScoreServer(const ServerSettings& settings, const ProxyTrust& proxies, Storage& storage,
                VerifierPool& verifiers);
    ~ScoreServer() override;

    /** Binds the listening socket; returns the port bound (the one asked for, or the one
     *  the system chose for port 0), or -1. */
    int bind();
    /** Serves until stop() is called (from any thread). */
    bool serve();
    void stop();

  private:
    HeadDecision onHead(const HttpRequest& head) override;
    void onRequest(HttpRequest&& request, HttpReply reply) override;
    HttpResponse refusal(int status, const std::string& reason) override;

    /** Runs the task on the storage threads; a StorageError it throws is answered 503,
     *  anything else 500. */
    void onPool(const HttpReply& reply, std::function<void(const HttpReply&)> task);
    /** The same on the threads of the reads (the board, a run, its replay, the health):
     *  runs being submitted never queue before them. */
    void onReadPool(const HttpReply& reply, std::function<void(const HttpReply&)> task);
    class Tasks;
    void onPool(Tasks& tasks, const HttpReply& reply, std::function<void(const HttpReply&)> task);
    /** Takes one request from the client's allowance and sets *client to the key it is
     *  counted under; otherwise answers 429. */
    bool admit(const HttpRequest& req, const HttpReply& reply, std::string* client);
    void postSession(const HttpRequest& req, const HttpReply& reply);
    void postRun(HttpRequest req, HttpReply reply);
    void getBoard(const HttpRequest& req, const HttpReply& reply);
    /** A page of a board, from the cache of board pages (kept apart by `kind`) or read:
     *  `write` makes the body of the rows read, `answer` sends it. */
    void cachedBoard(const HttpReply& reply, const std::string& kind, bool timedOnly, int rows,
                     int64_t offset, std::function<std::string(const std::vector<BoardRow>&)> write,
                     std::function<void(std::string)> answer);
    /** The board's pages (board_pages.h): /board, and /runs/ID and /runs/ID/watch. */
    void getBoardPage(const HttpRequest& req, const HttpReply& reply);
    void getRunPage(const HttpRequest& req, const HttpReply& reply);
    void getRun(const HttpRequest& req, const HttpReply& reply, int64_t id);
    void getReplay(const HttpRequest& req, const HttpReply& reply, int64_t id);
    void getHealth(const HttpRequest& req, const HttpReply& reply);
    void getFile(const HttpRequest& req, const HttpReply& reply);

    ServerSettings settings_;
    ProxyTrust proxies_;
    Storage& storage_;
    VerifierPool& verifiers_;
    RateLimiter limiter_;
    RefusedReplays refused_;
    class BoardCache;
    std::unique_ptr<BoardCache> boardCache_;
    std::unique_ptr<Tasks> tasks_; ///< sessions and runs
    std::unique_ptr<Tasks> reads_; ///< the board, runs and replays read
    std::unique_ptr<HttpServer> http_;
};
