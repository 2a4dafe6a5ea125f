#pragma once
// The one result line a run prints, the result envelope of the six envelope subcommands, and the
// refusal that ends a run with status 1 and nothing on standard error.

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error.h"
#include "platform/json/value.h"

namespace varnel::cli {

// A snake_case code from a closed list, owned by the program, and a sentence for a human reader.
struct CommandRefusal {
  std::string_view error_code;
  std::string message;
};

// Either the success object (carrying "ok": true) or a refusal.
using EnvelopeResult = std::variant<json::Value, CommandRefusal>;

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// Flushes standard output; the errno of the first write to it that failed, if any did. A result line
// that did not reach its reader must not end the run as a success.
std::expected<void, int> flush_stdout();

// Flushes both streams and ends the process.
[[noreturn]] void exit_process(int status);

// The canonical JSON of `value` and a line feed on standard output; a value that has no canonical form
// is an error and nothing is printed.
std::expected<void, Error> print_json_line(const json::Value& value);

// `text` and a line feed on standard output, unquoted.
void print_text_line(std::string_view text);

// {"error_code":...,"message":...,"ok":false}
json::Value refusal_object(const CommandRefusal& refusal);

// A success object is printed and the handler goes on to end with status 0 (or the canonicalisation
// error, status 1); a refusal is printed on standard output and the process ends here with status 1.
std::expected<void, Error> emit_or_exit(EnvelopeResult result);

}  // namespace varnel::cli
