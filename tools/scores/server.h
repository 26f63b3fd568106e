/** @file server.h  The score server's HTTP side: the API of docs/scores-api.md and, with a
 *  site folder, the web build beside it. */
#pragma once

#include "client_address.h"
#include "rate_limit.h"
#include "settings.h"
#include "storage.h"
#include "verifier.h"

#include <memory>

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
} // namespace httplib

class ScoreServer {
  public:
    /** The storage and the pool must outlive the server. */
    ScoreServer(const ServerSettings& settings, const ProxyTrust& proxies, Storage& storage,
                VerifierPool& verifiers);
    ~ScoreServer();

    /** Binds the listening socket; returns the port bound (the one asked for, or the one
     *  the system chose for port 0), or -1. */
    int bind();
    /** Serves until stop() is called (from any thread). */
    bool serve();
    void stop();

  private:
    /** The client's address as its allowance and its tokens are counted. */
    std::string clientKey(const httplib::Request& req) const;
    /** Takes one request from the client's allowance; otherwise answers 429. */
    bool admit(const httplib::Request& req, httplib::Response& res);
    void postSession(const httplib::Request& req, httplib::Response& res);
    void postRun(const httplib::Request& req, httplib::Response& res,
                 const httplib::ContentReader& reader);
    void getBoard(const httplib::Request& req, httplib::Response& res);
    void getRun(const httplib::Request& req, httplib::Response& res);
    void getReplay(const httplib::Request& req, httplib::Response& res);
    void getHealth(const httplib::Request& req, httplib::Response& res);

    ServerSettings settings_;
    ProxyTrust proxies_;
    Storage& storage_;
    VerifierPool& verifiers_;
    RateLimiter limiter_;
    class Http;
    std::unique_ptr<Http> http_;
};
