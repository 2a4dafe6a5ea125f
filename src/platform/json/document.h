#pragma once
// A JSON document read only to be written out again in canonical form (hash, canonicalize): the general
// reader's grammar, messages and positions, without building a Value per node. The document is a flat
// list of 8-byte nodes in document order; strings without escapes and all numbers stay views into the
// text read, and only decoded strings are copied. Record readers use Value (reader.h) instead.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/reader.h"
#include "platform/json/value.h"

namespace varnel::json {

class Document;

namespace detail {

// One value or member name.
class TapeNode {
 public:
  enum class Type : std::uint8_t {
    Null,
    False,
    True,
    Number,         // its text in the document text
    ExactInteger,   // the same, for an integer that is its own canonical text (number.h)
    String,         // its text in the document text, between the quotes: it had no escapes
    DecodedString,  // its decoded text in Tape::decoded
    Array,          // followed by its elements
    Object,         // followed by name and value of each member, in document order
  };                // (arrays and objects last: the types that have descendants)
  static constexpr std::size_t kMaxSize = (std::size_t{1} << 28) - 1;

  // `size`: the bytes of a number or string; for an array or object, the index of the node after its
  // last descendant (set when it ends). Both at most kMaxSize; `offset` fits 32 bits.
  TapeNode(Type type, std::size_t offset, std::size_t size) noexcept
      : offset_(static_cast<std::uint32_t>(offset)),
        size_type_(static_cast<std::uint32_t>(size << 4 | static_cast<std::uint32_t>(type))) {}

  Type type() const noexcept { return static_cast<Type>(size_type_ & 0xF); }
  std::size_t offset() const noexcept { return offset_; }
  std::size_t size() const noexcept { return size_type_ >> 4; }
  std::size_t end() const noexcept { return size(); }  // arrays and objects
  void set_end(std::size_t end) noexcept { *this = TapeNode(type(), offset_, end); }

 private:
  std::uint32_t offset_;
  std::uint32_t size_type_;
};

static_assert(sizeof(TapeNode) == 8);

// Memory for the nodes of a large document is asked to come in huge pages: one page fault per 2 MiB
// of nodes rather than one per 4 KiB, which on some machines costs more than reading the nodes.
void* allocate_nodes(std::size_t bytes);
void free_nodes(void* p, std::size_t bytes) noexcept;

template <class T>
struct NodeAllocator {
  using value_type = T;
  NodeAllocator() = default;
  template <class U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_nodes(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_nodes(p, n * sizeof(T)); }
  friend bool operator==(const NodeAllocator&, const NodeAllocator&) = default;
};

struct Tape {
  std::string_view text;
  std::vector<TapeNode, NodeAllocator<TapeNode>> nodes;
  std::string decoded;  // the decoded strings, one after another

  std::string_view string(const TapeNode& n) const noexcept {
    const std::string_view from = n.type() == TapeNode::Type::DecodedString ? std::string_view(decoded) : text;
    return from.substr(n.offset(), n.size());
  }
};

// Document::parse, with the size above which the document is read into a Value as a parameter.
std::expected<Document, ParseError> parse_document(std::string_view text, std::size_t max_tape_input);

}  // namespace detail

class Document {
 public:
  // The general reader (parse in reader.h): the same documents accepted, the same errors; a repeated
  // member name takes its last value. `text` must outlive the document.
  static std::expected<Document, ParseError> parse(std::string_view text);
  static std::expected<Document, ParseError> parse(std::string&& text) = delete;

  // Longer texts are read into a Value: a tape keeps 32-bit offsets and 28-bit sizes.
  static constexpr std::size_t kMaxTapeInput = detail::TapeNode::kMaxSize;

  // The representation, for the canonical writer: exactly one of the two is set.
  const detail::Tape* tape() const noexcept { return std::get_if<detail::Tape>(&repr_); }
  const Value* value() const noexcept { return std::get_if<Value>(&repr_); }

 private:
  friend std::expected<Document, ParseError> detail::parse_document(std::string_view, std::size_t);
  explicit Document(detail::Tape tape) : repr_(std::move(tape)) {}
  explicit Document(Value value) : repr_(std::move(value)) {}

  std::variant<detail::Tape, Value> repr_;
};

}  // namespace varnel::json
