#pragma once
// JSON value or document to text.

#include <expected>
#include <string>
#include <string_view>

#include "platform/json/document.h"
#include "platform/json/value.h"

namespace varnel::json {

struct WriteError {
  std::string message;  // "NaN and +/-Infinity are not permitted in JSON" or "Cannot parse str to f64"
};

// RFC 8785: members sorted by the UTF-16 code units of their names, no white space, every number
// rewritten as the nearest double in ECMAScript's shortest form. Fails, returning no text, when a
// number overflows a double anywhere in the value.
std::expected<std::string, WriteError> write_canonical(const Value& v);
// Appends to `out`; on failure `out` is left with a partial text the caller must discard.
std::expected<void, WriteError> append_canonical(std::string& out, const Value& v);

// The canonical text of a document: the bytes, or the failure, that write_canonical gives for the
// Value that parse reads from the same text.
std::expected<std::string, WriteError> write_canonical(const Document& doc);

// Takes canonical text in pieces, in order.
class CanonicalSink {
 public:
  virtual void consume(std::string_view piece) = 0;

 protected:
  ~CanonicalSink() = default;
};

// The canonical text of `doc` handed to `sink` in pieces of about 16 KiB (a long string may make one
// longer), so that it is never held whole. On failure the pieces already handed over are a partial
// text the caller must discard.
std::expected<void, WriteError> write_canonical(const Document& doc, CanonicalSink& sink);

// Document order, no white space, numbers as their text.
std::string write_compact(const Value& v);

// Document order, numbers as their text, two-space indentation: "{", a line feed, each member on its
// own line as `"name": value` with "," after all but the last, then "}" at the outer indentation;
// empty arrays and objects as [] and {}. No line feed at the end.
std::string write_pretty(const Value& v);

// A JSON string literal, quotes included: `"` and `\` escaped, \b \t \n \f \r for those controls,
// \u00XX (lowercase hex) for the other controls, every other character as itself.
void append_quoted(std::string& out, std::string_view utf8);

// Orders member names by their UTF-16 code units (both names valid UTF-8); negative, zero, positive.
int compare_utf16(std::string_view a, std::string_view b) noexcept;

}  // namespace varnel::json
