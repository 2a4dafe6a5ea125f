#pragma once
// Unicode helpers over UTF-8 text, with the character properties of Unicode 15.0 (as ICU 72 gives them),
// the same on every system the tool is built on.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::unicode {

bool is_valid_utf8(std::string_view bytes) noexcept;

// Where bytes first stop being UTF-8: the offset of the bad sequence and its length, counting the bytes
// that began a valid sequence and the one that broke it (1 to 3); a length of 0 when the bytes end inside
// a sequence that was valid so far.
struct Utf8Fault {
  std::size_t index = 0;
  std::size_t length = 0;
  friend bool operator==(const Utf8Fault&, const Utf8Fault&) = default;
};
std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes) noexcept;

// Number of Unicode scalar values of valid UTF-8 text (its bytes that are not continuation bytes).
std::size_t scalar_length(std::string_view utf8) noexcept;

// The text without leading and trailing White_Space characters.
std::string_view trim(std::string_view utf8) noexcept;

// Printable: any character whose general category is not Cc, Cf, Cs, Co, Cn, Zl, Zp or Zs, and the space.
bool is_printable(char32_t c) noexcept;
bool is_white_space(char32_t c) noexcept;
bool is_grapheme_extend(char32_t c) noexcept;
// The simple lower-case mapping of a character; the character itself where it has none.
char32_t simple_lowercase(char32_t c) noexcept;
// Lower case of valid UTF-8 text: each character's simple mapping, but U+0130 (capital I with dot above)
// becomes "i" and a combining dot above, its full mapping.
std::string lowercase(std::string_view utf8);

// The quoted debug form of a text: in double quotes; `"` and `\` preceded by a backslash; tab, carriage
// return, line feed and NUL as \t, \r, \n and \0; combining marks (Grapheme_Extend) and other characters
// that are not printable as \u{<lowercase hex>}; everything else as itself. `utf8` must be valid UTF-8.
std::string quoted(std::string_view utf8);

// The debug form of one character as a character literal: in single quotes, with `'` rather than `"`
// escaped, otherwise as in quoted().
std::string char_literal(char32_t c);

// Valid UTF-8 text of possibly invalid bytes: each maximal invalid sequence becomes U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace varnel::unicode
