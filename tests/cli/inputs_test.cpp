// Input paths, standard input, the JSON reader's limits, the verification input limit and seed files,
// as the program's readers meet them.

#include <gtest/gtest.h>

#include "cli/command_fixtures.h"
#include "cli/openssl_reference.h"
#include "cli/run_program.h"
#include "platform/hex.h"

namespace varnel::cli::testing {
namespace {

// Computes the expected fingerprint without the program: hex to 32 seed bytes, seed to Ed25519
// public key, SHA-256 over the raw key bytes, then the first 16 hex digits, that is 8 bytes of the
// digest. The decode result is dereferenced unchecked, so callers must pass valid hex.
std::string fingerprint_of_seed_hex(std::string_view seed_hex) {
  return openssl_sha256_hex(openssl_public_key(*hex::decode(seed_hex))).substr(0, 16);
}

TEST(Inputs, StandardInputAndFileNamedDash) {
  TempDir dir;
  // The file and standard input hold different documents, so the output alone tells which of the
  // two was read.
  dir.write("-", R"({"from":"file"})");
  const std::string from_stdin = R"({"from":"stdin"})";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // A bare dash means standard input even with slashes after it. A leading "./" turns it into an
  // ordinary path, and "--" before that path changes nothing.
  const Case cases[] = {
      {{"canonicalize"}, from_stdin + "\n"},
      {{"canonicalize", "-"}, from_stdin + "\n"},
      {{"canonicalize", "-/"}, from_stdin + "\n"},
      {{"canonicalize", "-//"}, from_stdin + "\n"},
      {{"canonicalize", "./-"},
       R"({"from":"file"})"
       "\n"},
      {{"canonicalize", "--", "./-"},
       R"({"from":"file"})"
       "\n"},
  };
  for (const Case& c : cases) {
    // The program starts in the folder that holds the file, because "./-" is resolved against the
    // working folder.
    const RunResult r = run_program(c.args, from_stdin, dir.path());
    EXPECT_EQ(r.status, 0) << c.args.back() << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

TEST(Inputs, ReadFailuresAndJsonReaderLimits) {
  TempDir dir;
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string stdin_bytes;
    int status;
    std::string out, err;
  };
  // These two sit on either side of the nesting limit: 127 open brackets are accepted, and the
  // 128th is refused at the column where it stands, 128.
  const std::string deep127 = std::string(127, '[') + std::string(127, ']');
  const std::string deep128 = std::string(128, '[') + std::string(128, ']');
  // Positions in the parse errors count from 1: in "[1] [2]" the first document fills columns 1 to
  // 3, the space is column 4 and the second bracket is column 5. Empty input is reported at column
  // 0, as no byte was read. The byte 0xff in a path is passed on as it is, but the error report
  // shows it as U+FFFD (ef bf bd), so the report stays valid UTF-8.
  const Case cases[] = {
      {"missing file",
       {"canonicalize", dir.file("absent.json")},
       "",
       1,
       "",
       "Error: reading " + dir.file("absent.json") + "\n\nCaused by:\n    No such file or directory (os error 2)\n"},
      {"directory",
       {"canonicalize", dir.path().string()},
       "",
       1,
       "",
       "Error: reading " + dir.path().string() + "\n\nCaused by:\n    Is a directory (os error 21)\n"},
      {"path not UTF-8",
       {"canonicalize", dir.file("a\xff.json")},
       "",
       1,
       "",
       "Error: reading " + dir.file("a\xef\xbf\xbd.json") +
           "\n\nCaused by:\n    No such file or directory (os error 2)\n"},
      {"empty stdin",
       {"canonicalize"},
       "",
       1,
       "",
       "Error: parsing JSON\n\nCaused by:\n    EOF while parsing a value at line 1 column 0\n"},
      {"trailing line feed", {"canonicalize"}, "[1]\n", 0, "[1]\n", ""},
      {"second document",
       {"canonicalize"},
       "[1] [2]",
       1,
       "",
       "Error: parsing JSON\n\nCaused by:\n    trailing characters at line 1 column 5\n"},
      {"127 levels", {"canonicalize"}, deep127, 0, deep127 + "\n", ""},
      {"128 levels",
       {"canonicalize"},
       deep128,
       1,
       "",
       "Error: parsing JSON\n\nCaused by:\n    recursion limit exceeded at line 1 column 128\n"},
      {"byte-order mark",
       {"canonicalize"},
       "\xef\xbb\xbf{}",
       1,
       "",
       "Error: parsing JSON\n\nCaused by:\n    expected value at line 1 column 1\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_program(c.args, c.stdin_bytes);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

// The verification input limit, seen through `verify --kind`: a document of exactly 2 MiB is read and
// judged; one byte more is refused before anything is parsed.
TEST(Inputs, VerificationInputLimit) {
  TempDir dir;
  const std::string seed = dir.write("seed", kRfc8032Test1SeedHex);
  const std::string head = R"({"pad":")";
  const std::string tail = R"("})";
  // Pads a valid JSON document to the exact limit: 2 * 1024 * 1024 = 2,097,152 bytes, less 8 for
  // the head and 2 for the tail, leaves 2,097,142 filler characters.
  const std::string exact = head + std::string(2'097'152 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), 2'097'152u);

  // Both routes are run at both sizes, so the limit is checked for a file argument and for
  // standard input alike.
  for (bool from_file : {false, true}) {
    const std::string file = dir.write("exact.json", exact);
    const RunResult ok = from_file ? run_program({"verify", "--kind", "lifecycle-stage", "--key", seed, file})
                                   : run_program({"verify", "--kind", "lifecycle-stage", "--key", seed}, exact);
    // The padded object is well-formed but is no lifecycle stage, so a schema verdict on standard
    // output proves that it was read and parsed. The status is 1 here and for the oversized input
    // too; only the two output streams tell a verdict from a refusal.
    EXPECT_EQ(ok.out, R"({"artifact_kind":"lifecycle_stage","ok":false,"verify_state":"invalid_schema"})"
                      "\n");
    EXPECT_EQ(ok.status, 1);

    // A trailing space leaves the JSON valid, so the length is the only reason left to refuse it.
    const std::string over = exact + " ";
    const std::string over_file = dir.write("over.json", over);
    const RunResult refused = from_file ? run_program({"verify", "--kind", "lifecycle-stage", "--key", seed, over_file})
                                        : run_program({"verify", "--kind", "lifecycle-stage", "--key", seed}, over);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Error: verification input exceeds byte limit\n");
  }

  // On Linux a directory can be opened for reading and fails at the read itself. Its report
  // therefore speaks of the verification input without a path, while the absent file below is
  // reported by name.
  const RunResult dir_input = run_program({"verify", "--kind", "lifecycle-stage", "--key", seed, dir.path().string()});
  EXPECT_EQ(dir_input.err, "Error: reading verification input\n\nCaused by:\n    Is a directory (os error 21)\n");
  const RunResult absent = run_program({"verify", "--kind", "lifecycle-stage", "--key", seed, dir.file("nope")});
  EXPECT_EQ(absent.err,
            "Error: reading " + dir.file("nope") + "\n\nCaused by:\n    No such file or directory (os error 2)\n");
}

TEST(Inputs, SeedFileForms) {
  TempDir dir;
  const std::string seed = *hex::decode(kRfc8032Test1SeedHex);
  const std::string expected = fingerprint_of_seed_hex(kRfc8032Test1SeedHex) + "\n";
  std::string upper = kRfc8032Test1SeedHex;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string text32 = "0123456789abcdefghijklmnopqrstuv";  // 32 bytes of text: a raw seed

  struct Case {
    std::string what, content, out;
  };
  // The raw, hex and base64 contents are forms of one seed and must give one fingerprint. The
  // bytes e2 80 83 are U+2003, so trimming has to cover Unicode white space as well as ASCII. The
  // text case is encoded to hex first only because the fingerprint helper takes hex.
  const Case loads[] = {
      {"raw bytes", seed, expected},
      {"hex and line feed", kRfc8032Test1SeedHex + "\n", expected},
      {"upper-case hex", upper, expected},
      {"hex with surrounding white space", " \t" + kRfc8032Test1SeedHex + "\r\n\xe2\x80\x83", expected},
      {"base64", "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A=\n", expected},
      {"32 bytes of text", text32, fingerprint_of_seed_hex(hex::encode(text32)) + "\n"},
  };
  for (const Case& c : loads) {
    const std::string path = dir.write("seed", c.content);
    const RunResult r = run_program({"key-fingerprint", "--key", path});
    EXPECT_EQ(r.status, 0) << c.what << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
  }

  const std::string path = dir.file("seed");
  // In this table the field out holds the expected standard error. The messages separate two
  // failures: content that decodes to the wrong length, and content that fits no form. The line
  // feed in the first case matters: without it the file would be 32 bytes long, the length of a
  // raw seed; with it, the 32 digits decode to 16 bytes. Dropping the padding leaves 43 base64
  // characters, which is reported as no known form.
  const Case refusals[] = {
      {"16 bytes of hex and a line feed", std::string(32, 'a') + "\n",
       "Error: " + path + " must contain exactly 32 key bytes\n"},
      {"unpadded base64", "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A",
       "Error: " + path + " must contain raw, hex, or base64 32-byte seed\n"},
      {"base64 of 31 bytes",
       "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyufw==", "Error: " + path + " must contain exactly 32 key bytes\n"},
      {"empty", "", "Error: " + path + " must contain exactly 32 key bytes\n"},
      {"not UTF-8, 33 bytes", std::string(33, '\xff'), "Error: " + path + " must contain exactly 32 key bytes\n"},
      {"hex of 33 bytes", kRfc8032Test1SeedHex + "00", "Error: " + path + " must contain exactly 32 key bytes\n"},
  };
  for (const Case& c : refusals) {
    // Each case overwrites the same file, which keeps the path inside the expected messages valid
    // for the whole table.
    dir.write("seed", c.content);
    const RunResult r = run_program({"key-fingerprint", "--key", path});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.out) << c.what;
  }
}

TEST(Inputs, KeyIsNeverReadFromStandardInput) {
  TempDir dir;
  dir.write("-", kRfc8032Test1SeedHex);
  // "-" names a file of that name; standard input holds a different seed that must not be used.
  const RunResult r = run_program({"key-fingerprint", "--key", "-"}, std::string(64, '1'), dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, fingerprint_of_seed_hex(kRfc8032Test1SeedHex) + "\n");

  // Now standard input holds a usable seed and no folder with a file named "-" is passed, so a
  // success here would mean the key came from standard input. The check relies on there being no
  // such file where the program starts.
  const RunResult absent = run_program({"key-fingerprint", "--key", "-"}, kRfc8032Test1SeedHex);
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.err, "Error: reading key -\n\nCaused by:\n    No such file or directory (os error 2)\n");
  const RunResult directory = run_program({"key-fingerprint", "--key", dir.path().string()});
  EXPECT_EQ(directory.err,
            "Error: reading key " + dir.path().string() + "\n\nCaused by:\n    Is a directory (os error 21)\n");
}

}  // namespace
}  // namespace varnel::cli::testing
