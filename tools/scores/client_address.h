/** @file client_address.h  Who sent a request: the peer's address, or the client named in
 *  X-Forwarded-For when the peer is a proxy the settings trust, and the key a client's
 *  submissions are counted under. */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/** An IPv4 or IPv6 address; IPv4 is held as its IPv4-mapped IPv6 form (::ffff:a.b.c.d). */
struct IpAddress {
    std::array<uint8_t, 16> bytes{};
    bool isV4() const;
    bool operator==(const IpAddress&) const = default;
};

/** Parses a literal address ("192.0.2.1", "2001:db8::1", "[2001:db8::1]"). */
std::optional<IpAddress> parseIpAddress(std::string_view text);

/** An address block: "192.0.2.0/24", "2001:db8::/32", or one address. */
struct IpBlock {
    IpAddress base;
    int prefixBits = 128; ///< of the 128-bit form
    bool contains(const IpAddress& address) const;
};
std::optional<IpBlock> parseIpBlock(std::string_view text);

class ProxyTrust {
  public:
    /** Fails (false, *error set) on an entry that is not an address or block. */
    bool configure(const std::vector<std::string>& entries, std::string* error);

    /** The client of a request that came from `peer` with these X-Forwarded-For header
     *  values (in the order received). The header counts only when the peer is trusted; it
     *  is then read from the right, past the trusted proxies, and the first address that
     *  is not one of them is the client. An entry that is not an address stops the walk
     *  at the last proxy trusted so far. A peer that cannot be parsed is returned as is. */
    std::optional<IpAddress> client(std::string_view peer,
                                    const std::vector<std::string>& forwardedFor) const;

    bool trusts(const IpAddress& address) const;

  private:
    std::vector<IpBlock> blocks_;
};

/** The key a client's submissions are counted under: the IPv4 address, or the /64 network
 *  of an IPv6 address (one customer's usual allocation, through which it can rotate). */
std::string rateKey(const IpAddress& address);
