#pragma once
// Hexadecimal: lowercase out, either case in. The error texts are fixed and reach users.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::hex {

struct DecodeError {
  enum class Kind { OddLength, InvalidCharacter };
  Kind kind;
  std::uint8_t byte = 0;     // InvalidCharacter: the offending byte
  std::size_t position = 0;  // InvalidCharacter: its offset in bytes

  // "Odd number of digits", or "Invalid character <c> at position <i>", <c> being the byte read as a
  // character and written as a character literal ('g', '\'', '\n', '\u{80}').
  std::string to_string() const;
  std::vector<std::string> sources() const { return {}; }
};

std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);
// The odd length is tested before any character.
std::expected<std::string, DecodeError> decode(std::string_view text);

}  // namespace varnel::hex
