/** @file crypto.h  Digests and random session tokens (OpenSSL's SHA-256, the kernel's
 *  random numbers). */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using Digest = std::array<uint8_t, 32>;

/** SHA-256 of the bytes. */
Digest sha256(std::string_view bytes);

/** A new session token: 32 random bytes as 64 lowercase hexadecimal digits. Throws
 *  std::runtime_error when the system has no random bytes to give. */
std::string newSessionToken();

/** True for text shaped like a session token (64 lowercase hexadecimal digits). */
bool isSessionTokenShape(std::string_view text);

/** Lowercase hexadecimal digits of the bytes. */
std::string toHex(const uint8_t* bytes, size_t size);

/** The digest written as 64 hexadecimal digits (either case); nothing for other text. */
std::optional<Digest> digestFromHex(std::string_view hex);
