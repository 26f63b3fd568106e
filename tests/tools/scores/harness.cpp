// Starting servers and databases for the score server's tests.
#include "harness.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives the tests what they run against: fresh databases, server processes, recorded or made-up
// replays, and raw sockets. A TestDatabase makes its storage, baseArgs or fakeArgs turns its URL
// into arguments, and ServerProcess::start runs the server with them and reads the chosen port
// from its first line of output. Tests then reach that port through client() or rawExchange and
// look behind the server with queryDatabase. Set-up trouble is recorded with ADD_FAILURE, which
// does not stop the test, so callers still check for a null server. The destructors stop the
// process and remove what was made, so a database has to outlive the server that uses it.
std::atomic<int> databaseCounter{0};

// An unreadable file gives an empty string, just as an empty one does. The callers that need a
// fixture's output take empty to mean that the fixture did not run.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes one statement that returns no rows, since a result with rows would count as a failure
// here. PostgreSQL refuses CREATE DATABASE and DROP DATABASE inside a transaction block, and
// several statements in one PQexec would form one.
void runAdmin(const std::string& conninfo, const std::string& sql)
{
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        ADD_FAILURE() << "PostgreSQL: " << PQerrorMessage(conn);
        PQfinish(conn);
        return;
    }
    PGresult* result = PQexec(conn, sql.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        ADD_FAILURE() << "PostgreSQL: " << sql << ": " << PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
}

} // namespace

void PrintTo(Backend backend, std::ostream* out)
{
    *out << (backend == Backend::SQLite ? "SQLite" : "PostgreSQL");
}

TempFolder::TempFolder()
{
    // mkdtemp overwrites the six X in this buffer, so it has to be a writable string, and the
    // folder's real name is read back from it.
    std::string pattern = (fs::temp_directory_path() / "vemra-scores-test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // The overload with an error code does not throw for a file it cannot remove, which would end
    // the program from a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

TestDatabase::TestDatabase(Backend backend) : backend_(backend)
{
    if (backend == Backend::SQLite) {
        std::string pattern = (fs::temp_directory_path() / "vemra-scores-db.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        folder_ = pattern;
        // queryDatabase cuts the prefix off again by its length, 7, so the two have to change
        // together.
        url_ = "sqlite:" + folder_ + "/scores.db";
        return;
    }
    // The cluster the fixture started; without it the test fails, it does not skip.
    const std::string urlFile = VEMRA_TEST_PG_URL_FILE;
    std::string base = readFile(urlFile);
    while (!base.empty() && (base.back() == '\n' || base.back() == '\r'))
        base.pop_back();
    if (base.empty()) {
        ADD_FAILURE() << "no PostgreSQL cluster: the fixture scores.pg_start did not start one ("
                      << urlFile << ")";
        // name_ is still empty here, which tells the destructor that there is no database to drop.
        return;
    }
    // The process id separates test programs running at once on the same cluster, and the counter
    // separates databases within one program: vemra_test_4711_0, then vemra_test_4711_1.
    name_ = "vemra_test_" + std::to_string(getpid()) + "_" + std::to_string(databaseCounter++);
    adminConninfo_ = base;
    runAdmin(adminConninfo_, "CREATE DATABASE " + name_);
    // Swaps the database name and keeps the query part: 9 is the length of "/postgres", so
    // ".../postgres?host=/tmp" becomes ".../vemra_test_4711_0?host=/tmp". The fixture's URL
    // therefore has to name the database postgres and carry a query.
    const size_t at = base.find("/postgres?");
    url_ = base.substr(0, at) + "/" + name_ + base.substr(at + 9);
    conninfo_ = url_;
}

TestDatabase::~TestDatabase()
{
    if (backend_ == Backend::SQLite) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    } else if (!name_.empty()) {
        // FORCE ends sessions that are still connected; without it one leftover connection would
        // make the drop fail.
        runAdmin(adminConninfo_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
}

std::string serverBinary() { return VEMRA_SCORES_SERVER; }
std::string fakeVerifier() { return VEMRA_FAKE_VERIFIER; }

std::vector<std::string> baseArgs(const TestDatabase& db)
{
    // The very high rate limit keeps 429 out of tests that are not about it. Tests append their
    // own settings behind these and count on the later one winning.
    return {"--db", db.url(), "--workers", "2", "--rate-limit", "100000", "--rate-burst", "100000"};
}

std::vector<std::string> fakeArgs(const TestDatabase& db)
{
    std::vector<std::string> args = baseArgs(db);
    args.insert(args.end(), {"--verifier", fakeVerifier()});
    return args;
}

std::string replayFolder() { return VEMRA_TEST_REPLAYS; }

std::string realReplay(const std::string& name)
{
    const std::string path = replayFolder() + "/" + name + ".vbr";
    const std::string bytes = readFile(path);
    if (bytes.empty())
        ADD_FAILURE() << "no replay " << path << ": the fixture scores.record_replays makes them";
    return bytes;
}

nlohmann::json expectedVerdict(const std::string& name)
{
    const std::string line = readFile(replayFolder() + "/" + name + ".expected");
    // With exceptions off, bad JSON gives a discarded value, which is no object, so the test gets
    // a failure with the text instead of a throw.
    nlohmann::json verdict = nlohmann::json::parse(line, nullptr, false);
    if (!verdict.is_object()) ADD_FAILURE() << "no verdict for " << name << ": " << line;
    return verdict;
}

std::string fakeReplay(const std::map<std::string, std::string>& fields)
{
    // The fake verifier splits a line at its first space, so a value may hold spaces but no line
    // break: {"act", "spin"} becomes "act spin".
    std::string text = "fake-replay\n";
    for (const auto& [key, value] : fields)
        text += key + " " + value + "\n";
    return text;
}

// Port 0 lets the kernel pick a free port, so servers can run side by side. When this returns null
// after the fork, the destructor of the half-made object still stops the child and removes its
// log.
std::unique_ptr<ServerProcess> ServerProcess::start(const std::vector<std::string>& args)
{
    auto server = std::unique_ptr<ServerProcess>(new ServerProcess);
    static std::atomic<int> counter{0};
    server->logPath_ = (fs::temp_directory_path() / ("vemra-scores-" + std::to_string(getpid()) +
                                                     "-" + std::to_string(counter++) + ".log"))
                           .string();
    std::vector<std::string> words = {serverBinary(), "--listen", "127.0.0.1:0"};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, which must not be changed or moved before
    // execv has used them.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps the pipe's ends out of other servers started meanwhile. The dup2 copies
    // in the child do not carry the flag, so its standard output survives execv.
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int log = open(server->logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out[1], 1);
        dup2(log, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Without closing this copy of the write end, a server that dies at once would give no end of
    // file, and the loop below would wait its full 120 s.
    close(out[1]);
    server->pid_ = pid;

    // The first line on its standard output names the address it serves.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    const size_t colon = line.find("127.0.0.1:");
    if (colon == std::string::npos) {
        ADD_FAILURE() << "the server did not start: " << line << "\n" << server->log();
        return nullptr;
    }
    server->port_ = std::atoi(line.c_str() + colon + 10);
    return server;
}

ServerProcess::~ServerProcess()
{
    if (pid_ > 0) stop();
    std::error_code ignored;
    fs::remove(logPath_, ignored);
}

httplib::Client ServerProcess::client() const
{
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(10);
    client.set_read_timeout(120);
    client.set_write_timeout(30);
    return client;
}

// Returns the raw wait status, not the exit code: 0 means a normal exit with code 0, while exit
// code 2 would come back as 512.
int ServerProcess::stop()
{
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const bool ended = waitFor(
        [&] {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            return done == pid_;
        },
        std::chrono::seconds(60));
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        ADD_FAILURE() << "the server did not stop on SIGTERM";
        pid_ = -1;
        return -1;
    }
    // Once the process is reaped, its number may go to another one, so a later stop or kill9 must
    // find -1 and send no signal.
    pid_ = -1;
    return status;
}

void ServerProcess::kill9()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string ServerProcess::log() const { return readFile(logPath_); }

int connectTo(int port, const char* source)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to a chosen loopback address with port 0 makes the server see a different client
    // address, while the kernel still picks the port.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        close(fd);
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends first and reads afterwards; `limit` covers only the reading. If the server answers but
// keeps the connection open, the call lasts the whole limit, so callers ask for "Connection:
// close" or expect a refusal that closes.
std::string rawExchange(int port, const std::string& bytes, std::chrono::milliseconds limit,
                        bool* closed, const char* source)
{
    if (closed != nullptr) *closed = false;
    const int fd = connectTo(port, source);
    if (fd < 0) return "";
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A failed send is not the end: the server may have refused and closed before taking
        // everything, and its answer can still be read below.
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string response;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (closed != nullptr) *closed = true;
            break;
        }
        response.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return response;
}

int rawStatus(const std::string& response)
{
    // Nine characters of "HTTP/1.1 " and three digits make the 12 that the status needs.
    if (response.rfind("HTTP/1.1 ", 0) != 0 || response.size() < 12) return 0;
    return std::atoi(response.c_str() + 9);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock is looked at, so it runs at least once, and counts
    // if it holds even when that try ran past the limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/** Runs one statement on the test database directly and returns the first column of
 *  every row as text. */
std::vector<std::string> queryDatabase(const TestDatabase& db, const std::string& sql)
{
    std::vector<std::string> rows;
    if (db.backend() == Backend::SQLite) {
        sqlite3* handle = nullptr;
        sqlite3_open(db.url().substr(7).c_str(), &handle);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            ADD_FAILURE() << sqlite3_errmsg(handle);
        // A statement that failed to prepare stays null and is skipped. A NULL column is returned
        // as an empty string, since a std::string cannot be built from a null pointer.
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            rows.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(statement);
        sqlite3_close(handle);
        return rows;
    }
    PGconn* conn = PQconnectdb(db.conninfo().c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        ADD_FAILURE() << PQerrorMessage(conn);
    for (int i = 0; status == PGRES_TUPLES_OK && i < PQntuples(result); ++i)
        rows.push_back(PQgetvalue(result, i, 0));
    PQclear(result);
    PQfinish(conn);
    return rows;
}
