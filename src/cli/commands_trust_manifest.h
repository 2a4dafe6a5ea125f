#pragma once
// What the trust-manifest commands share beyond their handlers (declared in cli/commands.h).

#include <expected>
#include <string>
#include <string_view>

namespace varnel::cli {

// The 32-byte charter-release public key from its 64 hexadecimal digits. Errors: "the pinned
// charter-release public key is malformed: " followed by "not hex: {reason}" or "must decode to exactly
// 32 bytes".
std::expected<std::string, std::string> charter_release_public_key(std::string_view hex_text);

}  // namespace varnel::cli
