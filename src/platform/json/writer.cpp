#include "platform/json/writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/json/number.h"

namespace varnel::json {
namespace {

constexpr std::string_view kNonFinite = "NaN and +/-Infinity are not permitted in JSON";
constexpr std::string_view kNotANumber = "Cannot parse str to f64";

// For each byte: 0 when it is written as itself, else the letter of its short escape, or 'u' for \u00XX.
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

// Whether the text of an integer literal with at most 15 digits: such a value is exact in a double
// and ECMAScript writes it back unchanged (-0 aside, which the caller handles).
bool is_short_integer(std::string_view text) noexcept {
  std::size_t i = !text.empty() && text.front() == '-' ? 1 : 0;
  const std::size_t digits = text.size() - i;
  if (digits == 0 || digits > 15) return false;
  if (text[i] == '0' && digits > 1) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

std::expected<void, WriteError> append_canonical_number(std::string& out, const std::string& text) {
  if (is_short_integer(text)) {
    if (text == "-0")
      out += '0';
    else
      out += text;
    return {};
  }
  const std::optional<double> d = to_double(text);
  if (!d) return std::unexpected(WriteError{std::string(kNotANumber)});
  if (!std::isfinite(*d)) return std::unexpected(WriteError{std::string(kNonFinite)});
  out += format_ecmascript(*d);
  return {};
}

// The length of the compact text of `v` when no string needs escapes and numbers keep their length.
std::size_t estimated_size(const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      return 4;
    case Kind::Bool:
      return 5;
    case Kind::Number:
      return v.number_text().size();
    case Kind::String:
      return v.as_string().size() + 2;
    case Kind::Array: {
      std::size_t n = 1 + v.as_array().size();
      for (const Value& e : v.as_array()) n += estimated_size(e);
      return n;
    }
    case Kind::Object: {
      std::size_t n = 1 + v.as_object().size();
      for (const Member& m : v.as_object()) n += m.name.size() + 3 + estimated_size(m.value);
      return n;
    }
  }
  return 0;
}

class CanonicalWriter {
 public:
  explicit CanonicalWriter(std::string& out) : out_(out) {}

  std::expected<void, WriteError> write(const Value& v) {
    switch (v.kind()) {
      case Kind::Null:
        out_ += "null";
        return {};
      case Kind::Bool:
        out_ += v.as_bool() ? "true" : "false";
        return {};
      case Kind::Number:
        return append_canonical_number(out_, v.number_text());
      case Kind::String:
        append_quoted(out_, v.as_string());
        return {};
      case Kind::Array: {
        out_ += '[';
        bool first = true;
        for (const Value& e : v.as_array()) {
          if (!first) out_ += ',';
          first = false;
          if (auto r = write(e); !r) return r;
        }
        out_ += ']';
        return {};
      }
      case Kind::Object:
        return write_object(v.as_object());
    }
    return {};
  }

 private:
  // Members are sorted through one scratch list shared by every level: a nested object appends its
  // own entries after ours and removes them before we continue.
  std::expected<void, WriteError> write_object(const Object& members) {
    const std::size_t base = order_.size();
    for (const Member& m : members) order_.push_back(&m);
    const auto less = [](const Member* a, const Member* b) { return compare_utf16(a->name, b->name) < 0; };
    auto first = order_.begin() + static_cast<std::ptrdiff_t>(base);
    if (!std::is_sorted(first, order_.end(), less)) std::sort(first, order_.end(), less);
    out_ += '{';
    for (std::size_t i = base; i < base + members.size(); ++i) {
      if (i != base) out_ += ',';
      const Member* m = order_[i];
      append_quoted(out_, m->name);
      out_ += ':';
      if (auto r = write(m->value); !r) {
        order_.resize(base);
        return r;
      }
    }
    out_ += '}';
    order_.resize(base);
    return {};
  }

  std::string& out_;
  std::vector<const Member*> order_;
};

void append_compact(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += v.as_bool() ? "true" : "false";
      return;
    case Kind::Number:
      out += v.number_text();
      return;
    case Kind::String:
      append_quoted(out, v.as_string());
      return;
    case Kind::Array: {
      out += '[';
      bool first = true;
      for (const Value& e : v.as_array()) {
        if (!first) out += ',';
        first = false;
        append_compact(out, e);
      }
      out += ']';
      return;
    }
    case Kind::Object: {
      out += '{';
      bool first = true;
      for (const Member& m : v.as_object()) {
        if (!first) out += ',';
        first = false;
        append_quoted(out, m.name);
        out += ':';
        append_compact(out, m.value);
      }
      out += '}';
      return;
    }
  }
}

void newline_indent(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(2 * depth, ' ');
}

void append_pretty(std::string& out, const Value& v, std::size_t depth) {
  switch (v.kind()) {
    case Kind::Array: {
      const Array& items = v.as_array();
      if (items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ',';
        newline_indent(out, depth + 1);
        append_pretty(out, items[i], depth + 1);
      }
      newline_indent(out, depth);
      out += ']';
      return;
    }
    case Kind::Object: {
      const Object& members = v.as_object();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i != 0) out += ',';
        newline_indent(out, depth + 1);
        append_quoted(out, members[i].name);
        out += ": ";
        append_pretty(out, members[i].value, depth + 1);
      }
      newline_indent(out, depth);
      out += '}';
      return;
    }
    default:
      append_compact(out, v);
      return;
  }
}

}  // namespace

std::expected<std::string, WriteError> write_canonical(const Value& v) {
  std::string out;
  // Growing a megabyte-sized text by doubling costs more (copies, fresh pages) than one walk to size it.
  const std::size_t estimate = estimated_size(v);
  out.reserve(estimate + estimate / 8);
  if (auto r = append_canonical(out, v); !r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<void, WriteError> append_canonical(std::string& out, const Value& v) {
  return CanonicalWriter(out).write(v);
}

std::string write_compact(const Value& v) {
  std::string out;
  append_compact(out, v);
  return out;
}

std::string write_pretty(const Value& v) {
  std::string out;
  append_pretty(out, v, 0);
  return out;
}

void append_quoted(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const char* run = utf8.data();
  const char* const end = run + utf8.size();
  for (const char* p = run; p < end; ++p) {
    const char esc = kEscape[static_cast<unsigned char>(*p)];
    if (esc == 0) continue;
    out.append(run, p);
    run = p + 1;
    if (esc == 'u') {
      const auto c = static_cast<unsigned char>(*p);
      const char seq[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(seq, sizeof seq);
    } else {
      const char seq[2] = {'\\', esc};
      out.append(seq, sizeof seq);
    }
  }
  out.append(run, end);
  out += '"';
}

int compare_utf16(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  const auto diff = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
  if (diff.first == a.begin() + static_cast<std::ptrdiff_t>(n)) {
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }
  // UTF-8 byte order is code point order, which is UTF-16 order except for one pair: a character of
  // U+E000..U+FFFF (lead byte EE or EF) sorts after every supplementary character (lead F0..F4,
  // written as surrogates D800..DFFF). Bytes past a common lead byte keep code point order.
  const auto x = static_cast<unsigned char>(*diff.first);
  const auto y = static_cast<unsigned char>(*diff.second);
  const auto upper_bmp = [](unsigned char c) { return c == 0xEE || c == 0xEF; };
  if (upper_bmp(x) && y >= 0xF0) return 1;
  if (upper_bmp(y) && x >= 0xF0) return -1;
  return x < y ? -1 : 1;
}

}  // namespace varnel::json
