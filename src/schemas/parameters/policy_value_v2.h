/*
 * Each body type pairs a `describe()` table, which binds members to JSON names and codecs, with a
 * `checks()` list that `Checked<>` applies. Reading goes from the outer union, which picks the
 * kind by its tag, through that kind's one-member wrapper to the body's own table and checks. The
 * Unchecked structs are plain aggregates and can hold out-of-range data; the union stores the
 * aliases without that suffix. The variant's alternatives and the tag words are matched by
 * position, so both lists must change together.
 */
#pragma once
// A typed policy value: the default value of a parameter definition and the value of a value label. A
// tagged union on "kind" over eight kinds, each holding its body under one member named after the kind
// ("enum_value" holds it under `enum_value` itself). The tag is a kind word or its position 0 to 7. Each
// body but the boolean one is checked as it is read, so a value holds checked bodies only. Fixed
// decimals stay text; integers are read from the number's text, never through a double.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

// Has no `checks()` because both values of a bool are valid, so the union holds this struct
// directly instead of through `Checked<>`.
struct PolicyValueV2_BooleanValue {
  bool value;

  VARNEL_RECORD(PolicyValueV2_BooleanValue);
  static constexpr auto describe() {
    return record("PolicyValueV2__BooleanValue", required<&PolicyValueV2_BooleanValue::value>("value"));
  }
  friend bool operator==(const PolicyValueV2_BooleanValue&, const PolicyValueV2_BooleanValue&) = default;
};

// The member is 64 bits wide although the allowed range is 32, so a number just past the range is
// still read exactly and then refused by the checks instead of wrapping.
struct PolicyValueV2_IntegerValueUnchecked {
  std::int64_t value;

  VARNEL_RECORD(PolicyValueV2_IntegerValueUnchecked);
  static constexpr auto describe() {
    using T = PolicyValueV2_IntegerValueUnchecked;
    return record("PolicyValueV2__IntegerValueUnchecked", required<&T::value, codec::integer<std::int64_t>>("value"));
  }
  static constexpr auto checks() {
    // The limits are doubles, and both are small enough to be exact. 2147483647 passes; 2147483648
    // fits the member but fails here.
    return record_checks<PolicyValueV2_IntegerValueUnchecked>(minimum("value", -2147483648.0),
                                                              maximum("value", 2147483647.0));
  }
  friend bool operator==(const PolicyValueV2_IntegerValueUnchecked&,
                         const PolicyValueV2_IntegerValueUnchecked&) = default;
};
using PolicyValueV2_IntegerValue = Checked<PolicyValueV2_IntegerValueUnchecked>;

struct PolicyValueV2_FixedDecimalValueUnchecked {
  std::string value;  // as written: "0.500000" keeps its six fraction digits

  VARNEL_RECORD(PolicyValueV2_FixedDecimalValueUnchecked);
  static constexpr auto describe() {
    return record("PolicyValueV2__FixedDecimalValueUnchecked",
                  required<&PolicyValueV2_FixedDecimalValueUnchecked::value>("value"));
  }
  static constexpr auto checks() {
    return record_checks<PolicyValueV2_FixedDecimalValueUnchecked>(fixed_decimal("value"));
  }
  // Compares the text, not the number: "0.5" and "0.500000" are unequal here.
  friend bool operator==(const PolicyValueV2_FixedDecimalValueUnchecked&,
                         const PolicyValueV2_FixedDecimalValueUnchecked&) = default;
};
using PolicyValueV2_FixedDecimalValue = Checked<PolicyValueV2_FixedDecimalValueUnchecked>;

struct PolicyValueV2_EnumValueUnchecked {
  std::string value;

  VARNEL_RECORD(PolicyValueV2_EnumValueUnchecked);
  static constexpr auto describe() {
    return record("PolicyValueV2__EnumValueUnchecked", required<&PolicyValueV2_EnumValueUnchecked::value>("value"));
  }
  // Tests only the form of the word. Whether it is among a parameter's allowed values is not
  // decided here, since this record knows nothing of the parameter.
  static constexpr auto checks() {
    return record_checks<PolicyValueV2_EnumValueUnchecked>(min_length("value", 1), max_length("value", 128),
                                                           character_class("value", "identifier"));
  }
  friend bool operator==(const PolicyValueV2_EnumValueUnchecked&, const PolicyValueV2_EnumValueUnchecked&) = default;
};
using PolicyValueV2_EnumValue = Checked<PolicyValueV2_EnumValueUnchecked>;

struct PolicyValueV2_StringValueUnchecked {
  std::string value;

  VARNEL_RECORD(PolicyValueV2_StringValueUnchecked);
  static constexpr auto describe() {
    return record("PolicyValueV2__StringValueUnchecked", required<&PolicyValueV2_StringValueUnchecked::value>("value"));
  }
  // An empty text is refused. No character class applies, so only the length is limited.
  static constexpr auto checks() {
    return record_checks<PolicyValueV2_StringValueUnchecked>(min_length("value", 1), max_length("value", 4096));
  }
  friend bool operator==(const PolicyValueV2_StringValueUnchecked&,
                         const PolicyValueV2_StringValueUnchecked&) = default;
};
using PolicyValueV2_StringValue = Checked<PolicyValueV2_StringValueUnchecked>;

struct PolicyValueV2_ArrayValueUnchecked {
  std::vector<std::string> values;  // as read: any order, repeats and empty texts included

  VARNEL_RECORD(PolicyValueV2_ArrayValueUnchecked);
  static constexpr auto describe() {
    return record("PolicyValueV2__ArrayValueUnchecked", required<&PolicyValueV2_ArrayValueUnchecked::values>("values"));
  }
  // Limits the number of entries only: 256 pass, 257 fail, and an empty list passes, unlike the
  // allowed values of a parameter, which must not be empty. The length of a single entry is not
  // limited here.
  static constexpr auto checks() { return record_checks<PolicyValueV2_ArrayValueUnchecked>(max_items("values", 256)); }
  friend bool operator==(const PolicyValueV2_ArrayValueUnchecked&, const PolicyValueV2_ArrayValueUnchecked&) = default;
};
using PolicyValueV2_ArrayValue = Checked<PolicyValueV2_ArrayValueUnchecked>;

// A duration is its count and its unit word; nothing converts between units.
enum class PolicyValueV2_DurationValueUnit : std::uint8_t { Samples, Seconds, Minutes, Hours, Days };
// Words are matched to enumerators by position: Hours is 3 and "hours" stands at index 3. A unit
// added to one list must go at the same place in the other, or the later words name the wrong
// units.
constexpr auto unit_variant_names(PolicyValueV2_DurationValueUnit) {
  return std::to_array<std::string_view>({"samples", "seconds", "minutes", "hours", "days"});
}

struct PolicyValueV2_DurationValueUnchecked {
  std::int64_t count;
  PolicyValueV2_DurationValueUnit unit;

  VARNEL_RECORD(PolicyValueV2_DurationValueUnchecked);
  static constexpr auto describe() {
    using T = PolicyValueV2_DurationValueUnchecked;
    return record("PolicyValueV2__DurationValueUnchecked", required<&T::count, codec::integer<std::int64_t>>("count"),
                  required<&T::unit>("unit"));
  }
  // A count of zero is refused, so a duration is at least one unit long. The upper limit is on the
  // count alone, so it allows a far longer time in days than in seconds.
  static constexpr auto checks() {
    return record_checks<PolicyValueV2_DurationValueUnchecked>(minimum("count", 1.0), maximum("count", 2147483647.0));
  }
  // Compares count and unit separately: 60 seconds and 1 minute are unequal.
  friend bool operator==(const PolicyValueV2_DurationValueUnchecked&,
                         const PolicyValueV2_DurationValueUnchecked&) = default;
};
using PolicyValueV2_DurationValue = Checked<PolicyValueV2_DurationValueUnchecked>;

// A file inside the configuration bundle and its digest.
struct PolicyValueV2_PathValueUnchecked {
  std::string value;
  // Read through the digest codec, which looks at the text alone; nothing in this record opens the
  // file or compares its content with the digest.
  std::string content_sha256;

  VARNEL_RECORD(PolicyValueV2_PathValueUnchecked);
  static constexpr auto describe() {
    using T = PolicyValueV2_PathValueUnchecked;
    return record("PolicyValueV2__PathValueUnchecked", required<&T::value>("value"),
                  required<&T::content_sha256, codec::sha256_hex>("content_sha256"));
  }
  static constexpr auto checks() {
    return record_checks<PolicyValueV2_PathValueUnchecked>(min_length("value", 1), max_length("value", 1024),
                                                           character_class("value", "archive_relative_path"));
  }
  friend bool operator==(const PolicyValueV2_PathValueUnchecked&, const PolicyValueV2_PathValueUnchecked&) = default;
};
using PolicyValueV2_PathValue = Checked<PolicyValueV2_PathValueUnchecked>;

// One kind of the union: its body under its body member. `Variant` names the kind in messages
// ("struct variant PolicyValueV2::FixedDecimal with 1 element").
template <FixedString Variant, FixedString BodyMember, class Body>
struct PolicyValueV2Kind {
  Body body;
  // The tag is not in this table, because the enclosing union supplies it. An integer 5 is
  // therefore {"kind": "integer", "integer_value": {"value": 5}}: the tag and the body member side
  // by side, with the number inside the body.
  static constexpr auto describe() {
    return record(Variant.view(), required<&PolicyValueV2Kind::body>(BodyMember.view()));
  }
  friend bool operator==(const PolicyValueV2Kind&, const PolicyValueV2Kind&) = default;
};

struct PolicyValueV2 {
  using Boolean = PolicyValueV2Kind<"Boolean", "boolean_value", PolicyValueV2_BooleanValue>;
  using Integer = PolicyValueV2Kind<"Integer", "integer_value", PolicyValueV2_IntegerValue>;
  using FixedDecimal = PolicyValueV2Kind<"FixedDecimal", "fixed_decimal_value", PolicyValueV2_FixedDecimalValue>;
  using EnumValue = PolicyValueV2Kind<"EnumValue", "enum_value", PolicyValueV2_EnumValue>;
  using String = PolicyValueV2Kind<"String", "string_value", PolicyValueV2_StringValue>;
  using Array = PolicyValueV2Kind<"Array", "array_value", PolicyValueV2_ArrayValue>;
  using Duration = PolicyValueV2Kind<"Duration", "duration_value", PolicyValueV2_DurationValue>;
  using Path = PolicyValueV2Kind<"Path", "path_value", PolicyValueV2_PathValue>;

  // The order of the alternatives is part of the accepted input, because a tag may be given as a
  // position. FixedDecimal is at 2, so moving it would make a stored 2 select another kind.
  std::variant<Boolean, Integer, FixedDecimal, EnumValue, String, Array, Duration, Path> value;

  VARNEL_RECORD(PolicyValueV2);
  static constexpr auto describe() {
    // The words follow the variant's order: the first belongs to Boolean, the last to Path. A new
    // kind is best added at the end of both lists, which keeps the existing positions valid.
    return tagged_union<&PolicyValueV2::value>("PolicyValueV2", "kind", "boolean", "integer", "fixed_decimal",
                                               "enum_value", "string", "array", "duration", "path")
        .accept_variant_index();
  }
  // Values of different kinds are never equal, even with the same text: the string "a" differs
  // from the enumeration word "a". Within a kind the bodies decide.
  friend bool operator==(const PolicyValueV2&, const PolicyValueV2&) = default;
};

}  // namespace varnel::schemas
