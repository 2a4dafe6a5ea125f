// Parsing the command line: the arguments normalised and checked, each subcommand's CLI11 parser built from its
// table entry, the `help` subcommand, the matches converted to a Command, the float grammar and usage errors.

#include "cli/parse.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include "cli/help.h"
#include "platform/unicode.h"

namespace varnel::cli {
namespace {

// A text from the command line as it may appear in a message.
std::string shown(std::string_view arg) { return unicode::lossy(arg); }

// Gives "--key <KEY>" for an option with a value, the bare "--name" for a flag and the bare value
// name for a positional. The list of missing arguments in parse_subcommand adds the angle brackets
// of a positional itself.
std::string arg_display(const ArgSpec& a) {
  if (a.positional) return std::string(a.value_name);
  if (!a.takes_value()) return std::string(a.long_name);
  return std::string(a.long_name) + " <" + std::string(a.value_name) + ">";
}

// The middle field, standard output, stays empty, so a usage error prints nothing where a caller
// might read a result.
ParserExit usage_exit(std::string message, std::string usage) {
  return ParserExit{ExitStatus::Usage, {}, format_usage_error(UsageError{std::move(message), std::move(usage)})};
}

// Compares the range directly, so the answer depends neither on the locale nor on the sign of
// char, as isdigit's would.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// An argument that the parser would read as an option rather than as a value: "-x", "--name", "--".
// A lone "-", "-" followed by a slash (standard input too) and negative numbers are values.
bool looks_like_option(std::string_view arg) {
  // The size test comes first because arg[1] is read after it. "-5", "-.5" and "-/" are values,
  // while "-x", "-inf" and "--" count as options, so the caller must handle "--" and "-inf"
  // itself.
  return arg.size() >= 2 && arg[0] == '-' && !is_ascii_digit(arg[1]) && arg[1] != '.' && arg[1] != '/';
}

// The arguments of one subcommand, checked for what CLI11 does not refuse on its own, in the order
// given: an undeclared option, an option given twice (all but the repeatable list), a flag given a
// value, an option whose value is missing or is another option, a positional value too many.
// "--name=value" comes out as "--name", "value", so that an empty value stays a value; positional
// values come last, behind "--", so that CLI11 takes "-/" or "-5" as the value it is. A help flag that
// is reached ends the scan: help wins over what follows it, not over a refusal met before it.
std::expected<std::vector<std::string>, std::string> normalise_arguments(const CommandSpec& command,
                                                                         std::span<const std::string> args) {
  // Each positional entry takes exactly one value, so their number is the limit on positional
  // values.
  const auto accepted = static_cast<std::size_t>(
      std::count_if(command.args.begin(), command.args.end(), [](const ArgSpec& a) { return a.positional; }));
  // Positional values are held apart because they may stand between options, yet must follow all
  // of them in the result.
  std::vector<std::string> out, positionals;
  // Counted by the id of the table entry, so "--key a --key=b" counts twice for the same option.
  // The keys view the table's text, not the arguments.
  std::map<std::string_view, int> seen;
  bool positional_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Behind the first "--" everything is positional, even "--help" or a second "--".
    if (positional_only || (arg != "--" && !looks_like_option(arg))) {
      // Tested before the value is stored: with one positional declared, the second value is
      // refused, and with none declared, the first.
      if (positionals.size() == accepted) return std::unexpected("unexpected argument '" + shown(arg) + "' found");
      positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      positional_only = true;
      continue;
    }
    // What was collected so far is dropped and the help flag goes on alone, so CLI11 meets no
    // other argument before it.
    if (arg == "-h" || arg == "--help") return std::vector<std::string>{arg};
    // The split is at the first '=', so "--key=a=b" gives the name "--key" and the value "a=b".
    // Without '=' eq is npos, and substr(0, npos) is the whole argument.
    const std::size_t eq = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, eq);
    // Options are declared by long name, so one starting with a single dash is not looked up and
    // is refused as unexpected.
    const ArgSpec* declared = arg.starts_with("--") ? command.find_long(name) : nullptr;
    if (declared == nullptr) return std::unexpected("unexpected argument '" + shown(arg) + "' found");
    if (++seen[declared->id] > 1 && declared->kind != ValueKind::TextList)
      return std::unexpected("the argument '" + arg_display(*declared) + "' cannot be used multiple times");
    if (!declared->takes_value()) {
      // Even an empty value is refused here: "--verify=" is not the same as "--verify".
      if (eq != std::string::npos)
        return std::unexpected("unexpected value '" + shown(std::string_view(arg).substr(eq + 1)) + "' for '" +
                               std::string(name) + "' found; no more were expected");
      out.push_back(arg);
      continue;
    }
    out.emplace_back(name);
    // A value joined by '=' skips the option test below, so "--name=-x" gives the value "-x" and
    // "--name=" an empty one.
    if (eq != std::string::npos) {
      out.push_back(arg.substr(eq + 1));
      continue;
    }
    // A number such as "-inf" is a value of a numeric option, not an option.
    if (i + 1 >= args.size() ||
        (looks_like_option(args[i + 1]) && !(declared->kind == ValueKind::Float && parse_float(args[i + 1]))))
      return std::unexpected("a value is required for '" + arg_display(*declared) + "' but none was supplied");
    // Moves i onto the value, and the loop's own step then passes it. One occurrence takes one
    // value, also for a list: in "--name a b", "b" is a positional.
    out.push_back(args[++i]);
  }
  // With "-5 --key k" the result is "--key", "k", "--", "-5". The separator is left out when there
  // is nothing to put behind it.
  if (!positionals.empty()) {
    out.emplace_back("--");
    out.insert(out.end(), positionals.begin(), positionals.end());
  }
  return out;
}

// Each check follows CLI11's contract for validators: an empty string accepts the value, any other
// string is the reason for refusing it. A refusal is thrown by CLI11 and becomes a usage error in
// parse_subcommand.
CLI::Validator value_check(const ArgSpec& a) {
  switch (a.kind) {
    // Paths are not held to UTF-8, unlike text, since a file name may be any bytes. Whether the
    // file exists is not asked here.
    case ValueKind::FilePath:
      return CLI::Validator(
          [](std::string& v) { return v.empty() ? std::string("a path must not be empty") : std::string(); }, "PATH");
    case ValueKind::Text:
    case ValueKind::TextList:
      return CLI::Validator(
          [](std::string& v) { return unicode::is_valid_utf8(v) ? std::string() : "invalid UTF-8 was detected"; },
          "TEXT");
    // The value stays text after this check; FieldReader::number parses it again with the same
    // parse_float, so both agree on the grammar.
    case ValueKind::Float:
      return CLI::Validator(
          [](std::string& v) {
            return parse_float(v) ? std::string() : "invalid value '" + shown(v) + "': invalid float literal";
          },
          "FLOAT");
    case ValueKind::Lifecycle:
      return CLI::Validator(
          [](std::string& v) {
            // The names are gathered during the search, so a value that matches none leaves the
            // complete list ready for the message.
            std::string names;
            for (const PossibleValue& p : lifecycle_kind_values()) {
              if (p.name == v) return std::string();
              names += names.empty() ? "" : ", ";
              names += p.name;
            }
            return "invalid value '" + shown(v) + "' [possible values: " + names + "]";
          },
          "KIND");
    // build_parser attaches checks to non-flags alone, so this case serves only to keep the switch
    // complete.
    case ValueKind::Flag: break;
  }
  return CLI::Validator();
}

// The CLI11 parser of one subcommand, built from its table entry. The options are returned by id.
std::unique_ptr<CLI::App> build_parser(const CommandSpec& command, std::map<std::string_view, CLI::Option*>& options) {
  auto app = std::make_unique<CLI::App>(std::string(command.about),
                                        std::string(kProgramName) + " " + std::string(command.name));
  // Two separate flags replace CLI11's joint "-h,--help", so that each raises its own exception
  // and parse_subcommand can tell the short help from the long one.
  app->set_help_flag("-h");
  app->set_help_all_flag("--help");
  for (const ArgSpec& a : command.args) {
    CLI::Option* opt = nullptr;
    if (a.kind == ValueKind::Flag) {
      opt = app->add_flag(std::string(a.long_name));
    } else {
      // A name without dashes is what makes CLI11 register a positional, hence the value name
      // there and the long name for the rest.
      opt = app->add_option(std::string(a.positional ? a.value_name : a.long_name));
      opt->check(value_check(a));
      // The list collects the values of its occurrences. For the others a repeat is already
      // refused by normalise_arguments, and Throw keeps CLI11 to the same rule.
      opt->multi_option_policy(a.kind == ValueKind::TextList ? CLI::MultiOptionPolicy::TakeAll
                                                             : CLI::MultiOptionPolicy::Throw);
    }
    if (a.required) opt->required();
    // The pointers belong to the app, so the map may be used only while the app lives.
    options[a.id] = opt;
  }
  // A second pass, because an entry may refer to one declared after it and every option must exist
  // by then. An id the table does not declare makes at() throw, outside the try block of
  // parse_subcommand.
  for (const ArgSpec& a : command.args) {
    for (std::string_view other : a.needs) options[a.id]->needs(options.at(other));
    for (std::string_view other : a.conflicts) options[a.id]->excludes(options.at(other));
  }
  return app;
}

// "the key file of --key", "the input file of INPUT", ...
std::string named_file(const ArgSpec& a) {
  // Key and NewKey share a noun here, although parse_subcommand marks the first as read and the
  // second as written.
  const std::string_view noun = a.file == FileArg::Key || a.file == FileArg::NewKey ? "key"
                                : a.file == FileArg::Output                         ? "output"
                                                                                    : "input";
  return "the " + std::string(noun) + " file of " + std::string(a.display_name());
}

// Works in steps that each may end the run: the arguments are normalised, CLI11 parses them, the
// results become Matches, and these become the Command. The first step goes first because its
// refusals are those CLI11 would not make.
std::variant<ParsedCommand, ParserExit> parse_subcommand(const CommandSpec& command,
                                                         std::span<const std::string> args) {
  auto normalised = normalise_arguments(command, args);
  if (!normalised) return usage_exit(std::move(normalised.error()), usage_line(command));

  std::map<std::string_view, CLI::Option*> options;
  std::unique_ptr<CLI::App> app = build_parser(command, options);
  // CLI11 takes the arguments of this overload from the back of the vector, so they are handed
  // over reversed: "--key", "k" goes in as "k", "--key".
  std::vector<std::string> reversed(normalised->rbegin(), normalised->rend());
  try {
    // The handlers run from special to general: both help exceptions and RequiredError derive from
    // ParseError, so the last handler would swallow them if it came first.
    app->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return ParserExit{ExitStatus::Success, command_help(command, HelpForm::Short), {}};
  } catch (const CLI::CallForAllHelp&) {
    return ParserExit{ExitStatus::Success, command_help(command, HelpForm::Long), {}};
  } catch (const CLI::RequiredError& e) {
    // Named as usage shows them: "--key <KEY>", "<INPUT>".
    std::string missing;
    // Every missing argument is gathered, one to a line, so the user can mend the command in one
    // go.
    for (const ArgSpec& a : command.args)
      if (a.required && options.at(a.id)->count() == 0)
        missing += "\n  " + (a.positional ? "<" + std::string(a.value_name) + ">" : arg_display(a));
    // The exception's own text serves when no entry marked required is missing.
    if (missing.empty()) return usage_exit(shown(e.what()), usage_line(command));
    return usage_exit("the following required arguments were not provided:" + missing, usage_line(command));
  } catch (const CLI::ParseError& e) {
    return usage_exit(shown(e.what()), usage_line(command));
  }

  Matches matches{std::string(command.name), {}};
  std::vector<run_files::NamedFile> files;
  for (const ArgSpec& a : command.args) {
    const CLI::Option* opt = options.at(a.id);
    std::vector<std::string> values;
    // A flag is recorded whether given or not, because FieldReader::flag treats a missing entry as
    // an error. Any other argument neither given nor defaulted gets no entry, which the reader
    // sees as absent.
    if (a.kind == ValueKind::Flag)
      values.emplace_back(opt->count() > 0 ? "true" : "false");
    else if (opt->count() > 0)
      values = opt->results();
    else if (!a.defaults.empty())
      values.assign(a.defaults.begin(), a.defaults.end());
    else
      continue;
    // Default paths are listed as well as given ones, since values holds either by now. An output
    // and a new key are files the run writes; the others are read.
    if (a.file != FileArg::None) {
      const bool written = a.file == FileArg::Output || a.file == FileArg::NewKey;
      for (const std::string& path : values) files.push_back({named_file(a), path, written});
    }
    matches.values.emplace_back(std::string(a.id), std::move(values));
  }
  auto command_value = command_from_matches(matches);
  if (!command_value)
    return usage_exit(std::move(command_value.error().message), std::move(command_value.error().usage));
  // The result points to the table entry instead of copying it, so the entry must outlive the
  // result.
  return ParsedCommand{std::move(*command_value), &command, std::move(files)};
}

// `help [COMMAND]`: the long help of the root or of the named subcommand.
ParserExit help_command(std::span<const std::string> args) {
  if (args.empty()) return ParserExit{ExitStatus::Success, root_help(HelpForm::Long), {}};
  // Checked before the name, so "help nosuch extra" complains about "extra" rather than "nosuch".
  if (args.size() > 1)
    return usage_exit("unexpected argument '" + shown(args[1]) + "' found",
                      std::string(kProgramName) + " help [COMMAND]");
  // "help" is handled apart from the table, so it must be answered before the lookup below.
  if (args[0] == "help" || args[0] == "-h" || args[0] == "--help")
    return ParserExit{ExitStatus::Success, help_subcommand_help(), {}};
  const CommandSpec* command = find_command(args[0]);
  if (command == nullptr)
    return usage_exit("unrecognized subcommand '" + shown(args[0]) + "'",
                      std::string(kProgramName) + " help [COMMAND]");
  return ParserExit{ExitStatus::Success, command_help(*command, HelpForm::Long), {}};
}

// Reads the fields of one variant from the matches; the first missing value is kept as the error.
class FieldReader {
 public:
  // Keeps a reference to the matches, which must outlive the reader. A null command is allowed:
  // errors then show the root's usage line.
  FieldReader(const Matches& m, const CommandSpec* command) : matches_(m), command_(command) {}

  std::optional<std::string> optional(std::string_view id) {
    const auto* v = matches_.find(id);
    if (v == nullptr || v->empty()) return std::nullopt;
    // The last value wins when there are several; an entry with an empty list counts as absent.
    return v->back();
  }
  // A missing value does not stop the builder: the error is recorded and an empty string stands
  // in, in a Command that command_from_matches then discards.
  std::string required(std::string_view id) {
    auto v = optional(id);
    if (!v) fail("the following required argument was not provided: " + std::string(id));
    return v.value_or(std::string());
  }
  bool flag(std::string_view id) { return required(id) == "true"; }
  double number(std::string_view id) {
    const std::string text = required(id);
    if (error) return 0;
    const std::optional<double> d = parse_float(text);
    if (!d) fail("invalid value '" + shown(text) + "' for '" + std::string(id) + "': invalid float literal");
    return d.value_or(0);
  }
  // Absence is no error here and gives an empty list.
  std::vector<std::string> list(std::string_view id) {
    const auto* v = matches_.find(id);
    return v == nullptr ? std::vector<std::string>{} : *v;
  }
  // Returns nothing both for an absent kind and for an unknown name; the error is recorded in the
  // second case alone.
  std::optional<LifecycleKind> kind(std::string_view id) {
    const auto text = optional(id);
    if (!text) return std::nullopt;
    for (const PossibleValue& p : lifecycle_kind_values())
      if (p.name == *text) return p.value;
    fail("invalid value '" + shown(*text) + "' for '" + std::string(id) + "'");
    return std::nullopt;
  }

  std::optional<UsageError> error;

 private:
  void fail(std::string message) {
    // Later failures are ignored, so the user is told about the first field that failed.
    if (!error) error = UsageError{std::move(message), command_ ? usage_line(*command_) : root_usage_line()};
  }
  const Matches& matches_;
  const CommandSpec* command_;
};

using Builder = std::function<Command(FieldReader&)>;

// One builder per subcommand; each reads the fields in the order of the variant.
const std::vector<std::pair<std::string_view, Builder>>& builders() {
  // Built on the first call and kept. The ids are plain strings matched at run time: a misspelt id
  // in required() or flag() fails every run of that subcommand, while one in optional() or list()
  // silently reads as absent.
  static const std::vector<std::pair<std::string_view, Builder>> table = {
      {"config-identity",
       [](FieldReader& r) -> Command {
         return cmd::ConfigIdentity{r.optional("input"), r.flag("verify")};
       }},
      {"enforcement-projection",
       [](FieldReader& r) -> Command {
         return cmd::EnforcementProjection{r.optional("input"), r.flag("show_projection")};
       }},
      {"config-seal",
       [](FieldReader& r) -> Command {
         // Braced initialisers are evaluated left to right, so the first missing field reported is
         // the first one in this order.
         return cmd::ConfigSeal{r.required("config"), r.required("pointer"), r.required("bundle")};
       }},
      {"canonicalize", [](FieldReader& r) -> Command { return cmd::Canonicalize{r.optional("input")}; }},
      {"hash",
       [](FieldReader& r) -> Command {
         return cmd::Hash{r.optional("input"), r.flag("artifact")};
       }},
      {"drift-baseline-canonicalize",
       [](FieldReader& r) -> Command { return cmd::DriftBaselineCanonicalize{r.optional("input")}; }},
      {"sign",
       [](FieldReader& r) -> Command {
         return cmd::Sign{r.optional("input"), r.required("key"), r.kind("kind")};
       }},
      {"verify",
       [](FieldReader& r) -> Command {
         // Many of these fields have the same type, so two swapped lines would still compile. The
         // order must follow the struct's own.
         return cmd::Verify{r.optional("input"),         r.optional("root"),
                            r.optional("key"),           r.optional("trust_anchors"),
                            r.optional("anchor_sha256"), r.optional("context"),
                            r.optional("key_registry"),  r.kind("kind")};
       }},
      {"schema-version", [](FieldReader& r) -> Command { return cmd::SchemaVersion{r.optional("input")}; }},
      {"key-fingerprint", [](FieldReader& r) -> Command { return cmd::KeyFingerprint{r.required("key")}; }},
      {"sign-bytes",
       [](FieldReader& r) -> Command {
         return cmd::SignBytes{r.optional("input"), r.required("key")};
       }},
      {"verify-chain",
       [](FieldReader& r) -> Command {
         return cmd::VerifyChain{r.required("input"), r.optional("root")};
       }},
      {"derive-policy-key",
       [](FieldReader& r) -> Command {
         return cmd::DerivePolicyKey{r.required("tenant"), r.optional("policy_id"), r.optional("config_version")};
       }},
      {"sample",
       [](FieldReader& r) -> Command {
         // The two probabilities are read last, so if either hash or key is missing, number()
         // returns 0 without parsing and the earlier error stands.
         return cmd::Sample{r.required("policy_key"), r.required("evidence_hash"), r.number("p_l1"), r.number("p_l2")};
       }},
      {"rotate-attest-key",
       [](FieldReader& r) -> Command {
         return cmd::RotateAttestKey{r.required("key"), r.required("new_key"), r.required("previous_chain_head"),
                                     r.optional("out")};
       }},
      {"trust-manifest-from-pubkeys",
       [](FieldReader& r) -> Command {
         // The same care is needed here: each id must sit at the position of its field, as nothing
         // but the order ties them together.
         return cmd::TrustManifestFromPubkeys{r.optional("witness_pubkey_hex"),
                                              r.optional("witness_pubkey"),
                                              r.optional("tovrin_seed"),
                                              r.optional("tovrin_pubkey"),
                                              r.required("manifest_seed"),
                                              r.optional("signer_registry"),
                                              r.optional("binding_signer_pubkey"),
                                              r.optional("capability_issuer_pubkey"),
                                              r.optional("mint_issuer_pubkey"),
                                              r.flag("charter_release_anchor"),
                                              r.required("out")};
       }},
      {"charter-policy-document",
       [](FieldReader& r) -> Command {
         return cmd::CharterPolicyDocument{r.required("plan"), r.required("out")};
       }},
      {"trust-manifest-from-seeds",
       [](FieldReader& r) -> Command {
         return cmd::TrustManifestFromSeeds{r.required("artifact_seed"),
                                            r.required("attest_seed"),
                                            r.required("sarvek_seed"),
                                            r.flag("independent"),
                                            r.optional("signer_registry"),
                                            r.optional("binding_signer_seed"),
                                            r.optional("capability_issuer_seed"),
                                            r.optional("mint_issuer_seed"),
                                            r.flag("charter_release_anchor"),
                                            r.required("out")};
       }},
      {"score-episode",
       [](FieldReader& r) -> Command {
         // The stages arrive as a whole list in the order given, where optional() would keep just
         // the last.
         return cmd::ScoreEpisode{r.optional("input"), r.list("stages"), r.optional("charter"),
                                  r.optional("trust_anchors"), r.optional("anchor_sha256")};
       }},
  };
  return table;
}

}  // namespace

// The pointer leads into values and is good until that vector changes. If an id occurs twice, the
// first entry is found.
const std::vector<std::string>* Matches::find(std::string_view id) const {
  for (const auto& [name, v] : values)
    if (name == id) return &v;
  return nullptr;
}

std::expected<Command, UsageError> command_from_matches(const Matches& matches) {
  if (matches.subcommand.empty()) return std::unexpected(UsageError{std::string(kNoSubcommand), root_usage_line()});
  for (const auto& [name, build] : builders()) {
    if (name != matches.subcommand) continue;
    // The lookup serves the usage line of errors alone; the builder is chosen by name.
    FieldReader reader(matches, find_command(name));
    Command command = build(reader);
    if (reader.error) return std::unexpected(std::move(*reader.error));
    return command;
  }
  // A subcommand with a table entry but no builder ends here too, so a new one needs both.
  return std::unexpected(
      UsageError{"the subcommand '" + shown(matches.subcommand) + "' wasn't recognized", root_usage_line()});
}

// Walks the text by hand with j and accepts it only if the walk ends at its last character. strtod
// alone would also take leading spaces, hexadecimal and trailing text.
std::optional<double> parse_float(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  // The sign is read and stepped over in one go. It matters for the words below; for digits strtod
  // reads it again from the full text.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string word;
  // Lower-cased for comparison alone, so "INF" and "Infinity" match; bytes outside A to Z stay as
  // they are.
  for (char c : text.substr(i)) word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (word == "inf" || word == "infinity") return negative ? -HUGE_VAL : HUGE_VAL;
  // The sign is dropped, so "-nan" gives the same value as "nan".
  if (word == "nan") return std::nan("");

  // digits, an optional fraction and an optional exponent; at least one digit before the exponent
  std::size_t j = i, digits = 0;
  while (j < text.size() && is_ascii_digit(text[j])) ++j, ++digits;
  if (j < text.size() && text[j] == '.') {
    ++j;
    while (j < text.size() && is_ascii_digit(text[j])) ++j, ++digits;
  }
  // Digits on either side of the point count, so "5." and ".5" pass, while "", "+", "." and "e5"
  // are refused.
  if (digits == 0) return std::nullopt;
  if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
    ++j;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponent_start = j;
    while (j < text.size() && is_ascii_digit(text[j])) ++j;
    // An exponent needs a digit of its own: "1e5" and "1e+5" pass, "1e" and "1e+" do not.
    if (j == exponent_start) return std::nullopt;
  }
  // Anything left over refuses the text: "0x10" stops at the 'x' and "1.5 " at the space.
  if (j != text.size()) return std::nullopt;
  // The grammar above leaves strtod nothing to interpret but decimal notation; out-of-range values
  // round to infinity or zero as the nearest double would.
  const std::string copy(text);
  // strtod needs a terminating null, which a string_view does not promise, hence the copy.
  return std::strtod(copy.c_str(), nullptr);
}

std::string format_usage_error(const UsageError& e) {
  return "error: " + e.message + "\n\nUsage: " + e.usage + "\n\nFor more information, try '--help'.\n";
}

std::variant<ParsedCommand, ParserExit> parse_command_line(std::span<const std::string> args) {
  // No arguments at all is a usage error that shows the short help on standard error instead of a
  // message.
  if (args.empty()) return ParserExit{ExitStatus::Usage, {}, root_help(HelpForm::Short)};
  // The first argument is a root flag or names the subcommand; the rest belongs to the subcommand.
  const std::string& first = args[0];
  // A root flag counts in first place alone, and what follows it is not examined.
  if (first == "-h") return ParserExit{ExitStatus::Success, root_help(HelpForm::Short), {}};
  if (first == "--help") return ParserExit{ExitStatus::Success, root_help(HelpForm::Long), {}};
  if (first == "-V" || first == "--version") return ParserExit{ExitStatus::Success, version_text(), {}};
  // A lone "-" passes this test and is reported below as an unrecognized subcommand.
  if (first.size() > 1 && first[0] == '-')
    return usage_exit("unexpected argument '" + shown(first) + "' found", root_usage_line());
  if (first == "help") return help_command(args.subspan(1));
  const CommandSpec* command = find_command(first);
  if (command == nullptr) return usage_exit("unrecognized subcommand '" + shown(first) + "'", root_usage_line());
  return parse_subcommand(*command, args.subspan(1));
}

}  // namespace varnel::cli
