#pragma once
// The reader's and the number writer's scans of byte runs, eight bytes at a time while eight remain;
// each returns where the run stops or where fewer than eight bytes remain, and the caller's byte loop
// finishes the run.

#include <bit>
#include <cstdint>
#include <cstring>

namespace varnel::json::detail {

inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080;

// For eight bytes, a non-zero byte for each byte that ends the run: exactly where the lowest one is;
// bytes above it may be wrong.
inline std::uint64_t string_stops(std::uint64_t x) noexcept {
  const std::uint64_t quote = x ^ (kOnes * '"');
  const std::uint64_t backslash = x ^ (kOnes * '\\');
  // Below 0x20, a quote or a backslash, or 0x80 and above.
  return (((x - kOnes * 0x20) & ~x) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | x) & kHighBits;
}

inline std::uint64_t digit_stops(std::uint64_t x) noexcept {
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
  // A digit is 0x30..0x39: its high nibble is 3, and still 3 after adding 6.
  return ((x & kHighNibbles) ^ (kOnes * 0x30)) | (((x + kOnes * 6) & kHighNibbles) ^ (kOnes * 0x30));
}

template <std::uint64_t (*Stops)(std::uint64_t), class Byte>
const Byte* skip_run(const Byte* p, const Byte* end) noexcept {
  static_assert(sizeof(Byte) == 1);
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if (const std::uint64_t stops = Stops(x); stops != 0) {
      if constexpr (std::endian::native == std::endian::little) p += std::countr_zero(stops) / 8;
      break;
    }
    p += 8;
  }
  return p;
}

// Past printable ASCII other than '"' and '\\'.
template <class Byte>
const Byte* skip_plain_string_bytes(const Byte* p, const Byte* end) noexcept {
  return skip_run<string_stops>(p, end);
}

// Past ASCII digits.
template <class Byte>
const Byte* skip_digits(const Byte* p, const Byte* end) noexcept {
  return skip_run<digit_stops>(p, end);
}

}  // namespace varnel::json::detail
