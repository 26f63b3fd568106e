/** @file http_server.cpp  Connections, their limits and their timers. */
#include "http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <zlib.h>

#include <atomic>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Header names compare without regard to case, by ASCII letters alone, so the result does not
// depend on the process's locale.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Brings a header value such as " GZip " to "gzip", so that it can be compared with the lowercase
// names of codings and expectations.
std::string lowerTrimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

/** A body's Content-Encoding, undone as it arrives, into at most `limit` bytes. */
class BodyDecoder {
  public:
    enum Coding { Identity, Gzip, Deflate };

    // inflateEnd() frees what inflateInit2() allocated and must run only if that succeeded, which
    // started_ records.
    ~BodyDecoder()
    {
        if (started_) inflateEnd(&z_);
    }
    void start(Coding coding, size_t limit, std::string* out)
    {
        coding_ = coding;
        limit_ = limit;
        out_ = out;
        if (coding == Identity) return;
        z_ = z_stream{};
        // 15 + 32: a zlib or a gzip header, found by the first bytes; deflate as HTTP names
        // it is the zlib format, though some clients send raw deflate (-15).
        started_ = inflateInit2(&z_, coding == Gzip ? 15 + 16 : 15 + 32) == Z_OK;
        // A failed start is treated like corrupt input: feed() drops what comes and complete() is
        // false, so the request ends in a refusal.
        if (!started_) corrupt_ = true;
    }
    /** Takes the next bytes as sent. */
    void feed(const char* data, size_t size)
    {
        // Once the result is settled as too large or unreadable, further bytes are dropped here,
        // so the connection can keep reading a body without storing it.
        if (over_ || corrupt_ || size == 0) return;
        if (coding_ == Identity) {
            // Tested before appending, so the output does not pass the limit: with a limit of 10
            // and 8 bytes held, 2 more fit and 3 mark the body as over.
            if (out_->size() + size > limit_) return markOver();
            out_->append(data, size);
            return;
        }
        if (ended_) {
            corrupt_ = true; // bytes after the end of the stream
            return;
        }
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z_.avail_in = static_cast<uInt>(size);
        char piece[16384];
        // Each turn inflates into a 16 KiB piece on the stack and tests the total before keeping
        // it. A small input that expands enormously is thus stopped within one piece of the limit
        // rather than unpacked in full.
        while (z_.avail_in > 0 && !ended_) {
            z_.next_out = reinterpret_cast<Bytef*>(piece);
            z_.avail_out = sizeof piece;
            const int r = inflate(&z_, Z_NO_FLUSH);
            // Z_BUF_ERROR means that no progress was possible this time, not that the data is bad,
            // so it does not mark the body corrupt.
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
                corrupt_ = true;
                return;
            }
            const size_t produced = sizeof piece - z_.avail_out;
            if (out_->size() + produced > limit_) return markOver();
            out_->append(piece, produced);
            if (r == Z_STREAM_END) ended_ = true;
            if (r == Z_BUF_ERROR && produced == 0) break;
        }
    }
    bool over() const { return over_; }
    /** Whether what came is a whole, readable coding of a body. */
    bool complete() const
    {
        if (corrupt_) return false;
        // A compressed body has to reach its end mark, else it was cut short. No bytes at all is
        // accepted as an empty body.
        return coding_ == Identity || ended_ || (z_.total_in == 0 && out_->empty());
    }

  private:
    // What was decoded so far is thrown away, since a body over the limit is refused and not
    // handed on in part.
    void markOver()
    {
        over_ = true;
        out_->clear();
    }
    Coding coding_ = Identity;
    size_t limit_ = 0;
    std::string* out_ = nullptr;
    // zlib's own state points back to this struct, so a decoder must stay where it is once
    // started.
    z_stream z_{};
    bool started_ = false;
    bool ended_ = false;
    bool corrupt_ = false;
    bool over_ = false;
};

constexpr size_t kReadPiece = 16384;
constexpr size_t kWritePiece = 65536;
/** After an answer that ends a connection, what the client still sends is read and
 *  dropped for this long, and up to this much, so that the close does not reset the
 *  connection before the client has read the answer. */
constexpr auto kLinger = std::chrono::seconds(2);
constexpr size_t kLingerBytes = 1 << 20;

} // namespace

// Turns "a%20b" into "a b" and "%41" into 4 * 16 + 1 = 65, 'A'. With plusIsSpace, as in a query,
// '+' is a space; in a path it stays '+'. On false, *out holds only the part decoded before the
// bad escape, so callers must replace it.
bool percentDecode(std::string_view text, bool plusIsSpace, std::string* out)
{
    out->clear();
    out->reserve(text.size());
    const auto hexValue = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits have to be inside the text: "%4" at the end fails here, before text[i +
            // 2] would be read out of range.
            if (i + 2 >= text.size()) return false;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out->push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out->push_back(' ');
        } else {
            out->push_back(c);
        }
    }
    return true;
}

// The first header of that name wins; headerValues() gives the repeated ones too, in the order
// received.
std::optional<std::string> HttpRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return std::nullopt;
}

std::vector<std::string> HttpRequest::headerValues(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) values.push_back(value);
    return values;
}

// Lets a caller notice a parameter given twice, which param() hides by returning the first. Unlike
// header names, parameter names are compared exactly.
size_t HttpRequest::paramCount(std::string_view name) const
{
    size_t count = 0;
    for (const auto& [key, value] : query)
        count += key == name;
    return count;
}

std::optional<std::string> HttpRequest::param(std::string_view name) const
{
    for (const auto& [key, value] : query)
        if (key == name) return value;
    return std::nullopt;
}

class Connection;

// What the connections share: the limits, the handler, the counts and the I/O context. The counts
// per address are guarded by countMutex; `stopping` and `inFlight` are atomics because other
// threads read them without that lock.
class HttpServer::Impl {
  public:
    Impl(const HttpLimits& limits, HttpHandler& handler,
         std::function<bool(const IpAddress&)> exempt)
        : limits(limits), handler(handler), exempt(std::move(exempt)), acceptRetry(ioc)
    {
    }

    void accept();
    void onAccept(const beast::error_code& error, tcp::socket socket);
    void release(const std::string& key, bool counted);

    HttpLimits limits;
    HttpHandler& handler;
    std::function<bool(const IpAddress&)> exempt;

    mutable std::mutex countMutex;
    std::unordered_map<std::string, int> perAddress;
    int connections = 0;
    int refused = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> inFlight{0};

    // Last, so that the connections it still holds go before the counts above.
    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    net::steady_timer acceptRetry;
    /** Keeps the I/O threads running while no connection has an operation under way (a
     *  request with the application, and the acceptor closed). */
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
};

/** The answer's way back: a copy is held by whoever works on the request. */
struct HttpReply::State {
    std::shared_ptr<Connection> connection;
    // Copies of a reply may be used on different threads; whoever first exchanges this to true
    // gives the answer.
    std::atomic<bool> sent{false};
    ~State();
};

// One client's socket, from accept to close. It goes round awaitRequest(), processHead(),
// processBody(), finishBody(), the handler, write() and afterAnswer(), one request at a time.
// Nothing owns it for good: the callback of the pending operation holds a shared_ptr, and while
// the application works the HttpReply::State does. When the last of them goes, the destructor
// gives its place back to the server.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(HttpServer::Impl& server, tcp::socket socket, std::string key, bool counted,
               std::string peer)
        : server_(server), limits_(server.limits), stream_(std::move(socket)), key_(std::move(key)),
          counted_(counted), peer_(std::move(peer)),
          buffer_(server.limits.headBytes + server.limits.requestLineBytes + 2 * kReadPiece)
    {
    }
    ~Connection()
    {
        settle();
        if (response_.fileFd >= 0) ::close(response_.fileFd);
        server_.release(key_, counted_);
    }

    void start() { awaitRequest(); }

    /** Writes the answer, from any thread (on this connection's strand). */
    void answer(HttpResponse response)
    {
        // The application may answer from its own thread, while the members belong to the socket's
        // strand; posting moves the work there. The captured shared_ptr keeps the connection alive
        // until it runs.
        net::post(stream_.get_executor(),
                  [self = shared_from_this(), r = std::move(response)]() mutable {
                      self->write(std::move(r));
                  });
    }
    /** The answer when the application gave none. */
    void answerFailure() { answer(server_.handler.refusal(500, "internal error")); }

  private:
    void awaitRequest();
    void processHead();
    void readHead();
    void onHead();
    void processBody();
    void readBody();
    void finishBody();
    void refuse(int status, const std::string& reason)
    {
        HttpResponse response = server_.handler.refusal(status, reason);
        // A refusal can come with part of the request still unread. Going on would take those
        // bytes for the start of a next request, so the connection ends.
        response.close = true;
        write(std::move(response));
    }
    void write(HttpResponse response);
    void writePiece();
    void afterAnswer();
    void linger();
    void lingerRead();
    /** The request handed to the application is answered (or never will be). */
    void settle()
    {
        // The flag makes a second call harmless: afterAnswer() and the destructor both settle, and
        // the server's count must go down once for each request handed over.
        if (inFlight_) --server_.inFlight;
        inFlight_ = false;
    }
    void closeNow()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    HttpServer::Impl& server_;
    const HttpLimits& limits_;
    beast::tcp_stream stream_;
    std::string key_;
    bool counted_;
    std::string peer_;
    // Its fixed maximum bounds what a client can make the server hold before parsing. prepare()
    // throws when asked for more than that, so readHead() and readBody() ask for no more than the
    // room left.
    beast::flat_buffer buffer_;

    // The request being read.
    std::optional<http::request_parser<http::buffer_body>> parser_;
    HttpRequest request_;
    HeadDecision decision_;
    Clock::time_point headDeadline_, bodyDeadline_;
    // How far processHead() has looked, so that a head arriving in many small reads is scanned
    // once and not from its start each time.
    size_t scanned_ = 0;
    size_t firstLine_ = 0; ///< the request line's length; 0 until its end is seen
    int headerLines_ = 0;
    bool lineEmpty_ = true; ///< nothing but '\r' since the last '\n'
    bool headEnd_ = false;
    BodyDecoder decoder_;
    // Counted without chunk framing but before Content-Encoding is undone; this is compared with
    // drainLimit, while the decoder holds the decoded size to bodyLimit.
    uint64_t bodyBytes_ = 0;
    bool untilClose_ = false;
    bool inFlight_ = false;
    char piece_[kReadPiece];

    // The answer being written.
    bool answering_ = false;
    bool closeAfter_ = false;
    std::string head_;
    HttpResponse response_;
    uint64_t bodySent_ = 0;
    // A member, since the bytes must stay in place until the asynchronous write has ended.
    std::string out_;
    size_t lingered_ = 0;
    Clock::time_point lingerUntil_;
};

// Runs when the last copy of the reply is gone. If nobody answered, the client gets a 500 instead
// of waiting for nothing.
HttpReply::State::~State()
{
    if (!sent.exchange(true) && connection) connection->answerFailure();
}

// The first call wins; later ones, and those on a reply without state, do nothing.
void HttpReply::send(HttpResponse response) const
{
    if (!state_ || state_->sent.exchange(true)) return;
    state_->connection->answer(std::move(response));
}

// Starts a request with a fresh parser, since a Beast parser reads a single message. It is called
// for the first request and again after each answer that keeps the connection.
void Connection::awaitRequest()
{
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headBytes));
    // Counted here, as sent and as decoded. (No boost::none: Beast 1.74 compares the
    // length with the empty limit and refuses every body.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    request_ = HttpRequest{};
    decision_ = HeadDecision{};
    scanned_ = 0;
    firstLine_ = 0;
    headerLines_ = 0;
    lineEmpty_ = true;
    headEnd_ = false;
    bodyBytes_ = 0;
    untilClose_ = false;
    // Bytes left over from the last read are a request sent without waiting for the answer. It has
    // already begun, so the head's clock starts now and no read is needed first; waiting for one
    // could stall until the idle timeout.
    if (buffer_.size() > 0) {
        headDeadline_ = Clock::now() + limits_.headTimeout;
        return processHead();
    }
    // An idle connection: it has idleTimeout to start its next request.
    stream_.expires_after(limits_.idleTimeout);
    stream_.async_read_some(buffer_.prepare(kReadPiece),
                            [self = shared_from_this()](beast::error_code error, size_t n) {
                                if (error) return self->closeNow();
                                self->buffer_.commit(n);
                                self->headDeadline_ = Clock::now() + self->limits_.headTimeout;
                                self->processHead();
                            });
}

void Connection::processHead()
{
    // The limits are checked on the bytes as they come, before the parser sees them.
    const auto* bytes = static_cast<const char*>(buffer_.data().data());
    const size_t size = buffer_.size();
    // Finds the head's end by the first empty line after the request line, with or without '\r'.
    // For "GET / HTTP/1.1", "Host: a", "Accept: b" and an empty line, firstLine_ becomes 16 (14
    // characters and CR LF) and headerLines_ 2. The loop stops just past that last '\n', so body
    // bytes in the same read are not counted.
    for (; scanned_ < size && !headEnd_; ++scanned_) {
        const char c = bytes[scanned_];
        if (c == '\n') {
            if (firstLine_ == 0) {
                firstLine_ = scanned_ + 1;
            } else if (lineEmpty_) {
                headEnd_ = true;
            } else {
                ++headerLines_;
            }
            lineEmpty_ = true;
        } else if (c != '\r') {
            lineEmpty_ = false;
        }
    }
    const size_t headSize = scanned_;
    // A line still without its end is measured by what has come so far, so an endless one is
    // refused early. firstLine_ includes the line's CR LF, hence the + 2.
    if ((firstLine_ == 0 && headSize > limits_.requestLineBytes) ||
        firstLine_ > limits_.requestLineBytes + 2)
        return refuse(414, "the request line is too long: the limit is " +
                               std::to_string(limits_.requestLineBytes) + " bytes");
    if (headerLines_ > limits_.headerLines)
        return refuse(431, "the request has more header lines than the limit of " +
                               std::to_string(limits_.headerLines));
    if (headSize > limits_.headBytes)
        return refuse(431, "the request's head is larger than the limit of " +
                               std::to_string(limits_.headBytes) + " bytes");
    if (!headEnd_) return readHead();

    beast::error_code error;
    // The parser gets exactly the head; the start of a body stays in buffer_ for processBody().
    const size_t used = parser_->put(net::buffer(buffer_.data().data(), headSize), error);
    if (error == http::error::header_limit)
        return refuse(431, "the request's head is larger than the limit of " +
                               std::to_string(limits_.headBytes) + " bytes");
    if (error || !parser_->is_header_done())
        return refuse(400, "the request is not one of HTTP/1.1");
    buffer_.consume(used);
    onHead();
}

// Two clocks limit the wait: each read has readTimeout, and the whole head has headDeadline_. The
// second is what ends a client that sends a byte now and then, which would renew the first without
// end.
void Connection::readHead()
{
    const auto now = Clock::now();
    if (now >= headDeadline_) return closeNow();
    stream_.expires_at(std::min(now + limits_.readTimeout, headDeadline_));
    const size_t room = std::min(kReadPiece, buffer_.max_size() - buffer_.size());
    stream_.async_read_some(buffer_.prepare(room),
                            [self = shared_from_this()](beast::error_code error, size_t n) {
                                if (error) return self->closeNow();
                                self->buffer_.commit(n);
                                self->processHead();
                            });
}

// Copies the parsed head into request_, lets the handler decide on it, then settles how the body
// is delimited and coded before any of it is read.
void Connection::onHead()
{
    const auto& message = parser_->get();
    request_.method = std::string(message.method_string());
    request_.target = std::string(message.target());
    for (const auto& field : message)
        request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request_.peer = peer_;
    request_.keepAlive = message.keep_alive();

    const std::string_view target = request_.target;
    const size_t question = target.find('?');
    // A path that cannot be decoded becomes empty and is left to the handler; a bad query key or
    // value is kept as it was sent.
    if (!percentDecode(target.substr(0, question), false, &request_.path)) request_.path.clear();
    if (question != std::string_view::npos) {
        std::string_view query = target.substr(question + 1);
        // Splits at '&', skipping empty parts: "a=1&&b" gives a with "1" and b with an empty
        // value. Only the first '=' divides, so "a=b=c" gives a the value "b=c".
        while (!query.empty()) {
            const size_t amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
            if (pair.empty()) continue;
            const size_t eq = pair.find('=');
            std::string key, value;
            if (!percentDecode(pair.substr(0, eq), true, &key)) key = pair.substr(0, eq);
            if (eq != std::string_view::npos && !percentDecode(pair.substr(eq + 1), true, &value))
                value = pair.substr(eq + 1);
            request_.query.emplace_back(std::move(key), std::move(value));
        }
    }

    // The handler sees the head first, so a request can be refused, and its body limits chosen,
    // before the body is taken in.
    decision_ = server_.handler.onHead(request_);
    if (decision_.refusal) {
        decision_.refusal->close = true;
        return write(std::move(*decision_.refusal));
    }
    const bool chunked = parser_->chunked();
    const auto length = parser_->content_length();
    // With neither a length nor chunks, HTTP/1.1 says that a request has no body. Where the
    // handler allows it, the bytes up to the client's end of sending are taken as one instead.
    untilClose_ = !chunked && !length && decision_.bodyUntilClose;
    const bool hasBody = chunked || (length && *length > 0) || untilClose_;
    if (!hasBody) return finishBody();

    BodyDecoder::Coding coding = BodyDecoder::Identity;
    if (const auto encoding = request_.header("Content-Encoding")) {
        const std::string name = lowerTrimmed(*encoding);
        if (name == "gzip" || name == "x-gzip") {
            coding = BodyDecoder::Gzip;
        } else if (name == "deflate") {
            coding = BodyDecoder::Deflate;
        } else if (!name.empty() && name != "identity") {
            return refuse(415, "the body's Content-Encoding is not one this server reads "
                               "(gzip, deflate)");
        }
    }
    // A declared length over drainLimit is refused before "100 Continue" is sent, so a client that
    // waits for leave does not send the body at all.
    if (length && *length > decision_.drainLimit) return refuse(413, decision_.tooLarge);
    decoder_.start(coding, decision_.bodyLimit, &request_.body);
    bodyDeadline_ = Clock::now() + limits_.bodyTimeout;
    // A client that waits for leave to send its body gets it at once.
    const auto expect = request_.header("Expect");
    if (expect && lowerTrimmed(*expect) == "100-continue") {
        // Static, because the asynchronous write reads it after this function has returned.
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        stream_.expires_after(limits_.writeTimeout);
        return net::async_write(stream_, net::buffer(kContinue),
                                [self = shared_from_this()](beast::error_code error, size_t) {
                                    if (error) return self->closeNow();
                                    self->processBody();
                                });
    }
    processBody();
}

// Takes what is in buffer_, then either finishes or asks readBody() for more. The parser removes
// the chunk framing and fills piece_; the decoder undoes the coding into request_.body.
void Connection::processBody()
{
    if (untilClose_) {
        bodyBytes_ += buffer_.size();
        decoder_.feed(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        buffer_.consume(buffer_.size());
    } else {
        while (!parser_->is_done()) {
            auto& body = parser_->get().body();
            body.data = piece_;
            body.size = sizeof piece_;
            beast::error_code error;
            const size_t used = parser_->put(buffer_.data(), error);
            buffer_.consume(used);
            // buffer_body reports need_buffer when piece_ is full. That is no failure: the next
            // turn offers the piece again, empty.
            if (error == http::error::need_buffer) error = {};
            const size_t got = sizeof piece_ - body.size;
            bodyBytes_ += got;
            decoder_.feed(piece_, got);
            if (error == http::error::need_more) break;
            if (error) return refuse(400, "the request's body is not one of HTTP/1.1");
            // Leaves the loop when a turn neither used input nor gave output, as it would
            // otherwise spin.
            if (used == 0 && got == 0) break;
        }
        if (parser_->is_done()) return finishBody();
    }
    if (bodyBytes_ > decision_.drainLimit) return refuse(413, decision_.tooLarge);
    readBody();
}

// The same two clocks as for the head: readTimeout for each read, bodyDeadline_ for the whole
// body.
void Connection::readBody()
{
    const auto now = Clock::now();
    if (now >= bodyDeadline_) return closeNow();
    stream_.expires_at(std::min(now + limits_.readTimeout, bodyDeadline_));
    const size_t room = std::min(kReadPiece, buffer_.max_size() - buffer_.size());
    // A full buffer that the parser takes nothing from, such as a chunk header without end, cannot
    // be resolved by reading on.
    if (room == 0) return refuse(400, "the request's body is not one of HTTP/1.1");
    stream_.async_read_some(buffer_.prepare(room),
                            [self = shared_from_this()](beast::error_code error, size_t n) {
                                // For a body without a length the end of the stream is its regular
                                // end; for others it means that the client left early.
                                if (error == net::error::eof && self->untilClose_)
                                    return self->finishBody();
                                if (error) return self->closeNow();
                                self->buffer_.commit(n);
                                self->processBody();
                            });
}

// Also reached directly from onHead() when there is no body. A body over bodyLimit but within
// drainLimit is refused only here, after it was read to its end, so that the client has finished
// sending when the 413 comes.
void Connection::finishBody()
{
    if (decoder_.over() || bodyBytes_ > decision_.drainLimit)
        return refuse(413, decision_.tooLarge);
    if (!decoder_.complete()) return refuse(400, decision_.undecodable);
    if (untilClose_) request_.keepAlive = false;
    stream_.expires_never(); // the application's time is not the client's
    // Set before the handler is called, because it may answer at once from another thread;
    // settle() takes the count back.
    inFlight_ = true;
    ++server_.inFlight;
    auto state = std::make_shared<HttpReply::State>();
    state->connection = shared_from_this();
    server_.handler.onRequest(std::move(request_), HttpReply(std::move(state)));
}

// Builds the head and starts sending. Answers of the application come here through answer(),
// refusals directly, and answering_ lets one through for each request.
void Connection::write(HttpResponse response)
{
    if (answering_) return;
    answering_ = true;
    // Decided now because the head has to announce it. Answers of 400 and above end the
    // connection, as do those written while the server is stopping.
    closeAfter_ =
        response.close || !request_.keepAlive || response.status >= 400 || server_.stopping.load();
    response_ = std::move(response);
    const uint64_t length = response_.fileFd >= 0 ? response_.fileLength : response_.body.size();
    const auto status = http::int_to_status(static_cast<unsigned>(response_.status));
    const beast::string_view reason = http::obsolete_reason(status);
    head_ = "HTTP/1.1 " + std::to_string(response_.status) + " " +
            std::string(reason.empty() ? beast::string_view("Unknown") : reason) + "\r\n";
    for (const auto& [name, value] : response_.headers)
        head_ += name + ": " + value + "\r\n";
    if (!response_.contentType.empty()) head_ += "Content-Type: " + response_.contentType + "\r\n";
    head_ += "Content-Length: " + std::to_string(length) + "\r\n";
    head_ += "X-Content-Type-Options: nosniff\r\n";
    if (closeAfter_)
        head_ += "Connection: close\r\n";
    else if (parser_ && parser_->get().version() < 11)
        head_ += "Connection: keep-alive\r\n";
    head_ += "\r\n";
    // The length is in the head by now, so a client asking for the head alone learns the size
    // without the body being sent.
    if (response_.headOnly) {
        response_.body.clear();
        response_.fileLength = 0;
    }
    bodySent_ = 0;
    writePiece();
}

// Sends up to 64 KiB and is called again when that has gone, so a large file is not held in
// memory. For a body of 150000 bytes the pieces are 65536, 65536 and 18928, the first with the
// head in front; the fourth call finds nothing left and goes to afterAnswer().
void Connection::writePiece()
{
    const bool fromFile = response_.fileFd >= 0;
    const uint64_t length = fromFile ? response_.fileLength : response_.body.size();
    const size_t size = static_cast<size_t>(std::min<uint64_t>(kWritePiece, length - bodySent_));
    out_ = std::move(head_);
    // A moved-from string has no specified content; clearing it ensures that the head is sent
    // once.
    head_.clear();
    if (fromFile && size > 0) {
        const size_t at = out_.size();
        out_.resize(at + size);
        const ssize_t n = pread(response_.fileFd, out_.data() + at, size,
                                static_cast<off_t>(response_.fileOffset + bodySent_));
        // Content-Length has been promised already, so a short read cannot be turned into an error
        // answer; closing early is how the client sees that the file is incomplete.
        if (n != static_cast<ssize_t>(size)) return closeNow(); // the file changed under us
    } else if (size > 0) {
        out_.append(response_.body, static_cast<size_t>(bodySent_), size);
    }
    bodySent_ += size;
    if (out_.empty()) return afterAnswer();
    // Each piece has writeTimeout to go: a client that stops reading is let go.
    stream_.expires_after(limits_.writeTimeout);
    net::async_write(stream_, net::buffer(out_),
                     [self = shared_from_this()](beast::error_code error, size_t) {
                         if (error) return self->closeNow();
                         self->writePiece();
                     });
}

void Connection::afterAnswer()
{
    settle();
    if (response_.fileFd >= 0) ::close(response_.fileFd);
    // Replacing the response also forgets the descriptor just closed. The destructor would
    // otherwise close that number again, when it may belong to another file.
    response_ = HttpResponse{};
    answering_ = false;
    if (closeAfter_) return linger();
    if (server_.stopping) return closeNow();
    awaitRequest();
}

// Ends the sending side first, so that the client sees the end of the answer, and then drops what
// still arrives. Closing with unread data would make TCP reset the connection, and the client
// could lose the answer.
void Connection::linger()
{
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    lingerUntil_ = Clock::now() + kLinger;
    buffer_.consume(buffer_.size());
    lingerRead();
}

void Connection::lingerRead()
{
    // A fixed moment, not a new span for each read, so that a client which keeps sending cannot
    // prolong the wait.
    stream_.expires_at(lingerUntil_);
    stream_.async_read_some(buffer_.prepare(kReadPiece),
                            [self = shared_from_this()](beast::error_code error, size_t n) {
                                self->lingered_ += n;
                                if (error || self->lingered_ > kLingerBytes)
                                    return self->closeNow();
                                self->buffer_.consume(self->buffer_.size());
                                self->lingerRead();
                            });
}

// Each socket gets a strand of its own, so one connection's handlers do not overlap even though
// several threads run the context.
void HttpServer::Impl::accept()
{
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code error, tcp::socket s) {
        onAccept(error, std::move(s));
    });
}

// Admits or turns away one client and then accepts the next. While stopping it returns without
// accepting again, which ends the chain.
void HttpServer::Impl::onAccept(const beast::error_code& error, tcp::socket socket)
{
    if (stopping || error == net::error::operation_aborted) return;
    if (error) {
        // Out of descriptors, most likely: wait a moment rather than spin.
        acceptRetry.expires_after(std::chrono::milliseconds(50));
        acceptRetry.async_wait([this](beast::error_code) { accept(); });
        return;
    }
    beast::error_code ignored;
    const auto remote = socket.remote_endpoint(ignored);
    std::string peer =
        remote.address().is_v6() && remote.address().to_v6().is_v4_mapped()
            ? net::ip::make_address_v4(net::ip::v4_mapped, remote.address().to_v6()).to_string()
            : remote.address().to_string();
    const auto address = parseIpAddress(peer);
    // An exempt address is free of the limit per address but still takes one of maxConnections.
    const bool counted = !(address && exempt && exempt(*address));
    const std::string key = address ? rateKey(*address) : peer;
    bool admitted = false;
    {
        // The lock ends with this block, before a Connection exists: its destructor calls
        // release(), which takes the same mutex.
        std::lock_guard lock(countMutex);
        int& mine = perAddress[key];
        if (connections < limits.maxConnections && (!counted || mine < limits.maxPerAddress)) {
            ++connections;
            if (counted) ++mine;
            admitted = true;
        } else {
            ++refused;
            // The lookup above made an entry for a new key; a refused client must not leave it
            // behind.
            if (mine == 0) perAddress.erase(key);
        }
    }
    if (admitted) {
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Connection>(*this, std::move(socket), key, counted, std::move(peer))
            ->start();
    } else {
        socket.close(ignored);
    }
    accept();
}

// Undoes what onAccept() counted, called once by each Connection's destructor. `counted` has to be
// the value used at admission, or the count for the address would drift.
void HttpServer::Impl::release(const std::string& key, bool counted)
{
    std::lock_guard lock(countMutex);
    --connections;
    if (!counted) return;
    const auto it = perAddress.find(key);
    if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
}

HttpServer::HttpServer(const HttpLimits& limits, HttpHandler& handler,
                       std::function<bool(const IpAddress&)> exempt)
    : impl_(std::make_unique<Impl>(limits, handler, std::move(exempt)))
{
}

HttpServer::~HttpServer() = default;

// Opens, binds and listens on the first address the host resolves to, and returns the port or -1.
// With port 0 the system chooses one, so the result is read back from the socket.
int HttpServer::bind(const std::string& host, int port)
{
    beast::error_code error;
    tcp::resolver resolver(impl_->ioc);
    const auto found = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || found.empty()) return -1;
    const tcp::endpoint endpoint = found.begin()->endpoint();
    tcp::acceptor& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (error) return -1;
    acceptor.set_option(net::socket_base::reuse_address(true), error);
    acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) {
        acceptor.close(error);
        return -1;
    }
    return acceptor.local_endpoint().port();
}

// Blocks until stop() is called, because the work guard keeps run() from returning when nothing is
// pending. bind() must have succeeded before.
void HttpServer::serve()
{
    impl_->work.emplace(impl_->ioc.get_executor());
    impl_->accept();
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is one of the I/O threads: ioThreads of 4 starts
    // three more.
    for (int i = 1; i < impl_->limits.ioThreads; ++i)
        threads.emplace_back([this] { impl_->ioc.run(); });
    impl_->ioc.run();
    for (std::thread& t : threads)
        t.join();
}

// Lets the requests under way finish: the I/O threads keep running, new clients are no longer
// admitted, and connections close after their current answer. inFlight() tells how many requests
// still wait for theirs.
void HttpServer::stopAccepting()
{
    impl_->stopping = true;
    net::post(impl_->ioc, [impl = impl_.get()] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
    });
}

int HttpServer::inFlight() const { return impl_->inFlight; }

// Ends run() in all threads, which lets serve() join them and return. Answers not yet written are
// abandoned, so waiting for inFlight() to reach 0 belongs before this.
void HttpServer::stop()
{
    impl_->stopping = true;
    impl_->ioc.stop();
}

HttpServer::Counts HttpServer::counts() const
{
    // One lock for both numbers, so that they belong to the same moment.
    std::lock_guard lock(impl_->countMutex);
    return {impl_->connections, impl_->refused};
}
