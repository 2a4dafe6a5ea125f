#pragma once
// The declaration of the whole command line: the root, its 19 subcommands in their fixed order, and
// every argument with its value kind, default, relations and help texts. The parser is built from this
// table, and the help output is rendered from it, so the texts live in exactly one place.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace varnel::cli {

inline constexpr std::string_view kProgramName = "varnel-verify";
inline constexpr std::string_view kRootAbout = "Canonical Varnel trust operations";

enum class ValueKind : std::uint8_t {
  FilePath,   // non-empty; any bytes
  Text,       // valid UTF-8; may be empty
  Float,      // decimal floating-point text, or inf / infinity / nan in any letter case
  Flag,       // takes no value
  TextList,   // repeatable text
  Lifecycle,  // one of the LifecycleKind names
};

// What a path argument names, for the rule that nothing is printed into a file the run reads or will
// replace (cli/run_files.h): nothing; a file read (an input, a key); a file written (an output, a new key).
enum class FileArg : std::uint8_t { None, Input, Key, Output, NewKey };

struct ArgSpec {
  std::string_view id;          // lower snake case; the field of the Command variant
  std::string_view long_name;   // "--key"; empty for the positional INPUT
  std::string_view value_name;  // "KEY", "INPUT"; empty for flags
  ValueKind kind = ValueKind::Text;
  FileArg file = FileArg::None;  // every FilePath argument names one, and so does a seed given as "-" or a path
  bool positional = false;
  bool required = false;
  std::vector<std::string_view> defaults;  // applied when the argument is absent
  std::string_view help;
  std::string_view long_help;               // shown by --help in place of `help` when present
  std::vector<std::string_view> needs;      // ids that must be given too
  std::vector<std::string_view> conflicts;  // ids that may not be given too

  bool takes_value() const noexcept { return kind != ValueKind::Flag; }
  // "INPUT" for the positional argument, else its long name: how messages name it.
  std::string_view display_name() const noexcept { return positional ? value_name : long_name; }
};

struct CommandSpec {
  std::string_view name;
  std::string_view about;
  std::string_view long_about;  // shown by --help in place of `about` when present
  bool hidden = false;          // left out of the root's listing, still accepted
  bool envelope = false;        // answers through the result envelope, its refusals included
  std::vector<ArgSpec> args;

  const ArgSpec* find_arg(std::string_view id) const;
  const ArgSpec* find_long(std::string_view option) const;
};

struct PossibleValue {
  std::string_view name;
  std::string_view help;
  LifecycleKind value;
};

// The values of `--kind`, in order.
std::span<const PossibleValue> lifecycle_kind_values();

// The 19 subcommands in the order of the help listing and of the dispatch.
const std::vector<CommandSpec>& build_command_table();
const CommandSpec* find_command(std::string_view name);

}  // namespace varnel::cli
