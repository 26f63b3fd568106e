/** @file http_server.h  The score server's HTTP/1.1 layer, on Boost.Beast over Boost.Asio.
 *
 *  A few I/O threads run every connection asynchronously: a connection that waits (for
 *  its client, or for the application's answer) holds no thread. What a client controls
 *  is bounded before it costs anything: the request line (414), the number and the size
 *  of the header lines (431), the time from a request's first byte to the end of its
 *  head, the time its body may take, the silence allowed between two reads, the time an
 *  idle keep-alive connection is kept, the connections of one address and of all. A
 *  connection beyond the caps is closed at once, before anything of it is read.
 *
 *  The application sees each request twice: its head, before any body is read (to refuse
 *  it, or to say how much body it takes), and then the whole request. It answers through
 *  an HttpReply from any thread, at any later time; the answer is written by the
 *  connection's own I/O strand. */
#pragma once

#include "client_address.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct HttpLimits {
    size_t requestLineBytes = 8192;               ///< longer: 414
    size_t headBytes = 16384;                     ///< the request line and every header line: 431
    int headerLines = 100;                        ///< more header lines: 431
    std::chrono::milliseconds headTimeout{10000}; ///< from a request's first byte to its head's end
    std::chrono::milliseconds bodyTimeout{30000}; ///< from the head's end to the body's end
    std::chrono::milliseconds readTimeout{5000};  ///< the longest silence within a request
    std::chrono::milliseconds writeTimeout{5000}; ///< the longest stall of a write to the client
    std::chrono::milliseconds idleTimeout{5000};  ///< a connection waiting for its next request
    int maxConnections = 4096;                    ///< in all
    int maxPerAddress = 128;                      ///< of one client address (IPv6: its /64)
    int ioThreads = 2;
};

struct HttpRequest {
    std::string method;                                       ///< as sent ("GET", ...)
    std::string target;                                       ///< as sent
    std::string path;                                         ///< the target's path, %-decoded
    std::vector<std::pair<std::string, std::string>> query;   ///< decoded, in order
    std::vector<std::pair<std::string, std::string>> headers; ///< in order
    std::string peer; ///< the connection's peer address, as text
    std::string body; ///< decoded (Content-Encoding gzip or deflate)
    bool keepAlive = false;

    /** The first value of a header (names compared without case), or nullopt. */
    std::optional<std::string> header(std::string_view name) const;
    std::vector<std::string> headerValues(std::string_view name) const;
    size_t paramCount(std::string_view name) const;
    std::optional<std::string> param(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers; ///< besides the ones below
    std::string contentType;                                  ///< empty: none sent
    std::string body;
    /** A file to send as the body instead of `body` (the layer closes it): `fileLength`
     *  bytes from `fileOffset`. */
    int fileFd = -1;
    uint64_t fileOffset = 0;
    uint64_t fileLength = 0;
    bool headOnly = false; ///< the answer to HEAD: the headers of the body, not the body
    bool close = false;    ///< end the connection after this answer
};

/** The answer to one request: send() once, from any thread; later calls do nothing. When
 *  the last copy goes without an answer, the client gets 500. */
class HttpReply {
  public:
    struct State;
    explicit HttpReply(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void send(HttpResponse response) const;

  private:
    std::shared_ptr<State> state_;
};

/** What the application makes of a request's head. */
struct HeadDecision {
    /** Set: answer this at once (nothing of the body is read) and close the connection. */
    std::optional<HttpResponse> refusal;
    /** Bytes of (decoded) body taken; a body over it is read and dropped up to
     *  `drainLimit` bytes as sent, then answered 413 with `tooLarge`; past `drainLimit`
     *  it is cut off, also with 413. */
    size_t bodyLimit = 0;
    size_t drainLimit = 0;
    std::string tooLarge = "the body is larger than the limit";
    std::string undecodable = "the body's encoding is corrupted"; ///< 400
    /** A request with neither Content-Length nor chunks has its body until the client
     *  stops sending (as HTTP/1.0 had it); otherwise it has none. */
    bool bodyUntilClose = false;
};

class HttpHandler {
  public:
    virtual ~HttpHandler() = default;
    /** On an I/O thread, before any body is read: must not block. */
    virtual HeadDecision onHead(const HttpRequest& head) = 0;
    /** On an I/O thread, with the whole body: must not block (hand slow work on). */
    virtual void onRequest(HttpRequest&& request, HttpReply reply) = 0;
    /** The answer the layer gives for its own refusals (400, 408, 413, 414, 415, 431,
     *  500). */
    virtual HttpResponse refusal(int status, const std::string& reason) = 0;
};

class HttpServer {
  public:
    /** `exempt`: peers the per-address cap does not count (trusted proxies). */
    HttpServer(const HttpLimits& limits, HttpHandler& handler,
               std::function<bool(const IpAddress&)> exempt);
    ~HttpServer();

    /** Binds and listens; returns the port (the one asked for, or the system's choice for
     *  0), or -1. */
    int bind(const std::string& host, int port);
    /** Runs the I/O threads (this one among them) until stop(). */
    void serve();
    /** From any thread: accepts no more connections, and ends each connection after its
     *  answer in progress, if any. */
    void stopAccepting();
    /** Requests handed to the application whose answers are not written yet. */
    int inFlight() const;
    /** From any thread: stops accepting and ends every connection at once. */
    void stop();

    struct Counts {
        int connections = 0;
        int refused = 0; ///< connections closed at once by the caps, since the start
    };
    Counts counts() const;

    class Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

/** Decodes %XX escapes (and, with `plusIsSpace`, '+' as a space). False on a bad escape. */
bool percentDecode(std::string_view text, bool plusIsSpace, std::string* out);
