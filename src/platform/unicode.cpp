// UTF-8 validation and decoding, the first fault in bytes that are not UTF-8, White_Space trimming, the quoted
// debug forms of text and characters, and the lossy repair of invalid bytes with U+FFFD. Character
// properties come from the tables in unicode_tables.h, searched by halves.

#include "platform/unicode.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/unicode_tables.h"

namespace varnel::unicode {
namespace {

bool in(std::span<const tables::CharRange> ranges, char32_t c) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                      [](char32_t v, const tables::CharRange& r) { return v < r.first; });
  return after != ranges.begin() && c <= std::prev(after)->last;
}

std::size_t valid_sequence_length(std::string_view s, std::size_t i) noexcept;

// Decodes one scalar value at `i` and advances `i`. Text that breaks the UTF-8 contract gives U+FFFD
// for each bad byte rather than a read past its end.
char32_t next_scalar(std::string_view s, std::size_t& i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  const std::size_t length = valid_sequence_length(s, i);
  if (length == 0) {
    ++i;
    return U'\uFFFD';
  }
  const int extra = static_cast<int>(length) - 1;
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
  i += length;
  return c;
}

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t valid_sequence_length(std::string_view s, std::size_t i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (b0 == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
    if (b0 == 0xED && byte(1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (b0 == 0xF0 && byte(1) < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && byte(1) > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// At `i`, where no valid sequence starts: the longest prefix of a valid sequence there, plus the byte
// that breaks it (`length`), or, when the bytes end inside that prefix, the bytes up to the end
// (`incomplete`).
struct InvalidPrefix {
  std::size_t length;
  bool incomplete;
};
InvalidPrefix invalid_prefix(std::string_view s, std::size_t i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  const std::size_t want = b0 >= 0xF0 && b0 <= 0xF4   ? 4
                           : b0 >= 0xE0 && b0 <= 0xEF ? 3
                           : b0 >= 0xC2 && b0 <= 0xDF ? 2
                                                      : 1;
  std::size_t length = 1;
  while (length < want) {
    if (i + length == s.size()) return {length, true};
    const auto bk = static_cast<unsigned char>(s[i + length]);
    if ((bk & 0xC0) != 0x80) break;
    if (length == 1 && ((b0 == 0xE0 && bk < 0xA0) || (b0 == 0xED && bk > 0x9F) || (b0 == 0xF0 && bk < 0x90) ||
                        (b0 == 0xF4 && bk > 0x8F)))
      break;
    ++length;
  }
  return {length, false};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void append_escaped(std::string& out, char32_t c, char quote) {
  switch (c) {
    case U'\0': out.append("\\0"); return;
    case U'\t': out.append("\\t"); return;
    case U'\r': out.append("\\r"); return;
    case U'\n': out.append("\\n"); return;
    case U'\\': out.append("\\\\"); return;
    default: break;
  }
  if (c == static_cast<char32_t>(quote)) {
    out.push_back('\\');
    out.push_back(quote);
    return;
  }
  if (is_grapheme_extend(c) || !is_printable(c)) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char buf[8];
    int n = 0;
    char32_t v = c;
    do {
      buf[n++] = kDigits[v & 15];
      v >>= 4;
    } while (v != 0);
    out.append("\\u{");
    while (n > 0) out.push_back(buf[--n]);
    out.push_back('}');
    return;
  }
  append_utf8(out, c);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII are the common case.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = valid_sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t n = valid_sequence_length(bytes, i);
    if (n != 0) {
      i += n;
      continue;
    }
    const InvalidPrefix bad = invalid_prefix(bytes, i);
    return Utf8Fault{i, bad.incomplete ? 0 : bad.length};
  }
  return std::nullopt;
}

std::size_t scalar_length(std::string_view utf8) noexcept {
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view trim(std::string_view s) noexcept {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_scalar(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    if (!is_white_space(next_scalar(s, probe))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

bool is_white_space(char32_t c) noexcept { return in(tables::kWhiteSpace, c); }

bool is_printable(char32_t c) noexcept { return in(tables::kPrintable, c); }

bool is_grapheme_extend(char32_t c) noexcept { return in(tables::kGraphemeExtend, c); }

char32_t simple_lowercase(char32_t c) noexcept {
  const std::span<const tables::LowercaseRun> runs = tables::kLowercase;
  const auto after = std::upper_bound(runs.begin(), runs.end(), c,
                                      [](char32_t v, const tables::LowercaseRun& r) { return v < r.first; });
  if (after == runs.begin()) return c;
  const tables::LowercaseRun& run = *std::prev(after);
  if (c > run.last || (c - run.first) % static_cast<char32_t>(run.step) != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

std::string lowercase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = next_scalar(utf8, i);
    // The one character whose full mapping differs from its simple one, with no condition on context.
    if (c == U'\u0130') {
      out.append("i\xCC\x87");
      continue;
    }
    append_utf8(out, simple_lowercase(c));
  }
  return out;
}

std::string quoted(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    append_escaped(out, next_scalar(utf8, i), '"');
  }
  out.push_back('"');
  return out;
}

std::string char_literal(char32_t c) {
  std::string out = "'";
  append_escaped(out, c, '\'');
  out.push_back('\'');
  return out;
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t n = valid_sequence_length(bytes, i);
    if (n != 0) {
      out.append(bytes.substr(i, n));
      i += n;
      continue;
    }
    out.append("\xEF\xBF\xBD");
    // A maximal prefix of a valid sequence counts as one invalid sequence.
    i += invalid_prefix(bytes, i).length;
  }
  return out;
}

}  // namespace varnel::unicode
