// The identity of a varnel.toml configuration: the nesting bound scanned before the TOML reader runs, the
// conversion to JSON with the embedded-metrics rule, the canonical form and its digests, the declared version.

#include "governance/config_identity.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

// The TOML reader's internal assertions are off in every build. Left on, some invalid documents ("[}",
// "t=2025-03-14T:") trip them and abort the process; compiled out under NDEBUG they become optimiser
// assumptions, which those same documents break (undefined behaviour). Off, the reader carries on to
// the parse error it reports for them.
#define TOML_ASSERT(expr) static_cast<void>(0)
#pragma push_macro("NDEBUG")
#undef NDEBUG
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")

// The reader is compiled from toml++'s headers kept in third_party/tomlplusplus, one file corrected: as
// released, its whitespace test reaches undefined behaviour on many letters after a line-ending
// backslash and takes U+00A0, U+3000 and others for whitespace, which TOML's is not. The checks below
// hold its whitespace to space and tab; against the uncorrected test the one of U+0416 would not even
// compile, its evaluation reaching the unreachable case.
#ifndef VARNEL_TOML_WHITESPACE_CORRECTED
#error "the TOML reader must come from the corrected headers in third_party/tomlplusplus"
#endif
static_assert(toml::impl::is_horizontal_whitespace(U' ') && toml::impl::is_horizontal_whitespace(U'\t'));
static_assert(!toml::impl::is_horizontal_whitespace(U'\u00A0') && !toml::impl::is_horizontal_whitespace(U'\u0416') &&
              !toml::impl::is_horizontal_whitespace(U'\u2001') && !toml::impl::is_horizontal_whitespace(U'\u3000') &&
              !toml::impl::is_horizontal_whitespace(U'\uFEFB') && !toml::impl::is_horizontal_whitespace(U'\uFEFF'));

#include "core/crypto.h"
#include "platform/json/number.h"
#include "platform/json/reader.h"
#include "platform/unicode.h"

namespace varnel::config_identity {

namespace {

using Error = ConfigIdentityError;

constexpr std::string_view kLineage = "lineage";
constexpr std::string_view kConfigVersion = "config_version";
constexpr std::string_view kGeneratedAt = "generated_at";
constexpr std::string_view kMetricsJson = "metrics_json";

// ---- nesting bound ------------------------------------------------------------------------------
//
// The TOML reader recurses once per table level and has no limit of its own for tables made by dotted
// keys and headers (it has one, 256, for arrays and inline tables), so a key of a hundred thousand
// segments would overflow the stack. This scan measures the depth of a document from its keys, headers
// and brackets before the reader sees it. It follows strings and comments exactly, so it never mistakes
// their text for structure. Its figure falls short of the real depth only where a table header runs
// through arrays of tables (by one level per such segment, so it is never below half the real depth),
// which keeps anything it lets through well within what the reader and the conversion recurse through. On text that
// is not TOML the figure is only an estimate, and the reader refuses such text anyway, at the latest
// where the scan would go wrong.

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool triple_at(std::string_view s, std::size_t i, char quote) {
  return i + 3 <= s.size() && s[i] == quote && s[i + 1] == quote && s[i + 2] == quote;
}

// The index just past the string that opens at `i`, or past the end of its line for an unterminated
// single-line string.
std::size_t skip_string(std::string_view s, std::size_t i) {
  const char quote = s[i];
  const bool escapes = quote == '"';
  if (triple_at(s, i, quote)) {
    std::size_t j = i + 3;
    while (j < s.size()) {
      if (escapes && s[j] == '\\') {
        j += 2;
      } else if (triple_at(s, j, quote)) {
        j += 3;
        // A multi-line string may end with one or two quotes of its own before the delimiter's last.
        for (int extra = 0; extra < 2 && j < s.size() && s[j] == quote; ++extra) ++j;
        return j;
      } else {
        ++j;
      }
    }
    return s.size();
  }
  std::size_t j = i + 1;
  while (j < s.size() && s[j] != '\n') {
    if (escapes && s[j] == '\\') {
      j += 2;
      continue;
    }
    if (s[j] == quote) return j + 1;
    ++j;
  }
  return j;
}

// TOML allows bytes above 0x7F only in strings and comments (bare keys are ASCII). Text with them
// anywhere else is refused before the reader sees it, so the reader meets non-ASCII text only where
// TOML allows it (its packaged whitespace test, reached from keys and values too, was undefined for
// many letters). A leading byte-order mark is left to the reader, which skips it.
bool non_ascii_outside_strings(std::string_view s) {
  std::size_t i = s.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '"' || c == '\'') {
      i = skip_string(s, i);
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      return true;
    } else {
      ++i;
    }
  }
  return false;
}

bool is_key_byte(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '.':
    case '=':
    case '"':
    case '\'':
    case '#':
    case '[':
    case ']':
    case '{':
    case '}':
    case ',': return false;
    default: return true;
  }
}

std::size_t nesting_bound(std::string_view s) {
  struct Open {
    char bracket;
    std::size_t depth;  // depth of the array or inline table itself
  };
  std::vector<Open> open;
  std::size_t table_depth = 0;  // depth of the current [table] or [[array of tables]] element
  std::size_t enclosing = 0;    // depth of the table whose key is being read
  std::size_t segments = 0;     // segments of that key so far
  std::size_t depth = 0;        // depth of the value being read
  std::size_t bound = 0;
  bool in_key = true;
  bool in_header = false;
  std::size_t header_extra = 0;

  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '\n') {
      if (open.empty()) {
        in_key = true;
        in_header = false;
        enclosing = table_depth;
        segments = 0;
      }
      ++i;
      continue;
    }
    if (is_space(c)) {
      ++i;
      continue;
    }
    if (in_key || in_header) {
      if (c == '"' || c == '\'') {
        ++segments;
        i = skip_string(s, i);
      } else if (is_key_byte(c)) {
        ++segments;
        while (i < s.size() && is_key_byte(s[i])) ++i;
      } else if (c == '.') {
        ++i;
      } else if (in_header && c == ']') {
        table_depth = segments + header_extra;
        bound = std::max(bound, table_depth);
        in_header = false;
        in_key = false;
        i += s.substr(i, 2) == "]]" ? 2 : 1;
      } else if (in_key && c == '[' && open.empty() && segments == 0) {
        in_header = true;
        in_key = false;
        header_extra = s.substr(i, 2) == "[[" ? 1 : 0;
        i += 1 + header_extra;
      } else if (in_key && c == '=') {
        depth = enclosing + segments;
        bound = std::max(bound, depth);
        in_key = false;
        ++i;
      } else if (in_key && c == '}' && !open.empty() && open.back().bracket == '{') {
        // An empty inline table closes where its first key would stand.
        depth = open.back().depth;
        open.pop_back();
        in_key = false;
        ++i;
      } else {
        // Not TOML; the reader refuses it.
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"':
      case '\'': i = skip_string(s, i); continue;
      case '[':
        open.push_back({'[', depth});
        depth += 1;
        bound = std::max(bound, depth);
        break;
      case '{':
        open.push_back({'{', depth});
        in_key = true;
        enclosing = depth;
        segments = 0;
        break;
      case ',':
        if (!open.empty() && open.back().bracket == '{') {
          in_key = true;
          enclosing = open.back().depth;
          segments = 0;
        } else if (!open.empty()) {
          depth = open.back().depth + 1;
        }
        break;
      case ']':
      case '}':
        if (!open.empty()) {
          depth = open.back().depth;
          open.pop_back();
        }
        break;
      default: break;
    }
    ++i;
  }
  return bound;
}

// ---- conversion ---------------------------------------------------------------------------------

std::expected<json::Value, Error> embedded_metrics(const std::string& text) {
  auto parsed = json::parse(text);
  if (!parsed || !strip_generated_at_json(*parsed)) return json::Value::string(text);
  if (auto safe = validate_json_safe_numbers(*parsed); !safe) return std::unexpected(safe.error());
  std::string rewritten;
  write_python_json(*parsed, rewritten);
  return json::Value::string(std::move(rewritten));
}

// `key` is the member name the value sits under; none for the root and for array elements.
std::expected<json::Value, Error> toml_to_json(const toml::node& node, std::optional<std::string_view> key) {
  switch (node.type()) {
    case toml::node_type::string: {
      const std::string& text = node.as_string()->get();
      if (key == kMetricsJson) return embedded_metrics(text);
      return json::Value::string(text);
    }
    case toml::node_type::integer: {
      const std::int64_t v = node.as_integer()->get();
      if (v > kJsonSafeIntegerBound || v < -kJsonSafeIntegerBound) return std::unexpected(Error::IntegerOutOfRange);
      return json::Value::integer(v);
    }
    case toml::node_type::floating_point: {
      const double v = node.as_floating_point()->get();
      if (!std::isfinite(v)) return std::unexpected(Error::NonFiniteFloat);
      return json::Value::number(json::format_shortest(v));
    }
    case toml::node_type::boolean: return json::Value::boolean(node.as_boolean()->get());
    case toml::node_type::array: {
      json::Array items;
      for (const toml::node& element : *node.as_array()) {
        auto converted = toml_to_json(element, std::nullopt);
        if (!converted) return converted;
        items.push_back(std::move(*converted));
      }
      return json::Value::array(std::move(items));
    }
    case toml::node_type::table: {
      json::Object members;
      // Tables iterate in byte order of their keys, so the first failure is the first in that order.
      for (const auto& [name, member] : *node.as_table()) {
        if (name.str() == kGeneratedAt) continue;
        auto converted = toml_to_json(member, name.str());
        if (!converted) return converted;
        members.push_back({std::string(name.str()), std::move(*converted)});
      }
      return json::Value::object(std::move(members));
    }
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
    case toml::node_type::none: break;
  }
  return std::unexpected(Error::UnsupportedDatetime);
}

void append_u_escape(std::uint32_t unit, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

}  // namespace

bool strip_generated_at_json(json::Value& value) {
  bool removed = false;
  if (value.is_object()) {
    removed = value.erase(kGeneratedAt);
    for (json::Member& m : value.as_object()) removed = strip_generated_at_json(m.value) || removed;
  } else if (value.is_array()) {
    for (json::Value& element : value.as_array()) removed = strip_generated_at_json(element) || removed;
  }
  return removed;
}

std::expected<void, ConfigIdentityError> validate_json_safe_numbers(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Array:
      for (const json::Value& element : value.as_array()) {
        if (auto ok = validate_json_safe_numbers(element); !ok) return ok;
      }
      return {};
    case json::Kind::Object:
      for (const json::Member& m : value.as_object()) {
        if (auto ok = validate_json_safe_numbers(m.value); !ok) return ok;
      }
      return {};
    case json::Kind::Number: {
      const std::string& text = value.number_text();
      if (auto v = json::as_i64(text)) {
        if (*v > kJsonSafeIntegerBound || *v < -kJsonSafeIntegerBound) return std::unexpected(Error::IntegerOutOfRange);
        return {};
      }
      if (json::as_u64(text) || text.find_first_of(".eE") == std::string::npos) {
        return std::unexpected(Error::IntegerOutOfRange);
      }
      const auto d = json::to_double(text);
      if (!d || !std::isfinite(*d)) return std::unexpected(Error::IntegerOutOfRange);
      return {};
    }
    default: return {};
  }
}

void write_python_json_string(std::string_view text, std::string& out) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = lead;
    std::size_t length = 1;
    if (lead >= 0xF0) {
      cp = lead & 0x07u;
      length = 4;
    } else if (lead >= 0xE0) {
      cp = lead & 0x0Fu;
      length = 3;
    } else if (lead >= 0xC0) {
      cp = lead & 0x1Fu;
      length = 2;
    }
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    i += length;
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (cp < 0x20) {
      append_u_escape(cp, out);
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp <= 0xFFFF) {
      append_u_escape(cp, out);
    } else {
      append_u_escape(0xD800 + ((cp - 0x10000) >> 10), out);
      append_u_escape(0xDC00 + (cp & 0x3FF), out);
    }
  }
  out += '"';
}

void write_python_json(const json::Value& value, std::string& out) {
  switch (value.kind()) {
    case json::Kind::Null: out += "null"; return;
    case json::Kind::Bool: out += value.as_bool() ? "true" : "false"; return;
    case json::Kind::Number: out += value.number_text(); return;
    case json::Kind::String: write_python_json_string(value.as_string(), out); return;
    case json::Kind::Array: {
      out += '[';
      bool first = true;
      for (const json::Value& element : value.as_array()) {
        if (!first) out += ',';
        first = false;
        write_python_json(element, out);
      }
      out += ']';
      return;
    }
    case json::Kind::Object: {
      std::vector<const json::Member*> members;
      for (const json::Member& m : value.as_object()) members.push_back(&m);
      std::sort(members.begin(), members.end(), [](const json::Member* a, const json::Member* b) {
        return a->name < b->name;  // byte order, which for UTF-8 is code point order
      });
      out += '{';
      bool first = true;
      for (const json::Member* m : members) {
        if (!first) out += ',';
        first = false;
        write_python_json_string(m->name, out);
        out += ':';
        write_python_json(m->value, out);
      }
      out += '}';
      return;
    }
  }
}

std::expected<ConfigIdentity, ConfigIdentityError> canonical_config_identity(std::string_view bytes) {
  if (!unicode::is_valid_utf8(bytes)) return std::unexpected(Error::InvalidUtf8);
  if (non_ascii_outside_strings(bytes) || nesting_bound(bytes) > kMaxTomlNesting) {
    return std::unexpected(Error::TomlParse);
  }

  toml::table document;
  try {
    document = toml::parse(bytes);
  } catch (const toml::parse_error&) {
    return std::unexpected(Error::TomlParse);
  }

  ConfigIdentity identity;
  // The declared version is read before the placeholder takes its place, so the canonical form never
  // depends on it.
  if (toml::table* lineage = document[kLineage].as_table()) {
    if (const toml::node* declared = lineage->get(kConfigVersion); declared != nullptr && declared->is_string()) {
      identity.declared_config_version = declared->as_string()->get();
    }
    lineage->insert_or_assign(kConfigVersion, std::string(kPlaceholder));
  }

  auto converted = toml_to_json(document, std::nullopt);
  if (!converted) return std::unexpected(converted.error());
  auto canonical = crypto::canonical_json(*converted);
  if (!canonical) return std::unexpected(Error::Canonicalize);

  identity.canonical_json = std::move(*canonical);
  identity.canonical_sha256 = crypto::sha256_hex(identity.canonical_json);
  identity.raw_sha256 = crypto::sha256_hex(bytes);
  return identity;
}

std::expected<ConfigIdentity, ConfigIdentityError> verify_declared_config_identity(std::string_view bytes) {
  auto identity = canonical_config_identity(bytes);
  if (!identity) return identity;
  if (!identity->declared_config_version) return std::unexpected(Error::MissingLineageConfigVersion);
  if (*identity->declared_config_version != "sha256:" + identity->canonical_sha256) {
    return std::unexpected(Error::ConfigHashMismatch);
  }
  return identity;
}

}  // namespace varnel::config_identity
