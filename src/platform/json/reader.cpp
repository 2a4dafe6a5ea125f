#include "platform/json/reader.h"

#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

namespace varnel::json {

// Messages and positions. Every error names the byte at which the reader knows the input is wrong;
// its column counts the bytes of that line up to and including that byte. At the end of the input
// the column counts every byte of the last line (0 for an empty input).
//
//   input ends where a value is expected       "EOF while parsing a value"      (also after "," and ":")
//   input ends inside an array                 "EOF while parsing a list"
//   input ends inside an object                "EOF while parsing an object"    (after "{", a name or a member)
//   input ends inside a string                 "EOF while parsing a string"
//   no ":" after a member name                 "expected `:`"                   at that byte
//   no "," or "]" after an element             "expected `,` or `]`"            at that byte
//   no "," or "}" after a member               "expected `,` or `}`"            at that byte
//   misspelt true, false or null               "expected ident"                 at the first wrong letter
//   a byte that cannot start a value           "expected value"                 at that byte
//   a member name that is not a string         "key must be a string"           at its first byte
//   "," directly before "]" or "}"             "trailing comma"                 at the bracket
//   malformed number                           "invalid number"                 at the first wrong byte
//   bad escape letter or non-hex \u digit      "invalid escape"                 at that byte
//   bytes that are not UTF-8                   "invalid unicode code point"     at the first byte that
//                                                                               cannot continue the sequence
//   raw 0x00..0x1F in a string                 "control character (\u0000-\u001F) found while parsing a string"
//   low surrogate escape alone, or a high one  "lone leading surrogate in hex escape"
//   followed by an escape that is not a low one                                 at the last hex digit
//   high surrogate escape without "\u" after   "unexpected end of hex escape"   at the byte in its place
//   a 128th level of nesting                   "recursion limit exceeded"       at the opening bracket
//   anything but white space after the value   "trailing characters"            at that byte
//   strict: repeated member name               "duplicate JSON member"          at the last byte consumed:
//                                                                               the name's closing quote, the
//                                                                               white space after it, or a "}"
//                                                                               that follows
//   strict: input above 2 MiB                  "artifact exceeds input limit"   no position

namespace {

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidUnicode = "invalid unicode code point";
constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
constexpr const char* kRecursionLimit = "recursion limit exceeded";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kDuplicateMember = "duplicate JSON member";
constexpr const char* kInputLimit = "artifact exceeds input limit";

using Byte = unsigned char;

// Bytes a string scan passes over without a look: printable ASCII other than '"' and '\'.
constexpr std::array<bool, 256> kPlainStringByte = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = true;
  t['"'] = false;
  t['\\'] = false;
  return t;
}();

constexpr std::array<signed char, 256> kHexValue = [] {
  std::array<signed char, 256> t{};
  t.fill(-1);
  for (int c = 0; c < 10; ++c) t[static_cast<std::size_t>('0' + c)] = static_cast<signed char>(c);
  for (int c = 0; c < 6; ++c) {
    t[static_cast<std::size_t>('a' + c)] = static_cast<signed char>(10 + c);
    t[static_cast<std::size_t>('A' + c)] = static_cast<signed char>(10 + c);
  }
  return t;
}();

bool is_digit(Byte c) noexcept { return c >= '0' && c <= '9'; }

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    const char s[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(s, 2);
  } else if (cp < 0x10000) {
    const char s[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(s, 3);
  } else {
    const char s[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(s, 4);
  }
}

// Finds repeated member names: a linear scan while an object is small, then an ordered index of member
// positions. Ordered rather than hashed, so that no choice of names (the input is untrusted) can push
// an object of n members past O(n log n) comparisons.
class NameIndex {
 public:
  static constexpr std::size_t kLinearLimit = 16;

  explicit NameIndex(const Object& members) : index_(ByName{&members}) {}

  // Index of the member called `name`, or nothing.
  std::optional<std::size_t> find(const Object& members, std::string_view name) const {
    if (members.size() <= kLinearLimit) {
      for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].name == name) return i;
      return std::nullopt;
    }
    const auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    return *it;
  }

  // Records the member just appended to `members`.
  void added(const Object& members) {
    if (members.size() <= kLinearLimit) return;
    if (index_.empty()) {
      for (std::size_t i = 0; i < members.size(); ++i) index_.insert(i);
      return;
    }
    index_.insert(members.size() - 1);
  }

 private:
  // Positions compared by the names they hold; names may be looked up directly.
  struct ByName {
    using is_transparent = void;
    const Object* members;
    std::string_view name(std::size_t i) const { return (*members)[i].name; }
    std::string_view name(std::string_view n) const { return n; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return name(a) < name(b);
    }
  };

  std::set<std::size_t, ByName> index_;
};

// The one parser behind both readers; `Strict` refuses repeated names and writes -0 as 0.
template <bool Strict>
class Parser {
 public:
  explicit Parser(std::string_view text)
      : begin_(reinterpret_cast<const Byte*>(text.data())), p_(begin_), end_(begin_ + text.size()) {}

  std::expected<Value, ParseError> run() {
    Value v;
    if (!value(v)) return std::unexpected(error());
    skip_whitespace();
    if (p_ != end_) {
      fail_at(p_, kTrailingCharacters);
      return std::unexpected(error());
    }
    return v;
  }

 private:
  // Failure helpers: each records the message and where it is and returns false.
  bool fail_at(const Byte* at, const char* message) {
    message_ = message;
    error_end_ = static_cast<std::size_t>(at - begin_) + 1;
    return false;
  }
  bool fail_eof(const char* message) {
    message_ = message;
    error_end_ = static_cast<std::size_t>(end_ - begin_);
    return false;
  }

  // A repeated name is known once it is read; the position is that of the last byte consumed after
  // it: white space up to the next token, and a closing brace that ends the object there.
  bool fail_duplicate() {
    skip_whitespace();
    if (p_ != end_ && *p_ == '}') ++p_;
    message_ = kDuplicateMember;
    error_end_ = static_cast<std::size_t>(p_ - begin_);
    return false;
  }

  ParseError error() const {
    ParseError e{message_, 1, 0};
    std::size_t line_start = 0;
    const Byte* const stop = begin_ + error_end_;
    for (const Byte* p = begin_; p < stop;) {
      const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(stop - p));
      if (nl == nullptr) break;
      p = static_cast<const Byte*>(nl) + 1;
      ++e.line;
      line_start = static_cast<std::size_t>(p - begin_);
    }
    e.column = error_end_ - line_start;
    return e;
  }

  void skip_whitespace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool value(Value& out) {
    skip_whitespace();
    if (p_ == end_) return fail_eof(kEofValue);
    switch (*p_) {
      case 'n':
        out = Value();
        return ident("null");
      case 't':
        out = Value::boolean(true);
        return ident("true");
      case 'f':
        out = Value::boolean(false);
        return ident("false");
      case '"': {
        ++p_;
        std::string s;
        if (!string(s)) return false;
        out = Value::string(std::move(s));
        return true;
      }
      case '[':
      case '{': {
        if (--remaining_depth_ == 0) return fail_at(p_, kRecursionLimit);
        const bool ok = *p_ == '[' ? array(out) : object(out);
        ++remaining_depth_;
        return ok;
      }
      default:
        if (*p_ == '-' || is_digit(*p_)) return number(out);
        return fail_at(p_, kExpectedValue);
    }
  }

  bool ident(std::string_view word) {
    ++p_;  // the first letter chose this word
    for (std::size_t i = 1; i < word.size(); ++i, ++p_) {
      if (p_ == end_) return fail_eof(kEofValue);
      if (*p_ != static_cast<Byte>(word[i])) return fail_at(p_, kExpectedIdent);
    }
    return true;
  }

  bool digits() {
    if (p_ == end_) return fail_eof(kInvalidNumber);
    if (!is_digit(*p_)) return fail_at(p_, kInvalidNumber);
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return true;
  }

  bool number(Value& out) {
    const Byte* start = p_;
    if (*p_ == '-') ++p_;
    if (p_ == end_) return fail_eof(kInvalidNumber);
    if (*p_ == '0') {
      ++p_;
      if (p_ != end_ && is_digit(*p_)) return fail_at(p_, kInvalidNumber);
    } else if (!digits()) {
      return false;
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    std::string text(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
    // The strict reader hands integers within the 64-bit ranges over as their value; a JSON integer
    // literal has no leading zeros or plus sign, so the only text that changes is -0.
    if (Strict && text == "-0") text = "0";
    out = Value::number(std::move(text));
    return true;
  }

  // Reads the rest of a string whose opening quote is consumed; leaves p_ after the closing quote.
  bool string(std::string& out) {
    const Byte* run = p_;
    bool escaped = false;
    for (;;) {
      while (p_ != end_ && kPlainStringByte[*p_]) ++p_;
      if (p_ == end_) return fail_eof(kEofString);
      const Byte c = *p_;
      if (c == '"') {
        if (escaped)
          out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
        else
          out.assign(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!escaped) out.clear();
        escaped = true;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
        ++p_;
        if (!escape(out)) return false;
        run = p_;
      } else if (c < 0x20) {
        return fail_at(p_, kControlCharacter);
      } else if (!utf8_sequence()) {
        return false;
      }
    }
  }

  // Passes over one multi-byte UTF-8 sequence (well-formed by the Unicode table: no overlong forms,
  // no surrogates, nothing above U+10FFFF).
  bool utf8_sequence() {
    const Byte lead = *p_;
    int continuation = 0;
    Byte low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuation = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return fail_at(p_, kInvalidUnicode);
    }
    ++p_;
    for (int i = 0; i < continuation; ++i, ++p_) {
      if (p_ == end_) return fail_eof(kEofString);
      if (*p_ < low || *p_ > high) return fail_at(p_, kInvalidUnicode);
      low = 0x80;
      high = 0xBF;
    }
    return true;
  }

  // Four hex digits of a \u escape.
  bool hex4(std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      if (p_ == end_) return fail_eof(kEofString);
      const signed char h = kHexValue[*p_];
      if (h < 0) return fail_at(p_, kInvalidEscape);
      v = (v << 4) | static_cast<std::uint32_t>(h);
    }
    return true;
  }

  // The escape after a backslash (consumed).
  bool escape(std::string& out) {
    if (p_ == end_) return fail_eof(kEofString);
    const Byte c = *p_;
    char plain = 0;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: return fail_at(p_, kInvalidEscape);
    }
    ++p_;
    if (c != 'u') {
      out += plain;
      return true;
    }
    std::uint32_t cp = 0;
    if (!hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at(p_ - 1, kLoneSurrogate);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      for (const Byte expected : {Byte{'\\'}, Byte{'u'}}) {
        if (p_ == end_) return fail_eof(kEofString);
        if (*p_ != expected) return fail_at(p_, kUnexpectedEndOfHexEscape);
        ++p_;
      }
      std::uint32_t low = 0;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail_at(p_ - 1, kLoneSurrogate);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  // The opening bracket is at p_.
  bool array(Value& out) {
    ++p_;
    Array items;
    skip_whitespace();
    if (p_ == end_) return fail_eof(kEofList);
    if (*p_ != ']') {
      for (;;) {
        items.emplace_back();
        if (!value(items.back())) return false;
        skip_whitespace();
        if (p_ == end_) return fail_eof(kEofList);
        if (*p_ == ']') break;
        if (*p_ != ',') return fail_at(p_, kExpectedListCommaOrEnd);
        ++p_;
        skip_whitespace();
        if (p_ == end_) return fail_eof(kEofValue);
        if (*p_ == ']') return fail_at(p_, kTrailingComma);
      }
    }
    ++p_;
    out = Value::array(std::move(items));
    return true;
  }

  // The opening brace is at p_.
  bool object(Value& out) {
    ++p_;
    Object members;
    NameIndex index(members);
    skip_whitespace();
    if (p_ == end_) return fail_eof(kEofObject);
    if (*p_ != '}') {
      std::string name;
      for (;;) {
        if (*p_ != '"') return fail_at(p_, kKeyMustBeString);
        ++p_;
        name.clear();
        if (!string(name)) return false;
        const std::optional<std::size_t> existing = index.find(members, name);
        if (Strict && existing) return fail_duplicate();
        skip_whitespace();
        if (p_ == end_) return fail_eof(kEofObject);
        if (*p_ != ':') return fail_at(p_, kExpectedColon);
        ++p_;
        if (existing) {
          // A repeated name keeps its first place and takes the last value.
          Value v;
          if (!value(v)) return false;
          members[*existing].value = std::move(v);
        } else {
          members.push_back(Member{std::move(name), Value()});
          if (!value(members.back().value)) return false;
          index.added(members);
        }
        skip_whitespace();
        if (p_ == end_) return fail_eof(kEofObject);
        if (*p_ == '}') break;
        if (*p_ != ',') return fail_at(p_, kExpectedObjectCommaOrEnd);
        ++p_;
        skip_whitespace();
        if (p_ == end_) return fail_eof(kEofValue);
        if (*p_ == '}') return fail_at(p_, kTrailingComma);
      }
    }
    ++p_;
    out = Value::object(std::move(members));
    return true;
  }

  const Byte* const begin_;
  const Byte* p_;
  const Byte* const end_;
  int remaining_depth_ = static_cast<int>(kMaxNestingDepth) + 1;
  const char* message_ = "";
  std::size_t error_end_ = 0;
};

// This reader hands number text to the value builder directly and so reserves no member name for
// it; were one reserved, its use as a member name anywhere in the text would be refused here.
std::optional<ParseError> prescan_reserved_number_name(std::string_view /*bytes*/) { return std::nullopt; }

}  // namespace

std::string ParseError::to_string() const {
  if (!has_position()) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<Value, ParseError> parse(std::string_view text) { return Parser<false>(text).run(); }

std::expected<Value, ParseError> parse_strict(std::string_view bytes) {
  if (bytes.size() > kStrictInputLimit) return std::unexpected(ParseError{kInputLimit, 0, 0});
  if (auto reserved = prescan_reserved_number_name(bytes)) return std::unexpected(std::move(*reserved));
  return Parser<true>(bytes).run();
}

}  // namespace varnel::json
