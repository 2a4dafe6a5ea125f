// Integer and fixed-decimal bounds, allowed-value sets and value labels, read as a parameter
// definition's reader reaches them: from held members.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schemas/json_literal.h"
#include "schemas/parameters/bounds_and_labels.h"

namespace varnel::schemas::test {
namespace {

using Cases = std::pair<std::string, std::string>;

// Three checks run in turn. Each number must fit in 64 bits, then lie between -2147483648 and
// 2147483647, and only then is the minimum compared with the maximum. Thus 9223372036854775808
// fails as no i64, 2147483648 reads but breaks the range, and 5 with 3 passes both and breaks the
// invariant. Equal bounds such as 7 and 7 are accepted.
TEST(IntegerBounds, ReadingAndChecks) {
  // The range messages name the member first and the broken limit second: `minimum violates
  // maximum` means that the member `minimum` is above the largest value allowed, not that the two
  // bounds are in the wrong order. That is why the row with 3000000000 and -3000000000, which
  // breaks every rule, reports the member `minimum` first.
  const Cases cases[] = {
      {R"({"minimum":1,"maximum":2147483647})", "<ok>"},
      {R"({"maximum":2147483647,"minimum":1})", "<ok>"},
      {"[1,2147483647]", "<ok>"},
      {R"({"minimum":-2147483648,"maximum":2147483647})", "<ok>"},
      {R"({"minimum":7,"maximum":7})", "<ok>"},
      {R"({"minimum":-2147483649,"maximum":0})", "minimum violates minimum"},
      {R"({"minimum":2147483648,"maximum":2147483648})", "minimum violates maximum"},
      {R"({"minimum":0,"maximum":-2147483649})", "maximum violates minimum"},
      {R"({"minimum":0,"maximum":2147483648})", "maximum violates maximum"},
      {R"({"minimum":5,"maximum":3})", "Lorim invariant less_than_or_equal failed"},
      // Members in order, range checks before the invariant.
      {R"({"minimum":3000000000,"maximum":-3000000000})", "minimum violates maximum"},
      {R"({"minimum":"1","maximum":2})", R"(invalid type: string "1", expected i64)"},
      {R"({"minimum":1.0,"maximum":2})", "invalid type: floating point `1.0`, expected i64"},
      {R"({"minimum":null,"maximum":2})", "invalid type: null, expected i64"},
      {R"({"minimum":9223372036854775808,"maximum":2})", "invalid value: integer `9223372036854775808`, expected i64"},
      {"[1]", "invalid length 1, expected struct ControlCatalogV1__IntegerBoundsUnchecked with 2 elements"},
      {R"([1,2,"x"])", "invalid length 3, expected 2 elements in sequence"},
      {R"({"minimum":1})", "missing field `maximum`"},
  };
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(read_held<ControlCatalogV1_IntegerBounds>(json), expected) << json;
}

// Bounds are compared by value, so `0.5` and `0.500` count as equal and -1.5 lies below -1.25.
// Zero is the exception: `-0.0` ranks below `0.0`, so a range from `-0.0` to `0.0` is accepted and
// the reverse is refused.
TEST(FixedDecimalBounds, ReadingAndChecks) {
  // The missing point is reported before bad characters, which is why `1e5` gets the same message
  // as `1`, while `1.2.3` gets past that check. At most nine digits may follow the point, trailing
  // zeros included: `0.1234567890` has ten and is refused. The limits are inclusive, so
  // 1000000000.000000000 passes and one billionth more fails.
  const Cases cases[] = {
      {R"({"minimum":"0.000000000","maximum":"1.000000000"})", "<ok>"},
      {R"({"minimum":"0.5","maximum":"0.500"})", "<ok>"},
      {R"({"minimum":"-0.0","maximum":"0.0"})", "<ok>"},
      {R"({"minimum":"-1.5","maximum":"-1.25"})", "<ok>"},
      {R"({"minimum":"-1000000000.000000000","maximum":"1000000000.000000000"})", "<ok>"},
      {R"({"minimum":"0.0","maximum":"-0.0"})", "Lorim invariant less_than_or_equal failed"},
      {R"({"minimum":"1.0","maximum":"0.999999999"})", "Lorim invariant less_than_or_equal failed"},
      {R"({"minimum":"1.5","maximum":"-2.5"})", "Lorim invariant less_than_or_equal failed"},
      {R"({"minimum":"1","maximum":"2.0"})", "minimum: fixed decimal requires decimal point"},
      {R"({"minimum":"1e5","maximum":"2.0"})", "minimum: fixed decimal requires decimal point"},
      {R"({"minimum":"01.5","maximum":"2.0"})", "minimum: fixed decimal has a leading zero"},
      {R"({"minimum":"+1.0","maximum":"2.0"})", "minimum: fixed decimal contains invalid characters"},
      {R"({"minimum":"1.2.3","maximum":"2.0"})", "minimum: fixed decimal contains invalid characters"},
      {R"({"minimum":"0.1234567890","maximum":"2.0"})", "minimum: fixed decimal exceeds scale"},
      {R"({"minimum":"-1000000000.000000001","maximum":"2.0"})", "minimum: fixed decimal is below minimum"},
      {R"({"minimum":"0.0","maximum":"2"})", "maximum: fixed decimal requires decimal point"},
      {R"({"minimum":"0.0","maximum":"1000000000.000000001"})", "maximum: fixed decimal exceeds maximum"},
      {R"({"minimum":0,"maximum":1})", "invalid type: integer `0`, expected a string"},
  };
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(read_held<ControlCatalogV1_FixedDecimalBounds>(json), expected) << json;

  // Read from an array and written as an object, so this covers both the positions of the members
  // and the names the writer gives them.
  auto bounds = ControlCatalogV1_FixedDecimalBounds::read_from_value(J(R"(["0.50","1.0"])"));
  ASSERT_TRUE(bounds);
  // The minimum comes back as `0.50` and not `0.5`: the spelling that was read survives, although
  // the comparison goes by value.
  EXPECT_EQ(text_of(ControlCatalogV1_FixedDecimalBounds::to_value(*bounds)), R"({"minimum":"0.50","maximum":"1.0"})");
  // Integer bounds are written as JSON numbers, without quotes, unlike the decimal bounds above.
  auto integers = ControlCatalogV1_IntegerBounds::read_from_value(J("[1,2147483647]"));
  ASSERT_TRUE(integers);
  EXPECT_EQ(text_of(ControlCatalogV1_IntegerBounds::to_value(*integers)), R"({"minimum":1,"maximum":2147483647})");
}

// Sorted under the Lorim ordering, unique by exact text.
TEST(AllowedValueSet, ReadingAndChecks) {
  // `list` is the inside of a JSON array, so strings need their quotes and an empty text gives an
  // empty list.
  const auto values = [](const std::string& list) { return R"({"values":[)" + list + "]}"; };
  // Two lists that differ by a single word, one at the limit of 256 values and one just over it.
  std::string sorted256, sorted257;
  for (int i = 0; i < 257; ++i) {
    // Counting from 1000 gives every word the same width, `w1000` to `w1256`, so byte order agrees
    // with counting order. With a plain counter `w10` would sort before `w2`, and the list meant
    // to pass would be refused as unsorted.
    const std::string word = "\"w" + std::to_string(1000 + i) + "\"";
    // The last word, for i = 256, goes into the longer list only. No comma is put before the first
    // word.
    if (i < 256) sorted256 += (i ? "," : "") + word;
    sorted257 += (i ? "," : "") + word;
  }
  // Order and uniqueness use different rules. `1.0` and `1.00` are equal in order, so either may
  // come first, and both may stand in one set because their texts differ. `01` has two digits and
  // so ranks above `1`. A pair is compared by digits only if both are digit strings: `10` comes
  // before `9a` because the byte `1` is below `9`.
  const Cases cases[] = {
      {values(R"("block","flag","observe")"), "<ok>"},
      {values(R"("flag","block","observe")"), "values must be sorted"},
      {values(R"("block","block")"), "values must be unique"},
      {values(sorted256), "<ok>"},
      {values(sorted257), "values violates max_items"},
      {values(R"("Zeta","alpha")"), "<ok>"},  // byte order: upper case first
      {values(R"("alpha","Zeta")"), "values must be sorted"},
      {values(R"("9","10")"), "<ok>"},  // digit strings: more digits is greater
      {values(R"("10","9")"), "values must be sorted"},
      {values(R"("1","01")"), "<ok>"},
      {values(R"("01","1")"), "values must be sorted"},
      {values(R"("0.25","0.5")"), "<ok>"},  // fixed decimals compare as numbers
      {values(R"("0.5","0.25")"), "values must be sorted"},
      {values(R"("10","9a")"), "<ok>"},     // 9a is no digit string: byte order
      {values(R"("1.0","1.00")"), "<ok>"},  // equal in order, distinct as values
      {values(R"("1.00","1.0")"), "<ok>"},
      {values(""), "list must contain at least one item"},
      {values("1"), "invalid type: integer `1`, expected a string"},
      {R"({"values":"block"})", R"(invalid type: string "block", expected a sequence)"},
      {R"("block")", R"(invalid type: string "block", expected struct ControlCatalogV1__AllowedValueSetUnchecked)"},
  };
  // The long lists run to about 2000 characters each, so the failure text shows only the first 80.
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(read_held<ControlCatalogV1_AllowedValueSet>(json), expected) << json.substr(0, 80);
  }
  // The writer refuses an empty set rather than writing an empty array; text_of puts `<error> `
  // before its message.
  EXPECT_EQ(text_of(ControlCatalogV1_AllowedValueSetUnchecked::to_value({})),
            "<error> list must contain at least one item");
}

// Label and documentation are bounded in length at both ends. With both empty, the label is the
// one reported, because it is checked first.
TEST(ValueLabel, ReadingAndChecks) {
  // A tagged value that reads without error, so that the rows built by `label` can fail only on
  // the other three members.
  const std::string value = R"({"kind":"enum_value","enum_value":{"value":"block"}})";
  // The three arguments are JSON texts and carry their own quotes, which lets a row pass null, 0
  // or {} where a string belongs.
  const auto label = [&](const std::string& text, const std::string& documentation, const std::string& polarity) {
    return R"({"value":)" + value + R"(,"label":)" + text + R"(,"documentation":)" + documentation +
           R"(,"tightening_polarity":)" + polarity + "}";
  };
  std::string two_byte_64;
  // After 64 rounds the label has 64 characters in 128 bytes. It is accepted, which shows that the
  // limit of 64 counts characters and not bytes.
  for (int i = 0; i < 64; ++i) two_byte_64 += "\xC3\xA9";
  // `s65` and `s513` are one character over the limits for label and documentation; `s512` sits
  // exactly on its limit and must pass.
  const std::string s65(65, 'a'), s512(512, 'd'), s513(513, 'd');
  const std::string polarities = "one of `tighter`, `baseline`, `looser`, `not_applicable`";
  // A null `value` is refused by the reader of the nested tagged value, so the message names that
  // type and not the label record. The polarity accepts a bare word or a map with one key holding
  // null or {}.
  const Cases cases[] = {
      {label(R"("Block")", R"("Stop.")", R"("not_applicable")"), "<ok>"},
      {label("\"" + two_byte_64 + "\"", R"("d")", R"("tighter")"), "<ok>"},
      {label("\"" + s65 + "\"", R"("d")", R"("tighter")"), "label violates max_length"},
      {label(R"("")", R"("")", R"("tighter")"), "label violates min_length"},
      {label(R"("L")", "\"" + s512 + "\"", R"("tighter")"), "<ok>"},
      {label(R"("L")", "\"" + s513 + "\"", R"("tighter")"), "documentation violates max_length"},
      {label(R"("L")", R"("")", R"("tighter")"), "documentation violates min_length"},
      {label(R"("L")", R"("d")", R"({"tighter":null})"), "<ok>"},
      {label(R"("L")", R"("d")", R"({"tighter":{}})"), "<ok>"},
      {label(R"("L")", R"("d")", R"({"tighter":1})"), "invalid type: integer `1`, expected unit"},
      {label(R"("L")", R"("d")", "{}"), "invalid value: map, expected map with a single key"},
      {label(R"("L")", R"("d")", R"({"tighter":null,"looser":null})"),
       "invalid value: map, expected map with a single key"},
      {label(R"("L")", R"("d")", R"("strict")"), "unknown variant `strict`, expected " + polarities},
      {label(R"("L")", R"("d")", "0"), "invalid type: integer `0`, expected string or map"},
      {label("null", R"("d")", R"("tighter")"), "invalid type: null, expected a string"},
      {R"({"value":null,"label":"L","documentation":"d","tightening_polarity":"tighter"})",
       "invalid type: null, expected internally tagged enum PolicyValueV2"},
      {R"({"value":)" + value + R"(,"label":"L","documentation":"d","tightening_polarity":"tighter","rank":1})",
       "unknown field `rank`, expected one of `value`, `label`, `documentation`, `tightening_polarity`"},
      {R"({"value":)" + value + R"(,"label":"L","tightening_polarity":"tighter"})", "missing field `documentation`"},
      {"[" + value + R"(,"L","d"])",
       "invalid length 3, expected struct ControlCatalogV1__ValueLabelUnchecked with 4 elements"},
  };
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(read_held<ControlCatalogV1_ValueLabel>(json), expected) << json.substr(0, 120);
}

// Three elements, of which the second and third are both wrong. Only the message for the second
// may appear, so the list is read in order and given up at the first failure.
TEST(ValueLabel, ListStopsAtTheFirstFailingLabel) {
  const std::string good =
      R"({"value":{"kind":"boolean","boolean_value":{"value":true}},"label":"On","documentation":"d","tightening_polarity":"baseline"})";
  // The empty label is the only fault here; value, documentation and polarity are all good.
  const std::string bad =
      R"({"value":{"kind":"boolean","boolean_value":{"value":false}},"label":"","documentation":"d","tightening_polarity":"looser"})";
  // Had the read gone on to the 7, or checked the kinds of all elements beforehand, the message
  // would be about an integer.
  EXPECT_EQ(
      message_of(ControlCatalogV1_ValueLabel::read_list_from_value(J("[" + good + "," + bad + ",7]"), Source::Held)),
      "label violates min_length");
  // An empty list of labels is accepted and gives an empty result, where an empty set of allowed
  // values is refused. Any minimum count must therefore be checked by the caller.
  auto empty = ControlCatalogV1_ValueLabel::read_list_from_value(J("[]"), Source::Held);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // An empty object is not taken for an empty list.
  EXPECT_EQ(message_of(ControlCatalogV1_ValueLabel::read_list_from_value(J("{}"), Source::Held)),
            "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace varnel::schemas::test
