// The control catalog compiled into the program reads through the parameter and execution readers, and
// each control's `parameters` and `execution` written again give the catalog's own text back (the
// catalog's self-hash covers the written form).

#include <gtest/gtest.h>

#include <string>

#include "core/crypto.h"
#include "platform/files.h"
#include "platform/json/reader.h"
#include "schemas/execution/execution.h"
#include "schemas/json_literal.h"
#include "schemas/parameters/parameter_definition.h"

namespace varnel::schemas::test {
namespace {

// The file is read from the source tree named by VARNEL_SOURCE_DIR. A failed open is converted to
// the error type of a failed read, so the one check below covers both. That check is an EXPECT
// because gtest's ASSERT macros return void and cannot be used in a function that returns a value.
json::Value shipped_control_catalog() {
  auto file = files::open_for_reading(std::string(VARNEL_SOURCE_DIR) + "/catalogs/control_catalog.json");
  auto text = file ? files::read_to_end(file->get(), files::kNoLimit)
                   : std::expected<std::string, files::ReadFailure>(std::unexpected(files::ReadFailure::system(file.error())));
  EXPECT_TRUE(text.has_value());
  return text ? J(*text) : json::Value();
}

// A value without a canonical form gives a marker that is not JSON, so it cannot equal the
// canonical text of a real value.
std::string canonical(const json::Value& v) {
  auto text = crypto::canonical_json(v);
  return text ? *text : "<not canonical>";
}

TEST(ShippedControlCatalog, ParametersAndExecutionsReadAndWriteBackUnchanged) {
  const json::Value catalog = shipped_control_catalog();
  const json::Value* controls = catalog.find("controls");
  ASSERT_NE(controls, nullptr);
  // The count is pinned, so adding or removing a control means changing this number and probably
  // the total at the end.
  ASSERT_EQ(controls->as_array().size(), 9u);
  std::size_t definitions = 0;
  for (const json::Value& control : controls->as_array()) {
    const std::string id = control.find("control_id")->as_string();
    const json::Value& parameters = *control.find("parameters");
    auto read = ControlCatalogV1_ParameterDefinition::read_list_from_value(parameters);
    ASSERT_TRUE(read) << id << ": " << read.error();
    // The loop below uses one index for both lists, so their lengths must agree before it starts.
    ASSERT_EQ(read->size(), parameters.as_array().size());
    for (std::size_t i = 0; i < read->size(); ++i) {
      Written written = ControlCatalogV1_ParameterDefinition::to_value((*read)[i]);
      ASSERT_TRUE(written) << written.error();
      EXPECT_EQ(canonical(*written), canonical(parameters.as_array()[i])) << id;
    }
    definitions += read->size();

    const json::Value& execution = *control.find("execution");
    auto stage = ControlCatalogV1_Execution::read_from_value(execution);
    ASSERT_TRUE(stage) << id << ": " << stage.error();
    Written written = ControlCatalogV1_Execution::to_value(*stage);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(canonical(*written), canonical(execution)) << id;
  }
  // The total over the nine controls is pinned too: a parameter added to or dropped from the
  // catalog shows up here even when each list still round-trips.
  EXPECT_EQ(definitions, 33u);
}

}  // namespace
}  // namespace varnel::schemas::test
