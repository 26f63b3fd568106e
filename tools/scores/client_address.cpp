/** @file client_address.cpp  Client addresses and trusted proxies. */
#include "client_address.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstring>

// Works out which address a request is counted under. Text is parsed into one 16-byte form for
// both address families, so blocks and equality need no separate cases. ProxyTrust is configured
// first with the trusted blocks; client() then picks the sender's address from the peer and the
// forwarded hops, and rateKey turns an address into a counting key.
bool IpAddress::isV4() const
{
    static const uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(bytes.data(), prefix, sizeof prefix) == 0;
}

std::optional<IpAddress> parseIpAddress(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    // 45 characters is the longest textual IPv6 address, one ending in dotted IPv4.
    if (text.empty() || text.size() > 45) return std::nullopt;
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    IpAddress address;
    in_addr v4{};
    // An IPv4 address typed in its mapped IPv6 form fails here but parses below to the same 16
    // bytes, so both spellings compare equal.
    if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
        address.bytes[10] = 0xff;
        address.bytes[11] = 0xff;
        std::memcpy(address.bytes.data() + 12, &v4, 4);
        return address;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
        std::memcpy(address.bytes.data(), &v6, 16);
        return address;
    }
    return std::nullopt;
}

bool IpBlock::contains(const IpAddress& address) const
{
    int bits = prefixBits;
    for (size_t i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
        // Whole bytes are compared until fewer than 8 bits remain: a prefix of 100 checks 12
        // bytes, then the top 4 bits with mask 0xf0. A prefix of 0 matches every address.
        const uint8_t mask = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
        if ((address.bytes[i] & mask) != (base.bytes[i] & mask)) return false;
    }
    return true;
}

std::optional<IpBlock> parseIpBlock(std::string_view text)
{
    const size_t slash = text.find('/');
    const auto address = parseIpAddress(text.substr(0, slash));
    if (!address) return std::nullopt;
    IpBlock block{*address, 128};
    if (slash == std::string_view::npos) return block;
    const std::string_view bitsText = text.substr(slash + 1);
    int bits = -1;
    const auto r = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
    // The pointer test refuses trailing characters such as "24x"; an empty length fails with an
    // error code.
    if (r.ec != std::errc() || r.ptr != bitsText.data() + bitsText.size()) return std::nullopt;
    const int maxBits = address->isV4() ? 32 : 128;
    if (bits < 0 || bits > maxBits) return std::nullopt;
    // IPv4 lengths shift past the 96 fixed bits of the mapped form, so /24 becomes 120.
    block.prefixBits = address->isV4() ? 96 + bits : bits;
    return block;
}

bool ProxyTrust::configure(const std::vector<std::string>& entries, std::string* error)
{
    // A new call replaces the earlier list; with no entries, no peer is trusted.
    blocks_.clear();
    for (const std::string& entry : entries) {
        const auto block = parseIpBlock(entry);
        if (!block) {
            *error = "not an address or address block: " + entry;
            return false;
        }
        blocks_.push_back(*block);
    }
    return true;
}

bool ProxyTrust::trusts(const IpAddress& address) const
{
    for (const IpBlock& block : blocks_)
        if (block.contains(address)) return true;
    return false;
}

namespace {

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<IpAddress> ProxyTrust::client(std::string_view peer,
                                            const std::vector<std::string>& forwardedFor) const
{
    const auto peerAddress = parseIpAddress(peer);
    // For an untrusted peer the header is ignored; an unparsable peer gives an empty optional.
    if (!peerAddress || !trusts(*peerAddress)) return peerAddress;

    // Every hop of every header value, left to right; then walk them from the right.
    std::vector<std::string_view> hops;
    for (const std::string& value : forwardedFor) {
        std::string_view rest = value;
        while (true) {
            const size_t comma = rest.find(',');
            // The views point into forwardedFor, which outlives them. An empty piece is kept as a
            // hop, and it will stop the walk.
            hops.push_back(trim(rest.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    IpAddress current = *peerAddress;
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        const auto address = parseIpAddress(*hop);
        if (!address) break;
        current = *address;
        // With a trusted peer and hops "X, C, P" where only P is trusted, the walk passes P and
        // returns C; X is never read. If every hop is trusted, the leftmost is returned.
        if (!trusts(current)) break;
    }
    return current;
}

std::string rateKey(const IpAddress& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.isV4()) {
        inet_ntop(AF_INET, address.bytes.data() + 12, text, sizeof text);
        return text;
    }
    // The last 8 bytes stay zero, so all addresses of one /64 network give the same key.
    uint8_t network[16] = {};
    std::memcpy(network, address.bytes.data(), 8);
    inet_ntop(AF_INET6, network, text, sizeof text);
    return std::string(text) + "/64";
}
