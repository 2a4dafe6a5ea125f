// Standard output and standard error, with the first failed write of standard output kept until the run ends;
// the one result line, and the result envelope with its refusal object.

#include "cli/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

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
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_stdout_failure();
}

void write_stderr(std::string_view text) {
  if (std::fflush(stdout) != 0) note_stdout_failure();
  std::fwrite(text.data(), 1, text.size(), stderr);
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

bool stdout_is_one_of(std::span<const files::FileId> ids) {
  struct stat st;
  if (ids.empty() || ::fstat(STDOUT_FILENO, &st) != 0) return false;
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return false;
  return std::ranges::find(ids, files::FileId::of(st)) != ids.end();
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

Outcome emit_envelope(EnvelopeResult result, std::span<const files::FileId> protected_files) {
  const bool refused = std::holds_alternative<CommandRefusal>(result);
  if (refused) result = refusal_object(std::get<CommandRefusal>(result));
  // Strings only in a refusal object: only a success object can lack a canonical form.
  auto text = crypto::canonical_json(std::get<json::Value>(result));
  if (!text) return std::unexpected(Error::from(text.error()));
  text->push_back('\n');
  if (stdout_is_one_of(protected_files)) {
    write_stderr(*text);
    return ExitStatus::Failure;
  }
  write_stdout(*text);
  return refused ? ExitStatus::Failure : ExitStatus::Success;
}

}  // namespace varnel::cli
