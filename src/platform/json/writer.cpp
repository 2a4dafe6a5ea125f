// JSON value or document to text: the canonical writer (RFC 8785) of Values and of document tapes, whole or handed
// to a sink as it is written; the compact and pretty forms, string quoting and the UTF-16 order of member names.

#include "platform/json/writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/json/number.h"

namespace varnel::json {
namespace {

constexpr std::string_view kNonFinite = "NaN and +/-Infinity are not permitted in JSON";
constexpr std::string_view kNotANumber = "Cannot parse str to f64";

// What a canonical sink is handed at a time.
constexpr std::size_t kPieceSize = 16 * 1024;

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

WriteError write_error(NumberFault fault) {
  return WriteError{std::string(fault == NumberFault::NonFinite ? kNonFinite : kNotANumber)};
}

// The length of the compact text of `v` when no string needs escapes and numbers keep their length.
std::size_t estimated_size(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return 4;
    case Kind::Bool: return 5;
    case Kind::Number: return v.number_text().size();
    case Kind::String: return v.as_string().size() + 2;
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
      case Kind::Null: out_ += "null"; return {};
      case Kind::Bool: out_ += v.as_bool() ? "true" : "false"; return {};
      case Kind::Number: {
        NumberText buffer;
        const auto text = canonical_number(v.number_text(), buffer);
        if (!text) return std::unexpected(write_error(text.error()));
        out_ += *text;
        return {};
      }
      case Kind::String: append_quoted(out_, v.as_string()); return {};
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
      case Kind::Object: return write_object(v.as_object());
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

// The tape writer's output, written through a pointer. With a sink it is handed over a piece at a
// time whenever it fills; without one it grows to hold the whole text.
class TapeOutput {
 public:
  TapeOutput(CanonicalSink* sink, std::size_t capacity) : sink_(sink) { buf_.resize(capacity); }

  // Room for `n` more bytes at the returned pointer; advance() past those written.
  char* room(std::size_t n) {
    if (buf_.size() - used_ < n) make_room(n);
    return buf_.data() + used_;
  }
  void advance(std::size_t n) noexcept { used_ += n; }
  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(std::string_view s) {
    char* p = room(s.size());
    if (s.size() <= 16) {
      for (const char c : s) *p++ = c;  // short texts (literals, numbers): cheaper than a call
    } else {
      std::memcpy(p, s.data(), s.size());
    }
    used_ += s.size();
  }

  // With a sink: hands over the rest. Without: the whole text.
  std::string finish() {
    if (sink_ != nullptr) {
      flush();
      return {};
    }
    buf_.resize(used_);
    return std::move(buf_);
  }

 private:
  void flush() {
    if (used_ != 0) sink_->consume(std::string_view(buf_.data(), used_));
    used_ = 0;
  }
  void make_room(std::size_t n) {
    if (sink_ != nullptr) flush();
    if (buf_.size() - used_ < n) buf_.resize(std::max(2 * buf_.size(), used_ + n));
  }

  CanonicalSink* const sink_;
  std::string buf_;  // its size is the capacity; the text is its first used_ bytes
  std::size_t used_ = 0;
};

// Writes a document tape; a node's text is in the document text or among the decoded strings.
class TapeWriter {
 public:
  TapeWriter(const detail::Tape& tape, TapeOutput& out) : tape_(tape), nodes_(tape.nodes.data()), out_(out) {}

  std::expected<void, WriteError> write() {
    if (write(0) == 0) return std::unexpected(write_error(fault_));
    return {};
  }

 private:
  using Node = detail::TapeNode;
  using Type = Node::Type;

  // An object's member, while its object is written.
  struct Entry {
    std::string_view name;
    std::size_t node;  // the name's; the value's node follows it
  };

  // The index of the node after `i` and its descendants.
  std::size_t next(std::size_t i) const noexcept { return nodes_[i].type() >= Type::Array ? nodes_[i].end() : i + 1; }

  // Writes node `i` and its descendants; the index of the node after them, or 0 on failure.
  std::size_t write(std::size_t i) {
    const Node& n = nodes_[i];
    switch (n.type()) {
      case Type::Null: out_.put("null"); return i + 1;
      case Type::False: out_.put("false"); return i + 1;
      case Type::True: out_.put("true"); return i + 1;
      case Type::Number: {
        NumberText buffer;
        const auto text = canonical_number(tape_.string(n), buffer);
        if (!text) {
          fault_ = text.error();
          return 0;
        }
        if (text->data() == buffer.bytes) {
          // A fixed-size copy, cheaper than one of the number's length.
          std::memcpy(out_.room(sizeof buffer.bytes), buffer.bytes, sizeof buffer.bytes);
          out_.advance(text->size());
        } else {
          out_.put(*text);
        }
        return i + 1;
      }
      case Type::ExactInteger: out_.put(tape_.string(n)); return i + 1;
      case Type::String:
      case Type::DecodedString: write_string(n); return i + 1;
      case Type::Array:
        out_.put('[');
        for (std::size_t j = i + 1; j < n.end();) {
          if (j != i + 1) out_.put(',');
          if ((j = write(j)) == 0) return 0;
        }
        out_.put(']');
        return n.end();
      case Type::Object: return write_object(i);
    }
    return 0;
  }

  void write_string(const Node& n) {
    // Text without escapes holds no byte that needs one: it is written as read, quotes included.
    if (n.type() == Type::String) return out_.put(tape_.text.substr(n.offset() - 1, n.size() + 2));
    quoted_.clear();
    append_quoted(quoted_, tape_.string(n));
    out_.put(quoted_);
  }

  // Members are sorted through one scratch list shared by every level: a nested object appends its
  // own entries after ours and removes them before we continue.
  std::size_t write_object(std::size_t i) {
    const std::size_t end = nodes_[i].end();
    const std::size_t base = order_.size();
    for (std::size_t j = i + 1; j < end; j = next(j + 1)) order_.push_back({tape_.string(nodes_[j]), j});
    const std::size_t count = order_.size();
    bool ascending = true;
    for (std::size_t k = base + 1; k < count && ascending; ++k)
      ascending = compare_utf16(order_[k - 1].name, order_[k].name) < 0;
    if (!ascending) {
      // Equal names keep their document order, so the last of a run is the value the reader keeps.
      std::sort(order_.begin() + static_cast<std::ptrdiff_t>(base), order_.end(), [](const Entry& a, const Entry& b) {
        const int c = compare_utf16(a.name, b.name);
        return c != 0 ? c < 0 : a.node < b.node;
      });
    }
    out_.put('{');
    bool first = true;
    for (std::size_t k = base; k < count; ++k) {
      if (!ascending && k + 1 < count && order_[k].name == order_[k + 1].name) continue;
      if (!first) out_.put(',');
      first = false;
      const std::size_t name = order_[k].node;
      write_string(nodes_[name]);
      out_.put(':');
      if (write(name + 1) == 0) return 0;
    }
    out_.put('}');
    order_.resize(base);
    return end;
  }

  const detail::Tape& tape_;
  const Node* const nodes_;
  TapeOutput& out_;
  std::vector<Entry> order_;
  std::string quoted_;  // a decoded string, escaped again
  NumberFault fault_ = NumberFault::NotANumber;
};

// The canonical text of `doc` into `sink`, or without a sink, returned.
std::expected<std::string, WriteError> write_document(const Document& doc, CanonicalSink* sink) {
  if (const Value* v = doc.value()) {
    auto text = write_canonical(*v);
    if (text && sink != nullptr) sink->consume(*text);
    return text;
  }
  const detail::Tape& tape = *doc.tape();
  // Canonical text is about as long as the text read.
  TapeOutput out(sink, sink != nullptr ? kPieceSize : tape.text.size() + tape.text.size() / 8 + 16);
  if (auto r = TapeWriter(tape, out).write(); !r) return std::unexpected(std::move(r.error()));
  return out.finish();
}

void append_compact(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += v.as_bool() ? "true" : "false"; return;
    case Kind::Number: out += v.number_text(); return;
    case Kind::String: append_quoted(out, v.as_string()); return;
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
    default: append_compact(out, v); return;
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

std::expected<std::string, WriteError> write_canonical(const Document& doc) { return write_document(doc, nullptr); }

std::expected<void, WriteError> write_canonical(const Document& doc, CanonicalSink& sink) {
  if (auto r = write_document(doc, &sink); !r) return std::unexpected(std::move(r.error()));
  return {};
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
