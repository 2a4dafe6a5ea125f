#pragma once
// Standard base64 (RFC 4648 alphabet with + and /), padded, decoded canonically: padding required and
// exact, unused bits of the last symbol zero, no white space. The error texts are fixed and reach users.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::base64 {

struct DecodeError {
  enum class Kind { InvalidByte, InvalidLength, InvalidLastSymbol, InvalidPadding };
  Kind kind;
  std::size_t offset = 0;  // InvalidByte, InvalidLastSymbol: offset; InvalidLength: the length figure
  std::uint8_t byte = 0;   // InvalidByte, InvalidLastSymbol

  // "Invalid symbol <b>, offset <i>.", "Invalid input length: <n>", "Invalid last symbol <b>, offset <i>."
  // or "Invalid padding".
  std::string to_string() const;
  std::vector<std::string> sources() const { return {}; }
};

std::string encode(std::string_view bytes);
std::string encode(const std::uint8_t* data, std::size_t size);
std::expected<std::string, DecodeError> decode(std::string_view text);

}  // namespace varnel::base64
