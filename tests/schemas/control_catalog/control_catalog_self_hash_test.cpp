// The control catalog's self-hash: over the written form without `catalog_sha256` and
// `release_signature_set`, so that one changed byte anywhere else fails it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schemas/control_catalog/catalog_fixture.h"
#include "schemas/control_catalog/control_catalog_v1.h"
#include "schemas/edit_cases.h"

namespace varnel::schemas::test {
namespace {

ControlCatalogV1 read_catalog(const json::Value& document) {
  auto c = ControlCatalogV1::read_from_value(document);
  EXPECT_TRUE(c) << c.error();
  return c ? std::move(*c) : ControlCatalogV1{};
}

std::string recomputed(const ControlCatalogV1& catalog) {
  Written form = ControlCatalogV1::to_value(catalog);
  return form ? compute_self_hash(std::move(*form), kControlCatalogV1SelfHash).value_or("<error>") : "<error>";
}

// The value with one byte changed: a text's last character (or an added one), a number's last digit,
// a boolean flipped.
json::Value changed(const json::Value& leaf) {
  if (leaf.is_bool()) return json::Value::boolean(!leaf.as_bool());
  std::string s = leaf.is_string() ? leaf.as_string() : leaf.number_text();
  if (s.empty()) return text("a");
  char& last = s.back();
  last = last == '1' ? '2' : last == 'a' ? 'b' : (last >= '0' && last <= '9') ? '1' : 'a';
  return leaf.is_string() ? text(s) : json::Value::number(s);
}

// The dotted path of every text, number and boolean below `value`.
void leaves(const json::Value& value, const std::string& path, std::vector<std::string>& out) {
  if (value.is_object()) {
    for (const json::Member& m : value.as_object()) leaves(m.value, path.empty() ? m.name : path + "." + m.name, out);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.as_array().size(); ++i)
      leaves(value.as_array()[i], path + "." + std::to_string(i), out);
  } else if (!value.is_null()) {
    out.push_back(path);
  }
}

const json::Value& at(const json::Value& root, std::string_view path) {
  const json::Value* v = &root;
  while (!path.empty()) {
    const std::size_t dot = path.find('.');
    const std::string_view piece = path.substr(0, dot);
    v = v->is_array() ? &v->as_array()[std::stoul(std::string(piece))] : v->find(piece);
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return *v;
}

TEST(ControlCatalogV1SelfHash, OverTheWrittenFormWithoutHashAndSignatures) {
  const ControlCatalogV1 catalog = read_catalog(catalog_fixture());
  EXPECT_EQ(controlcatalogv1_verify_self_hash(catalog), true);
  EXPECT_EQ(recomputed(catalog), catalog_fixture().find("catalog_sha256")->as_string());

  Read<std::string> bytes = controlcatalogv1_canonical_bytes(catalog);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->starts_with("varnel.control_catalog.v1\n{\"catalog_id\":\"controls\",\"catalog_version\":"));
  EXPECT_EQ(bytes->find("release_signature_set"), std::string::npos);
  Read<json::Value> preimage = controlcatalogv1_canonical_preimage(catalog);
  ASSERT_TRUE(preimage);
  EXPECT_EQ(preimage->as_object().size(), 7u);
  EXPECT_EQ(preimage->find("catalog_sha256"), nullptr);
  EXPECT_EQ(preimage->find("release_signature_set"), nullptr);

  // A stored hash that differs is a mismatch, not an error.
  const std::string other(64, catalog_fixture().find("catalog_sha256")->as_string().front() == 'f' ? 'e' : 'f');
  EXPECT_EQ(
      controlcatalogv1_verify_self_hash(read_catalog(edited(catalog_fixture(), {{"catalog_sha256", text(other)}}))),
      false);
}

// Neither the document's member order nor the shapes in which parts were given change the digest: it
// covers the written form.
TEST(ControlCatalogV1SelfHash, FormOfTheDocumentDoesNotCount) {
  const std::string digest = catalog_fixture().find("catalog_sha256")->as_string();
  json::Object reversed(catalog_fixture().as_object().rbegin(), catalog_fixture().as_object().rend());
  const json::Value control = at(catalog_fixture(), "controls.1");
  json::Array control_values;
  for (const json::Member& m : control.as_object()) control_values.push_back(m.value);
  const json::Value reshaped = edited(catalog_fixture(), {{"controls.1", json::Value::array(control_values)},
                                                          {"categories.0.lifecycle", J(R"({"active":null})")},
                                                          {"controls.0.availability", J(R"(["real","wired"])")}});
  for (const json::Value& document : {json::Value::object(reversed), reshaped}) {
    const ControlCatalogV1 catalog = read_catalog(document);
    EXPECT_EQ(controlcatalogv1_verify_self_hash(catalog), true);
    EXPECT_EQ(recomputed(catalog), digest);
  }
}

// One changed byte in any hashed member either is refused while reading or fails the self-hash; in the
// hash member or the signature set it leaves the recomputed digest as it was.
TEST(ControlCatalogV1SelfHash, EveryHashedByteCounts) {
  const std::string digest = catalog_fixture().find("catalog_sha256")->as_string();
  std::vector<std::string> paths;
  leaves(catalog_fixture(), "", paths);
  std::size_t refused = 0, mismatched = 0, excluded = 0;
  for (const std::string& path : paths) {
    const json::Value document = edited(catalog_fixture(), {{path, changed(at(catalog_fixture(), path))}});
    auto catalog = ControlCatalogV1::read_from_value(document);
    if (path == "catalog_sha256" || path.starts_with("release_signature_set.")) {
      if (catalog) {
        EXPECT_EQ(recomputed(*catalog), digest) << path;
        ++excluded;
      }
    } else if (!catalog) {
      ++refused;
    } else {
      EXPECT_EQ(controlcatalogv1_verify_self_hash(*catalog), false) << path;
      ++mismatched;
    }
  }
  EXPECT_GE(excluded, 4u);
  EXPECT_GT(mismatched, refused);  // most bytes read well and only the digest catches them
}

}  // namespace
}  // namespace varnel::schemas::test
