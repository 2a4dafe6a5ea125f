/*
 * Checks the Lorim rules that run on a record's JSON form: ordering of scalars, list order and
 * uniqueness, bounds, conditions between members, and exact sets and mappings. Each check is built
 * from member names or paths and then called on a whole object. It answers with success, a failed
 * rule, or an error saying the rule could not be applied, and the expected texts keep the last two
 * apart. List checks use paths to take a value or key from each element, so the path tests at the
 * end cover what those checks rest on.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "schemas/json_literal.h"
#include "schemas/runtime/checks.h"
#include "schemas/runtime/lorim.h"

namespace varnel::schemas::test {
namespace {

// An error text takes the place of the verdict, so one table can hold both orderings and refusals.
std::string order(std::string_view a, std::string_view b) {
  Read<std::strong_ordering> c = lorim_compare(J(a), J(b));
  if (!c) return c.error();
  return *c < 0 ? "less" : *c > 0 ? "greater" : "equal";
}

// Null orders below a boolean and a text, but other mixed kinds are refused. Integers are compared
// exactly: the two largest u64 values differ by one and would become equal as doubles. A negative
// number against one above the signed 64-bit range gets the floating-point refusal, as does 2^64,
// which no 64-bit integer holds.
TEST(LorimOrdering, ComparesScalarsByKind) {
  const std::array<std::string, 3> cases[] = {
      {"null", "null", "equal"},
      {"null", "false", "less"},
      {"\"\"", "null", "greater"},
      {"false", "true", "less"},
      {"2", "10", "less"},
      {"-1", "0", "less"},
      {"18446744073709551615", "18446744073709551614", "greater"},  // both unsigned
      {"1", "1.0", "Lorim ordering does not permit floating-point numbers"},
      {"1", "1e3", "Lorim ordering does not permit floating-point numbers"},
      {"1.5", "1.5", "Lorim ordering does not permit floating-point numbers"},
      {"-1", "18446744073709551615", "Lorim ordering does not permit floating-point numbers"},
      {"1", "18446744073709551616", "Lorim ordering does not permit floating-point numbers"},
      {"\"9\"", "\"10\"", "less"},      // digit strings: shorter first
      {"\"a10\"", "\"a9\"", "less"},    // other texts: bytes
      {"\"10.5\"", "\"9\"", "less"},    // a fixed decimal against digits: bytes
      {"\"-0.5\"", "\"0.0\"", "less"},  // fixed decimals by value
      {"\"-0.0\"", "\"0.0\"", "less"},
      {"\"1.50\"", "\"1.5\"", "equal"},
      {"\"\"", "\"0\"", "less"},      // the empty text is a digit string
      {"\"ab\"", "\"abc\"", "less"},  // a proper prefix first
      {"\"Z\"", "\"a\"", "less"},
      {"\"\xc3\xa9\"", "\"z\"", "greater"},
      {"1", "\"1\"", "Lorim ordering requires matching scalar types"},
      {"true", "1", "Lorim ordering requires matching scalar types"},
      {"[]", "[]", "Lorim ordering requires matching scalar types"},
      {"null", "{}", "Lorim ordering requires matching scalar types"},
  };
  for (const auto& [a, b, expected] : cases) EXPECT_EQ(order(a, b), expected) << a << " vs " << b;
}

TEST(LorimOrdering, IsNotTransitiveSoOnlyNeighboursAreCompared) {
  // "10.5" < "9" < "10" < "10.5": each pair holds, the cycle is why no sort algorithm may use it.
  EXPECT_EQ(order("\"10.5\"", "\"9\""), "less");
  // Two digit strings, so the shorter one comes first.
  EXPECT_EQ(order("\"9\"", "\"10\""), "less");
  // Only one side is a digit string, so bytes decide, and "10" is a proper prefix of "10.5".
  EXPECT_EQ(order("\"10\"", "\"10.5\""), "less");
  // Each neighbouring pair is in order, so the list counts as sorted even though its last element
  // is less than its first.
  EXPECT_EQ(lorim_is_sorted(J(R"(["10.5","9","10"])").as_array(), std::array<std::string_view, 1>{"$"}), true);
}

// Runs one check on a form given as JSON text and returns its message, or "<ok>".
std::string run(const auto& check, std::string_view form) { return message_of(check(J(form))); }

TEST(LorimChecks, SortedAndUnique) {
  // The path "$" stands for the element itself, so this check orders the items directly.
  const auto by_value = sorted("items", "$");
  // Equal neighbours are allowed, since sorting does not imply uniqueness. An ordering error
  // replaces the "must be sorted" message, so a list with a fraction or with mixed kinds is
  // refused for that reason.
  const std::pair<std::string, std::string> sorted_cases[] = {
      {R"({"items":["10","9"]})", "items must be sorted"},
      {R"({"items":["9","10"]})", "<ok>"},
      {R"({"items":["a10","a9"]})", "<ok>"},
      {R"({"items":["-0.5","0.0","1.25"]})", "<ok>"},
      {R"({"items":["0.0","-0.0"]})", "items must be sorted"},
      {R"({"items":[2,10]})", "<ok>"},
      {R"({"items":[1,1.5,2]})", "Lorim ordering does not permit floating-point numbers"},
      {R"({"items":[1,"a"]})", "Lorim ordering requires matching scalar types"},
      {R"({"items":[null,"a"]})", "<ok>"},
      {R"({"items":["a",null]})", "items must be sorted"},
      {R"({"items":["a","a"]})", "<ok>"},
      {R"({"items":[]})", "<ok>"},
      {R"({"items":"ab"})", "<ok>"},  // not an array: not this check's business
      {R"({})", "<ok>"},
  };
  for (const auto& [form, expected] : sorted_cases) EXPECT_EQ(run(by_value, form), expected) << form;

  const auto by_key = sorted("list", "k");
  // A single element has nothing to be compared with, yet its missing key is still an error.
  EXPECT_EQ(run(by_key, R"({"list":[{"x":1}]})"), "sorted path missing");
  // Every key is taken before the first comparison.
  EXPECT_EQ(run(by_key, R"({"list":[{"k":"b"},{"k":"a"},{"x":1}]})"), "sorted path missing");
  // Later paths only break ties. Here both "k" values are "a", so "n" decides and 2 before 1
  // fails; in the next case "a" before "b" settles it and the falling "n" does not matter.
  EXPECT_EQ(run(sorted("list", "k", "n"), R"({"list":[{"k":"a","n":2},{"k":"a","n":1}]})"), "list must be sorted");
  EXPECT_EQ(run(sorted("list", "k", "n"), R"({"list":[{"k":"a","n":1},{"k":"b","n":0}]})"), "<ok>");

  EXPECT_EQ(run(unique("items", "$"), R"({"items":["a","a"]})"), "items must be unique");
  EXPECT_EQ(run(unique("items", "$"), R"({"items":[1,1.0,"1.5","1.50"]})"), "<ok>");  // texts, not values
  EXPECT_EQ(run(unique("items", "$"), R"({"items":[]})"), "<ok>");
  // An element without the key is an error; it is not skipped.
  EXPECT_EQ(run(unique("list", "k"), R"({"list":[{"k":1},{"j":1}]})"), "list unique path missing");
  // Under "$" the two objects differ because their members are written in a different order.
  // "$canonical" compares a form that ignores member order, so the same pair then counts as a
  // repeat, also when it sits under a nested path.
  EXPECT_EQ(run(unique("list", "$"), R"({"list":[{"a":1,"b":2},{"b":2,"a":1}]})"), "<ok>");
  EXPECT_EQ(run(unique("list", "$canonical"), R"({"list":[{"a":1,"b":2},{"b":2,"a":1}]})"), "list must be unique");
  EXPECT_EQ(run(unique("list", "v.$canonical"), R"({"list":[{"v":{"a":1,"b":2}},{"v":{"b":2,"a":1}}]})"),
            "list must be unique");
}

TEST(LorimChecks, MemberBoundsAndLengths) {
  std::string long_text;
  for (int i = 0; i < 64; ++i) long_text += "a\xc3\xa9";  // 128 characters, 192 bytes
  const std::string form128 = R"({"s":")" + long_text + R"("})";
  const std::string form129 = R"({"s":")" + long_text + R"(x"})";
  // Length counts characters, not bytes: 192 bytes pass a limit of 128, and one more "x" makes 129
  // characters and fails.
  EXPECT_EQ(run(max_length("s", 128), form128), "<ok>");
  EXPECT_EQ(run(max_length("s", 128), form129), "s violates max_length");
  EXPECT_EQ(run(min_length("s", 1), R"({"s":""})"), "s violates min_length");
  // A null or absent member passes, so a length rule can be put on an optional member.
  EXPECT_EQ(run(min_length("s", 1), R"({"s":null})"), "<ok>");
  EXPECT_EQ(run(min_length("s", 1), R"({})"), "<ok>");
  EXPECT_EQ(run(character_class("s", "identifier"), R"({"s":"1a"})"), "s violates character_class identifier");
  EXPECT_EQ(run(min_items("l", 1), R"({"l":[]})"), "l violates min_items");
  EXPECT_EQ(run(max_items("l", 1), R"({"l":[1,2]})"), "l violates max_items");
  // Bounds are inclusive: the limit itself passes and the next integer beyond it fails.
  EXPECT_EQ(run(minimum("n", -2147483648.0), R"({"n":-2147483649})"), "n violates minimum");
  EXPECT_EQ(run(minimum("n", -2147483648.0), R"({"n":-2147483648})"), "<ok>");
  EXPECT_EQ(run(maximum("n", 2147483647.0), R"({"n":2147483648})"), "n violates maximum");
  EXPECT_EQ(run(maximum("n", 1.0), R"({"n":1e400})"), "<ok>");  // not finite: passes
  // A text is not compared with the bound, even when it looks like a number.
  EXPECT_EQ(run(maximum("n", 1.0), R"({"n":"5"})"), "<ok>");

  // The first failing check in the order given ends the run.
  const json::Value form = J(R"({"a":"","b":"1"})");
  // Both checks fail on this form ("1" starts with a digit, "" is shorter than 1), so swapping
  // them changes which message comes back.
  EXPECT_EQ(message_of(run_checks(form, character_class("b", "identifier"), min_length("a", 1))),
            "b violates character_class identifier");
  EXPECT_EQ(message_of(run_checks(form, min_length("a", 1), character_class("b", "identifier"))),
            "a violates min_length");
}

TEST(LorimInvariants, NullnessAndConditions) {
  // Null and absent count as the same, and a nested path through an absent or null parent counts
  // as null too. The rule fails only when exactly one side has a value.
  const auto nullness = same_nullness("a", "b.c");
  const std::pair<std::string, std::string> nullness_cases[] = {
      {R"({})", "<ok>"},
      {R"({"a":null,"b":{"c":null}})", "<ok>"},
      {R"({"b":null})", "<ok>"},
      {R"({"a":1,"b":{"c":"x"}})", "<ok>"},
      {R"({"a":null,"b":{"c":"x"}})", "Lorim invariant same_nullness failed"},
      {R"({"a":1})", "Lorim invariant same_nullness failed"},
  };
  for (const auto& [form, expected] : nullness_cases) EXPECT_EQ(run(nullness, form), expected) << form;

  // The first name is the member that is needed, the other two are the condition. A null target
  // does not satisfy the rule, but 0 does, because only nullness is tested. Without a "kind" the
  // condition does not hold and nothing is required.
  const auto needs = required_if("target", "kind", "observation");
  EXPECT_EQ(run(needs, R"({"kind":"observation"})"), "Lorim invariant required_if failed");
  EXPECT_EQ(run(needs, R"({"kind":"observation","target":null})"), "Lorim invariant required_if failed");
  EXPECT_EQ(run(needs, R"({"kind":"observation","target":0})"), "<ok>");
  EXPECT_EQ(run(needs, R"({"kind":"review"})"), "<ok>");
  EXPECT_EQ(run(needs, R"({})"), "<ok>");

  // The target may have a value only while "kind" is "review". An absent "kind" is not "review",
  // so there a target is refused; a null target passes under either kind.
  const auto forbids = forbidden_unless("target", "kind", "review");
  EXPECT_EQ(run(forbids, R"({"kind":"review","target":1})"), "<ok>");
  EXPECT_EQ(run(forbids, R"({"kind":"observation","target":null})"), "<ok>");
  EXPECT_EQ(run(forbids, R"({"kind":"observation","target":1})"), "Lorim invariant forbidden_unless failed");
  EXPECT_EQ(run(forbids, R"({"target":1})"), "Lorim invariant forbidden_unless failed");
}

// The left operand is looked up first, so an empty object reports the left one missing. Absent and
// null differ here: an absent operand is an error, while a present null takes part in the
// ordering.
TEST(LorimInvariants, Comparisons) {
  const auto lt = less_than("from", "until");
  const auto le = less_than_or_equal("from", "until");
  EXPECT_EQ(run(lt, R"({})"), "Lorim invariant left operand missing");
  EXPECT_EQ(run(lt, R"({"until":"x"})"), "Lorim invariant left operand missing");
  EXPECT_EQ(run(lt, R"({"from":"x"})"), "Lorim invariant right operand missing");
  // Timestamps have no ordering of their own; they compare as bytes, which matches time order
  // because the fields have fixed width and run from year to microsecond.
  EXPECT_EQ(run(lt, R"({"from":"2024-01-01T00:00:00.000000Z","until":"2024-01-01T00:00:00.000001Z"})"), "<ok>");
  EXPECT_EQ(run(lt, R"({"from":"a","until":"a"})"), "Lorim invariant less_than failed");
  EXPECT_EQ(run(le, R"({"from":"a","until":"a"})"), "<ok>");
  EXPECT_EQ(run(le, R"({"from":5,"until":4})"), "Lorim invariant less_than_or_equal failed");
  EXPECT_EQ(run(lt, R"({"from":null,"until":"x"})"), "<ok>");
  // Two nulls are equal, so the strict comparison fails.
  EXPECT_EQ(run(lt, R"({"from":null,"until":null})"), "Lorim invariant less_than failed");
  EXPECT_EQ(run(lt, R"({"from":1,"until":"x"})"), "Lorim ordering requires matching scalar types");
  // Negative zero orders below zero, so the rule passes in this direction and fails in the other.
  EXPECT_EQ(run(le, R"({"from":"-0.0","until":"0.0"})"), "<ok>");
  EXPECT_EQ(run(le, R"({"from":"0.0","until":"-0.0"})"), "Lorim invariant less_than_or_equal failed");
}

TEST(LorimInvariants, ExactMembershipAndMapping) {
  // By default the list is compared as a set: order and repeats do not matter, but a missing "b"
  // or an extra "d" fails.
  const auto membership = exact_membership("categories", "id", R"(["a","b","c"])");
  EXPECT_EQ(run(membership, R"({"categories":[{"id":"c"},{"id":"a"},{"id":"b"}]})"), "<ok>");
  EXPECT_EQ(run(membership, R"({"categories":[{"id":"c"},{"id":"a"},{"id":"b"},{"id":"a"}]})"), "<ok>");
  EXPECT_EQ(run(membership, R"({"categories":[{"id":"c"},{"id":"a"}]})"), "Lorim invariant exact_membership failed");
  EXPECT_EQ(run(membership, R"({"categories":[{"id":"c"},{"id":"a"},{"id":"b"},{"id":"d"}]})"),
            "Lorim invariant exact_membership failed");
  // Unlike the sorted check, which passes a member that is not an array, this one reports an
  // error.
  EXPECT_EQ(run(membership, R"({"categories":{}})"), "exact_membership requires array field");
  EXPECT_EQ(run(membership, R"({"categories":[{"name":"a"}]})"), "exact_membership projection path missing");
  EXPECT_EQ(run(exact_membership("l", "$", "[1]"), R"({"l":[1]})"), "<ok>");

  // Each element gives one key and one value, and together they must give the whole mapping, so
  // leaving out "b" fails. Values are not compared by number: 1.0 does not match 1.
  const auto mapping = exact_mapping("categories", "id", "order", R"({"a":1,"b":2})");
  EXPECT_EQ(run(mapping, R"({"categories":[{"id":"b","order":2},{"id":"a","order":1}]})"), "<ok>");
  EXPECT_EQ(run(mapping, R"({"categories":[{"id":"a","order":1.0},{"id":"b","order":2}]})"),
            "Lorim invariant exact_mapping failed");
  EXPECT_EQ(run(mapping, R"({"categories":[{"id":"a","order":1}]})"), "Lorim invariant exact_mapping failed");
  EXPECT_EQ(run(mapping, R"({"categories":[{"id":1,"order":1}]})"), "exact_mapping key path must resolve to a string");
  EXPECT_EQ(run(mapping, R"({"categories":[{"id":"a"}]})"), "exact_mapping value path is missing");
  EXPECT_EQ(run(mapping, R"({})"), "exact_mapping requires an array");
  // The mapping argument itself must be an object, and this is reported even when the list is
  // empty.
  EXPECT_EQ(run(exact_mapping("l", "k", "v", "[]"), R"({"l":[]})"), "exact_mapping requires an object mapping");
  EXPECT_EQ(run(exact_mapping("l", "k", "v", "{}"), R"({"l":[]})"), "<ok>");

  // Each once: a repeated value fails the set, and the mapping answers false at a repeated key without
  // looking further.
  const auto membership_once = exact_membership("categories", "id", R"(["a","b","c"])").each_once();
  EXPECT_EQ(run(membership_once, R"({"categories":[{"id":"c"},{"id":"a"},{"id":"b"}]})"), "<ok>");
  EXPECT_EQ(run(membership_once, R"({"categories":[{"id":"c"},{"id":"a"},{"id":"b"},{"id":"a"}]})"),
            "Lorim invariant exact_membership failed");
  const auto mapping_once = exact_mapping("categories", "id", "order", R"({"a":1,"b":2})").each_once();
  const std::string repeated = R"({"categories":[{"id":"b","order":2},{"id":"a","order":1},{"id":"a","order":1}]})";
  // The repeated "a" carries the same value both times, so the plain mapping accepts it.
  EXPECT_EQ(run(mapping, repeated), "<ok>");
  EXPECT_EQ(run(mapping_once, repeated), "Lorim invariant exact_mapping failed");
  // The third element's key is a number. The plain mapping reaches it and reports an error, while
  // the each-once form has already failed at the second "a".
  const std::string repeated_then_bad = R"({"categories":[{"id":"a","order":1},{"id":"a","order":1},{"id":2}]})";
  EXPECT_EQ(run(mapping, repeated_then_bad), "exact_mapping key path must resolve to a string");
  EXPECT_EQ(run(mapping_once, repeated_then_bad), "Lorim invariant exact_mapping failed");
  EXPECT_EQ(run(mapping_once, R"({"categories":[{"id":"b","order":2},{"id":"a","order":1}]})"), "<ok>");
  // A null list pointer gives the same message as the absent member above.
  EXPECT_EQ(message_of(lorim_exact_mapping(nullptr, "id", "order", J("{}"), Repeats::Refuse)),
            "exact_mapping requires an array");
}

TEST(LorimPaths, ValuesKeysAndCanonicalForms) {
  const json::Value element = J(R"({"role":{"value":"x"},"n":null,"":{"":1},"o":{"b":1,"a":[2]}})");
  // The lookup returns a pointer into the element, not a copy, so the element must outlive the
  // result.
  EXPECT_EQ(lorim_path_value(element, "$"), &element);
  // ASSERT stops the test here, because the next line dereferences the same lookup.
  ASSERT_NE(lorim_path_value(element, "role.value"), nullptr);
  EXPECT_EQ(*lorim_path_value(element, "role.value"), J(R"("x")"));
  EXPECT_TRUE(lorim_path_value(element, "n")->is_null());  // a present null is a value
  // Nothing can be looked up inside a null, so the result is nullptr, as for a missing member.
  EXPECT_EQ(lorim_path_value(element, "n.x"), nullptr);
  EXPECT_EQ(lorim_path_value(element, "missing"), nullptr);
  // "$canonical" names a computed text that has no place in the element to point to. It works in
  // the key function below.
  EXPECT_EQ(lorim_path_value(element, "role.$canonical"), nullptr);
  EXPECT_EQ(*lorim_path_value(element, "."), J("1"));  // empty pieces name the empty member

  const std::array<std::string_view, 3> paths{"role.value", "o.$canonical", "n"};
  // The key is the text of a JSON array with one entry per path, in path order. The canonical
  // entry is embedded as a string, with its members sorted, so "a" comes before "b" although the
  // element has them the other way round.
  EXPECT_EQ(lorim_path_key(element, paths), R"(["x","{\"a\":[2],\"b\":1}",null])");
  const std::array<std::string_view, 2> missing{"role.value", "nope"};
  // One unresolved path leaves the whole key without a value, even though the first path resolves.
  EXPECT_FALSE(lorim_path_key(element, missing).has_value());
  // The literal 1e400 can be read but is beyond the range of a double, so writing the canonical
  // form fails.
  EXPECT_EQ(lorim_canonical_identity(J(R"({"b":1e400})")).error(),
            "serialization error: NaN and +/-Infinity are not permitted in JSON");
}

}  // namespace
}  // namespace varnel::schemas::test
