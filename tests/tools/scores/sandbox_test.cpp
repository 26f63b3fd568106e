// The verifier's sandbox: what a verifier process gets from the server (environment,
// descriptors, user, network), and the worker's system-call filter, seen from inside a
// probe program that runVerifier starts as it starts the server's own worker.
#include "harness.h"
#include "sandbox.h"
#include "verifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/** A listening socket on 127.0.0.1, for the probe to try to reach. */
class Listener {
  public:
    Listener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size))
            ADD_FAILURE() << "no listening socket";
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(fd_); }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

VerifierProgram probe(const WorkerUser& user = WorkerUser())
{
    VerifierProgram program;
    program.path = VEMRA_SANDBOX_PROBE;
    program.cpuSeconds = 20;
    program.user = user;
    return program;
}

WorkerUser workerUser(const std::string& name = "")
{
    WorkerUser user;
    std::string error;
    EXPECT_TRUE(resolveWorkerUser(name, &user, &error)) << error;
    return user;
}

/** The probe's report, KEY=VALUE words after "probe". */
std::map<std::string, std::string> reportOf(const VerifierProgram& program, int port)
{
    const Verification v = runVerifier(program, "sandbox-probe report " + std::to_string(port));
    EXPECT_EQ(v.kind, Verification::Refused) << v.reason;
    std::map<std::string, std::string> fields;
    std::istringstream words(v.reason);
    std::string word;
    words >> word;
    EXPECT_EQ(word, "probe") << v.reason;
    while (words >> word) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

/** The names of the variables a verifier is given (none in a build without sanitizers). */
std::string givenEnvironment()
{
    std::string names;
    for (char* const* e = workerEnvironment(); *e != nullptr; ++e) {
        const std::string entry = *e;
        names += (names.empty() ? "" : ",") + entry.substr(0, entry.find('='));
    }
    return names;
}

TEST(Sandbox, VerifierGetsNothingOfTheServer)
{
    // What a host puts in the server's environment stays there.
    setenv("PGPASSWORD", "secret", 1);
    setenv("VEMRA_TEST_SECRET", "secret", 1);
    Listener listener;
    const auto report = reportOf(probe(workerUser()), listener.port());
    EXPECT_EQ(report.at("env"), givenEnvironment());
    EXPECT_EQ(givenEnvironment().find("PG"), std::string::npos);
    EXPECT_EQ(report.at("descriptors"), "0");
    EXPECT_EQ(report.at("no-new-privs"), "1");
    EXPECT_EQ(report.at("root-again"), "no");
    unsetenv("PGPASSWORD");
    unsetenv("VEMRA_TEST_SECRET");
}

TEST(Sandbox, RootServerRunsVerifiersAsAnUnprivilegedUserOffTheNetwork)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root changes users";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const WorkerUser user = workerUser();
    EXPECT_TRUE(user.change);
    EXPECT_EQ(user.uid, nobody->pw_uid);

    // From a folder that only root may enter: the program is started from the descriptor
    // the server opened, so the worker's user needs no way to its path.
    TempFolder folder;
    fs::permissions(folder.path(), fs::perms::owner_all);
    VerifierProgram program = probe(user);
    program.path = folder.path() + "/probe";
    fs::copy_file(VEMRA_SANDBOX_PROBE, program.path);

    Listener listener;
    const auto report = reportOf(program, listener.port());
    const std::string uid = std::to_string(nobody->pw_uid);
    const std::string gid = std::to_string(nobody->pw_gid);
    EXPECT_EQ(report.at("uid"), uid);
    EXPECT_EQ(report.at("euid"), uid);
    EXPECT_EQ(report.at("gid"), gid);
    EXPECT_EQ(report.at("egid"), gid);
    EXPECT_EQ(report.at("groups"), "0");
    EXPECT_EQ(report.at("root-again"), "no");
    // The system's users, not a namespace's (where every unmapped user looks like nobody).
    EXPECT_EQ(report.at("user-namespace"), "system");
    // Its own network namespace: the server's loopback is not there.
    EXPECT_EQ(report.at("network"), "none");

    // Another user by name.
    const passwd* other = getpwnam("daemon");
    if (other != nullptr && other->pw_uid != 0) {
        const auto daemon = reportOf(probe(workerUser("daemon")), listener.port());
        EXPECT_EQ(daemon.at("uid"), std::to_string(other->pw_uid));
    }
}

TEST(Sandbox, WorkerUserMustExistAndNotBeRoot)
{
    WorkerUser user;
    std::string error;
    EXPECT_FALSE(resolveWorkerUser("vemra-no-such-user", &user, &error));
    EXPECT_NE(error.find("vemra-no-such-user does not exist"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(resolveWorkerUser("root", &user, &error));
    EXPECT_NE(error.find("root"), std::string::npos) << error;

    // The server refuses to start, and says why.
    TempFolder folder;
    const std::string log = folder.path() + "/log";
    const std::string command = serverBinary() +
                                " --listen 127.0.0.1:0 --db sqlite:" + folder.path() +
                                "/db --worker-user vemra-no-such-user 2>" + log;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("--worker-user: the worker user vemra-no-such-user does not exist"),
              std::string::npos)
        << text;
}

TEST(Sandbox, FilteredWorkerStillWorks)
{
    const Verification v = runVerifier(probe(workerUser()), "sandbox-probe play");
    ASSERT_EQ(v.kind, Verification::Verified) << v.reason;
    EXPECT_EQ(v.score, 1u);
}

class ForbiddenCall : public testing::TestWithParam<const char*> {};

TEST_P(ForbiddenCall, KillsTheWorker)
{
    const Verification v =
        runVerifier(probe(workerUser()), std::string("sandbox-probe ") + GetParam());
    EXPECT_EQ(v.kind, Verification::Failed) << v.reason;
    EXPECT_EQ(v.reason, "the verifier broke its system-call filter (killed by SIGSYS)");
}

INSTANTIATE_TEST_SUITE_P(Calls, ForbiddenCall,
                         testing::Values("socket", "unix-socket", "exec", "fork", "thread",
                                         "open-write", "exec-memory", "kill-other"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST(Sandbox, ServerAnswers500AndLogsAWorkerThatBrokeItsFilter)
{
    TestDatabase db(Backend::SQLite);
    std::vector<std::string> args = baseArgs(db);
    args.insert(args.end(), {"--verifier", VEMRA_SANDBOX_PROBE});
    auto server = ServerProcess::start(args);
    ASSERT_NE(server, nullptr);
    const auto reply =
        server->client().Post("/api/runs", "sandbox-probe socket", "application/octet-stream");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500) << reply->body;
    EXPECT_TRUE(waitFor([&] {
        return server->log().find("verifier: the verifier broke its system-call filter") !=
               std::string::npos;
    })) << server->log();
    EXPECT_EQ(server->stop(), 0) << server->log();
}

} // namespace
