// The process entry: the parsed command dispatched to its handler and the outcome turned into the exit status and
// error report; standard output that could not be written, and running out of memory, end the run with status 1.

#include "cli/app.h"

#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/parse.h"
#include "cli/run_files.h"

namespace varnel::cli {

namespace {

// Standard output that could not be written turns a success into the failure "writing stdout".
int finish(ExitStatus status) {
  if (const auto flushed = flush_stdout(); !flushed && status == ExitStatus::Success) {
    write_stderr(format_error_report(Error::wrap_text("writing stdout", os_error_text(flushed.error()))));
    return static_cast<int>(ExitStatus::Failure);
  }
  return static_cast<int>(status);
}

// A run whose standard output is one of its files ends so, whatever its command did meanwhile (it wrote
// and printed nothing since): with the refusal on standard error, as the command words its refusals.
int refused(const CommandSpec& command, const std::string& message) {
  write_refusal(command.envelope ? refusal_line(CommandRefusal{kWriteFailed, message})
                                 : format_error_report(Error(message)));
  return finish(ExitStatus::Failure);
}

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = parse_command_line(args);
  if (auto* exit = std::get_if<ParserExit>(&parsed)) {
    write_stdout(exit->out);
    write_stderr(exit->err);
    return finish(exit->status);
  }
  const ParsedCommand& command = std::get<ParsedCommand>(parsed);
  // Refused before the command reads, writes or prints anything.
  run_files::note_named_files(command.files);
  if (const auto& refusal = run_files::refusal()) return refused(*command.spec, *refusal);
  // One handler per variant, chosen by overload resolution on the variant's type.
  const Outcome outcome = std::visit([](const auto& c) { return cli::run(c); }, command.command);
  if (const auto& refusal = run_files::refusal()) return refused(*command.spec, *refusal);
  if (outcome) return finish(*outcome);
  write_stderr(format_error_report(outcome.error()));
  return finish(outcome.error().status());
}

}  // namespace

int run_program(int argc, char** argv) noexcept {
  // Noted for the whole run, out-of-memory report included.
  const run_files::Run files_of_the_run = run_files::begin();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Everything the run held is released by now; the report itself needs no memory.
    constexpr char kReport[] = "Error: out of memory\n";
    std::fflush(stdout);
    if (!run_files::stderr_is_run_file()) {
      [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kReport, sizeof kReport - 1);
    }
    return static_cast<int>(ExitStatus::Failure);
  }
}

}  // namespace varnel::cli
