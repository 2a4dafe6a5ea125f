// Writes src/platform/unicode_tables.h, the character properties the tool reads, from ICU 72 (Unicode
// 15.0): the characters that print, Grapheme_Extend, White_Space and the simple lower-case mapping. Run
// by scripts/unicode-tables; it refuses an ICU of any other Unicode version, so that a newer release's
// ICU never changes what the tool prints.

#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr UChar32 kLast = 0x10FFFF;

bool printable(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR: return c == 0x20;
    default: return true;
  }
}
bool grapheme_extend(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0; }
bool white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; }

void print_ranges(const char* name, bool (*has)(UChar32)) {
  std::vector<std::pair<UChar32, UChar32>> ranges;
  for (UChar32 c = 0; c <= kLast; ++c) {
    if (!has(c)) continue;
    if (!ranges.empty() && ranges.back().second == c - 1) {
      ranges.back().second = c;
    } else {
      ranges.push_back({c, c});
    }
  }
  std::printf("inline constexpr CharRange %s[] = {\n", name);
  for (std::size_t i = 0; i < ranges.size(); ++i)
    std::printf("%s{0x%04X, 0x%04X},%s", i % 4 == 0 ? "    " : "", ranges[i].first, ranges[i].second,
                i % 4 == 3 || i + 1 == ranges.size() ? "\n" : " ");
  std::printf("};\n\n");
}

// Runs of characters `step` apart (1 or 2) whose lower case is `delta` away.
void print_lowercase() {
  struct Run {
    UChar32 first, last, step, delta;
  };
  std::vector<Run> runs;
  for (UChar32 c = 0; c <= kLast; ++c) {
    const UChar32 delta = u_tolower(c) - c;
    if (delta == 0) continue;
    if (!runs.empty()) {
      Run& r = runs.back();
      if (r.delta == delta && r.first == r.last && (c - r.last == 1 || c - r.last == 2)) {
        r.step = c - r.last;
        r.last = c;
        continue;
      }
      if (r.delta == delta && r.first != r.last && c - r.last == r.step) {
        r.last = c;
        continue;
      }
    }
    runs.push_back({c, c, 1, delta});
  }
  std::printf("inline constexpr LowercaseRun kLowercase[] = {\n");
  for (std::size_t i = 0; i < runs.size(); ++i)
    std::printf("%s{0x%04X, 0x%04X, %d, %d},%s", i % 3 == 0 ? "    " : "", runs[i].first, runs[i].last, runs[i].step,
                runs[i].delta, i % 3 == 2 || i + 1 == runs.size() ? "\n" : " ");
  std::printf("};\n\n");
}

// FNV-1a over every character's properties and lower case, as ICU gives them: the tables' test computes
// the same from the tables and compares.
std::uint64_t digest() {
  std::uint64_t h = 0xcbf29ce484222325u;
  auto mix = [&](std::uint8_t byte) {
    h ^= byte;
    h *= 0x100000001b3u;
  };
  for (UChar32 c = 0; c <= kLast; ++c) {
    mix(static_cast<std::uint8_t>(printable(c) | grapheme_extend(c) << 1 | white_space(c) << 2));
    const auto lower = static_cast<std::uint32_t>(u_tolower(c));
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<std::uint8_t>(lower >> shift));
  }
  return h;
}

}  // namespace

int main() {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  if (version[0] != 15 || version[1] != 0) {
    std::fprintf(stderr, "this ICU has Unicode %d.%d; the tables are Unicode 15.0 (ICU 72)\n", version[0], version[1]);
    return 1;
  }
  std::printf(
      "#pragma once\n"
      "// Written by scripts/unicode-tables from ICU 72 (Unicode 15.0); do not edit. The character\n"
      "// properties the tool reads, fixed so that every build prints the same whatever ICU its system has:\n"
      "// the characters that print (general category not Cc, Cf, Cs, Co, Cn, Zl, Zp or Zs, and the space),\n"
      "// Grapheme_Extend, White_Space, and the simple lower-case mapping.\n\n"
      "#include <cstdint>\n\n"
      "namespace varnel::unicode::tables {\n\n"
      "struct CharRange {\n  char32_t first, last;\n};\n"
      "// The characters first, first + step, ..., last map to themselves plus delta.\n"
      "struct LowercaseRun {\n  char32_t first, last;\n  std::int32_t step, delta;\n};\n\n");
  print_ranges("kPrintable", printable);
  print_ranges("kGraphemeExtend", grapheme_extend);
  print_ranges("kWhiteSpace", white_space);
  print_lowercase();
  std::printf(
      "// FNV-1a of every character's properties and lower case as ICU 72 gives them (see the generator).\n"
      "inline constexpr std::uint64_t kDigest = 0x%016llxu;\n\n"
      "}  // namespace varnel::unicode::tables\n",
      static_cast<unsigned long long>(digest()));
}
