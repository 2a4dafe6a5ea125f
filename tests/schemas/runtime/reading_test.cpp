// The generic reader and writer over small records declared here.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "schemas/json_literal.h"
#include "schemas/runtime/record.h"

// Records are declared outside the unnamed namespace: their list readers are defined but not all used.
namespace varnel::schemas::test::reading {

enum class Colour : std::uint8_t { Red, Green, LightBlue };
// Names pair with enumerators by position, so index 2, "light_blue", is Colour::LightBlue.
// Reordering one list without the other would change which wire text stands for which colour.
constexpr auto unit_variant_names(Colour) { return std::to_array<std::string_view>({"red", "green", "light_blue"}); }

// required, optional, optional, required.
struct Sample {
  std::string a;
  std::optional<std::string> b;
  std::optional<bool> c;
  Colour d{};

  VARNEL_RECORD(Sample);
  static constexpr auto describe() {
    // The order of the entries is the order of the array form, of the search for a missing member
    // and of the written members. Swapping two entries here would change the expected messages and
    // texts below.
    return record("Sample", required<&Sample::a>("a"), optional<&Sample::b, codec::sha256_hex>("b"),
                  optional<&Sample::c>("c"), required<&Sample::d>("d"));
  }
};
VARNEL_RECORD_IMPL(Sample)

// One member of each presence kind.
struct Kinds {
  std::string req;
  // An empty optional here means the member was present as null. Leaving the name out is an error,
  // which is what sets required_nullable apart from the two kinds below.
  std::optional<std::string> req_null;
  // May be left out of an object, yet is written as null when empty. In the array form its place
  // must still be filled.
  std::optional<std::string> nul;
  std::optional<std::string> opt;
  // Keeps 7 when the input has no "count". A null does not fall back to 7, because the codec is
  // handed the null and refuses it.
  std::uint32_t count = 7;

  VARNEL_RECORD(Kinds);
  static constexpr auto describe() {
    return record("Kinds", required<&Kinds::req>("req"), required_nullable<&Kinds::req_null>("req_null"),
                  nullable<&Kinds::nul>("nul"), optional<&Kinds::opt>("opt"),
                  defaulted<&Kinds::count, codec::strict_integer<std::uint32_t>>("count"));
  }
};
VARNEL_RECORD_IMPL(Kinds)

struct Point {
  std::string x;
  std::string y;

  VARNEL_RECORD(Point);
  static constexpr auto describe() { return record("Point", required<&Point::x>("x"), required<&Point::y>("y")); }
};
VARNEL_RECORD_IMPL(Point)

struct Lenient {
  std::string id;

  VARNEL_RECORD(Lenient);
  // Names that are not described are passed over whatever their value, while a missing "id" is
  // still reported.
  static constexpr auto describe() { return record("Lenient", required<&Lenient::id>("id")).skip_unknown_members(); }
};
VARNEL_RECORD_IMPL(Lenient)

// A validated pair: the inner record checks its id, the outer two lengths.
struct InnerUnchecked {
  std::string id;

  VARNEL_RECORD(InnerUnchecked);
  static constexpr auto describe() { return record("InnerUnchecked", required<&InnerUnchecked::id>("id")); }
  // Checks run in the order listed and the first failure is the message. An empty id is therefore
  // reported as min_length, and "1", which is long enough, goes on to fail the identifier class.
  static constexpr auto checks() {
    return record_checks<InnerUnchecked>(min_length("id", 1), character_class("id", "identifier"));
  }
};
VARNEL_RECORD_IMPL(InnerUnchecked)
using Inner = Checked<InnerUnchecked>;

struct OuterUnchecked {
  std::string first;
  std::string second;
  // The elements are the checked type, so an item's own checks run while the list is being read,
  // before the outer checks see anything.
  std::vector<Inner> items;

  VARNEL_RECORD(OuterUnchecked);
  static constexpr auto describe() {
    using T = OuterUnchecked;
    return record("OuterUnchecked", required<&T::first>("first"), required<&T::second>("second"),
                  required<&T::items>("items"));
  }
  static constexpr auto checks() {
    return record_checks<OuterUnchecked>(min_length("first", 2), min_length("second", 2), max_items("items", 2));
  }
};
VARNEL_RECORD_IMPL(OuterUnchecked)
using Outer = Checked<OuterUnchecked>;

// An internally tagged union; its variants are read from held members.
struct Shape {
  // The variants have a describe() but no VARNEL_RECORD of their own. They are read and written
  // through the union, which also supplies the "Shape::" prefix in length messages.
  struct Circle {
    std::string radius;
    static constexpr auto describe() {
      return record("Circle", required<&Circle::radius, codec::u64_string>("radius"));
    }
  };
  struct Rect {
    std::string width;
    // The optional member sits between required ones, so a short array such as ["rect","1"] passes
    // over label and fails at filled, position 2.
    std::optional<std::string> label;
    bool filled = false;
    Colour colour{};
    static constexpr auto describe() {
      return record("Rect", required<&Rect::width, codec::u64_string>("width"), optional<&Rect::label>("label"),
                    required<&Rect::filled>("filled"), required<&Rect::colour>("colour"));
    }
  };
  struct Pinned {
    Point at;
    static constexpr auto describe() { return record("Pinned", required<&Pinned::at>("at")); }
  };
  std::variant<Circle, Rect, Pinned> value;

  VARNEL_RECORD(Shape);
  // The names after "kind" match the alternatives of the std::variant by position: "circle" is
  // Circle, "rect" is Rect, "pinned" is Pinned. A new variant has to be added at the same place in
  // both.
  static constexpr auto describe() { return tagged_union<&Shape::value>("Shape", "kind", "circle", "rect", "pinned"); }
};
VARNEL_RECORD_IMPL(Shape)

// A union whose tag may also be the variant's position.
struct Indexed {
  struct On {
    bool value;
    static constexpr auto describe() { return record("On", required<&On::value>("value")); }
  };
  struct Off {
    bool value;
    static constexpr auto describe() { return record("Off", required<&Off::value>("value")); }
  };
  std::variant<On, Off> value;

  VARNEL_RECORD(Indexed);
  static constexpr auto describe() {
    // The tag may be given as a number counted from 0 in the order of the names, so 0 is "on" and
    // 1 is "off". Reordering the names would change the meaning of numeric tags.
    return tagged_union<&Indexed::value>("Indexed", "kind", "on", "off").accept_variant_index();
  }
};
VARNEL_RECORD_IMPL(Indexed)

// Any value, a checked list of texts and a double: the members hostile input reaches first.
struct BagUnchecked {
  // Kept as a JSON value with no shape imposed, so deep nesting and huge numbers pass through
  // reading and are written back.
  json::Value any;
  std::vector<std::string> texts;
  std::optional<double> ratio;

  VARNEL_RECORD(BagUnchecked);
  static constexpr auto describe() {
    using T = BagUnchecked;
    return record("BagUnchecked", required<&T::any>("any"), required<&T::texts>("texts"), optional<&T::ratio>("ratio"));
  }
  static constexpr auto checks() {
    // Sorting is checked before uniqueness. Equal neighbours pass the sorted check and are left
    // for the unique check, so a repeat at the end of the list gets "must be unique" and a text
    // that is out of order gets "must be sorted".
    return record_checks<BagUnchecked>(sorted("texts", "$"), unique("texts", "$"), unique("texts", "$canonical"));
  }
};
VARNEL_RECORD_IMPL(BagUnchecked)
using Bag = Checked<BagUnchecked>;

namespace {

struct Case {
  std::string json;
  std::string expected;  // "<ok>" or the message
};

template <class T>
void expect_reads(const std::vector<Case>& cases) {
  // The input text is streamed after the comparison so that a failure inside the shared loop names
  // the case it came from.
  for (const Case& c : cases) EXPECT_EQ(message_of(T::read_from_value(J(c.json))), c.expected) << c.json;
}

TEST(RecordReading, ObjectFormMessagesAndPrecedence) {
  // Members are read in the order of the input, and the first bad value or unknown name ends the
  // reading. Missing members are looked for only after that, in declared order. So {"a":"x","y":1}
  // reports y although d is missing too.
  expect_reads<Sample>({
      {R"({"d":"red","a":"x"})", "<ok>"},
      {R"({"a":"x","d":"red","e":1})", "unknown field `e`, expected one of `a`, `b`, `c`, `d`"},
      {R"({"a":"x","y":1})", "unknown field `y`, expected one of `a`, `b`, `c`, `d`"},
      {R"({"a":5,"zz":1})", "invalid type: number, expected a string"},  // bad value before unknown
      {R"({"zz":1,"a":5})", "unknown field `zz`, expected one of `a`, `b`, `c`, `d`"},
      {R"({})", "missing field `a`"},  // first in declared order
      {R"({"d":"red"})", "missing field `a`"},
      {R"({"b":"AB"})", "value \"AB\" is not a 64-char lowercase-hex SHA-256 digest"},  // before missing
      {R"({"a":null,"d":"red"})", "invalid type: null, expected a string"},
      {R"({"a":"x","c":"yes","d":"red"})", "invalid type: string \"yes\", expected a boolean"},
      {"null", "invalid type: null, expected struct Sample"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample"},
      {"true", "invalid type: boolean `true`, expected struct Sample"},
      {"1.5", "invalid type: number, expected struct Sample"},
  });
  // With two known names the message joins them with "or". Three or more give the "one of" list,
  // and a single name stands alone, as Shape's Circle shows further down.
  expect_reads<Point>({{R"({"x":"1","z":"2"})", "unknown field `z`, expected `x` or `y`"}});
  expect_reads<Lenient>({{R"({"other":[1],"id":"a","more":null})", "<ok>"}, {R"({"other":1})", "missing field `id`"}});

  // A repeated name can only come from a value built in memory.
  json::Object twice;
  // The object is built by hand to reach the duplicate check. The second x is refused, not taken
  // as a replacement, even though both values are valid texts.
  twice.push_back({"x", json::Value::string("1")});
  twice.push_back({"x", json::Value::string("2")});
  EXPECT_EQ(message_of(Point::read_from_value(json::Value::object(twice))), "duplicate field `x`");
  EXPECT_EQ(message_of(Lenient::read_from_value(J(R"({"id":"a"})"))), "<ok>");
}

TEST(RecordReading, ArrayFormEndsOnlyWhereOptionalMembersRemain) {
  // For an array that is too short, the number reported is the position of the first member that
  // cannot be absent. With ["x"], b and c are taken as empty and d is missing at position 3, so
  // the length given is 3, not 1. For one that is too long it is the full count, and the known
  // elements are read first, so a bad digest wins over a surplus fifth element.
  expect_reads<Sample>({
      {R"(["x", null, null, "green"])", "<ok>"},
      {R"([])", "invalid length 0, expected struct Sample with 4 elements"},
      {R"(["x"])", "invalid length 3, expected struct Sample with 4 elements"},  // b and c are optional
      {R"(["x", null])", "invalid length 3, expected struct Sample with 4 elements"},
      {R"(["x", null, null])", "invalid length 3, expected struct Sample with 4 elements"},
      {R"(["x", null, null, "red", 1])", "invalid length 5, expected fewer elements in array"},
      {R"(["x", "bad", null, "red", 1])", "value \"bad\" is not a 64-char lowercase-hex SHA-256 digest"},
  });
  // Kinds has its omissible members at the end, so three elements are enough. ["r"] stops at
  // req_null, position 1, and ["r",null] at nul, position 2.
  expect_reads<Kinds>({
      {R"(["r", null, null])", "<ok>"},                                               // opt and count may stop
      {R"(["r", null])", "invalid length 2, expected struct Kinds with 5 elements"},  // nullable may not
      {R"(["r"])", "invalid length 1, expected struct Kinds with 5 elements"},
      {R"([null])", "invalid type: null, expected a string"},
      {R"(["r", null, null, null, null])", "invalid type: null, expected u32"},  // defaulted: the reader decides
      {R"(["r", null, null, null, 3, 4])", "invalid length 6, expected fewer elements in array"},
  });
  expect_reads<Point>({{R"(["1"])", "invalid length 1, expected struct Point with 2 elements"},
                       {R"(["1","2","3"])", "invalid length 3, expected fewer elements in array"}});
}

TEST(RecordReading, PresenceKindsReadAndWriteBack) {
  const auto kinds = [](std::string_view json) { return Kinds::read_from_value(J(json)); };
  EXPECT_EQ(message_of(kinds(R"({"nul":null})")), "missing field `req`");
  // Of the four members absent here only req_null is an error; nul, opt and count each have
  // something to fall back on.
  EXPECT_EQ(message_of(kinds(R"({"req":"r"})")), "missing field `req_null`");

  auto minimal = kinds(R"({"req_null":null,"req":"r"})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_EQ(minimal->count, 7u);
  // Output follows the declared order, not the input's. The three ways of writing an absent member
  // show side by side: nul becomes null, opt disappears, and count is written with its default.
  EXPECT_EQ(text_of(Kinds::to_value(*minimal)), R"({"req":"r","req_null":null,"nul":null,"count":7})");

  auto full = kinds(R"({"count":0,"opt":"o","nul":"n","req_null":"q","req":"r"})");
  ASSERT_TRUE(full) << full.error();
  // A count of 0 is a given value and must not be mistaken for an absent one, which would bring
  // back 7.
  EXPECT_EQ(text_of(Kinds::to_value(*full)), R"({"req":"r","req_null":"q","nul":"n","opt":"o","count":0})");

  // An optional member given as null is the same as one left out.
  auto with_null = kinds(R"({"req":"r","req_null":null,"opt":null})");
  ASSERT_TRUE(with_null);
  EXPECT_EQ(text_of(Kinds::to_value(*with_null)), text_of(Kinds::to_value(*minimal)));

  auto sample = Sample::read_from_value(J(R"({"c":false,"d":{"light_blue":null},"a":"x"})"));
  ASSERT_TRUE(sample);
  // An empty b is dropped, but c holding false is written, since presence is decided by the
  // optional and not by the bool inside it. The map form of d comes back as a plain string.
  EXPECT_EQ(text_of(Sample::to_value(*sample)), R"({"a":"x","c":false,"d":"light_blue"})");
}

TEST(RecordReading, UnitEnumerations) {
  const auto colour = [](std::string_view json) { return message_of(read_unit_variant<Colour>(J(json))); };
  EXPECT_EQ(colour(R"("green")"), "<ok>");
  EXPECT_EQ(colour(R"({"green":null})"), "<ok>");
  EXPECT_EQ(colour(R"({"green":1})"), "invalid type: number, expected unit");
  EXPECT_EQ(colour(R"({"green":{}})"), "invalid type: map, expected unit");  // `{}` is a unit only when held
  // The name is looked up before its payload is examined, so an unknown name wins over the 1,
  // which would otherwise be refused as not a unit.
  EXPECT_EQ(colour(R"({"nope":1})"), "unknown variant `nope`, expected one of `red`, `green`, `light_blue`");
  EXPECT_EQ(colour(R"({})"), "invalid value: map, expected map with a single key");
  // Two keys are refused as a whole even though both are known names with valid payloads.
  EXPECT_EQ(colour(R"({"red":null,"green":null})"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(colour("7"), "invalid type: number, expected string or map");
  EXPECT_EQ(colour("null"), "invalid type: null, expected string or map");
  EXPECT_EQ(colour(R"(["red"])"), "invalid type: sequence, expected string or map");
  EXPECT_EQ(colour(R"("Green")"), "unknown variant `Green`, expected one of `red`, `green`, `light_blue`");
  EXPECT_EQ(colour(R"("")"), "unknown variant ``, expected one of `red`, `green`, `light_blue`");
  EXPECT_EQ(read_unit_variant<Colour>(J(R"({"light_blue":null})")), Colour::LightBlue);
  EXPECT_EQ(wire_name(Colour::LightBlue), "light_blue");
}

TEST(RecordReading, ValidatingConversionRunsAfterReadingAndNestedChecksFirst) {
  // Item checks belong to reading, so a bad id is reported ahead of the outer length checks and
  // even ahead of a missing member. The outer checks start only once the whole record has been
  // read. Shape messages name OuterUnchecked because that is the record being read.
  expect_reads<Outer>({
      {R"({"first":"ab","second":"cd","items":[{"id":"a"}]})", "<ok>"},
      {R"({"first":"a","second":"c","items":[]})", "first violates min_length"},  // first check in order
      {R"({"first":"ab","second":"c","items":[]})", "second violates min_length"},
      {R"({"first":"a","second":"c","items":[{"id":"1"}]})", "id violates character_class identifier"},
      {R"({"first":"a","items":[{"id":""}]})", "id violates min_length"},  // before the missing member
      {R"({"first":"a","second":"c"})", "missing field `items`"},          // reading before checks
      {R"({"first":"ab","second":"cd","items":[{"id":"a"},{"id":"b"},{"id":"c"}]})", "items violates max_items"},
      {"null", "invalid type: null, expected struct OuterUnchecked"},
      {"[]", "invalid length 0, expected struct OuterUnchecked with 3 elements"},
  });
  // The reading step alone does not check.
  EXPECT_EQ(message_of(OuterUnchecked::read_from_value(J(R"({"first":"a","second":"c","items":[]})"))), "<ok>");
  // The list reader applies the element checks as well: the first item passes and the second, "9",
  // fails the identifier class.
  EXPECT_EQ(message_of(Inner::read_list_from_value(J(R"([{"id":"a"},{"id":"9"}])"))),
            "id violates character_class identifier");
  EXPECT_EQ(message_of(Inner::read_list_from_value(J(R"({"id":"a"})"))), "invalid type: map, expected a sequence");

  // The array form works at both levels: the inner ["a"] is one Inner given by position, inside
  // the list that fills items.
  auto outer = Outer::read_from_value(J(R"(["ab","cd",[["a"]]])"));
  ASSERT_TRUE(outer) << outer.error();
  EXPECT_EQ((*outer)->items.at(0)->id, "a");
  EXPECT_EQ(text_of(Outer::to_value(*outer)), R"({"first":"ab","second":"cd","items":[{"id":"a"}]})");
  // Moves the record out of its checked wrapper so that it can be edited; outer is not used after
  // this. The way back is try_from, which runs the same checks and refuses the one-character "x".
  auto unchecked = std::move(*outer).into_unchecked();
  unchecked.first = "x";
  EXPECT_EQ(message_of(Outer::try_from(unchecked)), "first violates min_length");
}

TEST(RecordReading, TaggedUnionsFindTheTagFirstAndReadHeldMembers) {
  // The tag is settled first and the other members are then read by the chosen variant. In the
  // array form element 0 is the tag and is not counted, so ["rect","1"] has one member element and
  // ["circle","1","2"] has length 2. Held values also change the wording: surplus elements are
  // "expected N elements in sequence", and numbers are named as integer or floating point with
  // their digits.
  expect_reads<Shape>({
      {R"({"radius":"5","kind":"circle"})", "<ok>"},  // the tag may stand anywhere
      {R"(["circle","5"])", "<ok>"},
      {R"({"radius":"05","width":7})", "missing field `kind`"},  // a tag fault wins over every member
      {R"({"radius":"x","kind":"Circle"})", "unknown variant `Circle`, expected one of `circle`, `rect`, `pinned`"},
      {R"({"kind":5})", "invalid type: number, expected variant identifier"},
      {R"({"kind":null})", "invalid type: null, expected variant identifier"},
      {"[]", "missing field `kind`"},
      {"[5]", "invalid type: number, expected variant identifier"},
      {R"("circle")", "invalid type: string \"circle\", expected internally tagged enum Shape"},
      {"null", "invalid type: null, expected internally tagged enum Shape"},
      {R"({"kind":"circle"})", "missing field `radius`"},
      {R"({"kind":"circle","radius":"5","width":"1"})", "unknown field `width`, expected `radius`"},
      {R"({"kind":"rect","label":"l"})", "missing field `width`"},
      {R"(["rect"])", "invalid length 0, expected struct variant Shape::Rect with 4 elements"},
      {R"(["rect","1"])", "invalid length 2, expected struct variant Shape::Rect with 4 elements"},
      {R"(["circle","1","2"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["rect","1",null,true,"red","x"])", "invalid length 5, expected 4 elements in sequence"},
      {R"(["pinned",["1","2","3"]])", "invalid length 3, expected 2 elements in sequence"},  // nested, still held
      {R"(["pinned",["1"]])", "invalid length 1, expected struct Point with 2 elements"},
      // Found-words among held members.
      {R"({"kind":"circle","radius":5})", "invalid type: integer `5`, expected a string"},
      {R"({"kind":"circle","radius":-5})", "invalid type: integer `-5`, expected a string"},
      {R"({"kind":"circle","radius":1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"kind":"circle","radius":1e2})", "invalid type: floating point `100.0`, expected a string"},
      {R"({"kind":"pinned","at":{"x":18446744073709551615,"y":"1"}})",
       "invalid type: integer `18446744073709551615`, expected a string"},
      {R"({"kind":"rect","width":"1","filled":1,"colour":"red"})", "invalid type: integer `1`, expected a boolean"},
      {R"({"kind":"rect","width":"1","filled":true,"colour":{"red":{}}})", "<ok>"},
      {R"({"kind":"rect","width":"1","filled":true,"colour":{"red":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"kind":"rect","width":"1","filled":true,"colour":3})", "invalid type: integer `3`, expected string or map"},
  });
  EXPECT_EQ(message_of(Point::read_from_value(J(R"(["1","2","3"])"))),
            "invalid length 3, expected fewer elements in array");  // the same record read directly

  json::Object twice;
  twice.push_back({"kind", json::Value::string("circle")});
  twice.push_back({"radius", json::Value::string("1")});
  twice.push_back({"kind", json::Value::string("circle")});
  // A second tag is refused even when it agrees with the first.
  EXPECT_EQ(message_of(Shape::read_from_value(json::Value::object(twice))), "duplicate field `kind`");

  auto rect = Shape::read_from_value(J(R"({"colour":"green","filled":true,"width":"3","kind":"rect"})"));
  ASSERT_TRUE(rect) << rect.error();
  ASSERT_TRUE(std::holds_alternative<Shape::Rect>(rect->value));
  // The tag is written first wherever it stood in the input, followed by the variant's members in
  // declared order, without the empty label.
  EXPECT_EQ(text_of(Shape::to_value(*rect)), R"({"kind":"rect","width":"3","filled":true,"colour":"green"})");
  auto pinned = Shape::read_from_value(J(R"(["pinned",["1","2"]])"));
  ASSERT_TRUE(pinned);
  // Both the union and the nested Point were given as arrays, yet they are written as objects.
  EXPECT_EQ(text_of(Shape::to_value(*pinned)), R"({"kind":"pinned","at":{"x":"1","y":"2"}})");
}

TEST(RecordReading, UnionTagsByPosition) {
  // A number that can be an index but is out of range, such as 2, gets the range message. A
  // negative number is not taken as an index at all and gets the type message.
  expect_reads<Indexed>({
      {R"({"kind":1,"value":true})", "<ok>"},
      {R"([0,false])", "<ok>"},
      {R"({"kind":2,"value":true})", "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"({"kind":-1,"value":true})", "invalid type: number, expected variant identifier"},
      {R"({"kind":"two"})", "unknown variant `two`, expected `on` or `off`"},
      {R"(["off"])", "invalid length 0, expected struct variant Indexed::Off with 1 element"},
  });
  auto off = Indexed::read_from_value(J(R"({"kind":1,"value":true})"));
  ASSERT_TRUE(off);
  EXPECT_EQ(off->value.index(), 1u);
}

TEST(RecordReading, NumberCodecs) {
  struct NumberCase {
    std::string json;
    std::string strict_u32;
    std::string integer_i64;
  };
  // The strict codec answers "invalid number" for any number it cannot take. The plain one tells
  // two cases apart: 9223372036854775808 is one above the i64 maximum but still fits an unsigned
  // 64-bit integer, so it is an invalid value, while -9223372036854775809 fits neither and is just
  // a "number". Both refuse -0, 1.0 and 1e2, although their values are whole.
  const NumberCase cases[] = {
      {"0", "<ok>", "<ok>"},
      {"4294967295", "<ok>", "<ok>"},
      {"4294967296", "invalid number", "<ok>"},
      {"-1", "invalid number", "<ok>"},
      {"-0", "invalid number", "invalid type: number, expected i64"},
      {"1.0", "invalid number", "invalid type: number, expected i64"},
      {"1e2", "invalid number", "invalid type: number, expected i64"},
      {"-9223372036854775808", "invalid number", "<ok>"},
      {"9223372036854775808", "invalid number", "invalid value: integer `9223372036854775808`, expected i64"},
      {"-9223372036854775809", "invalid number", "invalid type: number, expected i64"},
      {R"("5")", "invalid type: string \"5\", expected u32", "invalid type: string \"5\", expected i64"},
      {"null", "invalid type: null, expected u32", "invalid type: null, expected i64"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(message_of(codec::strict_integer<std::uint32_t>::read<std::uint32_t>(J(c.json), Source::Direct)),
              c.strict_u32)
        << c.json;
    EXPECT_EQ(message_of(codec::integer<std::int64_t>::read<std::int64_t>(J(c.json), Source::Direct)), c.integer_i64)
        << c.json;
  }
  // The lowest i64 must come through exactly; a reader that parsed the digits as positive and then
  // negated them would overflow here.
  EXPECT_EQ(codec::integer<std::int64_t>::read<std::int64_t>(J("-9223372036854775808"), Source::Direct), INT64_MIN);
  // A held -1 is recognised as an integer, so the complaint is about its value for u32 and not
  // about its type.
  EXPECT_EQ(message_of(codec::integer<std::uint32_t>::read<std::uint32_t>(J("-1"), Source::Held)),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(message_of(codec::integer<std::int64_t>::read<std::int64_t>(J("1.5"), Source::Held)),
            "invalid type: floating point `1.5`, expected i64");

  // Doubles: any number, the nearest double; beyond the range infinite, written back as null.
  auto huge = codec::number::read<double>(J("1e400"), Source::Direct);
  ASSERT_TRUE(huge);
  EXPECT_TRUE(std::isinf(*huge));
  EXPECT_EQ(text_of(codec::number::write<double>(*huge)), "null");
  EXPECT_EQ(text_of(codec::number::write<double>(0.5)), "0.5");
  EXPECT_EQ(message_of(codec::number::read<double>(J(R"("1")"), Source::Direct)),
            "invalid type: string \"1\", expected f64");
}

TEST(RecordReading, ListsAndFoundWords) {
  using NonEmpty = codec::non_empty_list<codec::sha256_hex>;
  using Texts = std::vector<std::string>;
  EXPECT_EQ(message_of(NonEmpty::read<Texts>(J("[]"), Source::Direct)), "list must contain at least one item");
  EXPECT_EQ(message_of(NonEmpty::read<Texts>(J(R"(["x"])"), Source::Direct)),
            "value \"x\" is not a 64-char lowercase-hex SHA-256 digest");  // the element's error first
  EXPECT_EQ(message_of(NonEmpty::read<Texts>(J("null"), Source::Direct)), "invalid type: null, expected a sequence");
  // The rule holds for writing too, so an empty list built in memory cannot be written out.
  EXPECT_EQ(text_of(NonEmpty::write<Texts>({})), "<error> list must contain at least one item");

  const std::pair<std::string, std::string> direct[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"-12.5e3", "number"},
      {"[]", "sequence"},
      {"{}", "map"},
      {R"("a\"b\\\t\n\r\u0000\u0001é")", R"(string "a\"b\\\t\n\r\0\u{1}é")"},
  };
  for (const auto& [json, words] : direct) EXPECT_EQ(msg::found(J(json), Source::Direct), words) << json;
  // Held numbers are integers as long as they fit 64 bits. 18446744073709551616 is 2 to the power
  // 64, one past the unsigned maximum, so it turns into a double and prints as its shortest digits
  // padded with zeros. -0 is a double as well, which keeps its sign.
  const std::pair<std::string, std::string> held[] = {
      {"5", "integer `5`"},
      {"-0", "floating point `-0.0`"},
      {"0.25", "floating point `0.25`"},
      {"18446744073709551616", "floating point `18446744073709552000.0`"},  // shortest digits
  };
  for (const auto& [json, words] : held) EXPECT_EQ(msg::found(J(json), Source::Held), words) << json;
}

TEST(RecordReading, HostileValuesGiveMessagesNotCrashes) {
  // Nesting as deep as the JSON reader admits, kept whole, written back and canonicalised.
  std::string deep;
  // Each round opens two levels, an array and an object, so 62 rounds give 124, and the object or
  // array wrapped around them below makes 125. The closing loop must run the same number of times.
  for (int i = 0; i < 62; ++i) deep += R"([{"a":)";
  deep += "1";
  for (int i = 0; i < 62; ++i) deep += "}]";
  auto bag = Bag::read_from_value(J(R"({"texts":[],"any":)" + deep + "}"));
  ASSERT_TRUE(bag) << bag.error();
  Written form = Bag::to_value(*bag);
  // Stops the test if writing failed, because the next line dereferences form.
  ASSERT_TRUE(form);
  EXPECT_TRUE(lorim_canonical_identity(*form).has_value());
  // The deep value starts with an array holding one object. Point accepts the array form, so that
  // object is taken as x, and x must be a string.
  EXPECT_EQ(message_of(Shape::read_from_value(J(R"({"kind":"pinned","at":)" + deep + "}"))),
            "invalid type: map, expected a string");  // the deep value is held, then refused
  EXPECT_EQ(message_of(Shape::read_from_value(J(R"(["pinned",)" + deep + "]"))),
            "invalid type: map, expected a string");

  // A long list is checked in one pass over neighbours.
  std::string texts;
  // Builds "0" to "99999" in counting order, with a comma before all but the first. "9" is
  // followed by "10" and the list is expected to pass, so the order being checked is not plain
  // byte order.
  for (int i = 0; i < 100000; ++i) texts += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\"";
  const auto with_texts = [](const std::string& list) {
    return message_of(Bag::read_from_value(J(R"({"any":null,"texts":[)" + list + "]}")));
  };
  EXPECT_EQ(with_texts(texts), "<ok>");
  // The last text equals its neighbour, which the sorted check allows, so the unique check reports
  // it.
  EXPECT_EQ(with_texts(texts + R"(,"99999")"), "texts must be unique");
  // "1" is also a repeat, but it stands after "99999", so the sorted check, listed first, gives
  // the message.
  EXPECT_EQ(with_texts(texts + R"(,"1")"), "texts must be sorted");

  // Numbers far beyond every range read, compare and print as texts: messages, never a fault.
  const std::string digits(5000, '9');
  for (const std::string& n : {std::string("1e999999999999999999999"), std::string("-1e-999999999999"), digits,
                               "-" + digits, "0." + digits, std::string("-0")}) {
    // The same number goes in twice: into any, which keeps it as JSON, and into ratio, which turns
    // it into a double. Writing must succeed even where that double is infinite.
    auto read = Bag::read_from_value(J(R"({"any":)" + n + R"(,"texts":[],"ratio":)" + n + "}"));
    ASSERT_TRUE(read) << n;
    EXPECT_TRUE(Bag::to_value(*read).has_value()) << n;
    EXPECT_TRUE(msg::found(J(n), Source::Held).starts_with("floating point `")) << n;
    EXPECT_EQ(message_of(codec::strict_integer<std::int64_t>::read<std::int64_t>(J(n), Source::Direct)),
              "invalid number")
        << n;
  }
  // A whole number of 5000 digits fits no 64-bit integer, so the comparison treats it as floating
  // point and answers with an error instead of an order.
  EXPECT_EQ(message_of(lorim_compare(J(digits), J("1"))), "Lorim ordering does not permit floating-point numbers");
  EXPECT_EQ(text_of(codec::number::write<double>(-std::numeric_limits<double>::infinity())), "null");
}

}  // namespace
}  // namespace varnel::schemas::test::reading
