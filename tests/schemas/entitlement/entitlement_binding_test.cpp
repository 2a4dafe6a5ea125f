// The entitlement binding: its reading, its checks (trust domain, and the selected grants at most 4096,
// sorted and unique by `grant_id`) and its written form.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "schemas/edit_cases.h"
#include "schemas/entitlement/entitlement_binding_v1.h"
#include "schemas/shared_texts.h"

namespace varnel::schemas::test {
namespace {

// Everything but the id is fixed and valid, so a list built from these grants can fail only
// through its ids, their order or their number.
json::Value control_grant(const std::string& id) {
  // Parsed once and kept, since the largest lists need thousands of grants. The empty grant_id
  // only holds the place; a grant left with it would violate min_length.
  static const json::Value grant = J(R"({"kind":"control","grant_id":"","valid_from":"2024-01-01T00:00:00.000000Z",)"
                                     R"("valid_until":"2025-01-01T00:00:00.000000Z","subject":{"control_id":"c"}})");
  // Works on a copy so that the shared template keeps its empty id for the next call.
  json::Value g = grant;
  g.set("grant_id", text(id));
  return g;
}

// Keeps the ids exactly as given, neither sorting nor dropping repeats, so that a row can state an
// unsorted or duplicate list.
json::Value grants(const std::vector<std::string>& ids) {
  json::Array list;
  for (const std::string& id : ids) list.push_back(control_grant(id));
  return json::Value::array(std::move(list));
}

// n grant ids in ascending byte order ("g0000", "g0001", ...).
std::vector<std::string> ascending_ids(int n) {
  std::vector<std::string> ids;
  char id[16];
  for (int i = 0; i < n; ++i) {
    // Zero padding makes byte order follow the index: 9 gives "g0009", which sorts before "g0010",
    // while unpadded "g9" would sort after "g10". Four digits are enough up to 9999. Each id has
    // five characters, above the minimum of four.
    std::snprintf(id, sizeof id, "g%04d", i);
    ids.emplace_back(id);
  }
  return ids;
}

TEST(EntitlementBindingV1, ReadingAndChecks) {
  // The rows append the broken rule to this prefix, such as "min_length".
  const std::string kDomain = "entitlement_trust_domain_id violates ";
  std::vector<std::string> unsorted = ascending_ids(4097);
  // Swapping "g0000" with "g4096" leaves a list that is both one grant too long and out of order.
  // The row expects max_items, which shows that the size is judged before the order.
  std::swap(unsorted.front(), unsorted.back());
  // A recovery digest may be null but not absent: removing the issuer's is an error, while setting
  // the root's to null reads. Each grant is checked as it is read, before the list is: "g3" is too
  // short and also out of place after "ga02", and its length is what is reported. Ids sort by
  // bytes, so "Grant" comes before "grant", and a prefix such as "grant" comes before "grant-1".
  // Order is again judged before uniqueness.
  expect_edit_cases<EntitlementBindingV1>(
      "EntitlementBindingV1",
      {
          {{}, "<ok>"},
          {{{"entitlement_issuer_recovery_authorization_sha256", removed}},
           "missing field `entitlement_issuer_recovery_authorization_sha256`"},
          {{{"entitlement_root_recovery_authorization_sha256", J("null")}}, "<ok>"},
          {{{"entitlement_root_recovery_authorization_sha256", J("5")}}, "invalid type: number, expected a string"},
          {{{"schema", text("varnel.entitlement_binding.v1 ")}},
           R"(value "varnel.entitlement_binding.v1 " must equal pinned literal "varnel.entitlement_binding.v1")"},
          {{{"schema", text("varnel.entitlement_binding.v2")}},
           R"(value "varnel.entitlement_binding.v2" must equal pinned literal "varnel.entitlement_binding.v1")"},
          {{{"entitlement_enrollment_generation", text("0")}}, "<ok>"},
          {{{"entitlement_enrollment_generation", text("18446744073709551615")}}, "<ok>"},
          {{{"entitlement_enrollment_generation", text("18446744073709551616")}},
           R"(value "18446744073709551616")" + kU64},
          {{{"entitlement_enrollment_generation", text("002")}}, R"(value "002")" + kU64},
          {{{"entitlement_enrollment_generation", text("")}}, R"(value "")" + kU64},
          {{{"entitlement_enrollment_generation", text("+2")}}, R"(value "+2")" + kU64},
          {{{"entitlement_enrollment_generation", J("7")}}, "invalid type: number, expected a string"},
          {{{"entitlement_trust_domain_id", J("null")}}, "invalid type: null, expected a string"},
          {{{"entitlement_trust_domain_id", text("")}}, kDomain + "min_length"},
          {{{"entitlement_trust_domain_id", text(std::string(128, 'e'))}}, "<ok>"},
          {{{"entitlement_trust_domain_id", text(std::string(129, 'e'))}}, kDomain + "max_length"},
          {{{"entitlement_trust_domain_id", text("1e")}}, kDomain + "character_class identifier"},
          {{{"entitlement_trust_domain_id", text("e e")}}, kDomain + "character_class identifier"},
          {{{"entitlement_trust_domain_id", text("\xc3\xa9")}}, kDomain + "character_class identifier"},
          {{{"entitlement_trust_domain_id", text("e")}}, "<ok>"},
          {{{"entitlement_trust_domain_id", text("e1-.:_")}}, "<ok>"},
          {{{"target", J("[]")}}, "invalid length 0, expected struct CharterTargetV1 with 3 elements"},
          {{{"entitlement_status_chain_anchor.kind", text("root")}},
           "unknown variant `root`, expected one of `genesis`, `predecessor`, `issuer_recovery`, `root_recovery`"},
          // The selected grants.
          {{{"selected_grants", J("[]")}}, "<ok>"},
          {{{"selected_grants", J("{}")}}, "invalid type: map, expected a sequence"},
          {{{"selected_grants", text("g")}}, R"(invalid type: string "g", expected a sequence)"},
          {{{"selected_grants", grants({"ga01", "ga02", "g3"})}}, "grant_id violates min_length"},
          {{{"selected_grants", grants(ascending_ids(4096))}}, "<ok>"},
          {{{"selected_grants", grants(unsorted)}}, "selected_grants violates max_items"},
          {{{"selected_grants", grants({"grant-a", "grant-b"})}}, "<ok>"},
          {{{"selected_grants", grants({"grant-b", "grant-a"})}}, "selected_grants must be sorted"},
          {{{"selected_grants", grants({"grant-a", "grant-a"})}}, "selected_grants must be unique"},
          {{{"selected_grants", grants({"grant-b", "grant-a", "grant-a"})}}, "selected_grants must be sorted"},
          {{{"selected_grants", grants({"Grant", "grant"})}}, "<ok>"},
          {{{"selected_grants", grants({"grant", "Grant"})}}, "selected_grants must be sorted"},
          {{{"selected_grants", grants({"grant", "grant-1"})}}, "<ok>"},
          {{{"selected_grants", grants({"grant-1", "grant"})}}, "selected_grants must be sorted"},
      });

  // A bare string, a number, a boolean and null are refused with the same wording, differing only
  // in what was found.
  expect_whole_value_refusals<EntitlementBindingV1>("EntitlementBindingV1", "struct EntitlementBindingV1Unchecked",
                                                    {R"("binding")", "7", "true", "null"});
}

// The selected grants are replaced with a single known one, so the expected text does not depend
// on those in the fixture.
TEST(EntitlementBindingV1, WrittenForm) {
  // Both recovery digests none: both written as null; the grants, coordinate and anchor as objects.
  json::Value document =
      edited(record_fixture("EntitlementBindingV1"),
             {{"entitlement_root_recovery_authorization_sha256", J("null")}, {"selected_grants", grants({"grant-a"})}});
  // Reading gives a result around a handle to the record: the first dereference unwraps the
  // result, and the arrow reaches the members.
  auto binding = EntitlementBindingV1::read_from_value(document);
  ASSERT_TRUE(binding);
  // Only the root digest was set to null above; this confirms that the fixture's issuer digest is
  // none as well.
  EXPECT_FALSE((*binding)->entitlement_issuer_recovery_authorization_sha256.has_value());
  EXPECT_EQ(text_of(EntitlementBindingV1::to_value(*binding)), json::write_compact(document));
  // Held in a variable so that the members found below stay alive while they are examined.
  const Written form = EntitlementBindingV1::to_value(*binding);
  ASSERT_TRUE(form);
  // The count includes both null digests, so leaving one out would show here.
  EXPECT_EQ(form->as_object().size(), 15u);
  // The null must be written out: the reader refuses a binding in which this member is absent, so
  // an omitted one could not be read back.
  EXPECT_TRUE(form->find("entitlement_issuer_recovery_authorization_sha256")->is_null());
  EXPECT_TRUE(form->find("entitlement_root_recovery_authorization_sha256")->is_null());
}

}  // namespace
}  // namespace varnel::schemas::test
