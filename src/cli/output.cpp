// Standard output and standard error, with the first failed write of standard output kept until the run ends;
// the one result line, and the result envelope with its refusal object.

#include "cli/output.h"

#include <cerrno>
#include <cstdio>

#include "cli/run_files.h"
#include "core/crypto.h"

namespace varnel::cli {

namespace {
// The first failure to write standard output, kept until the run ends.
int stdout_error = 0;

void note_stdout_failure() {
  if (stdout_error == 0) stdout_error = errno != 0 ? errno : EIO;
}
}  // namespace

void write_stdout(std::string_view text) {
  if (run_files::refusal()) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_stdout_failure();
}

void write_refusal(std::string_view text) {
  if (std::fflush(stdout) != 0) note_stdout_failure();
  if (run_files::stderr_is_run_file()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void write_stderr(std::string_view text) {
  if (run_files::refusal()) return;
  write_refusal(text);
}

std::expected<void, int> flush_stdout() {
  if (std::fflush(stdout) != 0) note_stdout_failure();
  if (stdout_error != 0) return std::unexpected(stdout_error);
  return {};
}

Outcome print_json_line(const json::Value& value) {
  auto text = crypto::canonical_json(value);
  if (!text) return std::unexpected(Error::from(text.error()));
  text->push_back('\n');
  write_stdout(*text);
  return ExitStatus::Success;
}

void print_text_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  write_stdout(line);
}

json::Value refusal_object(const CommandRefusal& refusal) {
  json::Value v = json::Value::object();
  v.set("ok", json::Value::boolean(false));
  v.set("error_code", json::Value::string(std::string(refusal.error_code)));
  v.set("message", json::Value::string(refusal.message));
  return v;
}

std::string refusal_line(const CommandRefusal& refusal) {
  // Strings only: a refusal object always has a canonical form.
  std::string line = crypto::canonical_json(refusal_object(refusal)).value_or(std::string());
  line.push_back('\n');
  return line;
}

Outcome emit_envelope(EnvelopeResult result) {
  if (const auto* refusal = std::get_if<CommandRefusal>(&result)) {
    write_stdout(refusal_line(*refusal));
    return ExitStatus::Failure;
  }
  return print_json_line(std::get<json::Value>(result));
}

}  // namespace varnel::cli
