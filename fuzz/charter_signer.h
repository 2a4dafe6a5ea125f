#pragma once
// The key the charter target signs with, and its checked-in seeds were signed with: a fixed test key
// (its seed the SHA-256 of a label), so that the target can tell a signature it knows from one it
// cannot have made. Never a key anything trusts.

#include <string_view>

#include "core/crypto.h"

namespace varnel::fuzz {

inline crypto::SigningKey key_from_label(std::string_view label) {
  const crypto::Digest seed = crypto::sha256_digest(label);
  return *crypto::SigningKey::from_seed_bytes(crypto::as_chars(seed));
}

inline crypto::SigningKey charter_signer() { return key_from_label("varnel-verify fuzz: charter signer"); }

}  // namespace varnel::fuzz
