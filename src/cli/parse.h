#pragma once
// From the process arguments to one Command: the root's own flags and the `help` subcommand, the
// subcommand's arguments parsed by CLI11 from the command table, and the conversion of the matches.
// Help and version are answered here (standard output, status 0); every usage error is answered here
// too (standard error, status 2), before any input is read.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "cli/command_table.h"
#include "cli/outcome.h"
#include "cli/run_files.h"

namespace varnel::cli {

// What the parser found: the selected subcommand's name and, for each argument that was given or has a
// default (flags: "true" or "false"), its values in the order given.
struct Matches {
  std::string subcommand;
  std::vector<std::pair<std::string, std::vector<std::string>>> values;

  const std::vector<std::string>* find(std::string_view id) const;
};

struct UsageError {
  std::string message;
  std::string usage;  // the usage line of the command concerned
};

// The text of the conversion's failure when no subcommand is given.
inline constexpr std::string_view kNoSubcommand = "a subcommand is required but one was not provided";

std::expected<Command, UsageError> command_from_matches(const Matches& matches);

// A run that ends in the parser: help, version or a usage error, with what to print where.
struct ParserExit {
  ExitStatus status = ExitStatus::Success;
  std::string out;
  std::string err;
};

// A command to run: its value, its table entry, and the files its arguments name.
struct ParsedCommand {
  Command command;
  const CommandSpec* spec;
  std::vector<run_files::NamedFile> files;
};

// `args` are the process arguments after the program name, as the operating system gave them.
std::variant<ParsedCommand, ParserExit> parse_command_line(std::span<const std::string> args);

// The strict float grammar of numeric options; nothing when `text` does not match it.
std::optional<double> parse_float(std::string_view text);

// "error: <message>", the usage line and the pointer to --help, as one block for standard error.
std::string format_usage_error(const UsageError& e);

}  // namespace varnel::cli
