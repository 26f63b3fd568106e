/** @file crypto.cpp  Digests and random session tokens. */
#include "crypto.h"

#include <openssl/evp.h>

#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

// Supplies SHA-256 digests, random session tokens and the hexadecimal text for both.
// newSessionToken encodes its bytes with toHex, and isSessionTokenShape accepts exactly the form
// that produces. digestFromHex turns text back into a digest. OpenSSL or system failures throw,
// while malformed text gives an empty optional or false.
Digest sha256(std::string_view bytes)
{
    Digest digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

std::string toHex(const uint8_t* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first: 0x3f becomes "3f".
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 15]);
    }
    return hex;
}

std::string newSessionToken()
{
    uint8_t bytes[32];
    size_t have = 0;
    while (have < sizeof bytes) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from what it has until all 32 are filled.
        const ssize_t got = getrandom(bytes + have, sizeof bytes - have, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random bytes for a session token");
        }
        have += static_cast<size_t>(got);
    }
    return toHex(bytes, sizeof bytes);
}

std::optional<Digest> digestFromHex(std::string_view hex)
{
    if (hex.size() != 64) return std::nullopt;
    const auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Digest digest{};
    for (size_t i = 0; i < digest.size(); ++i) {
        const int high = value(hex[2 * i]);
        const int low = value(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "a7" gives 10 * 16 + 7 = 167.
        digest[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return digest;
}

bool isSessionTokenShape(std::string_view text)
{
    if (text.size() != 64) return false;
    // Capitals are refused here, though digestFromHex takes them, because tokens are written in
    // lower case only.
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
