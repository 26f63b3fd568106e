// The score server's tests start the real vemraball-scores as a process, on a port of its
// choosing, against a fresh SQLite file or a fresh database in the PostgreSQL cluster that
// the fixture scores.pg_start started, and talk to it over HTTP.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

enum class Backend { SQLite, PostgreSQL };
void PrintTo(Backend backend, std::ostream* out);

/** A fresh, empty database for one test; removed when it ends. */
class TestDatabase {
  public:
    explicit TestDatabase(Backend backend);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    Backend backend() const { return backend_; }
    /** The --db setting of the server. */
    const std::string& url() const { return url_; }
    /** A connection string for libpq (PostgreSQL only). */
    const std::string& conninfo() const { return conninfo_; }

  private:
    Backend backend_;
    std::string url_;
    std::string conninfo_;
    std::string adminConninfo_;
    std::string name_;
    std::string folder_;
};

/** Runs one statement on the test database directly and returns the first column of
 *  every row as text. */
std::vector<std::string> queryDatabase(const TestDatabase& db, const std::string& sql);

/** A folder under the system's temporary folder, removed with everything in it. */
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

/** A running vemraball-scores. */
class ServerProcess {
  public:
    /** Starts the server with these arguments (besides --listen 127.0.0.1:0) and waits
     *  until it serves. Fails the test (and returns an empty pointer) when it does not. */
    static std::unique_ptr<ServerProcess> start(const std::vector<std::string>& args);
    ~ServerProcess();

    int port() const { return port_; }
    httplib::Client client() const;
    /** Stops it with SIGTERM and waits; returns its exit status (-1 when it had to be
     *  killed). */
    int stop();
    /** kill -9, and wait for it. */
    void kill9();
    /** What it wrote on its standard error so far. */
    std::string log() const;
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
};

/** Paths of the build: the server, the fake verifier. */
std::string serverBinary();
std::string fakeVerifier();

/** The arguments of a server on this database, verifying with the game's replay player,
 *  with generous limits (tests that are about a limit set their own after these). */
std::vector<std::string> baseArgs(const TestDatabase& db);
/** The same with the fake verifier, for what a real replay cannot make a verifier do. */
std::vector<std::string> fakeArgs(const TestDatabase& db);

/** A replay that the fixture scores.record_replays recorded with this build's runner
 *  (record_replays.sh lists them), and what the runner's --replay says of it. */
std::string realReplay(const std::string& name);
nlohmann::json expectedVerdict(const std::string& name);
/** The folder of those replays. */
std::string replayFolder();

/** A made-up replay for the fake verifier: "fake-replay\n" then "key value" lines. */
std::string fakeReplay(const std::map<std::string, std::string>& fields);

/** Sends raw bytes on a new connection (from the loopback address `source`) and returns
 *  everything the server sent until it closed the connection (then *closed is set) or
 *  `limit` passed. */
std::string rawExchange(int port, const std::string& bytes,
                        std::chrono::milliseconds limit = std::chrono::seconds(30),
                        bool* closed = nullptr, const char* source = "127.0.0.1");

/** A client socket connected to the server from the address `source` (any of
 *  127.0.0.0/8 is this machine), or -1. */
int connectTo(int port, const char* source = "127.0.0.1");

/** The status code of a raw HTTP response, or 0. */
int rawStatus(const std::string& response);

/** Waits until `condition` holds, checking every few milliseconds, for at most `limit`.
 *  Returns whether it held. */
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(60));
