// The JSON value's object helpers (find, set, erase) and its structural equality.

#include "platform/json/value.h"

#include <algorithm>

namespace varnel::json {

const Value* Value::find(std::string_view name) const {
  if (!is_object()) return nullptr;
  for (const Member& m : as_object())
    if (m.name == name) return &m.value;
  return nullptr;
}

// Dropping const is sound here, since this overload is only called on a non-const value.
Value* Value::find(std::string_view name) { return const_cast<Value*>(std::as_const(*this).find(name)); }

void Value::set(std::string_view name, Value v) {
  if (Value* existing = find(name)) {
    *existing = std::move(v);
    return;
  }
  // A value that is not an object also gets here, and as_object() throws std::bad_variant_access.
  // Appending may reallocate, which invalidates pointers find gave earlier.
  as_object().push_back(Member{std::string(name), std::move(v)});
}

bool Value::erase(std::string_view name) {
  if (!is_object()) return false;
  Object& members = as_object();
  auto it = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.name == name; });
  if (it == members.end()) return false;
  // Later members shift down, keeping their order.
  members.erase(it);
  return true;
}

// Kinds must match first; numbers compare as text, so 1 and 1.0 differ.
bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

}  // namespace varnel::json
