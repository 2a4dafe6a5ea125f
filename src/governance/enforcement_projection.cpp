// The enforcement projection: the rules taking part as a trie of pattern segments, the leaf paths as a character
// trie, the walk that keeps covered leaves and rebuilds them, and enforcement_config_hash.

#include "governance/enforcement_projection.h"

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <unordered_map>

#include "core/crypto.h"
#include "platform/json/reader.h"

namespace varnel::enforcement_projection {

namespace {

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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A pattern segment "name[]" stands for every element of array member `name`.
std::optional<std::string_view> array_pattern_name(std::string_view pattern) {
  if (pattern.size() >= 2 && pattern.ends_with("[]")) return pattern.substr(0, pattern.size() - 2);
  return std::nullopt;
}

bool segment_matches(std::string_view pattern, std::string_view leaf) {
  if (const auto name = array_pattern_name(pattern)) return strip_index(leaf) == *name;
  return pattern == leaf;
}

// ---- the rules that take part, as a trie of pattern segments -------------------------------------
//
// A leaf path is matched segment by segment from the front, so the rules are put in a trie keyed by
// their pattern segments: each segment of a path is looked up once among the few rules still in play,
// rather than every rule being tried against every leaf.
class RuleTrie {
 public:
  using Id = std::size_t;
  static constexpr Id kRoot = 0;

  struct Node {
    std::vector<std::pair<std::string, Id>> exact;   // by pattern segment, sorted
    std::vector<std::pair<std::string, Id>> arrays;  // "name[]" segments by name, sorted
    bool rule_ends = false;                          // a rule's pattern ends here
    bool container_ends = false;                     // ... a container rule's
  };

  RuleTrie(const ConfigPathRuleSet& rules, bool enforcement_only) : nodes_(1) {
    for (const PathRule& rule : rules.rules()) {
      if (!rule.enforcement && enforcement_only) continue;
      Id at = kRoot;
      for (std::string_view segment : split_dots(rule.path_pattern)) {
        const auto name = array_pattern_name(segment);
        at = child(at, name ? &Node::arrays : &Node::exact, name ? *name : segment);
      }
      nodes_[at].rule_ends = true;
      nodes_[at].container_ends = nodes_[at].container_ends || rule.container;
    }
  }

  bool empty() const noexcept { return nodes_.size() == 1; }
  const Node& operator[](Id id) const noexcept { return nodes_[id]; }

  // The children of `node` that a leaf segment matches: the one under the segment itself and, for a
  // segment name[digits] (`name` being strip_index of it), the one under "name[]".
  template <class F>
  void for_each_match(Id node, std::string_view segment, std::optional<std::string_view> name, F&& f) const {
    if (const Id* c = find(nodes_[node].exact, segment)) f(*c);
    if (name) {
      if (const Id* c = find(nodes_[node].arrays, *name)) f(*c);
    }
  }

  // Whether a container rule whose pattern ends in the segment `name` (compared as it stands) ends below
  // `node`: the leaf lies in an element of the array that rule governs.
  bool governs_element(Id node, std::optional<std::string_view> name) const {
    if (!name) return false;
    const Id* c = find(nodes_[node].exact, *name);
    return c != nullptr && nodes_[*c].container_ends;
  }

 private:
  using Edges = std::vector<std::pair<std::string, Id>>;

  static Edges::const_iterator lower_bound(const Edges& edges, std::string_view key) {
    return std::ranges::lower_bound(edges, key, {}, [](const auto& e) { return std::string_view(e.first); });
  }

  static const Id* find(const Edges& edges, std::string_view key) {
    const auto it = lower_bound(edges, key);
    return it != edges.end() && it->first == key ? &it->second : nullptr;
  }

  Id child(Id at, Edges Node::*edges, std::string_view key) {
    if (const Id* c = find(nodes_[at].*edges, key)) return *c;
    const Id id = nodes_.size();
    nodes_.emplace_back();
    Edges& list = nodes_[at].*edges;
    list.insert(lower_bound(list, key), {std::string(key), id});
    return id;
  }

  std::vector<Node> nodes_;
};

// ---- the leaf paths, as a character trie ----------------------------------------------------------
//
// Leaves are told apart and ordered by the text of their paths, and the path of a deep leaf repeats
// every member name above it. So no path is written out per leaf: each member name and each "[index]"
// is inserted once, as an edge below the place where its parent's path ends. Equal paths meet at one
// node (the later leaf in document order replacing the earlier), and a walk in byte order meets them
// in the order of their texts.
class PathTrie {
 public:
  using Id = std::size_t;
  static constexpr Id kRoot = 0;
  static constexpr Id kNone = SIZE_MAX;

  struct Node {
    std::string_view label;       // the text of the edge from the parent
    json::Value* leaf = nullptr;  // the leaf whose path ends here
    Id first_child = kNone;       // children in ascending order of their labels' first bytes
    Id next_sibling = kNone;
  };

  explicit PathTrie(json::Value& root) : nodes_(1) {
    std::size_t longest = 0;
    std::size_t values = 0;
    measure(root, longest, values);
    nodes_.reserve(2 * values);
    index_offsets_.reserve(longest + 1);
    for (std::size_t i = 0; i < longest; ++i) {
      index_offsets_.push_back(index_labels_.size());
      index_labels_ += "[" + std::to_string(i) + "]";
    }
    index_offsets_.push_back(index_labels_.size());
    add(root, kRoot);
  }

  const Node& operator[](Id id) const noexcept { return nodes_[id]; }

 private:
  // The length of the longest array and the number of values.
  static void measure(const json::Value& value, std::size_t& longest, std::size_t& values) {
    ++values;
    if (value.is_array()) {
      longest = std::max(longest, value.as_array().size());
      for (const json::Value& element : value.as_array()) measure(element, longest, values);
    } else if (value.is_object()) {
      for (const json::Member& m : value.as_object()) measure(m.value, longest, values);
    }
  }

  std::string_view index_label(std::size_t i) const {
    return std::string_view(index_labels_).substr(index_offsets_[i], index_offsets_[i + 1] - index_offsets_[i]);
  }

  // A member adds "." and its name (only the name at the root, whose path is empty), an element
  // "[index]"; a leaf at the empty path is not kept.
  void add(json::Value& value, Id at) {
    if (value.is_object() && !value.as_object().empty()) {
      for (json::Member& m : value.as_object()) add(m.value, insert(at == kRoot ? at : insert(at, "."), m.name));
    } else if (value.is_array() && !value.as_array().empty()) {
      json::Array& elements = value.as_array();
      for (std::size_t i = 0; i < elements.size(); ++i) add(elements[i], insert(at, index_label(i)));
    } else if (at != kRoot) {
      nodes_[at].leaf = &value;
    }
  }

  // The node at which `label` read from `at` ends, made if missing.
  Id insert(Id at, std::string_view label) {
    while (!label.empty()) {
      const auto first = static_cast<unsigned char>(label.front());
      Id before = kNone;
      Id c = nodes_[at].first_child;
      while (c != kNone && static_cast<unsigned char>(nodes_[c].label.front()) < first) {
        before = c;
        c = nodes_[c].next_sibling;
      }
      if (c == kNone || static_cast<unsigned char>(nodes_[c].label.front()) != first) {
        return link(at, before, make(label, c));
      }
      const std::string_view edge = nodes_[c].label;
      const std::size_t common = static_cast<std::size_t>(std::ranges::mismatch(edge, label).in1 - edge.begin());
      if (common < edge.size()) {
        // Split the edge: a new node takes the shared part, the old one keeps the rest below it.
        const Id middle = link(at, before, make(edge.substr(0, common), nodes_[c].next_sibling));
        nodes_[middle].first_child = c;
        nodes_[c].label.remove_prefix(common);
        nodes_[c].next_sibling = kNone;
        c = middle;
      }
      at = c;
      label.remove_prefix(common);
    }
    return at;
  }

  Id make(std::string_view label, Id next_sibling) {
    const Id id = nodes_.size();
    nodes_.push_back({label, nullptr, kNone, next_sibling});
    return id;
  }

  Id link(Id parent, Id before, Id id) {
    (before == kNone ? nodes_[parent].first_child : nodes_[before].next_sibling) = id;
    return id;
  }

  std::vector<Node> nodes_;
  std::string index_labels_;  // "[0][1][2]...", long enough for the longest array
  std::vector<std::size_t> index_offsets_;
};

// ---- the rebuilt tree -----------------------------------------------------------------------------

// One step of a kept path: a member name (possibly empty) or an array index.
struct Step {
  bool is_index = false;
  std::size_t name_begin = 0;  // the name, as a range of the path text
  std::size_t name_size = 0;
  std::uint64_t index = 0;
};

// The rebuilt tree. A node's children are found by hashing and ordered only when the tree is written
// out: children arrive in the byte order of the paths ("[10]" before "[2]"), and a big table or array
// would otherwise pay an ordered insertion per child. Nodes, their child tables and copies of member
// names live in one arena that is released as a whole when the projection ends; no node is destroyed on
// its own, and none owns anything outside the arena (a kept value stays in the parsed configuration).
class Tree {
 public:
  struct Node;
  using Arena = std::pmr::polymorphic_allocator<>;

  struct Children {
    explicit Children(Arena arena) : fields(arena), items(arena) {}
    std::pmr::unordered_map<std::string_view, Node*> fields;  // names copied into the arena
    std::pmr::unordered_map<std::uint64_t, Node*> items;
  };

  struct Node {
    json::Value* value = nullptr;  // the kept leaf ending here, in the parsed configuration
    Children* children = nullptr;
  };

  Tree() : root_(make()) {}

  Node& root() noexcept { return *root_; }

  Node& child(Node& parent, const Step& step, std::string_view path) {
    if (parent.children == nullptr) parent.children = arena().new_object<Children>(arena());
    Children& c = *parent.children;
    if (step.is_index) {
      Node*& slot = c.items[step.index];
      if (slot == nullptr) slot = make();
      return *slot;
    }
    const std::string_view name = path.substr(step.name_begin, step.name_size);
    if (const auto it = c.fields.find(name); it != c.fields.end()) return *it->second;
    char* copy = arena().allocate_object<char>(std::max<std::size_t>(name.size(), 1));
    std::ranges::copy(name, copy);
    Node* node = make();
    c.fields.emplace(std::string_view(copy, name.size()), node);
    return *node;
  }

  // A value set at a node wins over its children; items win over fields; only the order of indices
  // survives. Members come out in any order: the canonical writer sorts them.
  static json::Value into_json(Node& node) {
    if (node.value != nullptr) return std::move(*node.value);
    if (node.children == nullptr) return json::Value::object();
    Children& c = *node.children;
    if (!c.items.empty()) {
      std::vector<std::pair<std::uint64_t, Node*>> items(c.items.begin(), c.items.end());
      std::ranges::sort(items, {}, &std::pair<std::uint64_t, Node*>::first);
      json::Array array;
      array.reserve(items.size());
      for (const auto& [index, item] : items) array.push_back(into_json(*item));
      return json::Value::array(std::move(array));
    }
    json::Object object;
    object.reserve(c.fields.size());
    for (const auto& [name, field] : c.fields) object.push_back({std::string(name), into_json(*field)});
    return json::Value::object(std::move(object));
  }

 private:
  Arena arena() noexcept { return Arena(&memory_); }
  Node* make() { return arena().new_object<Node>(); }

  std::pmr::monotonic_buffer_resource memory_;
  Node* root_;
};

// ---- the walk -------------------------------------------------------------------------------------
//
// The path trie is walked in byte order with the text of the current path in one buffer. Everything the
// leaf filter and the rebuilding need of a path is read from its text one byte at a time (segments at
// ".", names before the first "[" of a segment, indices in the pieces after it) into a small Cursor, so
// a copy of the Cursor taken at a node is all it takes to come back there.
class Projector {
 public:
  Projector(const RuleTrie& rules, const PathTrie& paths) : rules_(rules), paths_(paths) {}

  // Keeps every covered leaf in the tree; false when a kept path is too deep to rebuild.
  bool run() {
    struct Frame {
      PathTrie::Id next_child;
      Cursor at;
    };
    std::vector<Frame> stack = {{paths_[PathTrie::kRoot].first_child, Cursor{}}};
    alive_ = {RuleTrie::kRoot};
    built_ = {&tree_.root()};
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next_child == PathTrie::kNone) {
        stack.pop_back();
        continue;
      }
      const PathTrie::Node& node = paths_[top.next_child];
      top.next_child = node.next_sibling;
      Cursor cursor = top.at;
      rewind(cursor);
      if (!read(cursor, node.label)) continue;  // no rule can cover anything below
      if (node.leaf != nullptr && !keep(cursor, *node.leaf)) return false;
      stack.push_back({node.first_child, cursor});
    }
    return true;
  }

  bool kept_any() const noexcept { return kept_any_; }
  json::Value into_json() { return Tree::into_json(tree_.root()); }

 private:
  // Whether the text after a segment's first "[" is digits and one closing "]" (strip_index).
  enum class Strip : std::uint8_t { Open, Digits, Closed, No };
  // The piece after the latest "[" of a segment: "+"? digits "]" within 64 bits gives an index.
  enum class Piece : std::uint8_t { Start, Sign, Digits, Closed, No };

  struct Cursor {
    std::size_t length = 0;                   // of the path text
    std::size_t segment = 0;                  // where the last segment begins
    std::size_t bracket = std::string::npos;  // its first "[", if any
    Strip strip = Strip::No;
    Piece piece = Piece::No;
    std::uint64_t index = 0;      // the piece's value so far
    std::size_t steps = 0;        // completed steps of the path
    std::size_t alive_begin = 0;  // rule nodes that every closed segment has matched:
    std::size_t alive_end = 1;    // alive_[alive_begin, alive_end)
    bool covered = false;         // a container rule covers everything below
  };

  // Back to the state at `cursor`: what was read after it is dropped.
  void rewind(const Cursor& cursor) {
    path_.resize(cursor.length);
    steps_.resize(cursor.steps);
    alive_.resize(cursor.alive_end);
    if (built_.size() > cursor.steps + 1) built_.resize(cursor.steps + 1);
  }

  // Reads an edge label; false once no leaf at or below this point can be covered.
  bool read(Cursor& cursor, std::string_view label) {
    for (const char c : label) {
      const std::size_t at = path_.size();
      path_.push_back(c);
      ++cursor.length;
      if (c == '.') {
        end_segment(cursor, at);
        narrow(cursor, at);
        cursor.segment = at + 1;
        cursor.bracket = std::string::npos;
        cursor.strip = Strip::No;
        cursor.piece = Piece::No;
        if (!cursor.covered && cursor.alive_begin == cursor.alive_end) return false;
      } else if (c == '[') {
        if (cursor.bracket == std::string::npos) {
          push_name(cursor, at);
          cursor.bracket = at;
          cursor.strip = Strip::Open;
        } else {
          cursor.strip = Strip::No;
          end_piece(cursor);
        }
        cursor.piece = Piece::Start;
        cursor.index = 0;
      } else if (cursor.bracket != std::string::npos) {
        advance(cursor, c);
      }
    }
    return true;
  }

  static void advance(Cursor& cursor, char c) {
    if (is_digit(c) && (cursor.strip == Strip::Open || cursor.strip == Strip::Digits)) {
      cursor.strip = Strip::Digits;
    } else {
      cursor.strip = c == ']' && cursor.strip == Strip::Digits ? Strip::Closed : Strip::No;
    }
    switch (cursor.piece) {
      case Piece::Start:
        if (c == '+') {
          cursor.piece = Piece::Sign;
          return;
        }
        [[fallthrough]];
      case Piece::Sign:
      case Piece::Digits:
        if (is_digit(c)) {
          const auto digit = static_cast<std::uint64_t>(c - '0');
          cursor.piece = cursor.index > (UINT64_MAX - digit) / 10 ? Piece::No : Piece::Digits;
          cursor.index = cursor.index * 10 + digit;
        } else {
          cursor.piece = c == ']' && cursor.piece == Piece::Digits ? Piece::Closed : Piece::No;
        }
        return;
      default: cursor.piece = Piece::No; return;
    }
  }

  // The name part of the last segment when it reads name[digits].
  std::optional<std::string_view> strip_name(const Cursor& cursor) const {
    if (cursor.strip != Strip::Closed) return std::nullopt;
    return std::string_view(path_).substr(cursor.segment, cursor.bracket - cursor.segment);
  }

  void push_name(Cursor& cursor, std::size_t end) {
    steps_.push_back({false, cursor.segment, end - cursor.segment, 0});
    ++cursor.steps;
  }

  void end_piece(Cursor& cursor) {
    if (cursor.piece != Piece::Closed) return;
    steps_.push_back({true, 0, 0, cursor.index});
    ++cursor.steps;
  }

  // The steps of the last segment, which ends at `end`.
  void end_segment(Cursor& cursor, std::size_t end) {
    if (cursor.bracket == std::string::npos) {
      push_name(cursor, end);
    } else {
      end_piece(cursor);
    }
  }

  // The last segment, ending at `end`, is followed by more: keep the rule nodes it matches, or note that
  // a container rule now covers everything below.
  void narrow(Cursor& cursor, std::size_t end) {
    const std::size_t begin = alive_.size();
    if (!cursor.covered) {
      const std::string_view segment = std::string_view(path_).substr(cursor.segment, end - cursor.segment);
      const auto name = strip_name(cursor);
      for (std::size_t i = cursor.alive_begin; i < cursor.alive_end && !cursor.covered; ++i) {
        const RuleTrie::Id node = alive_[i];
        cursor.covered = rules_.governs_element(node, name);
        rules_.for_each_match(node, segment, name, [&](RuleTrie::Id next) {
          cursor.covered = cursor.covered || rules_[next].container_ends;
          alive_.push_back(next);
        });
      }
      if (cursor.covered) alive_.resize(begin);
    }
    cursor.alive_begin = begin;
    cursor.alive_end = alive_.size();
  }

  bool covers_leaf(const Cursor& cursor) const {
    if (cursor.covered) return true;
    const std::string_view segment = std::string_view(path_).substr(cursor.segment);
    const auto name = strip_name(cursor);
    bool covered = false;
    for (std::size_t i = cursor.alive_begin; i < cursor.alive_end && !covered; ++i) {
      covered = rules_.governs_element(alive_[i], name);
      rules_.for_each_match(alive_[i], segment, name,
                            [&](RuleTrie::Id next) { covered = covered || rules_[next].rule_ends; });
    }
    return covered;
  }

  bool keep(const Cursor& cursor, json::Value& leaf) {
    if (!covers_leaf(cursor)) return true;
    Cursor end = cursor;
    end_segment(end, path_.size());
    if (steps_.size() > kMaxProjectionDepth) return false;
    while (built_.size() <= steps_.size()) {
      built_.push_back(&tree_.child(*built_.back(), steps_[built_.size() - 1], path_));
    }
    built_.back()->value = &leaf;
    kept_any_ = true;
    return true;
  }

  const RuleTrie& rules_;
  const PathTrie& paths_;
  std::string path_;                 // the text of the current path
  std::vector<Step> steps_;          // its steps so far
  std::vector<RuleTrie::Id> alive_;  // rule nodes matched, one run per closed segment
  std::vector<Tree::Node*> built_;   // built_[k]: the tree node of the first k steps, as far as made
  Tree tree_;
  bool kept_any_ = false;
};

}  // namespace

std::optional<std::string_view> strip_index(std::string_view segment) {
  const std::size_t bracket = segment.find('[');
  if (bracket == std::string_view::npos) return std::nullopt;
  const std::string_view rest = segment.substr(bracket + 1);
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
  if (!rule.container || l < p) return false;
  // Inside the governed container, or inside an element of the governed array.
  if (l > p && prefix_matches(p)) return true;
  return prefix_matches(p - 1) && strip_index(leaf[p - 1]) == pattern[p - 1];
}

std::expected<std::string, ProjectionError> projection(std::string_view canonical_json, const ConfigPathRuleSet& rules,
                                                       bool enforcement_only) {
  auto config = json::parse(canonical_json);
  if (!config || !config->is_object()) return std::unexpected(ProjectionError::invalid_config());

  const RuleTrie rule_trie(rules, enforcement_only);
  if (rule_trie.empty()) return std::string("{}");
  const PathTrie paths(*config);
  Projector projector(rule_trie, paths);
  if (!projector.run()) return std::unexpected(ProjectionError::canonicalization());
  if (!projector.kept_any()) return std::string("{}");

  auto text = crypto::canonical_json(projector.into_json());
  if (!text) return std::unexpected(ProjectionError::canonicalization());
  return std::move(*text);
}

std::expected<std::string, ProjectionError> enforcement_config_hash(std::string_view canonical_json,
                                                                    const ConfigPathRuleSet& rules) {
  auto text = projection(canonical_json, rules, true);
  if (!text) return std::unexpected(text.error());
  return crypto::sha256_hex(*text);
}

}  // namespace varnel::enforcement_projection
