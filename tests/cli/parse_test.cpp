// The conversion of a command line into one Command value, checked on the values themselves.

#include "cli/parse.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cli/command_table.h"

namespace varnel::cli {
namespace {

// A mismatch is recorded with ADD_FAILURE and a default T is returned, because the fatal ASSERT
// macros can't be used in a function that returns a value. The calling test therefore goes on, and
// one bad parse can show up as several failed field checks; the first message is the one to read.
template <class T>
T parse_as(std::vector<std::string> args) {
  auto parsed = parse_command_line(args);
  if (auto* exit = std::get_if<ParserExit>(&parsed)) {
    ADD_FAILURE() << "parser exit " << static_cast<int>(exit->status) << ": " << exit->err;
    return T{};
  }
  const Command& command = std::get<ParsedCommand>(parsed).command;
  // The alternative is checked before std::get, which would throw std::bad_variant_access and hide
  // which variant the parser had chosen.
  if (!std::holds_alternative<T>(command)) {
    ADD_FAILURE() << "variant " << command.index();
    return T{};
  }
  return std::get<T>(command);
}

// The number in each row is the position of the alternative inside the Command variant, so moving
// an alternative or inserting one before others breaks this test for the ones that shift. A new
// command needs a new row here.
TEST(Parse, EveryVariantInTableOrder) {
  const std::vector<std::pair<std::vector<std::string>, std::size_t>> cases = {
      {{"config-identity"}, 0},
      {{"enforcement-projection"}, 1},
      {{"config-seal", "--config", "c", "--pointer", "p", "--bundle", "b"}, 2},
      {{"canonicalize"}, 3},
      {{"hash"}, 4},
      {{"drift-baseline-canonicalize"}, 5},
      {{"sign", "--key", "k"}, 6},
      {{"verify"}, 7},
      {{"schema-version"}, 8},
      {{"key-fingerprint", "--key", "k"}, 9},
      {{"sign-bytes", "--key", "k"}, 10},
      {{"verify-chain", "i"}, 11},
      {{"derive-policy-key", "--tenant", "t"}, 12},
      {{"sample", "--policy-key", "k", "--evidence-hash", "e"}, 13},
      {{"rotate-attest-key", "--key", "k", "--new-key", "n", "--previous-chain-head", "h"}, 14},
      {{"trust-manifest-from-pubkeys", "--manifest-seed", "m", "--out", "o"}, 15},
      {{"charter-policy-document", "--plan", "p", "--out", "o"}, 16},
      {{"trust-manifest-from-seeds", "--artifact-seed", "a", "--attest-seed", "b", "--sarvek-seed", "c", "--out", "o"},
       17},
      {{"score-episode"}, 18},
  };
  for (const auto& [args, index] : cases) {
    auto parsed = parse_command_line(args);
    // The message may call std::get<ParserExit> because gtest evaluates the streamed part only
    // when the assertion fails, and then the result holds the exit. Being fatal, the assertion
    // also guards the std::get in the next check.
    ASSERT_TRUE(std::holds_alternative<ParsedCommand>(parsed)) << args[0] << ": " << std::get<ParserExit>(parsed).err;
    EXPECT_EQ(std::get<ParsedCommand>(parsed).command.index(), index) << args[0];
  }
}

TEST(Parse, FieldsOfVerify) {
  // Joined (--root=r) and separate (--key -) option forms are mixed, and the positional stands
  // between options, so neither form nor place may matter. The empty text after --anchor-sha256 is
  // a value, not a missing one.
  const auto v = parse_as<cmd::Verify>(
      {"verify", "--root=r", "in.json", "--key", "-", "--trust-anchors", "m", "--anchor-sha256", ""});
  EXPECT_EQ(v.input, "in.json");
  EXPECT_EQ(v.root, "r");
  EXPECT_EQ(v.key, "-");  // a lone "-" is an ordinary value
  EXPECT_EQ(v.trust_anchors, "m");
  EXPECT_EQ(v.anchor_sha256, "");
  EXPECT_FALSE(v.context);
  EXPECT_FALSE(v.key_registry);
  EXPECT_FALSE(v.kind);

  // The text of --kind becomes an enumerator, in the separate form here and in the joined form for
  // sign below. Without a positional the input stays unset rather than becoming an empty path.
  const auto k = parse_as<cmd::Verify>({"verify", "--kind", "lifecycle-witness", "--key", "s"});
  EXPECT_EQ(k.kind, LifecycleKind::LifecycleWitness);
  EXPECT_FALSE(k.input);
  EXPECT_EQ(parse_as<cmd::Sign>({"sign", "--kind=lifecycle-stage", "--key=s"}).kind, LifecycleKind::LifecycleStage);
}

TEST(Parse, StagesDefaultAndAccumulate) {
  EXPECT_EQ(parse_as<cmd::ScoreEpisode>({"score-episode"}).stages,
            (std::vector<std::string>{"consent", "transcription", "note_draft", "ehr_write"}));
  // Stages that are given replace the four defaults instead of adding to them, and they keep the
  // order of the command line: b then a, unsorted.
  EXPECT_EQ(parse_as<cmd::ScoreEpisode>({"score-episode", "--stage", "b", "--stage=a"}).stages,
            (std::vector<std::string>{"b", "a"}));
  // A value is taken whole: no list syntax, no delimiter.
  EXPECT_EQ(parse_as<cmd::ScoreEpisode>({"score-episode", "--stage", "[a,b]", "--stage", "c,d"}).stages,
            (std::vector<std::string>{"[a,b]", "c,d"}));
}

TEST(Parse, FlagsAndDefaults) {
  EXPECT_FALSE(parse_as<cmd::ConfigIdentity>({"config-identity"}).verify);
  // The lone "-" after the flag must not be taken as the flag's value or as an unknown option.
  EXPECT_TRUE(parse_as<cmd::ConfigIdentity>({"config-identity", "--verify", "-"}).verify);
  const auto seeds =
      parse_as<cmd::TrustManifestFromSeeds>({"trust-manifest-from-seeds", "--artifact-seed", "-", "--attest-seed", "b",
                                             "--sarvek-seed", "c", "--out", "o", "--charter-release-anchor"});
  EXPECT_EQ(seeds.artifact_seed, "-");
  EXPECT_FALSE(seeds.independent);
  EXPECT_TRUE(seeds.charter_release_anchor);
  const auto sample = parse_as<cmd::Sample>({"sample", "--policy-key", "k", "--evidence-hash", "e"});
  EXPECT_EQ(sample.p_l1, 0.0);
  EXPECT_EQ(sample.p_l2, 0.0);
  // Negative zero compares equal to 0.0, so the equality checks above would let it pass; the sign
  // bit tells the two apart.
  EXPECT_FALSE(std::signbit(sample.p_l1));
  // An empty tenant satisfies the option, while an option that is left out stays unset. Later code
  // can thus tell "given as empty" from "not given".
  const auto dp = parse_as<cmd::DerivePolicyKey>({"derive-policy-key", "--tenant", "", "--config-version", "v"});
  EXPECT_EQ(dp.tenant, "");
  EXPECT_FALSE(dp.policy_id);
  EXPECT_EQ(dp.config_version, "v");
}

TEST(Parse, PathsKeepTheirBytes) {
  // The length is passed explicitly: three bytes, 0xff, '/' and 'x'. The first can't occur in
  // UTF-8, so a parser that validated or replaced text would change the path.
  const std::string odd("\xff/x", 3);
  EXPECT_EQ(parse_as<cmd::Canonicalize>({"canonicalize", odd}).input, odd);
  EXPECT_EQ(parse_as<cmd::Canonicalize>({"canonicalize", "-/"}).input, "-/");
  // After "--" a word that looks like an option is taken as the positional input, and the "--"
  // itself is dropped.
  EXPECT_EQ(parse_as<cmd::Canonicalize>({"canonicalize", "--", "--x"}).input, "--x");
}

TEST(Parse, FloatGrammar) {
  // An empty value marks text that parse_float must refuse.
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Overflow and underflow are not errors: 1e400 gives infinity and 1e-400 gives zero. Words for
  // infinity match in either letter case, but the whole text must match, so "infinite" is refused
  // although it starts with "inf". Surrounding blanks, hexadecimal, digit separators and an
  // exponent without digits are refused too.
  const Case cases[] = {
      {"0", 0.0},
      {"1", 1.0},
      {"-2.5", -2.5},
      {"+2.5", 2.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"2.5e-1", 0.25},
      {"25E-2", 0.25},
      {"1e+2", 100.0},
      {"007", 7.0},
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1e-400", 0.0},
      {"inf", HUGE_VAL},
      {"-Infinity", -HUGE_VAL},
      {"iNf", HUGE_VAL},
      {"", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"0x1p3", std::nullopt},
      {"1_000", std::nullopt},
      {"1,5", std::nullopt},
      {"infinite", std::nullopt},
      {"nan1", std::nullopt},
      {"--1", std::nullopt},
      {"1.2.3", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parse_float(c.text);
    // Stops at the first row where acceptance differs, so that both optionals below are known to
    // hold a value once got does.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(*got, *c.value) << c.text;
    }
  }
  // NaN is unequal to itself and so can't stand in the table, which compares with ==.
  EXPECT_TRUE(std::isnan(*parse_float("NaN")));
  EXPECT_TRUE(std::isnan(*parse_float("-nan")));
  // The nearest double, as decimal and exponent notation agree on.
  EXPECT_EQ(*parse_float("0.1"), 0.1);
  EXPECT_EQ(*parse_float("1e-1"), 0.1);
  // The smallest positive subnormal must survive: nextafter(0.0, 1.0) is that value, and a
  // conversion that flushed subnormals to zero would fail here.
  EXPECT_EQ(*parse_float("4.9406564584124654e-324"), std::nextafter(0.0, 1.0));
}

TEST(Parse, ConversionGuards) {
  // These Matches are built by hand and skip the command line, so the conversion has to report by
  // itself what it can't turn into a Command.
  auto none = command_from_matches(Matches{});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "a subcommand is required but one was not provided");

  auto unknown = command_from_matches(Matches{"frobnicate", {}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message, "the subcommand 'frobnicate' wasn't recognized");

  // Two of the three required values are present, so the message must name the third. It uses the
  // argument's id with underscores, not the option's spelling with hyphens.
  auto missing = command_from_matches(Matches{"rotate-attest-key", {{"key", {"k"}}, {"new_key", {"n"}}}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "the following required argument was not provided: previous_chain_head");

  // A flag with no value in the matches is a missing required argument too; lists may be absent.
  auto flag = command_from_matches(Matches{"config-identity", {}});
  ASSERT_FALSE(flag.has_value());
  EXPECT_EQ(flag.error().message, "the following required argument was not provided: verify");
  // Without a command line the list is empty, whereas StagesDefaultAndAccumulate sees four stages
  // for the same command. The defaults are therefore filled in before this conversion, not by it.
  auto list = command_from_matches(Matches{"score-episode", {}});
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(std::get<cmd::ScoreEpisode>(*list).stages.empty());
}

// Every path an argument takes is one of the run's files, which nothing is printed into: each FilePath
// argument says what it names, as do the seeds given as a path or "-". The parse hands them on as given,
// with what they are to the user.
TEST(Parse, EveryPathArgumentNamesOneOfTheRunsFiles) {
  for (const CommandSpec& command : build_command_table()) {
    for (const ArgSpec& a : command.args) {
      // These two seeds count as naming a file whatever their value kind. The comparison below
      // works both ways: a path argument without a file role fails, and so does a file role on an
      // argument that is neither a path nor one of these seeds.
      const bool seed_text = a.id == "artifact_seed" || a.id == "manifest_seed";
      EXPECT_EQ(a.file != FileArg::None, a.kind == ValueKind::FilePath || seed_text) << command.name << " " << a.id;
    }
  }
  auto parsed = parse_command_line(std::vector<std::string>{"rotate-attest-key", "--key", "k", "--new-key", "n",
                                                            "--previous-chain-head", "h", "--out", "o"});
  ASSERT_TRUE(std::holds_alternative<ParsedCommand>(parsed));
  const auto& files = std::get<ParsedCommand>(parsed).files;
  // Four options are given but three files are expected, since the value of --previous-chain-head
  // is not a path. The size is asserted first because the indexing below would otherwise run past
  // the end.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].what, "the key file of --key");
  EXPECT_FALSE(files[0].written);
  EXPECT_EQ(files[1].what, "the key file of --new-key");
  EXPECT_EQ(files[1].path, "n");
  // The new key's file is marked as written and the old key's as not, which is how a user of the
  // list can tell an output from an input.
  EXPECT_TRUE(files[1].written);
  EXPECT_EQ(files[2].what, "the output file of --out");
  EXPECT_TRUE(files[2].written);
  auto input = parse_command_line(std::vector<std::string>{"canonicalize", "in.json"});
  ASSERT_TRUE(std::holds_alternative<ParsedCommand>(input));
  ASSERT_EQ(std::get<ParsedCommand>(input).files.size(), 1u);
  // A positional has no option name, so the description uses its placeholder INPUT instead.
  EXPECT_EQ(std::get<ParsedCommand>(input).files[0].what, "the input file of INPUT");
}

}  // namespace
}  // namespace varnel::cli
