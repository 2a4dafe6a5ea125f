#pragma once
// The library's general error is varnel::Error (platform/error.h): a message and the chain of its
// sources. This header holds the error of the canonicalisation entry.

#include <string>
#include <vector>

#include "platform/error.h"

namespace varnel::error {

// Every variant displays as its fixed prefix followed by what it carries; only Canonicalization is
// ever produced. The error has no source: the carried text is the whole cause.
class Error {
 public:
  enum class Kind { Canonicalization, Signature, Keystore, Json, Io, HexDecode, Base64Decode, InvalidKeyMaterial };

  Error(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  static Error canonicalization(std::string text) { return {Kind::Canonicalization, std::move(text)}; }

  Kind kind() const noexcept { return kind_; }
  std::string to_string() const;
  std::vector<std::string> sources() const { return {}; }

 private:
  Kind kind_;
  std::string detail_;
};

}  // namespace varnel::error
