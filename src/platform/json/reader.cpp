// The one parser behind parse, parse_strict and Document::parse, with the builders that make what it reads into
// Values or a document tape, and the table of its messages and positions.

#include "platform/json/reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "platform/json/byte_runs.h"
#include "platform/json/document.h"
#include "platform/json/number.h"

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

// A builder's answer to a member name: where its value goes, and whether the object already had the
// name (only builders of the strict reader need to say).
template <class Slot>
struct MemberSlot {
  Slot slot;
  bool repeated;
};

// Builds Values: the general reader, or with `Strict` the strict one, which refuses repeated names
// (the parser asks) and writes -0 as 0.
template <bool Strict>
class ValueBuilder {
 public:
  static constexpr bool kStrict = Strict;
  using Slot = Value*;  // where the value being read goes

  void null(Slot out) { *out = Value(); }
  void boolean(Slot out, bool b) { *out = Value::boolean(b); }
  void number(Slot out, std::string_view text, bool /*exact_integer*/) {
    // The strict reader hands integers within the 64-bit ranges over as their value; a JSON integer
    // literal has no leading zeros or plus sign, so the only text that changes is -0.
    if (Strict && text == "-0") text = "0";
    *out = Value::number(std::string(text));
  }
  void string(Slot out, std::string_view text, bool /*plain*/) { *out = Value::string(std::string(text)); }

  struct ArrayFrame {
    Array items;
  };
  ArrayFrame begin_array(Slot) { return {}; }
  Slot element(ArrayFrame& f) { return &f.items.emplace_back(); }
  void end_array(Slot out, ArrayFrame& f) { *out = Value::array(std::move(f.items)); }

  // The index points into `members`, so a frame stays where it was made.
  struct ObjectFrame {
    Object members;
    NameIndex index{members};
    ObjectFrame() = default;
    ObjectFrame(const ObjectFrame&) = delete;
    ObjectFrame& operator=(const ObjectFrame&) = delete;
  };
  ObjectFrame begin_object(Slot) { return {}; }
  // A repeated name keeps its first place and takes the last value.
  MemberSlot<Slot> member(ObjectFrame& f, std::string_view name, bool /*plain*/) {
    if (const std::optional<std::size_t> existing = f.index.find(f.members, name))
      return {&f.members[*existing].value, true};
    f.members.push_back(Member{std::string(name), Value()});
    f.index.added(f.members);
    return {&f.members.back().value, false};
  }
  void end_object(Slot out, ObjectFrame& f) { *out = Value::object(std::move(f.members)); }
};

// Builds a document tape (document.h). Repeated names are all kept; the canonical writer takes the
// last value of each.
class TapeBuilder {
 public:
  static constexpr bool kStrict = false;
  struct Slot {};  // nodes go at the end of the tape

  explicit TapeBuilder(detail::Tape& tape) : tape_(tape) {
    // One node needs at least two bytes of text, a separator included: with this much room the list
    // never moves (untouched room costs address space, not memory).
    tape_.nodes.reserve(std::min(tape.text.size() / 2 + 2, kMaxReserve));
  }

  void null(Slot) { add(Type::Null, 0, 0); }
  void boolean(Slot, bool b) { add(b ? Type::True : Type::False, 0, 0); }
  void number(Slot, std::string_view text, bool exact_integer) {
    add(exact_integer ? Type::ExactInteger : Type::Number, offset_of(text), text.size());
  }
  void string(Slot, std::string_view text, bool plain) {
    if (plain) return add(Type::String, offset_of(text), text.size());
    add(Type::DecodedString, tape_.decoded.size(), text.size());
    tape_.decoded.append(text);
  }

  // An array or object: the index of its node, which learns where the container ends.
  using ArrayFrame = std::size_t;
  using ObjectFrame = std::size_t;
  ArrayFrame begin_array(Slot) { return open(Type::Array); }
  Slot element(ArrayFrame&) { return {}; }
  void end_array(Slot, ArrayFrame& f) { close(f); }
  ObjectFrame begin_object(Slot) { return open(Type::Object); }
  MemberSlot<Slot> member(ObjectFrame&, std::string_view name, bool plain) {
    string({}, name, plain);
    return {{}, false};
  }
  void end_object(Slot, ObjectFrame& f) { close(f); }

 private:
  using Type = detail::TapeNode::Type;
  static constexpr std::size_t kMaxReserve = std::size_t{1} << 22;

  void add(Type type, std::size_t offset, std::size_t size) { tape_.nodes.emplace_back(type, offset, size); }
  std::size_t open(Type type) {
    add(type, 0, 0);
    return tape_.nodes.size() - 1;
  }
  void close(std::size_t node) { tape_.nodes[node].set_end(tape_.nodes.size()); }
  std::size_t offset_of(std::string_view text) const {
    return static_cast<std::size_t>(text.data() - tape_.text.data());
  }

  detail::Tape& tape_;
};

// The one parser behind every reader; the builder makes what is read into Values or a tape.
template <class Builder>
class Parser {
 public:
  using Slot = typename Builder::Slot;

  Parser(std::string_view text, Builder& builder)
      : begin_(reinterpret_cast<const Byte*>(text.data())), p_(begin_), end_(begin_ + text.size()), builder_(builder) {}

  // Reads the whole text into `root`; false with error() set on failure.
  bool run(Slot root) {
    if (!value(root)) return false;
    skip_whitespace();
    if (p_ != end_) return fail_at(p_, kTrailingCharacters);
    return true;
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

  void skip_whitespace() {
    // Every white space byte is at most ' '.
    while (p_ != end_ && *p_ <= ' ' && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  std::string_view view(const Byte* from, const Byte* to) const {
    return {reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from)};
  }

  bool value(Slot out) {
    skip_whitespace();
    if (p_ == end_) return fail_eof(kEofValue);
    switch (*p_) {
      case 'n': builder_.null(out); return ident("null");
      case 't': builder_.boolean(out, true); return ident("true");
      case 'f': builder_.boolean(out, false); return ident("false");
      case '"': {
        ++p_;
        std::string_view s;
        bool plain = false;
        if (!string(s, plain)) return false;
        builder_.string(out, s, plain);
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
    p_ = detail::skip_digits(p_, end_);
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return true;
  }

  bool number(Slot out) {
    const Byte* start = p_;
    if (*p_ == '-') ++p_;
    if (p_ == end_) return fail_eof(kInvalidNumber);
    const Byte* const integer = p_;
    if (*p_ == '0') {
      ++p_;
      if (p_ != end_ && is_digit(*p_)) return fail_at(p_, kInvalidNumber);
    } else if (!digits()) {
      return false;
    }
    bool exact_integer =
        static_cast<std::size_t>(p_ - integer) <= kMaxExactIntegerDigits && !(*start == '-' && *integer == '0');
    if (p_ != end_ && *p_ == '.') {
      exact_integer = false;
      ++p_;
      if (!digits()) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      exact_integer = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    builder_.number(out, view(start, p_), exact_integer);
    return true;
  }

  // Reads the rest of a string whose opening quote is consumed; leaves p_ after the closing quote.
  // `out` views the text itself when the string has no escapes (`plain`), else the decoded text,
  // which stays valid until the next string is read.
  bool string(std::string_view& out, bool& plain) {
    const Byte* const start = p_;
    const Byte* run = p_;  // bytes since the last escape, not yet decoded
    bool escaped = false;
    for (;;) {
      p_ = detail::skip_plain_string_bytes(p_, end_);
      while (p_ != end_ && kPlainStringByte[*p_]) ++p_;
      if (p_ == end_) return fail_eof(kEofString);
      const Byte c = *p_;
      if (c == '"') {
        if (escaped) decoded_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
        out = escaped ? std::string_view(decoded_) : view(start, p_);
        plain = !escaped;
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!escaped) decoded_.clear();
        escaped = true;
        decoded_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
        ++p_;
        if (!escape(decoded_)) return false;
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
  bool array(Slot out) {
    ++p_;
    auto frame = builder_.begin_array(out);
    skip_whitespace();
    if (p_ == end_) return fail_eof(kEofList);
    if (*p_ != ']') {
      for (;;) {
        if (!value(builder_.element(frame))) return false;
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
    builder_.end_array(out, frame);
    return true;
  }

  // The opening brace is at p_.
  bool object(Slot out) {
    ++p_;
    auto frame = builder_.begin_object(out);
    skip_whitespace();
    if (p_ == end_) return fail_eof(kEofObject);
    if (*p_ != '}') {
      for (;;) {
        if (*p_ != '"') return fail_at(p_, kKeyMustBeString);
        ++p_;
        std::string_view name;
        bool plain = false;
        if (!string(name, plain)) return false;
        const auto member = builder_.member(frame, name, plain);
        if (Builder::kStrict && member.repeated) return fail_duplicate();
        skip_whitespace();
        if (p_ == end_) return fail_eof(kEofObject);
        if (*p_ != ':') return fail_at(p_, kExpectedColon);
        ++p_;
        if (!value(member.slot)) return false;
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
    builder_.end_object(out, frame);
    return true;
  }

  const Byte* const begin_;
  const Byte* p_;
  const Byte* const end_;
  Builder& builder_;
  std::string decoded_;  // the text of the last string read that had escapes
  int remaining_depth_ = static_cast<int>(kMaxNestingDepth) + 1;
  const char* message_ = "";
  std::size_t error_end_ = 0;
};

template <bool Strict>
std::expected<Value, ParseError> parse_value(std::string_view text) {
  ValueBuilder<Strict> builder;
  Parser parser(text, builder);
  Value v;
  if (!parser.run(&v)) return std::unexpected(parser.error());
  return v;
}

// This reader hands number text to the value builder directly and so reserves no member name for
// it; were one reserved, its use as a member name anywhere in the text would be refused here.
std::optional<ParseError> prescan_reserved_number_name(std::string_view /*bytes*/) { return std::nullopt; }

}  // namespace

std::string ParseError::to_string() const {
  if (!has_position()) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<Value, ParseError> parse(std::string_view text) { return parse_value<false>(text); }

std::expected<Value, ParseError> parse_strict(std::string_view bytes) {
  if (bytes.size() > kStrictInputLimit) return std::unexpected(ParseError{kInputLimit, 0, 0});
  if (auto reserved = prescan_reserved_number_name(bytes)) return std::unexpected(std::move(*reserved));
  return parse_value<true>(bytes);
}

std::expected<Document, ParseError> Document::parse(std::string_view text) {
  return detail::parse_document(text, kMaxTapeInput);
}

std::expected<Document, ParseError> detail::parse_document(std::string_view text, std::size_t max_tape_input) {
  if (text.size() > std::min(max_tape_input, Document::kMaxTapeInput)) {
    auto value = parse_value<false>(text);
    if (!value) return std::unexpected(std::move(value.error()));
    return Document(std::move(*value));
  }
  Tape tape;
  tape.text = text;
  TapeBuilder builder(tape);
  Parser parser(text, builder);
  if (!parser.run({})) return std::unexpected(parser.error());
  return Document(std::move(tape));
}

}  // namespace varnel::json
