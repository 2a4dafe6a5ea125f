// Base64 encoding, and the canonical decoder with the order in which it reports a fault; the fixed error texts.

#include "platform/base64.h"

#include <array>

namespace varnel::base64 {
namespace {

// Turns bytes into groups of four symbols and back, with one alphabet string behind both
// directions: encode indexes it, and decode uses the inverse table built from it at compile time.
// decode converts the quads in front in a plain loop and handles the final quad apart, because
// padding may stand only there. The first fault found ends decoding and comes back as a
// DecodeError, whose to_string gives the text; the output so far is dropped.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

// Filled with kInvalid first because 0 is a real value, that of 'A'. '=' is not in the alphabet
// and stays invalid, so decode has to test for padding before it looks up a byte of the final
// quad.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

DecodeError invalid_byte(std::size_t offset, char b) {
  return {DecodeError::Kind::InvalidByte, offset, static_cast<std::uint8_t>(b)};
}

}  // namespace

std::string DecodeError::to_string() const {
  switch (kind) {
    case Kind::InvalidByte:
      return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
    case Kind::InvalidLength: return "Invalid input length: " + std::to_string(offset);
    case Kind::InvalidLastSymbol:
      return "Invalid last symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
    case Kind::InvalidPadding: return "Invalid padding";
  }
  return {};
}

std::string encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  // A lone byte fills one symbol and two bits of the next, whose other four bits are zero: 0x41
  // gives 16 and 16, hence "QQ==".
  if (size - i == 1) {
    const std::uint32_t n = std::uint32_t{data[i]} << 16;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.append("==");
  } else if (size - i == 2) {
    const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kPad);
  }
  return out;
}

std::string encode(std::string_view bytes) {
  return encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Which fault is reported for input that breaks several rules, and with which figures, follows the
// order of checks below: a stray last byte of a length = 1 (mod 4) input first, then every symbol of the
// complete quads before the last one, then the final quad (misplaced padding, too few symbols, padding
// count, unused bits).
std::expected<std::string, DecodeError> decode(std::string_view in) {
  const std::size_t len = in.size();
  const std::size_t rem = len % 4;
  // One left-over symbol holds only 6 bits, so this length cannot decode. Looking at the last byte
  // first lets a newline after "QUJD" be reported as symbol 10 at offset 4.
  if (rem == 1) {
    const char last = in[len - 1];
    if (last != kPad && kTable[static_cast<unsigned char>(last)] == kInvalid)
      return std::unexpected(invalid_byte(len - 1, last));
  }
  // The last quad, complete or not, may hold padding; everything before it must be plain symbols.
  std::size_t body = len - rem;
  // Empty input also has rem 0; the size test keeps body from wrapping below zero.
  if (rem == 0 && body >= 4) body -= 4;

  std::string out;
  out.reserve(len / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t n = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const std::uint8_t v = kTable[static_cast<unsigned char>(in[i + j])];
      if (v == kInvalid) return std::unexpected(invalid_byte(i + j, in[i + j]));
      n = (n << 6) | v;
    }
    out.push_back(static_cast<char>(n >> 16));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n));
  }

  std::uint8_t morsels[4] = {0, 0, 0, 0};
  std::size_t morsel_count = 0;
  std::size_t padding = 0;
  std::size_t first_padding = 0;
  char last_symbol = 0;
  for (std::size_t k = body; k < len; ++k) {
    const char b = in[k];
    const std::size_t leftover_index = k - body;
    if (b == kPad) {
      // Even a single byte needs two symbols, so padding cannot start before index 2.
      if (leftover_index < 2) return std::unexpected(invalid_byte(k, b));
      if (padding == 0) first_padding = leftover_index;
      ++padding;
      continue;
    }
    // A symbol after padding puts the blame on the first '=': "QQ=Q" reports symbol 61 at offset
    // 2.
    if (padding > 0) return std::unexpected(invalid_byte(body + first_padding, kPad));
    const std::uint8_t v = kTable[static_cast<unsigned char>(b)];
    if (v == kInvalid) return std::unexpected(invalid_byte(k, b));
    last_symbol = b;
    morsels[morsel_count++] = v;
  }
  // A single left-over symbol ends here: "QUJDQ" reports 4 + 1 = 5.
  if (len != 0 && morsel_count < 2)
    return std::unexpected(DecodeError{DecodeError::Kind::InvalidLength, body + morsel_count, 0});
  // "QQ" counts 2 and "QQ=" counts 3, so both are refused; empty input counts 0 and passes.
  if ((padding + morsel_count) % 4 != 0) return std::unexpected(DecodeError{DecodeError::Kind::InvalidPadding});

  const std::size_t tail_bytes = morsel_count * 6 / 8;
  const std::uint32_t n = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                          (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
  // The symbols sit at the top of n, so all bits below the tail bytes must be zero. "QR==" has one
  // tail byte and leaves 0x100000 under the mask 0x00FFFFFF, so it is refused; otherwise it would
  // decode to the same byte as "QQ==".
  const std::uint32_t unused_mask = ~std::uint32_t{0} >> (tail_bytes * 8);
  if ((n & unused_mask) != 0)
    return std::unexpected(DecodeError{DecodeError::Kind::InvalidLastSymbol, body + morsel_count - 1,
                                       static_cast<std::uint8_t>(last_symbol)});
  for (std::size_t i = 0; i < tail_bytes; ++i) out.push_back(static_cast<char>(n >> (24 - 8 * i)));
  return out;
}

}  // namespace varnel::base64
