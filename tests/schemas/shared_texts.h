#pragma once
// Texts that several record tests share: the reader's messages they expect, and a digest text that reads.

#include <string>

namespace varnel::schemas::test {

// Ends of the reader's messages about a value it refuses, after the value.
inline const std::string kDigest = " is not a 64-char lowercase-hex SHA-256 digest";
inline const std::string kU64 = " is not a canonical decimal u64 string";
inline const std::string kSameNullness = "Lorim invariant same_nullness failed";

// The variants a channel and a value kind may name.
inline const std::string kChannelVariants = "one of `input`, `output`, `tool`, `session`, `cross_request`";
inline const std::string kValueKinds =
    "one of `boolean`, `integer`, `fixed_decimal`, `enum_value`, `string`, `array`, `duration`, `path`";

// 64 lowercase hex digits: a SHA-256 digest as records write it.
inline const std::string kHex(64, 'a');

}  // namespace varnel::schemas::test
