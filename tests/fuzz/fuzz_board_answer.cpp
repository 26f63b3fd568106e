/** @file fuzz_board_answer.cpp  Any bytes as the board server's answer to the desktop
 *  client: a status (the first byte picks one the client tells apart), header lines up to
 *  an empty line, then the body. The client reads them as it reads a real answer: the
 *  Retry-After of every header line, the start token, the stored run of a 201 and the
 *  reason of a refusal. Nothing a server sends may stop the game or read past what it
 *  sent. */
#include "app/board_client.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
constexpr long kStatuses[] = {201, 400, 409, 413, 422, 429, 500, 503};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const long status = kStatuses[data[0] % 8];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t headEnd = rest.find("\r\n\r\n");
    const std::string_view head = rest.substr(0, headEnd);
    const std::string body(headEnd == std::string_view::npos ? "" : rest.substr(headEnd + 4));

    for (size_t at = 0; at <= head.size();) {
        const size_t end = std::min(head.find("\r\n", at), head.size());
        const long seconds = board::retryAfterOf(head.substr(at, end - at));
        if (seconds < -1 || seconds > 99999999) std::abort(); // at most eight digits
        at = end + 2;
    }

    const std::string token = board::tokenOfAnswer(status, body);
    if (status != 201 && !token.empty()) std::abort();

    board::StoredRun run;
    if (board::readStoredRun(body, &run) && body.find("\"id\"") == std::string::npos &&
        body.find("\\u") == std::string::npos)
        std::abort(); // a run is stored only under the id the server gave

    const std::string reason = board::reasonOfAnswer(status, body);
    if (reason.empty() && body.find("\"error\"") == std::string::npos &&
        body.find("\\u") == std::string::npos)
        std::abort(); // no reason of its own: the status is the reason
    return 0;
}
