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

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = parse_command_line(args);
  if (auto* exit = std::get_if<ParserExit>(&parsed)) {
    write_stdout(exit->out);
    write_stderr(exit->err);
    return finish(exit->status);
  }
  // One handler per variant, chosen by overload resolution on the variant's type.
  const Outcome outcome = std::visit([](const auto& command) { return cli::run(command); }, std::get<Command>(parsed));
  if (outcome) return finish(*outcome);
  write_stderr(format_error_report(outcome.error()));
  return finish(outcome.error().status());
}

}  // namespace

int run_program(int argc, char** argv) noexcept {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Everything the run held is released by now; the report itself needs no memory.
    constexpr char kReport[] = "Error: out of memory\n";
    std::fflush(stdout);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kReport, sizeof kReport - 1);
    return static_cast<int>(ExitStatus::Failure);
  }
}

}  // namespace varnel::cli
