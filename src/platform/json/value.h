#pragma once
// The JSON value every module reads and writes: numbers keep their exact decimal text, objects keep
// their members in document order, each member name at most once.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace varnel::json {

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

// A number as its decimal text, exactly as read or written (JSON number grammar).
struct Number {
  std::string text;
  friend bool operator==(const Number&, const Number&) = default;
};

class Value {
 public:
  Value() noexcept = default;  // null

  // Factories, defined (with their default arguments) below Member: making a Value needs Member complete,
  // and clang instantiates what a body or a default argument uses where it is written.
  static Value null();
  static Value boolean(bool b);
  // `text` must follow the JSON number grammar; callers that build numbers from integers use integer().
  static Value number(std::string text);
  static Value integer(std::int64_t v);
  static Value unsigned_integer(std::uint64_t v);
  // `s` must be valid UTF-8.
  static Value string(std::string s);
  static Value array(Array a);    // default: empty
  static Value object(Object o);  // default: empty

  Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
  bool is_null() const noexcept { return kind() == Kind::Null; }
  bool is_bool() const noexcept { return kind() == Kind::Bool; }
  bool is_number() const noexcept { return kind() == Kind::Number; }
  bool is_string() const noexcept { return kind() == Kind::String; }
  bool is_array() const noexcept { return kind() == Kind::Array; }
  bool is_object() const noexcept { return kind() == Kind::Object; }

  // Accessors; calling one on a value of another kind is a programming error (std::bad_variant_access).
  bool as_bool() const { return std::get<bool>(data_); }
  const std::string& number_text() const { return std::get<Number>(data_).text; }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // Object helpers (linear in the number of members). On a value that is not an object, find gives
  // nullptr and erase false.
  const Value* find(std::string_view name) const;
  Value* find(std::string_view name);
  // Replaces the value of an existing member in place, or appends a new member at the end.
  void set(std::string_view name, Value v);
  bool erase(std::string_view name);

  // Structural equality; object members compare in order.
  friend bool operator==(const Value& a, const Value& b);

 private:
  using Data = std::variant<std::monostate, bool, Number, std::string, Array, Object>;
  explicit Value(Data d);
  Data data_;
};

struct Member {
  std::string name;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline Value::Value(Data d) : data_(std::move(d)) {}

inline Value Value::null() { return Value(); }
inline Value Value::boolean(bool b) { return Value(Data(std::in_place_type<bool>, b)); }
inline Value Value::number(std::string text) {
  return Value(Data(std::in_place_type<Number>, Number{std::move(text)}));
}
inline Value Value::integer(std::int64_t v) { return number(std::to_string(v)); }
inline Value Value::unsigned_integer(std::uint64_t v) { return number(std::to_string(v)); }
inline Value Value::string(std::string s) { return Value(Data(std::in_place_type<std::string>, std::move(s))); }
inline Value Value::array(Array a = {}) { return Value(Data(std::in_place_type<Array>, std::move(a))); }
inline Value Value::object(Object o = {}) { return Value(Data(std::in_place_type<Object>, std::move(o))); }

// Whether `v` is the string `text` (false for a missing member: `v` may be what find gave).
inline bool is_text(const Value* v, std::string_view text) {
  return v != nullptr && v->is_string() && v->as_string() == text;
}
inline bool is_text(const Value& v, std::string_view text) { return is_text(&v, text); }

}  // namespace varnel::json
