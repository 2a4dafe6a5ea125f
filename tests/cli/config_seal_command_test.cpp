// config-seal as callers meet it: a configuration, pointer and bundle that seal print the success line;
// every refusal is one envelope line on standard output with status 1 and nothing on standard error, and
// says only which input failed at which stage (never a path, a system error or a reader's message).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_fixtures.h"
#include "cli/run_program.h"
#include "governance/sealed_inputs.h"
#include "platform/json/writer.h"
#include "schemas/json_literal.h"

namespace varnel::cli::testing {
namespace {

using readiness::test::sealed_inputs;
using readiness::test::SealedInputs;
using schemas::test::edited;
using schemas::test::J;
using schemas::test::removed;

const std::string kSealFailed = "runtime configuration seal check failed";

// The three inputs as files in `dir`, and the command that reads them.
std::vector<std::string> write_inputs(const TempDir& dir, const SealedInputs& in) {
  return {"config-seal",
          "--config",
          dir.write("varnel.toml", in.config),
          "--pointer",
          dir.write("pointer.json", json::write_compact(in.pointer)),
          "--bundle",
          dir.write("bundle.json", json::write_compact(in.bundle))};
}

// Status 1, the one line expected, nothing on standard error.
void expect_refused(const RunResult& r, const std::string& line) {
  EXPECT_EQ(r.out, line);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}

TEST(ConfigSealCommand, ConsistentInputsSeal) {
  TempDir dir;
  const SealedInputs in = sealed_inputs();
  const RunResult r = run_program(write_inputs(dir, in));
  const std::string configuration = "candidate.configuration.";
  const auto member = [&](std::string_view path) { return readiness::test::at(in.bundle, path).as_string(); };
  EXPECT_EQ(r.out, R"({"activation_bundle_sha256":")" + member("activation_bundle_sha256") +
                       R"(","canonicalizer_version":"varnel.toml-jcs.v1","config_revision_sha256":")" +
                       member(configuration + "config_revision_sha256") + R"(","effective_config_hash":")" +
                       member(configuration + "effective_config_hash") + R"(","ok":true,"raw_config_hash":")" +
                       member(configuration + "raw_config_hash") + R"(","revision_id":")" +
                       member(configuration + "revision_id") + "\"}\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");

  // The configuration from standard input; a pointer named "-" is a file of that name.
  dir.write("-", json::write_compact(in.pointer));
  const RunResult piped = run_program(
      {"config-seal", "--config", "-", "--pointer", "-", "--bundle", dir.file("bundle.json")}, in.config, dir.path());
  EXPECT_EQ(piped.out, r.out);
  EXPECT_EQ(piped.status, 0) << piped.err;

  // A bundle that repeats a member is read with the last value; one without approval, or with no
  // approval authority snapshot, seals when its hash says so.
  std::string repeated = json::write_compact(in.bundle);
  repeated.insert(1, R"("activation_bundle_sha256":"bogus",)");
  dir.write("bundle.json", repeated);
  EXPECT_EQ(run_program(write_inputs(dir, in)).status, 0);
  SealedInputs sparse = sealed_inputs();
  sparse.bundle = edited(std::move(sparse.bundle),
                         {{"revision_approval", json::Value()}, {"approval_authority_snapshot_sha256", json::Value()}});
  sparse.reseal();
  EXPECT_EQ(run_program(write_inputs(dir, sparse)).status, 0);
}

TEST(ConfigSealCommand, MismatchesAreRefusedByCode) {
  const std::string pointer_mismatch = refusal("config_pointer_mismatch", kSealFailed);
  const std::string hash_mismatch = refusal("config_hash_mismatch", kSealFailed);
  TempDir dir;
  const auto run = [&](const SealedInputs& in) { return run_program(write_inputs(dir, in)); };

  // A pointer member that differs: two different members give the same line.
  const std::pair<std::string_view, json::Value> differing[] = {
      {"activation_candidate_sha256", json::Value::string(std::string(64, '9'))},
      {"config_signer_trust_domain_id", J(R"("acme.other")")}};
  for (const auto& [member, value] : differing) {
    SealedInputs in = sealed_inputs();
    in.pointer.set(member, value);
    expect_refused(run(in), pointer_mismatch);
  }
  // A bundle changed after its hash was taken, though the pointer names that hash; with a body that is
  // not TOML too.
  SealedInputs stale = sealed_inputs();
  stale.bundle = edited(std::move(stale.bundle), {{"readiness.valid_until", J(R"("2030-01-01T00:00:00.000000Z")")}});
  expect_refused(run(stale), pointer_mismatch);
  stale.config = "[server\n";
  expect_refused(run(stale), pointer_mismatch);
  // The body: another setting, the same settings in other bytes, no TOML at all.
  SealedInputs body = sealed_inputs();
  body.config = "[server]\nport = 9090\n";
  expect_refused(run(body), hash_mismatch);
  body.config = std::string(readiness::test::kSealedConfig) + "# edited by hand\n";
  expect_refused(run(body), hash_mismatch);
  body.config = "[server\nport = 8080\n";
  expect_refused(run(body), refusal("config_candidate_unreadable", kSealFailed));
}

TEST(ConfigSealCommand, InputsAreRefusedInOrderByLabel) {
  const auto unreadable = [](std::string_view label) {
    return refusal("artifact_unreadable", std::string(label) + " artifact could not be read");
  };
  const auto not_json = [](std::string_view label) {
    return refusal("artifact_malformed_json", std::string(label) + " artifact is not JSON");
  };
  const auto contract = [](std::string_view label) {
    return refusal("artifact_contract_violation",
                   std::string(label) + " artifact does not satisfy its generated contract");
  };
  TempDir dir;
  const SealedInputs in = sealed_inputs();
  const std::vector<std::string> valid = write_inputs(dir, in);
  const std::string pointer = "active_config_revision";
  const std::string bundle = "activation_bundle";
  // Arguments 2, 4 and 6 are the configuration, the pointer and the bundle.
  const auto with = [&](std::size_t at, const std::string& name, const std::string& bytes) {
    std::vector<std::string> args = valid;
    args[at] = dir.write(name, bytes);
    return args;
  };
  const auto missing = [&](std::size_t at) {
    std::vector<std::string> args = valid;
    args[at] = dir.file("missing");
    return args;
  };
  const std::string pointer_text = json::write_compact(in.pointer);
  const std::string bundle_text = json::write_compact(in.bundle);

  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      // The configuration is read first, then the pointer, then the bundle; the first failure ends the run.
      {missing(2), refusal("config_unreadable", "runtime configuration identity check failed")},
      {[&] {
         auto a = missing(2);
         a[4] = dir.file("missing");
         return a;
       }(),
       refusal("config_unreadable", "runtime configuration identity check failed")},
      {missing(4), unreadable(pointer)},
      {[&] {
         auto a = with(4, "p1.json", "{");
         a[6] = dir.file("missing");
         return a;
       }(),
       not_json(pointer)},
      {missing(6), unreadable(bundle)},
      {with(4, "p2.json", pointer_text + pointer_text), not_json(pointer)},
      {with(4, "p3.json", pointer_text + " x"), not_json(pointer)},
      {with(4, "p4.json", pointer_text + " \t\r\n"), ""},
      {with(6, "b1.json", "\xff"), not_json(bundle)},
      // Valid JSON that is not the record, and whole values that are no record.
      {with(4, "p5.json", "null"), contract(pointer)},
      {with(4, "p6.json", R"("pointer")"), contract(pointer)},
      {with(6, "b2.json", "7"), contract(bundle)},
      {with(6, "b3.json", "true"), contract(bundle)},
      {with(4, "p7.json", json::write_compact(edited(in.pointer, {{"zz", J("1")}}))), contract(pointer)},
      {with(4, "p8.json", json::write_compact(edited(in.pointer, {{"revision_id", J(R"("revision 7")")}}))),
       contract(pointer)},
      {with(6, "b4.json", json::write_compact(edited(in.bundle, {{"revision_approval", removed}}))), contract(bundle)},
      {with(6, "b5.json", json::write_compact(edited(in.bundle, {{"activation_signature_set.signatures", J("[]")}}))),
       contract(bundle)},
      {with(6, "b6.json", json::write_compact(edited(in.bundle, {{"schema", J(R"("varnel.activation_bundle.v2")")}}))),
       contract(bundle)},
      // A directory cannot be read; a device is read to its end as any input file is.
      {[&] {
         auto a = valid;
         a[4] = dir.path().string();
         return a;
       }(),
       unreadable(pointer)},
      {[&] {
         auto a = valid;
         a[6] = "/dev/null";
         return a;
       }(),
       not_json(bundle)},
  };
  for (const Case& c : cases) {
    const RunResult r = run_program(c.args);
    if (c.line.empty()) {
      EXPECT_EQ(r.status, 0) << r.out;
    } else {
      expect_refused(r, c.line);
    }
  }

  // Pipes and FIFOs are read to their end, as every other input file is.
  const std::string seal = "vv config-seal --config '" + valid[2] + "' ";
  const std::string kSealed = run_program(valid).out;
  ASSERT_NE(kSealed.find(R"("ok":true)"), std::string::npos) << kSealed;
  const RunResult piped =
      run_shell("cat '" + valid[4] + "' | " + seal + "--pointer /dev/stdin --bundle '" + valid[6] + "'", dir.path());
  EXPECT_EQ(piped.out, kSealed) << piped.err;
  EXPECT_EQ(piped.status, 0);
  const RunResult fifo = run_shell(
      "mkfifo b.fifo && { cat '" + valid[6] + "' >b.fifo & " + seal + "--pointer '" + valid[4] + "' --bundle b.fifo; }",
      dir.path());
  EXPECT_EQ(fifo.out, kSealed) << fifo.err;
  EXPECT_EQ(fifo.status, 0);
}

}  // namespace
}  // namespace varnel::cli::testing
