// The receipt mint result and its two parts: each member goes through its field format, the tenant and
// the proof hashes are taken as any texts (judged only when verified), and the whole values' forms.

#include <gtest/gtest.h>

#include "schemas/edit_cases.h"
#include "schemas/receipt_mint_result/receipt_mint_result_v2.h"

namespace varnel::schemas::test {
namespace {

TEST(ReceiptMintResultV2, MembersReadByTheirFormats) {
  const std::string digest(64, 'a');
  expect_edit_cases<ReceiptMintResultV2>(
      "ReceiptMintResultV2",
      {
          {{}, "<ok>"},
          // Compared and interpreted only by the verifier.
          {{{"schema", J(R"("varnel.receipt_mint_result.v9")")}}, "<ok>"},
          {{{"receipt", J("null")}}, "<ok>"},
          {{{"schema", J("2")}}, "invalid type: number, expected a string"},
          {{{"leaf_hash", text(std::string(64, 'A'))}},
           "value \"" + std::string(64, 'A') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
          {{{"namespace_declaration_hash", J(R"("abc")")}},
           R"(value "abc" is not a 64-char lowercase-hex SHA-256 digest)"},
          {{{"replayed", J(R"("false")")}}, R"(invalid type: string "false", expected a boolean)"},
          {{{"replayed", removed}}, "missing field `replayed`"},
          {{{"extra", J("1")}},
           "unknown field `extra`, expected one of `schema`, `receipt`, `leaf_hash`, `inclusion_proof`, `sth`, "
           "`namespace_declaration_hash`, `replayed`"},
          // The head takes any tenant; reserved and malformed ones are refused only when verified.
          {{{"sth.tenant", J(R"("default")")}}, "<ok>"},
          {{{"sth.tenant", J(R"("Not A Tenant")")}}, "<ok>"},
          {{{"sth.epoch", J("3")}}, "invalid type: number, expected a string"},
          {{{"sth.epoch", J(R"("03")")}}, R"(value "03" is not a canonical decimal u64 string)"},
          {{{"sth.tree_size", J(R"("18446744073709551616")")}},
           R"(value "18446744073709551616" is not a canonical decimal u64 string)"},
          {{{"sth.root_hash", text(digest + "0")}},
           "value \"" + digest + "0\" is not a 64-char lowercase-hex SHA-256 digest"},
          {{{"sth.signature", J(R"("c2ln")")}}, R"(value "c2ln" must base64-decode to 64 bytes)"},
          {{{"sth.timestamp", removed}}, "missing field `timestamp`"},
          // The proof takes any list of texts; its items are judged only when the proof is checked.
          {{{"inclusion_proof.hashes", J("[]")}}, "<ok>"},
          {{{"inclusion_proof.hashes", J(R"(["not hex", ""])")}}, "<ok>"},
          {{{"inclusion_proof.hashes", J("[1]")}}, "invalid type: number, expected a string"},
          {{{"inclusion_proof.leaf_index", J(R"("+5")")}}, R"(value "+5" is not a canonical decimal u64 string)"},
          {{{"inclusion_proof.root_hash", J("null")}}, "invalid type: null, expected a string"},
      });
}

TEST(ReceiptMintResultV2, WholeValuesAndWrittenForms) {
  expect_whole_value_refusals<ReceiptMintResultV2>("ReceiptMintResultV2", "struct ReceiptMintResultV2",
                                                   {"null", "true", R"("x")"});
  expect_whole_value_refusals<SignedTreeHeadV2>("SignedTreeHeadV2", "struct SignedTreeHeadV2", {"null", "1"});
  expect_whole_value_refusals<InclusionProof>("InclusionProof", "struct InclusionProof", {"null", "false"});
  expect_written_as_fixture<ReceiptMintResultV2>("ReceiptMintResultV2");
}

}  // namespace
}  // namespace varnel::schemas::test
