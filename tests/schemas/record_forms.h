#pragma once
// The forms of a record as a test sees them: the array form built from a written object form, and the
// round trip every record must make (object form and array form read to one record, whose written form
// re-reads to an equal record and writes the same text again).

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>

#include "platform/json/writer.h"
#include "schemas/json_literal.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas::test {

template <class R>
constexpr bool is_union_record =
    detail::is_union_schema<std::remove_cvref_t<decltype(detail::schema_of<detail::unwrapped_t<R>>)>>::value;

// Calls f with a type tag of the plain record whose members the record's form holds: the record itself,
// or the variant a union holds.
template <class R, class F>
void with_member_table(const R& rec, F f) {
  using U = detail::unwrapped_t<R>;
  if constexpr (is_union_record<R>) {
    const U& u = [&]() -> const U& {
      if constexpr (std::is_same_v<R, U>)
        return rec;
      else
        return rec.unchecked();
    }();
    std::visit([&](const auto& alt) { f(std::type_identity<std::remove_cvref_t<decltype(alt)>>{}); },
               u.*detail::Union<U>::pointer);
  } else {
    f(std::type_identity<U>{});
  }
}

// The array form of `rec` from its written object form: a union's tag first, then every declared
// member by position, null where the written form leaves a member out.
template <class R>
json::Value array_form(const R& rec, const json::Value& written) {
  json::Array elements;
  if constexpr (is_union_record<R>) elements.push_back(*written.find(detail::schema_of<detail::unwrapped_t<R>>.tag));
  with_member_table(rec, [&]<class S>(std::type_identity<S>) {
    for (std::string_view name : detail::Struct<S>::names) {
      const json::Value* v = written.find(name);
      elements.push_back(v != nullptr ? *v : json::Value());
    }
  });
  return json::Value::array(std::move(elements));
}

// Reads `object_form` as R; its array form reads to the same record; its written form re-reads to an
// equal record and writes the same text again.
template <class R>
void expect_round_trip(const json::Value& object_form, Source src = Source::Direct) {
  auto rec = R::read_from_value(object_form, src);
  ASSERT_TRUE(rec) << json::write_compact(object_form) << ": " << rec.error();
  const Written written = R::to_value(*rec);
  ASSERT_TRUE(written) << written.error();
  auto from_array = R::read_from_value(array_form(*rec, *written), src);
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_TRUE(*from_array == *rec) << json::write_compact(object_form);
  auto again = R::read_from_value(*written, src);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(*again == *rec) << json::write_compact(object_form);
  EXPECT_EQ(text_of(R::to_value(*again)), json::write_compact(*written));
}

}  // namespace varnel::schemas::test
