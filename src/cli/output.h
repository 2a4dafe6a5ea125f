#pragma once
// The one result line a run prints, the result envelope of the six envelope subcommands, and the
// refusal that ends a run with status 1 and nothing on standard error.

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "cli/outcome.h"
#include "platform/error.h"
#include "platform/json/value.h"

namespace varnel::cli {

// A snake_case code from a closed list, owned by the program, and a sentence for a human reader.
struct CommandRefusal {
  std::string_view error_code;
  std::string message;
};

// The refusal code of an envelope subcommand whose output file could not be written.
inline constexpr std::string_view kWriteFailed = "write_failed";

// The first cause of an error (the system's error, or the text of a stream that is not UTF-8), or its
// message when it has none: what a refusal message adds after its own sentence.
inline std::string first_cause(const Error& e) { return e.causes().empty() ? e.message() : e.causes().front(); }

// Either the success object (carrying "ok": true) or a refusal.
using EnvelopeResult = std::variant<json::Value, CommandRefusal>;

// Nothing is printed on either stream where it is one of the run's files, nor, once standard output is
// one, anywhere but the refusal that ends the run (cli/run_files.h).
void write_stdout(std::string_view text);
// Standard output is flushed first, so that what a run printed there comes before its diagnostic when
// both streams go to one file.
void write_stderr(std::string_view text);
// The refusal of a run whose standard output is one of its files, on standard error.
void write_refusal(std::string_view text);

// Flushes standard output; the errno of the first write to it that failed, if any did. A result line
// that did not reach its reader must not end the run as a success.
std::expected<void, int> flush_stdout();

// The canonical JSON of `value` and a line feed on standard output: the handler's last step, ending
// the run with success. A value that has no canonical form is the failure instead, and nothing is
// printed.
Outcome print_json_line(const json::Value& value);

// `text` and a line feed on standard output, unquoted.
void print_text_line(std::string_view text);

// {"error_code":...,"message":...,"ok":false}
json::Value refusal_object(const CommandRefusal& refusal);
// The canonical JSON of that object and a line feed.
std::string refusal_line(const CommandRefusal& refusal);

// The last step of an envelope subcommand: a success object is printed and the run ends with success
// (or with the canonicalisation failure); a refusal is printed on standard output and the run ends with
// status 1 and nothing on standard error.
Outcome emit_envelope(EnvelopeResult result);

}  // namespace varnel::cli
