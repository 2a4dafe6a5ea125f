// The display text of the canonicalisation entry's error: its variant's fixed prefix and the text it carries.

#include "core/error.h"

namespace varnel::error {

std::string Error::to_string() const {
  switch (kind_) {
    case Kind::Canonicalization: return "canonicalization error: " + detail_;
    case Kind::Signature: return "signature error: " + detail_;
    case Kind::Keystore: return "keystore error: " + detail_;
    case Kind::Json: return detail_;
    case Kind::Io: return "io error: " + detail_;
    case Kind::HexDecode: return "hex decode error: " + detail_;
    case Kind::Base64Decode: return "base64 decode error: " + detail_;
    case Kind::InvalidKeyMaterial: return "invalid key material: " + detail_;
  }
  return {};
}

}  // namespace varnel::error
