// The channel set, with the reading of channel words: read as the execution reader reaches it, from a
// held member.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schemas/execution/channel_set.h"
#include "schemas/json_literal.h"
#include "schemas/shared_texts.h"

namespace varnel::schemas::test {
namespace {

TEST(ChannelSet, ReadingAndChecks) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"channels":["cross_request","input","output","session","tool"]})", "<ok>"},
      {R"([["input","output"]])", "<ok>"},
      {R"({"channels":["input",{"output":null},{"tool":{}}]})", "<ok>"},
      {R"({"channels":["fl\u0061g"]})", "unknown variant `flag`, expected " + kChannelVariants},  // escapes resolved
      {R"({"channels":["input","cross_request","output","session","tool"]})", "channels must be sorted"},
      {R"({"channels":["output","input"]})", "channels must be sorted"},
      {R"({"channels":["input","input"]})", "channels must be unique"},
      // The size is tested before the order and the repeats.
      {R"({"channels":["tool","tool","tool","tool","tool","tool"]})", "channels violates max_items"},
      {R"({"channels":[]})", "list must contain at least one item"},
      {R"({"channels":null})", "invalid type: null, expected a sequence"},
      {R"({"channels":{"input":null}})", "invalid type: map, expected a sequence"},
      {R"({"channels":"input"})", R"(invalid type: string "input", expected a sequence)"},
      {"{}", "missing field `channels`"},
      {R"({"channels":["input"],"extra":1})", "unknown field `extra`, expected `channels`"},
      {"[]", "invalid length 0, expected struct ControlCatalogV1__ChannelSetUnchecked with 1 element"},
      {R"([["input"],1])", "invalid length 2, expected 1 element in sequence"},
      {R"("input")", R"(invalid type: string "input", expected struct ControlCatalogV1__ChannelSetUnchecked)"},
      // Channel words.
      {R"({"channels":["INPUT"]})", "unknown variant `INPUT`, expected " + kChannelVariants},
      {R"({"channels":[" input"]})", "unknown variant ` input`, expected " + kChannelVariants},
      {R"({"channels":["inputs"]})", "unknown variant `inputs`, expected " + kChannelVariants},
      {R"({"channels":[{"tool":1}]})", "invalid type: integer `1`, expected unit"},
      {R"({"channels":[{"nope":1}]})", "unknown variant `nope`, expected " + kChannelVariants},  // the word first
      {R"({"channels":[{}]})", "invalid value: map, expected map with a single key"},
      {R"({"channels":[{"input":null,"tool":null}]})", "invalid value: map, expected map with a single key"},
      {R"({"channels":[2]})", "invalid type: integer `2`, expected string or map"},
      {R"({"channels":[null]})", "invalid type: null, expected string or map"},
      {R"({"channels":[["input"]]})", "invalid type: sequence, expected string or map"},
      // The first bad element ends the read; later ones are not looked at.
      {R"({"channels":["nope",3]})", "unknown variant `nope`, expected " + kChannelVariants},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(read_held<ControlCatalogV1_ChannelSet>(json), expected) << json;
}

// The writer keeps the stored order; the conversion then refuses it. An empty list is not written.
TEST(ChannelSet, WriterAndConversion) {
  using C = ControlCatalogV1_Channel;
  const ControlCatalogV1_ChannelSetUnchecked unsorted{{C::Output, C::Input}};
  EXPECT_EQ(text_of(ControlCatalogV1_ChannelSetUnchecked::to_value(unsorted)), R"({"channels":["output","input"]})");
  EXPECT_EQ(message_of(ControlCatalogV1_ChannelSet::try_from(unsorted)), "channels must be sorted");
  EXPECT_EQ(message_of(ControlCatalogV1_ChannelSet::try_from({})), "list must contain at least one item");
}

}  // namespace
}  // namespace varnel::schemas::test
