// The program's entry as callers meet it: help, version, usage errors and their statuses and streams.

#include <gtest/gtest.h>

#include "cli/command_table.h"
#include "cli/run_program.h"

namespace varnel::cli::testing {
namespace {

// An empty needle is found in every text, so a check built on this proves nothing when the
// expected text is empty, for example a command table entry with an empty about.
bool contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(Entry, NoArgumentsPrintsRootHelpOnStandardErrorWithStatus2) {
  const RunResult r = run_program({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Canonical Varnel trust operations\n")) << r.err;
  // Ties the two streams together: a bare call must give on standard error the same bytes that -h
  // gives on standard output. A change to the root help therefore needs an edit here only if its
  // first line changes.
  EXPECT_EQ(r.err, run_program({"-h"}).out);
}

TEST(Entry, VersionOnStandardOutput) {
  for (const char* flag : {"--version", "-V"}) {
    const RunResult r = run_program({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The expected size is 22 bytes of prefix, 40 of identifier and 2 for the closing bracket and
    // newline, 64 in all. It is an ASSERT because substr below throws when the text is shorter
    // than its start offset.
    ASSERT_EQ(r.out.size(), std::string_view("varnel-verify 0.1.75 (").size() + 40 + 2) << r.out;
    EXPECT_TRUE(r.out.starts_with("varnel-verify 0.1.75 (")) << r.out;
    EXPECT_TRUE(r.out.ends_with(")\n"));
    // 22 is the length of the prefix spelled out above and is not derived from it. A version such
    // as 0.1.100 is one character longer, so the two prefix literals and this offset have to
    // change together.
    const std::string id = r.out.substr(22, 40);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
  // Only the root has a version option.
  EXPECT_EQ(run_program({"hash", "--version"}).status, 2);
}

TEST(Entry, RootHelpListsSubcommandsInOrderWithoutVerifyChain) {
  for (const char* flag : {"-h", "--help", "help"}) {
    const RunResult r = run_program({flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.err, "");
    // Checked by name and not through the table's hidden flag, so the test also fails if that flag
    // is dropped from the entry.
    EXPECT_FALSE(contains(r.out, "verify-chain")) << flag;
    // Each match starts at the newline before a command's name, so even the first one lies beyond
    // offset 0 as long as the help opens with some other text.
    std::size_t last = 0;
    for (const CommandSpec& c : build_command_table()) {
      if (c.hidden) continue;
      // The newline and two spaces tie the match to the start of a list entry, and the trailing
      // space ends the name. Without that space "sign" could match the entry of "sign-bytes", and
      // without the lead a name quoted inside a description would count.
      const std::size_t at = r.out.find("\n  " + std::string(c.name) + " ");
      // This must stop the test: npos is the largest size_t, so it would pass the order check
      // below, become the new `last` and make every later command fail.
      ASSERT_NE(at, std::string::npos) << c.name;
      EXPECT_GT(at, last) << c.name;
      last = at;
      EXPECT_TRUE(contains(r.out, c.about)) << c.name;
    }
  }
}

TEST(Entry, SubcommandHelpShortAndLong) {
  // The long about and the long option help appear with --help only.
  const RunResult short_help = run_program({"enforcement-projection", "-h"});
  const RunResult long_help = run_program({"enforcement-projection", "--help"});
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(long_help.status, 0);
  // The short about has no full stop before its newline, while the long form expected below has
  // one followed by a blank line. The prefix therefore tells the two texts apart by itself.
  EXPECT_TRUE(short_help.out.starts_with("Print the ENFORCEMENT projection digest of a `varnel.toml`\n"));
  EXPECT_FALSE(contains(short_help.out, "ENFORCING SUBSET"));
  EXPECT_TRUE(contains(long_help.out,
                       "Print the ENFORCEMENT projection digest of a `varnel.toml`.\n\n`config-identity` answers what "
                       "the whole file hashes to.  This answers what the ENFORCING SUBSET hashes to"));

  const RunResult seeds_short = run_program({"trust-manifest-from-seeds", "-h"});
  const RunResult seeds_long = run_program({"trust-manifest-from-seeds", "--help"});
  EXPECT_FALSE(contains(seeds_short.out, "Opt-in, not a default."));
  EXPECT_TRUE(contains(seeds_long.out, "the tovrin bootstrap unit does.\n\n"));
  EXPECT_TRUE(contains(seeds_long.out, "Opt-in, not a default."));

  // `help <name>` is the long help of that subcommand, hidden ones included; help flags win over
  // missing required arguments.
  EXPECT_EQ(run_program({"help", "trust-manifest-from-seeds"}).out, seeds_long.out);
  // Only the status is compared: a command left out of the root list must still be reachable by
  // name.
  EXPECT_EQ(run_program({"help", "verify-chain"}).status, 0);
  EXPECT_EQ(run_program({"sign", "--help"}).status, 0);
  EXPECT_EQ(run_program({"config-seal", "-h"}).status, 0);
  // A help flag wins over what follows it, not over a refusal met before it.
  EXPECT_EQ(run_program({"sign", "-h", "--bogus", "--key"}).out, run_program({"sign", "-h"}).out);
  EXPECT_EQ(run_program({"sign", "--bogus", "-h"}).status, 2);
  // canonicalize takes one positional, so "b" is refused before --help is reached. With a single
  // positional ahead of it, this line would not test the order.
  EXPECT_EQ(run_program({"canonicalize", "a", "b", "--help"}).status, 2);
  const RunResult unknown = run_program({"help", "nope"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
}

TEST(Entry, HelpShowsPossibleValuesAndDefaults) {
  for (const char* flag : {"-h", "--help"}) {
    const RunResult sign = run_program({"sign", flag});
    // The padding is part of the expectation: "lifecycle-stage:" and three spaces take 19 columns,
    // as do "lifecycle-witness:" and one space, so both descriptions start in the same column. A
    // longer value name would shift both strings.
    EXPECT_TRUE(
        contains(sign.out,
                 "lifecycle-stage:   A policy-lifecycle stage record: INJECT convention (signer_key_id rides in "
                 "the signed body, no content_hash). Sign + verify"))
        << flag;
    EXPECT_TRUE(contains(sign.out,
                         "lifecycle-witness: A lifecycle witness receipt: NO-inject convention (the signature covers "
                         "the payload with signer_key_id absent). Sign only; the receipt is not self-verifiable"));
    EXPECT_TRUE(contains(run_program({"sample", flag}).out, "[default: 0]"));
    EXPECT_TRUE(
        contains(run_program({"score-episode", flag}).out, "[default: consent transcription note_draft ehr_write]"));
  }
}

TEST(Entry, ImplementationWordInAboutTexts) {
  // Each expected text ends in a newline, so it pins the about up to its last word; text added
  // after it fails the test. The beginning is left open, because contains accepts a match at any
  // offset.
  EXPECT_TRUE(contains(run_program({"config-identity", "-h"}).out,
                       "Derive the canonical and raw identity of one `varnel.toml` through the C++ trust boundary. "
                       "With `--verify`, require its declared lineage hash to match. The envelope exposes hashes "
                       "only, never config contents\n"));
  EXPECT_TRUE(contains(run_program({"key-fingerprint", "-h"}).out,
                       "resolve the fingerprint from the seed on the one C++ boundary, with NO in-process Ed25519 "
                       "dependency (ADR-0064, C1.2 Phase B)\n"));
  EXPECT_TRUE(contains(run_program({"sign-bytes", "-h"}).out,
                       "Lets the Python caller sign on the one C++ boundary with no in-process Ed25519 (ADR-0064, "
                       "C1.2 Phase B)\n"));
}

// Every refusal of the parser: status 2, nothing on standard output, the parser's report on standard
// error, and no input read (standard input holds a document that would otherwise be processed).
TEST(Entry, UsageErrors) {
  // The number cases demand a stricter grammar than strtod, which skips leading white space, reads
  // 0x1p3 as 8, and stops quietly after the valid part of "1e" or "infinit". A parser change that
  // hands these strings to strtod without checking the whole text would let them through.
  const std::vector<std::vector<std::string>> cases = {
      {"nope"},
      {"--nope"},
      {"sign"},                                        // required --key missing
      {"sign", "--key"},                               // option without its value
      {"sign", "--key", "--kind", "lifecycle-stage"},  // value that is another option
      {"sign", "--key", ""},                           // empty path
      {"sign", "--key="},                              // empty path, joined form
      {"sign", "--key", "k", "--key", "k"},            // option given twice
      {"sign", "--key=k", "--key=k"},
      {"sign", "--key", "k", "--kind", "Lifecycle-Stage"},  // letter case counts
      {"sign", "--key", "k", "--kind", "lifecycle_stage"},
      {"sign", "--key", "k", "--bogus"},  // undeclared option
      {"sign", "--key", "k", "-x"},
      {"sign", "--key", "k", "a.json", "b.json"},  // second positional
      {"canonicalize", "-V"},
      {"config-identity", "--verify", "--verify"},  // a flag given twice
      {"trust-manifest-from-seeds", "--artifact-seed", "a", "--attest-seed", "b", "--sarvek-seed", "c", "--out", "o",
       "--independent", "--independent"},
      {"config-identity", "--verify=true"},  // a flag given a value
      {"hash", "--artifact=false"},
      {"verify", "--trust-anchors", "m.json"},  // needs --anchor-sha256
      {"verify", "--kind", "lifecycle-stage", "--root", "r"},
      {"verify", "--kind", "lifecycle-stage", "--trust-anchors", "m", "--anchor-sha256", "p"},
      {"verify", "--kind", "lifecycle-stage", "--anchor-sha256", "p"},
      {"verify", "--context", "c.json", "--key", "k"},
      {"verify", "--key-registry", "r.json", "--kind", "lifecycle-witness"},
      {"score-episode", "--charter", "c.json", "--stage", "a"},
      {"score-episode", "--trust-anchors", "m.json"},
      {"verify-chain"},  // required INPUT
      {"verify-chain", "--root", "r"},
      {"derive-policy-key", "--tenant", std::string("\xff\xfe", 2)},  // text that is not UTF-8
      {"sample", "--policy-key", "00", "--evidence-hash", "00", "--p-l1", " 1"},
      {"sample", "--policy-key", "00", "--evidence-hash", "00", "--p-l1", "1 "},
      {"sample", "--policy-key", "00", "--evidence-hash", "00", "--p-l1", "0x1p3"},
      {"sample", "--policy-key", "00", "--evidence-hash", "00", "--p-l1", "one"},
      {"sample", "--policy-key", "00", "--evidence-hash", "00", "--p-l1", "."},
      {"sample", "--policy-key", "00", "--evidence-hash", "00", "--p-l1", "1e"},
      {"sample", "--policy-key", "00", "--evidence-hash", "00", "--p-l1", "infinit"},
      {"sample", "--policy-key", "00", "--evidence-hash", "00", "--p-l1", ""},
      {"help", "sign", "extra"},
  };
  for (const auto& args : cases) {
    std::string shown;
    // The brackets make empty and blank arguments visible in a failure message: {"sign", "--key",
    // ""} is shown as " [sign] [--key] []".
    for (const std::string& a : args) shown += " [" + a + "]";
    const RunResult r = run_program(args, R"({"a":1})");
    EXPECT_EQ(r.status, 2) << shown << "\n" << r.err;
    EXPECT_EQ(r.out, "") << shown;
    // The letter case matters: the parser's refusals begin with "error: ", while failures after
    // parsing begin with "Error: " and end with status 1.
    EXPECT_TRUE(r.err.starts_with("error: ")) << shown << "\n" << r.err;
  }
}

TEST(Entry, MissingRequiredArgumentsAreNamedAsUsageShowsThem) {
  struct Case {
    std::vector<std::string> args;
    std::string first_lines;
  };
  // Each expected text ends with the blank line that closes the list, so an extra missing argument
  // in the report fails the match, while the usage text after it stays free. In the last case
  // --pointer is given, so exactly --config and --bundle may be listed, in that order.
  const Case cases[] = {
      {{"sign"}, "error: the following required arguments were not provided:\n  --key <KEY>\n\n"},
      {{"verify-chain", "--root", "r"}, "error: the following required arguments were not provided:\n  <INPUT>\n\n"},
      {{"trust-manifest-from-pubkeys", "--out", "o"},
       "error: the following required arguments were not provided:\n  --manifest-seed <MANIFEST_SEED>\n\n"},
      {{"config-seal", "--pointer", "p"},
       "error: the following required arguments were not provided:\n  --config <CONFIG>\n  --bundle <BUNDLE>\n\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_program(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_TRUE(r.err.starts_with(c.first_lines)) << r.err;
  }
}

// A result line, help or version text that cannot be written is not a success, whatever printed it.
TEST(Entry, FailureToWriteStandardOutputIsReported) {
  TempDir dir;
  // The scripts below run without a directory argument, so they name the document by the path
  // returned here, in quotes for the shell.
  const std::string input = dir.write("doc.json", R"({"a":1})");
  // Two ways for the write to fail: /dev/full accepts the open and refuses each write with error
  // 28, whereas >&- starts the program with descriptor 1 closed, which gives error 9. Both have to
  // surface as the same "writing stdout" report.
  const std::string full = "Error: writing stdout\n\nCaused by:\n    No space left on device (os error 28)\n";
  const std::string closed = "Error: writing stdout\n\nCaused by:\n    Bad file descriptor (os error 9)\n";
  const struct {
    std::string script, err;
  } cases[] = {
      {"vv canonicalize '" + input + "' >/dev/full", full},
      {"vv canonicalize '" + input + "' >&-", closed},
      {"vv --version >/dev/full", full},
      {"vv -V >&-", closed},
      {"vv -h >/dev/full", full},
      {"vv --help >&-", closed},
      {"vv help sign >/dev/full", full},
      {"vv sign --help >&-", closed},
      {"vv sign -h >/dev/full", full},
      {"vv derive-policy-key --tenant t >/dev/full", full},
  };
  for (const auto& c : cases) {
    const RunResult r = run_shell(c.script);
    EXPECT_EQ(r.status, 1) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
  }
  // A usage error writes nothing on standard output, so a full one changes nothing.
  const RunResult usage = run_shell("vv sign >/dev/full");
  // Still 2 and not 1: the parser's refusal must not be replaced by a write failure on a stream it
  // never used.
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(usage.err.starts_with("error: the following required arguments")) << usage.err;
}

// What the parser accepts, shown by the handler's answer (status 0 or the handler's own error, status 1).
TEST(Entry, AcceptedCommandLines) {
  // Several of these are the counterparts of refusals in UsageErrors. An empty tenant is accepted
  // though an empty key path is not, and the joined form carries a value such as --x that begins
  // with dashes. For numbers, "-1" and "-nan" count as values and not as options, "+.5" and
  // "5.e-1" both mean 0.5, and 1E400 is accepted although it lies beyond the range of a double.
  const std::vector<std::vector<std::string>> cases = {
      {"derive-policy-key", "--tenant", ""},
      {"derive-policy-key", "--tenant="},
      {"derive-policy-key", "--tenant=--x"},
      {"derive-policy-key", "--tenant", "t", "--policy-id", ""},
      {"sample", "--policy-key", "00", "--evidence-hash", "00"},
      {"sample", "--policy-key=00", "--evidence-hash=00", "--p-l1", "INF", "--p-l2=-Infinity"},
      {"sample", "--policy-key", "00", "--evidence-hash", "00", "--p-l1", "NaN", "--p-l2", "-nan"},
      {"sample", "--policy-key", "00", "--evidence-hash", "00", "--p-l1", "+.5", "--p-l2", "5.e-1"},
      {"sample", "--policy-key", "00", "--evidence-hash", "00", "--p-l1", "1E400", "--p-l2", "-1"},
      {"canonicalize", "-"},
      {"canonicalize", "--", "-"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += " [" + a + "]";
    // The "{}" on standard input is the document that the two canonicalize cases read through "-".
    const RunResult r = run_program(args, "{}");
    EXPECT_EQ(r.status, 0) << shown << "\n" << r.err;
    EXPECT_EQ(r.err, "") << shown;
  }

  // Parsed in full, then failed for the missing input file they name: status 1, never status 2.
  const std::vector<std::vector<std::string>> missing_input = {
      {"verify", "--context", "c.json", "--key-registry", "r.json"},
      {"verify", "--anchor-sha256", "p"},
  };
  // These mark the limits of the option rules: --context goes with --key-registry though not with
  // --key, and --anchor-sha256 may stand without --trust-anchors though the reverse is refused.
  // Status 1 shows that the parser let them pass.
  for (const auto& args : missing_input) {
    const RunResult r = run_program(args, "{}");
    EXPECT_EQ(r.status, 1) << args[0] << "\n" << r.err;
    EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
  }
}

}  // namespace
}  // namespace varnel::cli::testing
