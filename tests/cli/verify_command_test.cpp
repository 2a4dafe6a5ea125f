// verify --kind: the lifecycle road, end to end with sign, and the shipped example.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/commands.h"
#include "cli/run_program.h"

namespace varnel::cli::testing {
namespace {

// Runs the verify command on lifecycle documents and pins its exit status, result line on standard
// output and diagnostic on standard error. The fixture puts two key files in a temporary
// directory, and signed_record passes the shared record through sign. The tests then give verify
// that signed document, an altered copy or the bare record. Program runs are compared as whole
// strings, so a change in key order, spacing or the final newline fails them. One test calls run
// in-process instead, and the last one drives the example script.
const std::string kRecord = R"({"stage":"approved","policy_id":"p-1","decided_at":"2025-01-01T00:00:00.000000Z"})";
const std::string kVerified = R"({"artifact_kind":"lifecycle_stage","ok":true,"verify_state":"verified_local_only"})"
                              "\n";

class VerifyCommand : public ::testing::Test {
 protected:
  // Must stay declared before the two keys: members are initialised in declaration order, and both
  // initialisers call dir.write.
  TempDir dir;
  std::string seed = dir.write("seed", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7");
  std::string other_seed = dir.write("other", "0000000000000000000000000000000000000000000000000000000000000001");

  std::string signed_record() {
    const RunResult r = run_program({"sign", "--kind", "lifecycle-stage", "--key", seed}, kRecord);
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and so cannot be used
    // in a function that returns a string. If signing fails, the test is marked failed but carries
    // on with whatever was printed.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  RunResult verify(std::string_view doc, const std::string& key, std::string_view kind = "lifecycle-stage") {
    return run_program({"verify", "--kind", std::string(kind), "--key", key}, doc);
  }
};

TEST_F(VerifyCommand, SignThenVerifyRoundTrips) {
  const std::string signed_doc = signed_record();
  const RunResult r = verify(signed_doc, seed);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kVerified);
  EXPECT_EQ(r.err, "");
  // From a file too.
  const RunResult from_file =
      run_program({"verify", "--kind", "lifecycle-stage", "--key", seed, dir.write("signed.json", signed_doc)});
  EXPECT_EQ(from_file.out, kVerified);
}

TEST_F(VerifyCommand, ChangedByteFailsWithResultLineThenDiagnostic) {
  std::string tampered = signed_record();
  const std::size_t at = tampered.find("approved");
  ASSERT_NE(at, std::string::npos);
  // Only the case of one letter changes, giving "Approved". The text is still well-formed JSON
  // with its signature field in place, so the verdict is invalid_signature and not invalid_schema.
  tampered[at] = 'A';
  const RunResult r = verify(tampered, seed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, R"({"artifact_kind":"lifecycle_stage","ok":false,"verify_state":"invalid_signature"})"
                   "\n");
  EXPECT_EQ(r.err, "Error: verification failed: invalid_signature (lifecycle_stage)\n");
}

// Both streams into one file (not a terminal, so standard output is fully buffered): the result line
// still comes before the diagnostic.
TEST_F(VerifyCommand, ResultLineComesBeforeTheDiagnosticInOneFile) {
  dir.write("st.json", kRecord);
  // 2>&1 has to follow >both.txt so that both streams share one open file and its offset, which
  // makes the file show the real order of writes. $? is saved at once, while it still holds the
  // status of verify.
  const RunResult r =
      run_shell("vv verify --kind lifecycle-witness --key seed st.json >both.txt 2>&1; echo $? >status", dir.path());
  EXPECT_EQ(r.out + r.err, "");
  std::ifstream both(dir.file("both.txt")), status(dir.file("status"));
  std::stringstream text, code;
  text << both.rdbuf();
  code << status.rdbuf();
  EXPECT_EQ(text.str(), R"({"artifact_kind":"lifecycle_witness","ok":false,"verify_state":"invalid_schema"})"
                        "\nError: verification failed: invalid_schema (lifecycle_witness)\n");
  EXPECT_EQ(code.str(), "1\n");
}

// The failed verdict in-process: the result line printed, the failure handed back, not the process ended.
TEST_F(VerifyCommand, FailedVerdictIsHandedBackToTheEntry) {
  const std::string doc = dir.write("st.json", kRecord);
  ::testing::internal::CaptureStdout();
  // The capture is read back straight after this call, before the ASSERT below can leave the test,
  // so standard output is restored in either case.
  const Outcome r = run(cmd::Verify{doc, {}, seed, {}, {}, {}, {}, LifecycleKind::LifecycleWitness});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            R"({"artifact_kind":"lifecycle_witness","ok":false,"verify_state":"invalid_schema"})"
            "\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().status(), ExitStatus::Failure);
  EXPECT_EQ(format_error_report(r.error()), "Error: verification failed: invalid_schema (lifecycle_witness)\n");
}

TEST_F(VerifyCommand, Verdicts) {
  const std::string signed_doc = signed_record();
  std::string blank_signature = signed_doc;
  // The searched text is 13 characters long, so sig lands on the first character of the value.
  // Erasing up to the next quote leaves "signature":"", a field that is present but empty.
  const std::size_t sig = blank_signature.find(R"("signature":")") + 13;
  blank_signature.erase(sig, blank_signature.find('"', sig) - sig);
  struct Case {
    std::string what, doc, key, kind, verdict;
    int status;
  };
  // An empty signature counts as a schema failure, while a well-formed one checked with the wrong
  // key is invalid_signature. The witness kind gives invalid_schema even for a correctly signed
  // stage record.
  const Case cases[] = {
      {"another key", signed_doc, other_seed, "lifecycle-stage", "invalid_signature", 1},
      {"unsigned record", kRecord, seed, "lifecycle-stage", "invalid_schema", 1},
      {"blank signature", blank_signature, seed, "lifecycle-stage", "invalid_schema", 1},
      {"not an object", "[1]", seed, "lifecycle-stage", "invalid_schema", 1},
      {"witness, signed", signed_doc, seed, "lifecycle-witness", "invalid_schema", 1},
      {"witness, anything", "{}", seed, "lifecycle-witness", "invalid_schema", 1},
  };
  for (const Case& c : cases) {
    const RunResult r = verify(c.doc, c.key, c.kind);
    // The option value is spelled with a hyphen, but the output names the kind with an underscore.
    const std::string kind = c.kind == "lifecycle-stage" ? "lifecycle_stage" : "lifecycle_witness";
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, R"({"artifact_kind":")" + kind + R"(","ok":false,"verify_state":")" + c.verdict + "\"}\n")
        << c.what;
    EXPECT_EQ(r.err, "Error: verification failed: " + c.verdict + " (" + kind + ")\n") << c.what;
  }
}

TEST_F(VerifyCommand, ErrorsBeforeAVerdict) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string doc, err;
  };
  // These failures stop the command before any verdict, so standard output stays empty. The lone
  // "{" is given without a key as well, and expecting the parse error shows that the document is
  // parsed before the key is required. The short seed "abcd" is only two bytes of hex.
  const Case cases[] = {
      {"no key",
       {"verify", "--kind", "lifecycle-stage"},
       kRecord,
       "Error: verify --kind lifecycle_stage requires --key\n"},
      {"no key, witness",
       {"verify", "--kind", "lifecycle-witness"},
       kRecord,
       "Error: verify --kind lifecycle_witness requires --key\n"},
      {"not JSON is reported before the missing key",
       {"verify", "--kind", "lifecycle-stage"},
       "{",
       "Error: parsing JSON\n\nCaused by:\n    EOF while parsing an object at line 1 column 1\n"},
      {"bad seed",
       {"verify", "--kind", "lifecycle-stage", "--key", dir.write("short", "abcd")},
       kRecord,
       "Error: " + dir.file("short") + " must contain exactly 32 key bytes\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_program(c.args, c.doc);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
  // Without --kind, a record of no keyed kind takes the report road, where the key plays no part.
  const RunResult report = run_program({"verify", "--key", seed}, kRecord);
  EXPECT_EQ(report.status, 1);
  // Only the start of the line is compared, since the report's contents are not this test's
  // concern.
  EXPECT_TRUE(report.out.starts_with(R"({"artifact_kind":"unknown","ok":false,"report":{)")) << report.out;
  EXPECT_EQ(report.err, "Error: verification failed: invalid_schema (unknown)\n");
}

TEST(Example, RunScriptSignsAndVerifies) {
  const std::string script = std::string(VARNEL_SOURCE_DIR) + "/examples/run";
  // popen hands the line to a shell, so the single quotes keep a path with spaces as one word. The
  // program under test is the script's first argument.
  FILE* pipe = ::popen(("'" + script + "' '" + program_path() + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  // Reads until fread returns 0, so the script cannot block on a full pipe while pclose waits for
  // it to end.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0);
  const std::size_t first_line = out.find('\n');
  ASSERT_NE(first_line, std::string::npos) << out;
  EXPECT_NE(out.find(R"("signer_key_id":")"), std::string::npos) << out;
  // Everything after the first newline must equal the verify result, so the script may print just
  // one line before it. As that result has no signer_key_id, the match above must come from the
  // first line.
  EXPECT_EQ(out.substr(first_line + 1), kVerified);
}

}  // namespace
}  // namespace varnel::cli::testing
