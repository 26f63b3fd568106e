/** @file settings.h  The score server's settings, read from its command line. */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ServerSettings {
    std::string host = "127.0.0.1";
    int port = 8090; ///< 0: any free port (the one taken is printed)
    std::string db = "sqlite:vemraball-scores.db";
    std::string siteDir; ///< empty: no site

    int workers = 0;   ///< verifications at once; 0: one per CPU this process may use
    int queue = 32;    ///< runs that may wait for a worker before the server answers 503
    int threads = 16;  ///< threads that call the storage (each with its own connection)
    int ioThreads = 0; ///< threads of the connections; 0: one per CPU, at most 4

    /** The program that verifies a replay: replay on its standard input, the verdict on its
     *  standard output (see verifier.h). Empty: this program's own --verify-worker mode. */
    std::string verifier;
    /** CPU time of one verification: a three-minute game takes about 10 ms, and a replay
     *  may hold no more passes than its clock allows, so this is hours of play. */
    int verifyCpuSeconds = 2;
    int verifyMemoryMb = -1; ///< -1: the build's default (see defaultVerifyMemoryMb)
    /** The user verifiers run as when the server runs as root; empty: nobody. */
    std::string workerUser;

    /** Bytes of a submitted replay: the largest replay file the game's player reads (a
     *  three-minute game takes about 3 kB). */
    size_t bodyLimit = 1024 * 1024;
    int rateLimit = 30; ///< submissions and sessions a minute per client address
    int rateBurst = 10; ///< how many of them may come at once
    std::vector<std::string> trustedProxies; ///< addresses or CIDR blocks
    int readTimeoutSeconds = 5;              ///< the longest silence of a client sending a request
    int writeTimeoutSeconds = 5;             ///< the longest stall of a client reading an answer
    int headTimeoutSeconds = 10;             ///< from a request's first byte to the end of its head
    int bodyTimeoutSeconds = 30;             ///< from the end of the head to the end of the body
    int idleTimeoutSeconds = 5;              ///< a connection waiting for its (next) request
    size_t maxRequestLine = 8192;            ///< bytes of the request line (longer: 414)
    size_t maxHead = 16384;                  ///< bytes of the request line and headers (431)
    int maxHeaderLines = 100;                ///< header lines of a request (431)
    int maxConnections = 4096;               ///< open connections in all
    int maxPerAddress = 128;                 ///< open connections of one client address
    int64_t boardMaxOffset = 10000;          ///< the largest offset of GET /api/board
    int boardCacheMs = 1000;                 ///< how long a board page is answered from memory
    int verifyChargeMs = 100;                ///< one more of a client's allowance per this much CPU
    int refusedMemory = 4096;  ///< refused replays remembered (refused again unplayed)
    int sessionHours = 24;     ///< how long a session token stays valid: a long game and more
    int tokensPerAddress = 64; ///< unused valid tokens one client address may hold

    bool verifyWorker = false; ///< run as a verification worker, not as the server
    bool help = false;
    bool version = false;
};

/** The memory limit of a verification when none is set: 512 MB, or none in a build with
 *  AddressSanitizer, whose shadow memory takes terabytes of address space. */
int defaultVerifyMemoryMb();

/** Parses the command line (without the program's name). On an error returns false and
 *  sets *error to a one-line message. */
bool parseSettings(const std::vector<std::string>& args, ServerSettings* settings,
                   std::string* error);

/** The usage text of --help (and, after the reason, of a bad command line). */
const char* settingsUsage();
