// What every record must do, for every record of AllRecords: read from its fixture in object and array
// form to the same record, write a form that re-reads to an equal record (and writes the same form
// again), refuse an unknown member, and name a missing required member. A record joins by joining
// AllRecords and adding tests/schemas/<family>/fixtures/<Record>.json.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "platform/json/writer.h"
#include "schemas/all_records.h"
#include "schemas/json_literal.h"
#include "schemas/record_fixtures.h"
#include "schemas/record_forms.h"

namespace varnel::schemas::test {
namespace {

template <class List>
struct GTestTypes;
template <class... Records>
struct GTestTypes<RecordList<Records...>> {
  using type = ::testing::Types<Records...>;
};

// The record's name as messages print it, without "Unchecked": its fixture's name.
template <class R>
std::string record_name() {
  std::string_view name = detail::schema_of<detail::unwrapped_t<R>>.name;
  if (name.ends_with("Unchecked")) name.remove_suffix(std::string_view("Unchecked").size());
  return std::string(name);
}

struct RecordNames {
  template <class R>
  static std::string GetName(int) {
    std::string name = record_name<R>();
    for (char& c : name) c = (c == '_') ? 'x' : c;  // test names take no underscores
    return name;
  }
};

template <class S>
std::vector<std::string_view> required_names() {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < detail::Struct<S>::N; ++i) {
    const Presence p = detail::Struct<S>::presences[i];
    if (p == Presence::Required || p == Presence::RequiredNullable) out.push_back(detail::Struct<S>::names[i]);
  }
  return out;
}

template <class R>
class EveryRecord : public ::testing::Test {
 protected:
  json::Value fixture() const { return record_fixture(record_name<R>()); }

  R read_fixture() const {
    auto r = R::read_from_value(fixture());
    EXPECT_TRUE(r.has_value()) << record_name<R>() << ": " << (r ? std::string() : r.error());
    return r ? std::move(*r) : R{};
  }
};

TYPED_TEST_SUITE(EveryRecord, typename GTestTypes<AllRecords>::type, RecordNames);

TYPED_TEST(EveryRecord, ObjectAndArrayFormsReadToTheSameRecord) {
  using R = TypeParam;
  const R rec = this->read_fixture();
  const Written form = R::to_value(rec);
  ASSERT_TRUE(form) << form.error();
  auto from_array = R::read_from_value(array_form(rec, *form));
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_TRUE(*from_array == rec);
}

TYPED_TEST(EveryRecord, WrittenFormRereadsToAnEqualRecord) {
  using R = TypeParam;
  const R rec = this->read_fixture();
  const Written form = R::to_value(rec);
  ASSERT_TRUE(form) << form.error();
  auto again = R::read_from_value(*form);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(*again == rec);
  EXPECT_EQ(text_of(R::to_value(*again)), json::write_compact(*form));
}

TYPED_TEST(EveryRecord, UnknownMemberIsRefused) {
  using R = TypeParam;
  json::Value form = this->fixture();
  form.set("zz_undeclared", json::Value::boolean(true));
  auto r = R::read_from_value(std::move(form));
  constexpr bool skips = [] {
    if constexpr (is_union_record<R>)
      return false;
    else
      return detail::schema_of<detail::unwrapped_t<R>>.unknown == UnknownMembers::Skip;
  }();
  if (skips) {
    EXPECT_TRUE(r.has_value());
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("unknown field `zz_undeclared`, expected ")) << r.error();
  }
}

TYPED_TEST(EveryRecord, MissingRequiredMemberNamesItself) {
  using R = TypeParam;
  const R rec = this->read_fixture();
  const Written form = R::to_value(rec);
  ASSERT_TRUE(form) << form.error();
  std::vector<std::string_view> required;
  if constexpr (is_union_record<R>) required.push_back(detail::schema_of<detail::unwrapped_t<R>>.tag);
  with_member_table(rec, [&]<class S>(std::type_identity<S>) {
    for (std::string_view name : required_names<S>()) required.push_back(name);
  });
  for (std::string_view name : required) {
    json::Value without = *form;
    without.erase(name);
    auto r = R::read_from_value(std::move(without));
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error(), "missing field `" + std::string(name) + "`");
  }
}

}  // namespace
}  // namespace varnel::schemas::test
