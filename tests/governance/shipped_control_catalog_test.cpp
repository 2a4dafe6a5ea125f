// The control catalog compiled into the program is a valid "varnel.control_catalog.v1" record: its
// embedded bytes read through the full conversion, pass every check and satisfy its self-hash, and the
// record written again is the document (the digest covers the written form).

#include <gtest/gtest.h>

#include <string>

#include "core/crypto.h"
#include "governance/shipped_catalogs.h"
#include "platform/json/reader.h"
#include "schemas/control_catalog/control_catalog_v1.h"

namespace varnel::schemas {
namespace {

TEST(ShippedControlCatalog, ReadsChecksAndVerifiesItsSelfHash) {
  auto document = json::parse(shipped_catalogs::control_catalog());
  ASSERT_TRUE(document) << document.error().to_string();
  auto catalog = ControlCatalogV1::read_from_value(*document);
  ASSERT_TRUE(catalog) << catalog.error();
  EXPECT_EQ(controlcatalogv1_verify_self_hash(*catalog), true);
  EXPECT_EQ((*catalog)->controls.size(), 9u);

  const Written written = ControlCatalogV1::to_value(*catalog);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(crypto::canonical_json(*written).value_or("written"), crypto::canonical_json(*document).value_or("read"));
}

}  // namespace
}  // namespace varnel::schemas
