#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/unicode.h"
#include "platform/unicode_tables.h"

namespace varnel {
namespace {

TEST(Unicode, QuotedDebugForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"plain text/1", "\"plain text/1\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\t\r\n", "\"\\t\\r\\n\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"'", "\"'\""},                      // the single quote stays in a text
      {"\x1f\x7f", "\"\\u{1f}\\u{7f}\""},  // other controls
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // printable non-ASCII unchanged
      {"e\xcc\x81", "\"e\\u{301}\""},      // combining acute accent (Grapheme_Extend)
      {"\xc2\xa0|\xe2\x80\x8b|\xe2\x80\xa8", "\"\\u{a0}|\\u{200b}|\\u{2028}\""},  // Zs, Cf, Zl
      {"\xee\x80\x80", "\"\\u{e000}\""},                                          // private use
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},                               // emoji is printable
      {"\xf4\x8f\xbf\xbf", "\"\\u{10ffff}\""},                                    // unassigned
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(unicode::quoted(in), out) << in;
  EXPECT_EQ(unicode::char_literal(U'\''), "'\\''");
  EXPECT_EQ(unicode::char_literal(U'"'), "'\"'");
}

TEST(Unicode, LengthTrimAndValidity) {
  EXPECT_EQ(unicode::scalar_length("a\xc3\xa9\xf0\x9f\x98\x80"), 3u);
  EXPECT_EQ(unicode::trim(" \t\n key \xe2\x80\x83\xc2\xa0"), "key");  // em space and no-break space are White_Space
  EXPECT_EQ(unicode::trim("\xe2\x80\x8b"
                          "x"),
            "\xe2\x80\x8b"
            "x");  // zero width space is not
  EXPECT_EQ(unicode::trim("   "), "");
  EXPECT_TRUE(unicode::is_valid_utf8("a\xc3\xa9\xf0\x9f\x98\x80"));
  for (std::string bad : {"\x80", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"})
    EXPECT_FALSE(unicode::is_valid_utf8(bad)) << bad;
  EXPECT_EQ(unicode::lossy("a\xff"
                           "b\xe2\x82"),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd");
}

// The first fault: where it starts and how many bytes it spans (the valid prefix and the breaking
// byte), or 0 when the bytes end inside a sequence that was valid so far.
TEST(Unicode, FirstUtf8Fault) {
  using F = unicode::Utf8Fault;
  const std::pair<std::string_view, std::optional<F>> cases[] = {
      {"a\xc3\xa9\xf0\x9f\x98\x80", std::nullopt},
      {"ab\x80", F{2, 1}},      // a continuation byte where a sequence starts
      {"\xc0\xaf", F{0, 1}},    // a lead byte no sequence has
      {"a\xe2\x82x", F{1, 2}},  // two bytes of a three-byte sequence, then "x"
      {"\xf0\x9f\x98x", F{0, 3}},
      {"\xed\xa0\x80", F{0, 1}},      // a surrogate breaks at its second byte
      {"\xf4\x90\x80\x80", F{0, 1}},  // above U+10FFFF
      {"ok\xf0\x9f\x98", F{2, 0}},    // the bytes end inside the sequence
      {"\xc3", F{0, 0}},
      {"\xe0\x80", F{0, 1}},  // overlong: broken, although the bytes end there too
  };
  for (const auto& [bytes, fault] : cases) EXPECT_EQ(unicode::first_utf8_fault(bytes), fault) << bytes;
}

// Callers may hand in bytes that are not UTF-8 (a truncated sequence at the very end of a buffer): each
// bad byte stands for U+FFFD and nothing is read past the end.
TEST(Unicode, BytesThatAreNotUtf8) {
  const auto exact = [](std::string_view text) { return std::vector<char>(text.begin(), text.end()); };
  const std::vector<char> cut = exact("a\xe2\x82");
  const std::string_view cut_view(cut.data(), cut.size());
  EXPECT_EQ(unicode::quoted(cut_view), "\"a\xef\xbf\xbd\xef\xbf\xbd\"");
  EXPECT_EQ(unicode::trim(cut_view), cut_view);
  const std::vector<char> spaced = exact(" \xf0\x9f ");
  EXPECT_EQ(unicode::trim(std::string_view(spaced.data(), spaced.size())), "\xf0\x9f");
  const std::vector<char> lead = exact("\xf0");
  EXPECT_EQ(unicode::trim(std::string_view(lead.data(), lead.size())), "\xf0");
}

// The tables answer for every character as ICU 72 did when they were written: the same digest over every
// character's properties and lower case.
TEST(Unicode, TablesGiveIcu72sAnswers) {
  std::uint64_t h = 0xcbf29ce484222325u;
  auto mix = [&](std::uint8_t byte) {
    h ^= byte;
    h *= 0x100000001b3u;
  };
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    mix(static_cast<std::uint8_t>(unicode::is_printable(c) | unicode::is_grapheme_extend(c) << 1 |
                                  unicode::is_white_space(c) << 2));
    const auto lower = static_cast<std::uint32_t>(unicode::simple_lowercase(c));
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<std::uint8_t>(lower >> shift));
  }
  EXPECT_EQ(h, unicode::tables::kDigest);
}

// Unicode 15.0 whatever the system's ICU: characters assigned later do not print, and those whose
// properties a later version changed keep their 15.0 ones.
TEST(Unicode, FifteenPointZeroOnEveryRelease) {
  EXPECT_EQ(unicode::quoted("\u1C89\uA7CB"), "\"\\u{1c89}\\u{a7cb}\"");  // assigned in Unicode 16.0
  EXPECT_EQ(unicode::simple_lowercase(U'\uA7CB'), U'\uA7CB');
  EXPECT_FALSE(unicode::is_grapheme_extend(U'\u0CC0'));  // Grapheme_Extend from Unicode 16.0 on
  EXPECT_TRUE(unicode::is_printable(U'\u0CC0'));
  EXPECT_EQ(unicode::lowercase("\u0130STANBUL \u0391\u03A3"), "i\u0307stanbul \u03B1\u03C3");
}

TEST(ErrorReport, CauseLayouts) {
  EXPECT_EQ(format_error_report(Error("verification input exceeds byte limit")),
            "Error: verification input exceeds byte limit\n");
  EXPECT_EQ(format_error_report(Error::wrap_text("reading x.json", os_error_text(2))),
            "Error: reading x.json\n\nCaused by:\n    No such file or directory (os error 2)\n");
  Error inner = Error::wrap_text("middle", "root\nsecond line");
  EXPECT_EQ(format_error_report(Error::wrap("outer", inner)),
            "Error: outer\n\nCaused by:\n    0: middle\n    1: root\n       second line\n");
  EXPECT_EQ(format_error_report(Error::wrap_text("one", "a\nb")), "Error: one\n\nCaused by:\n    a\n    b\n");
}

}  // namespace
}  // namespace varnel
