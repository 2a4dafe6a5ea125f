/*
 * Turns bytes into pairs of lowercase hex digits and back; decoding stops at the first fault and
 * returns a DecodeError, which can word itself for the user.
 */
#include "platform/hex.h"

#include "platform/unicode.h"

namespace varnel::hex {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Gives 0 to 15, or -1 for a byte that is no hex digit; 'b' gives 1 + 10 = 11.
int nibble(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodeError::to_string() const {
  if (kind == Kind::OddLength) return "Odd number of digits";
  // The byte stands for the character of the same number (U+0000 to U+00FF).
  return "Invalid character " + unicode::char_literal(byte) + " at position " + std::to_string(position);
}

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.resize(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // High half first: 0x2f becomes '2', then 'f'.
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

std::string encode(std::string_view bytes) {
  // Viewed as unsigned, so a byte of 0x80 or above cannot give a negative index into kDigits.
  return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::string, DecodeError> decode(std::string_view text) {
  // An even length guarantees that text[i + 1] exists in the loop; empty text decodes to an empty
  // string.
  if (text.size() % 2 != 0) return std::unexpected(DecodeError{DecodeError::Kind::OddLength});
  std::string out(text.size() / 2, '\0');
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]);
    // Testing the high digit first makes the reported position that of the leftmost bad byte: "zz"
    // reports 0, "0z" reports 1.
    if (hi < 0)
      return std::unexpected(DecodeError{DecodeError::Kind::InvalidCharacter, static_cast<std::uint8_t>(text[i]), i});
    const int lo = nibble(text[i + 1]);
    if (lo < 0)
      return std::unexpected(
          DecodeError{DecodeError::Kind::InvalidCharacter, static_cast<std::uint8_t>(text[i + 1]), i + 1});
    out[i / 2] = static_cast<char>((hi << 4) | lo);
  }
  return out;
}

}  // namespace varnel::hex
