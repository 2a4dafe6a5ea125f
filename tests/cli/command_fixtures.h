#pragma once
// Keys and expected lines that several command tests share.

#include <string>
#include <string_view>

#include "cli/output.h"
#include "platform/hex.h"
#include "platform/json/writer.h"

namespace varnel::cli::testing {

// The secret keys of RFC 8032's first and second Ed25519 test vectors, as seed files hold them.
inline const std::string kRfc8032Test1SeedHex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline const std::string kRfc8032Test2SeedHex = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";

// A seed of 32 bytes of value `n`, in hex.
inline std::string seed_hex(int n) { return hex::encode(std::string(32, static_cast<char>(n))); }

// A refusal envelope line, written out by hand so that it does not depend on the program's writer.
inline std::string refusal(std::string_view code, std::string_view message) {
  return R"({"error_code":")" + std::string(code) + R"(","message":")" + std::string(message) + "\",\"ok\":false}\n";
}

// A refusal envelope line as the program's own writer makes it.
inline std::string refusal_line(std::string_view code, const std::string& message) {
  return *json::write_canonical(refusal_object(CommandRefusal{code, message})) + "\n";
}

}  // namespace varnel::cli::testing
