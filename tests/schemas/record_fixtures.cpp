/*
 * Finds a record's JSON fixture on disk, parses it, and applies small edits to a copy of the
 * value. A record name is looked up in each family folder, and the first match is read whole and
 * parsed. An edit walks its dotted path to the container that holds the last piece, then sets,
 * replaces or removes that piece there. Problems are reported with ADD_FAILURE, so the running
 * test fails but the helper still returns a value.
 */
#include "schemas/record_fixtures.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/json/reader.h"
#include "source_dir.h"

namespace varnel::schemas::test {
namespace {

// A folder that cannot be read holds no fixture: the test that asks for one fails, not the program.
std::optional<std::filesystem::path> fixture_path(std::string_view record_name) {
  // Directory order is unspecified, so a record name should occur in one family only; with two,
  // which fixture is found is not fixed.
  const std::filesystem::path root = test_support::source_dir() + "/tests/schemas";  // also read by other layers' tests
  const std::string file = std::string(record_name) + ".json";
  std::error_code e;
  // The error_code overloads keep an unreadable folder from throwing; the loop just ends and the
  // lookup gives nullopt.
  for (std::filesystem::directory_iterator family(root, e), end; !e && family != end; family.increment(e)) {
    const std::filesystem::path candidate = family->path() / "fixtures" / file;
    std::error_code unreadable;
    if (std::filesystem::is_regular_file(candidate, unreadable)) return candidate;
  }
  return std::nullopt;
}

// The whole piece must be an unsigned decimal: "12" gives 12, while "1x", "-1", "" and a number
// too large for size_t give nullopt.
std::optional<std::size_t> index_of(std::string_view piece) {
  std::size_t i = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), i);
  if (ec != std::errc() || end != piece.data() + piece.size() || piece.empty()) return std::nullopt;
  return i;
}

// The parent container of the path's last piece, and that piece; nullptr when the path does not resolve.
json::Value* parent_of(json::Value& root, std::string_view path, std::string_view& last) {
  // For "changes.0.rule_id" the loop steps through "changes" and "0", then leaves "rule_id" in
  // `last` and returns element 0. A path without a dot skips the loop, so the root itself is the
  // parent.
  json::Value* at = &root;
  for (std::size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.')) {
    const std::string_view piece = path.substr(0, dot);
    path.remove_prefix(dot + 1);
    if (at->is_object()) {
      at = at->find(piece);
    } else if (at->is_array()) {
      const auto i = index_of(piece);
      at = i && *i < at->as_array().size() ? &at->as_array()[*i] : nullptr;
    } else {
      at = nullptr;
    }
    if (at == nullptr) return nullptr;
  }
  last = path;
  return at;
}

}  // namespace

bool has_record_fixture(std::string_view record_name) { return fixture_path(record_name).has_value(); }

json::Value record_fixture(std::string_view record_name) {
  const auto path = fixture_path(record_name);
  if (!path) {
    ADD_FAILURE() << "no fixture " << record_name << ".json under tests/schemas/*/fixtures/";
    return {};
  }
  std::ifstream in(*path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto value = json::parse(text.str());
  if (!value) {
    ADD_FAILURE() << path->string() << ": " << value.error().to_string();
    return {};
  }
  return std::move(*value);
}

// Each edit sees the result of the ones before it. Removing an array element shifts the later ones
// down, so removing "l.0" twice takes out the first two elements.
json::Value edited(json::Value value, std::initializer_list<Edit> edits) {
  for (const Edit& edit : edits) {
    std::string_view last;
    json::Value* parent = parent_of(value, edit.path, last);
    bool done = false;
    if (parent != nullptr && parent->is_object()) {
      done = edit.value ? (parent->set(last, *edit.value), true) : parent->erase(last);
    } else if (parent != nullptr && parent->is_array()) {
      json::Array& a = parent->as_array();
      const auto i = index_of(last);
      // An array index must already exist, so an edit can replace or remove an element but not
      // append one.
      if (i && *i < a.size()) {
        if (edit.value)
          a[*i] = *edit.value;
        else
          a.erase(a.begin() + static_cast<std::ptrdiff_t>(*i));
        done = true;
      }
    }
    if (!done) ADD_FAILURE() << "edit path does not resolve: " << edit.path;
  }
  return value;
}

}  // namespace varnel::schemas::test
