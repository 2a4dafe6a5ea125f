// Help and version texts rendered from the command table: usage lines, the root's and each subcommand's help in
// short and long form, the help of `help`, and the version line with the commit id.

#include "cli/help.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "varnel/build_info.h"

namespace varnel::cli {
namespace {

// Shared by the `help` row of the root help and the first line of help_subcommand_help, so the two
// texts stay alike.
constexpr std::string_view kHelpCommandAbout = "Print this message or the help of the given subcommand(s)";

// One row of an "Arguments:" or "Options:" block: the left column and the lines of its description.
struct Row {
  std::string left;
  std::vector<std::string> lines;
};

// Splits at each line feed and keeps empty pieces: "a\n\nb" gives "a", "" and "b". Empty text
// still adds one empty line, which is why arg_row tests for it before calling.
void append_lines(std::vector<std::string>& lines, std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    lines.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) return;
    start = nl + 1;
  }
}

// An option starts with four spaces, the width of "-h, ", so that its long name lines up under
// "--help" in the row command_help adds. A positional has no such padding, which lets usage_line
// reuse this text.
std::string left_column(const ArgSpec& a) {
  if (a.positional) return std::string(a.required ? "<" : "[") + std::string(a.value_name) + (a.required ? ">" : "]");
  std::string s = "    ";
  s += a.long_name;
  if (a.takes_value()) {
    s += " <";
    s += a.value_name;
    s += ">";
  }
  return s;
}

Row arg_row(const ArgSpec& a, HelpForm form) {
  Row row{left_column(a), {}};
  // The long form falls back to the short help text when an argument has no long one.
  const std::string_view text = form == HelpForm::Long && !a.long_help.empty() ? a.long_help : a.help;
  std::string first(text);
  // The defaults join the text before it is split, so they end its last line and make the only
  // line where there is no text. Two defaults a and b read "[default: a b]".
  if (!a.defaults.empty()) {
    std::string shown = "[default: ";
    for (std::size_t i = 0; i < a.defaults.size(); ++i) {
      if (i != 0) shown += ' ';
      shown += a.defaults[i];
    }
    shown += ']';
    first = first.empty() ? shown : first + " " + shown;
  }
  if (!first.empty()) append_lines(row.lines, first);
  if (a.kind == ValueKind::Lifecycle) {
    // The blank line parts the description from the list, in the long form only; the short form
    // keeps the block compact.
    if (!row.lines.empty() && form == HelpForm::Long) row.lines.emplace_back();
    row.lines.emplace_back("Possible values:");
    std::size_t width = 0;
    for (const PossibleValue& v : lifecycle_kind_values()) width = std::max(width, v.name.size());
    for (const PossibleValue& v : lifecycle_kind_values()) {
      std::string line = "- ";
      line += v.name;
      line += ':';
      // Pads after the colon so that the value descriptions share a column: with a longest name of
      // 9, a name of 6 gets 4 spaces and the longest gets 1.
      line.append(width - v.name.size() + 1, ' ');
      line += v.help;
      row.lines.push_back(std::move(line));
    }
  }
  return row;
}

// Short form: the description beside the left column; long form: below it, indented, rows apart.
void render_rows(std::string& out, const std::vector<Row>& rows, HelpForm form) {
  if (form == HelpForm::Long) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      out += "  " + rows[i].left + "\n";
      // Empty lines are written without the indent, so no line consists of spaces alone.
      for (const std::string& line : rows[i].lines) out += line.empty() ? "\n" : "          " + line + "\n";
      if (i + 1 != rows.size()) out += "\n";
    }
    return;
  }
  // The widest left column sets where descriptions begin for this block alone; arguments and
  // options are rendered by separate calls and may align differently.
  std::size_t width = 0;
  for (const Row& r : rows) width = std::max(width, r.left.size());
  for (const Row& r : rows) {
    std::string line = "  " + r.left;
    // A row without a description ends after its left column, with no padding behind it.
    if (r.lines.empty()) {
      out += line + "\n";
      continue;
    }
    line.append(width - r.left.size() + 2, ' ');
    // Continuation lines start under the first: 2 leading spaces, the width, and a gap of 2. With
    // a width of 10, both begin after 14 characters.
    const std::string indent(width + 4, ' ');
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
      if (i == 0)
        out += line + r.lines[i] + "\n";
      else
        out += r.lines[i].empty() ? "\n" : indent + r.lines[i] + "\n";
    }
  }
}

}  // namespace

// Required options come before the positionals, whatever their order in the table, and optional
// ones are covered by "[OPTIONS]".
std::string usage_line(const CommandSpec& command) {
  std::string s(kProgramName);
  s += ' ';
  s += command.name;
  s += " [OPTIONS]";  // -h and --help at least
  for (const ArgSpec& a : command.args)
    if (!a.positional && a.required) s += " " + std::string(a.long_name) + " <" + std::string(a.value_name) + ">";
  for (const ArgSpec& a : command.args)
    if (a.positional) s += " " + left_column(a);
  return s;
}

std::string root_usage_line() { return std::string(kProgramName) + " <COMMAND>"; }

std::string root_help(HelpForm form) {
  (void)form;  // the root has no long texts: both forms read alike
  std::string out(kRootAbout);
  out += "\n\nUsage: " + root_usage_line() + "\n\nCommands:\n";
  // The `help` row is added by hand below, so its name has to count here. Otherwise a table of
  // shorter names would make the unsigned padding in `entry` wrap around to a huge number.
  std::size_t width = std::string_view("help").size();
  // Skips the same hidden commands as the printing loop below. The two conditions must agree,
  // since a printed name longer than `width` would break the padding.
  for (const CommandSpec& c : build_command_table())
    if (!c.hidden) width = std::max(width, c.name.size());
  // Needs a name no longer than `width`; the longest one is followed by two spaces.
  auto entry = [&](std::string_view name, std::string_view about) {
    out += "  ";
    out += name;
    out.append(width - name.size() + 2, ' ');
    out += about;
    out += '\n';
  };
  for (const CommandSpec& c : build_command_table())
    if (!c.hidden) entry(c.name, c.about);
  entry("help", kHelpCommandAbout);
  out += "\nOptions:\n  -h, --help     Print help\n  -V, --version  Print version\n";
  return out;
}

// Sorts the command's arguments into two blocks, keeping table order within each. The "Arguments:"
// block is left out when empty.
std::string command_help(const CommandSpec& command, HelpForm form) {
  std::string out(form == HelpForm::Long && !command.long_about.empty() ? command.long_about : command.about);
  out += "\n\nUsage: " + usage_line(command) + "\n";
  std::vector<Row> positional, options;
  for (const ArgSpec& a : command.args) (a.positional ? positional : options).push_back(arg_row(a, form));
  // Added last, so `options` is never empty and the "Options:" heading below needs no test.
  options.push_back(
      Row{"-h, --help",
          {form == HelpForm::Long ? "Print help (see a summary with '-h')" : "Print help (see more with '--help')"}});
  if (!positional.empty()) {
    out += "\nArguments:\n";
    render_rows(out, positional, form);
  }
  out += "\nOptions:\n";
  render_rows(out, options, form);
  return out;
}

// Written out by hand in the short layout of render_rows, since it is built without a CommandSpec.
std::string help_subcommand_help() {
  std::string out(kHelpCommandAbout);
  out += "\n\nUsage: " + std::string(kProgramName) + " help [COMMAND]\n\nArguments:\n";
  out += "  [COMMAND]  Print help for the subcommand\n";
  return out;
}

// The two macros must be string literals: they are joined with the neighbouring literals at
// compile time.
std::string version_text() { return std::string(kProgramName) + " " + VARNEL_VERSION " (" VARNEL_COMMIT_ID ")\n"; }

}  // namespace varnel::cli
