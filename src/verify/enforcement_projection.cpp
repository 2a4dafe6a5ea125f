/*
 * Cuts a JSON configuration down to the leaves its path rules govern and returns the result as
 * canonical text, or as the SHA-256 of that text. The parsed value is flattened into leaves keyed
 * by path, covers picks the paths a rule governs, and each kept path is split into steps again and
 * laid into a tree of nodes. The tree then becomes one JSON value, which is canonicalized. No
 * state outlives a call.
 */
#include "verify/enforcement_projection.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/json/reader.h"
#include "core/crypto.h"

namespace varnel::enforcement_projection {

namespace {

// Leaves by path, in byte order of the paths; one value per path.
using LeafMap = std::map<std::string, json::Value>;

// The text after the last dot is added even when empty, so there is at least one segment. The
// segments are views into the argument, whose text must outlive them.
std::vector<std::string_view> split_dots(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (std::size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', start)) {
    segments.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
  segments.push_back(path.substr(start));
  return segments;
}

// A member adds "." and its name (nothing before it at the root), an element "[index]". Member names
// go in verbatim, so a name holding "." reads later as several segments.
void flatten(const json::Value& value, const std::string& path, LeafMap& leaves) {
  // An empty object or array counts as a leaf, so it keeps its path instead of vanishing. An empty
  // root has no path and adds nothing.
  if (value.is_object() && !value.as_object().empty()) {
    for (const json::Member& m : value.as_object()) flatten(m.value, path.empty() ? m.name : path + "." + m.name, leaves);
  } else if (value.is_array() && !value.as_array().empty()) {
    const json::Array& items = value.as_array();
    for (std::size_t i = 0; i < items.size(); ++i) flatten(items[i], path + "[" + std::to_string(i) + "]", leaves);
  } else if (!path.empty()) {
    // Two members can flatten to one path, as {"a.b": 1, "a": {"b": 2}} does with a.b; the one
    // visited last stays.
    leaves.insert_or_assign(path, value);
  }
}

bool segment_matches(std::string_view pattern, std::string_view leaf) {
  if (pattern.size() >= 2 && pattern.ends_with("[]")) {
    // Pattern "keys[]" matches "keys[3]" but neither "keys" nor "keys[3][1]", because strip_index
    // accepts a single index only.
    const auto name = strip_index(leaf);
    return name && *name == pattern.substr(0, pattern.size() - 2);
  }
  return pattern == leaf;
}

// One step of a kept path: a member name (possibly empty) or an array index.
struct Step {
  bool is_index = false;
  std::string name;
  std::uint64_t index = 0;
};

// "+"? digits, within 64 bits.
std::optional<std::uint64_t> read_index(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::vector<Step> parse_steps(std::string_view path) {
  std::vector<Step> steps;
  for (std::string_view segment : split_dots(path)) {
    const std::size_t bracket = segment.find('[');
    // The name goes in before any index, even when empty: "rules[2][0].id" gives the field rules,
    // the indices 2 and 0, then the field id.
    steps.push_back({false, std::string(segment.substr(0, bracket)), 0});
    if (bracket == std::string_view::npos) continue;
    std::string_view rest = segment.substr(bracket + 1);
    // The pieces between one "[" and the next (or the end); each "<digits>]" is an index.
    while (true) {
      const std::size_t next = rest.find('[');
      const std::string_view piece = rest.substr(0, next);
      if (piece.ends_with(']')) {
        if (auto index = read_index(piece.substr(0, piece.size() - 1))) steps.push_back({true, {}, *index});
      }
      if (next == std::string_view::npos) break;
      rest = rest.substr(next + 1);
    }
  }
  return steps;
}

struct Node {
  std::optional<json::Value> value;
  std::map<std::string, std::unique_ptr<Node>> fields;
  std::map<std::uint64_t, std::unique_ptr<Node>> items;

  Node& child(const Step& step) {
    std::unique_ptr<Node>& slot = step.is_index ? items[step.index] : fields[step.name];
    if (!slot) slot = std::make_unique<Node>();
    return *slot;
  }

  // A value set here wins over children; items win over fields; only the order of indices survives.
  json::Value into_json() && {
    if (value) return std::move(*value);
    if (!items.empty()) {
      json::Array array;
      array.reserve(items.size());
      for (auto& [index, item] : items) array.push_back(std::move(*item).into_json());
      return json::Value::array(std::move(array));
    }
    json::Object object;
    object.reserve(fields.size());
    for (auto& [name, field] : fields) object.push_back({name, std::move(*field).into_json()});
    return json::Value::object(std::move(object));
  }
};

}  // namespace

std::optional<std::string_view> strip_index(std::string_view segment) {
  const std::size_t bracket = segment.find('[');
  if (bracket == std::string_view::npos) return std::nullopt;
  const std::string_view rest = segment.substr(bracket + 1);
  // At least one digit must stand before the closing bracket, so "a[12]" gives "a" while "a[]",
  // "a[x]" and "a[1][2]" give nothing.
  if (rest.size() < 2 || !rest.ends_with(']')) return std::nullopt;
  for (char c : rest.substr(0, rest.size() - 1)) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return segment.substr(0, bracket);
}

bool covers(std::string_view leaf_path, const PathRule& rule) {
  const std::vector<std::string_view> leaf = split_dots(leaf_path);
  const std::vector<std::string_view> pattern = split_dots(rule.path_pattern);
  const std::size_t l = leaf.size();
  const std::size_t p = pattern.size();
  const auto prefix_matches = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!segment_matches(pattern[i], leaf[i])) return false;
    }
    return true;
  };
  if (l == p && prefix_matches(p)) return true;
  // Past this test the leaf has at least p segments, and split_dots makes p at least 1, so both p
  // - 1 and leaf[p - 1] stay in range.
  if (!rule.container || l < p) return false;
  // Inside the governed container, or inside an element of the governed array.
  if (l > p && prefix_matches(p)) return true;
  // A container rule for "net.hosts" covers "net.hosts[2]" and "net.hosts[2].port" here: net
  // matches as a prefix, and hosts[2] without its index equals hosts.
  return prefix_matches(p - 1) && strip_index(leaf[p - 1]) == pattern[p - 1];
}

std::expected<std::string, ProjectionError> projection(std::string_view canonical_json, const ConfigPathRuleSet& rules,
                                                       bool enforcement_only) {
  auto config = json::parse(canonical_json);
  if (!config || !config->is_object()) return std::unexpected(ProjectionError::invalid_config());

  LeafMap leaves;
  flatten(*config, "", leaves);

  Node root;
  bool kept_any = false;
  for (auto& [path, value] : leaves) {
    const bool kept = std::ranges::any_of(rules.rules(), [&](const PathRule& rule) {
      return (rule.enforcement || !enforcement_only) && covers(path, rule);
    });
    if (!kept) continue;
    const std::vector<Step> steps = parse_steps(path);
    // Names and indices both count, so "a[0].b" has three steps. The limit bounds the tree, and
    // with it the recursion of into_json; a leaf that no rule keeps is not measured.
    if (steps.size() > kMaxProjectionDepth) return std::unexpected(ProjectionError::canonicalization());
    Node* node = &root;
    for (const Step& step : steps) node = &node->child(step);
    node->value = std::move(value);
    kept_any = true;
  }
  // Keeping nothing is a valid result and not an error, so enforcement_config_hash then returns
  // the hash of the two characters {}.
  if (!kept_any) return std::string("{}");

  auto text = crypto::canonical_json(std::move(root).into_json());
  if (!text) return std::unexpected(ProjectionError::canonicalization());
  return std::move(*text);
}

std::expected<std::string, ProjectionError> enforcement_config_hash(std::string_view canonical_json,
                                                                    const ConfigPathRuleSet& rules) {
  // Only rules marked enforcement take part, so changing the value of a leaf that none of them
  // covers leaves the hash the same.
  auto text = projection(canonical_json, rules, true);
  if (!text) return std::unexpected(text.error());
  return crypto::sha256_hex(*text);
}

}  // namespace varnel::enforcement_projection
