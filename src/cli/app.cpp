#include "cli/app.h"

#include <string>
#include <variant>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/parse.h"

namespace varnel::cli {

Error not_available(std::string_view what) { return Error(std::string(what) + " is not available in this build yet"); }

int run_program(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = parse_command_line(args);
  if (auto* exit = std::get_if<ParserExit>(&parsed)) {
    write_stdout(exit->out);
    write_stderr(exit->err);
    return exit->status;
  }
  // One handler per variant, chosen by overload resolution on the variant's type.
  const Outcome outcome = std::visit([](const auto& command) { return run(command); }, std::get<Command>(parsed));
  if (outcome) {
    const auto flushed = flush_stdout();
    if (flushed) return 0;
    write_stderr(format_error_report(Error::wrap_text("writing stdout", os_error_text(flushed.error()))));
    return 1;
  }
  write_stderr(format_error_report(outcome.error()));
  return 1;
}

}  // namespace varnel::cli
