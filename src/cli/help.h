#pragma once
// Help and version texts rendered from the command table. `-h` gives the short form (about and help
// texts); `--help` the long form (long about and long help texts where they exist).

#include <string>

#include "cli/command_table.h"

namespace varnel::cli {

enum class HelpForm { Short, Long };

std::string root_help(HelpForm form);
std::string command_help(const CommandSpec& command, HelpForm form);
// The help of the `help` subcommand itself.
std::string help_subcommand_help();
// "varnel-verify <subcommand> [OPTIONS] --key <KEY> [INPUT]"
std::string usage_line(const CommandSpec& command);
std::string root_usage_line();
// "varnel-verify 0.1.75 (<commit id>)" and a line feed.
std::string version_text();

}  // namespace varnel::cli
