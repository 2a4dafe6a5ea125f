#pragma once
// An Ed25519 implementation independent of the program's own code paths (OpenSSL's EVP interface), to
// check what the program signs and derives.

#include <string>
#include <string_view>

namespace varnel::cli::testing {

// The 32-byte public key of a 32-byte seed.
std::string openssl_public_key(std::string_view seed);
// Whether `signature` (64 bytes) is a valid Ed25519 signature of `message` under `public_key` (32 bytes).
bool openssl_verify(std::string_view public_key, std::string_view message, std::string_view signature);
// Lowercase hex SHA-256.
std::string openssl_sha256_hex(std::string_view bytes);

}  // namespace varnel::cli::testing
