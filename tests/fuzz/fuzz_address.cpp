/** @file fuzz_address.cpp  Any bytes as the score server's client addresses: the first
 *  line the trusted proxies of its settings (comma-separated), the second the peer's
 *  address, each later line one X-Forwarded-For value. Every address read is one the text
 *  names (its rate key reads back to it or to its network), and the client found is the
 *  peer or an address of the header, never one made up. */
#include "client_address.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find(separator, at), text.size());
        parts.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

void checkAddress(const IpAddress& address)
{
    const std::string key = rateKey(address);
    if (address.isV4()) {
        const auto back = parseIpAddress(key);
        if (!back || !(*back == address)) std::abort();
    } else {
        const auto network = parseIpBlock(key);
        if (!network || network->prefixBits != 64 || !network->contains(address)) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> lines =
        split(std::string_view(reinterpret_cast<const char*>(data), size), '\n');
    const std::vector<std::string> entries = split(lines[0], ',');
    for (const std::string& entry : entries) {
        const auto block = parseIpBlock(entry);
        if (!block) continue;
        if (block->prefixBits < 0 || block->prefixBits > 128) std::abort();
        if (block->base.isV4() && block->prefixBits < 96) std::abort();
        if (!block->contains(block->base)) std::abort();
        checkAddress(block->base);
    }
    ProxyTrust trust;
    std::string error;
    if (!trust.configure(entries, &error) && error.empty()) std::abort();

    const std::string peer = lines.size() > 1 ? lines[1] : std::string();
    const std::vector<std::string> forwarded(lines.begin() + std::min<size_t>(2, lines.size()),
                                             lines.end());
    const auto peerAddress = parseIpAddress(peer);
    const auto client = trust.client(peer, forwarded);
    if (peerAddress.has_value() != client.has_value()) std::abort();
    if (!client) return 0;
    checkAddress(*client);
    if (!trust.trusts(*peerAddress) && !(*client == *peerAddress)) std::abort();
    if (!(*client == *peerAddress)) {
        // The client is one of the header's hops.
        bool named = false;
        for (const std::string& value : forwarded)
            for (const std::string& hop : split(value, ',')) {
                std::string_view h = hop;
                while (!h.empty() && (h.front() == ' ' || h.front() == '\t'))
                    h.remove_prefix(1);
                while (!h.empty() && (h.back() == ' ' || h.back() == '\t'))
                    h.remove_suffix(1);
                const auto address = parseIpAddress(h);
                named = named || (address && *address == *client);
            }
        if (!named) std::abort();
    }
    return 0;
}
