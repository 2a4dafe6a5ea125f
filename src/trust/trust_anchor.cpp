// The trust-anchor manifest: reading it from its exact bytes (naming the line and column where a record fails),
// checking its structure and self-signature, and resolving a key to an anchor under the accepted roles.

#include "trust/trust_anchor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/crypto.h"
#include "core/message.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/json/reader.h"
#include "platform/unicode.h"

namespace varnel::trust_anchor {
namespace {

constexpr std::string_view kDisplayNames[] = {"ReceiptService",   "Witness",     "Tovrin",        "Sidecar",
                                              "Manifest",         "ModelSigner", "CatalogSigner", "BindingSigner",
                                              "CapabilityIssuer", "MintIssuer"};

// Where a value stands in the text: enough to name the byte at which a reader going through the text
// front to back knows that the value is wrong.
struct Span {
  std::size_t before = 0;  // the last byte before the value that is not blank ("[", ",", ":", or 0 at the top)
  std::size_t first = 0;   // the value's first byte
  std::size_t last = 0;    // its last byte
  std::vector<std::size_t> name_ends;  // an object's member names: each one's closing quote
  std::vector<Span> items;             // an object's member values or an array's elements, in order
};

// Re-reads JSON text that the general reader has already accepted, up to the end of its value, into a
// value whose objects keep every member in document order, a repeated name included: the general reader
// keeps one member per name, and the manifest's records must see a repeated member where it stands to
// refuse it. Strings, numbers and literals are cut out by their own grammar (so "1$" gives the number 1
// and stops before "$") and decoded by the general reader itself, one token at a time. Each value's
// place in the text is noted in `at`. Anything the scan does not understand ends it with nothing.
class DocumentScan {
 public:
  static std::optional<json::Value> read(std::string_view text, Span& at) { return DocumentScan(text).value(at); }

 private:
  explicit DocumentScan(std::string_view text) : text_(text) {}

  std::optional<json::Value> value(Span& at) {
    skip_blanks();
    at.first = pos_;
    std::optional<json::Value> v;
    switch (peek()) {
      case '{': v = object(at); break;
      case '[': v = array(at); break;
      default: v = token(); break;
    }
    if (v) at.last = pos_ - 1;
    return v;
  }

  static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // The byte at `i`, or NUL past the end (never part of valid JSON outside a string).
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  char peek() const { return at(pos_); }

  void skip_blanks() {
    while (is_blank(peek())) ++pos_;
  }

  std::size_t digits_from(std::size_t i) const {
    while (is_digit(at(i))) ++i;
    return i;
  }

  // Where the string, literal or number that opens at `i` ends (one past its last byte); `i` when none
  // opens there.
  std::size_t token_end(std::size_t i) const {
    if (at(i) == '"') {
      for (std::size_t j = i + 1; j < text_.size(); j += text_[j] == '\\' ? 2 : 1) {
        if (text_[j] == '"') return j + 1;
      }
      return i;
    }
    for (std::string_view literal : {"true", "false", "null"}) {
      if (text_.substr(i).starts_with(literal)) return i + literal.size();
    }
    std::size_t j = at(i) == '-' ? i + 1 : i;
    if (!is_digit(at(j))) return i;
    j = at(j) == '0' ? j + 1 : digits_from(j);
    if (at(j) == '.' && is_digit(at(j + 1))) j = digits_from(j + 1);
    if (at(j) == 'e' || at(j) == 'E') {
      const std::size_t k = at(j + 1) == '+' || at(j + 1) == '-' ? j + 2 : j + 1;
      if (is_digit(at(k))) j = digits_from(k);
    }
    return j;
  }

  // The token at the current place, as the general reader reads it.
  std::optional<json::Value> token() {
    const std::size_t start = pos_;
    const std::size_t end = token_end(start);
    if (end == start) return std::nullopt;
    pos_ = end;
    auto v = json::parse(text_.substr(start, end - start));
    if (!v) return std::nullopt;
    return std::move(*v);
  }

  std::optional<json::Value> object(Span& at) {
    ++pos_;
    json::Object members;
    skip_blanks();
    if (peek() == '}') {
      ++pos_;
      return json::Value::object();
    }
    while (true) {
      skip_blanks();
      std::optional<json::Value> name = token();
      if (!name || !name->is_string()) return std::nullopt;
      at.name_ends.push_back(pos_ - 1);
      skip_blanks();
      if (peek() != ':') return std::nullopt;
      Span& item = at.items.emplace_back();
      item.before = pos_++;
      std::optional<json::Value> member = value(item);
      if (!member) return std::nullopt;
      members.push_back({std::move(name->as_string()), std::move(*member)});
      skip_blanks();
      const char next = peek();
      ++pos_;
      if (next == '}') return json::Value::object(std::move(members));
      if (next != ',') return std::nullopt;
    }
  }

  std::optional<json::Value> array(Span& at) {
    std::size_t before = pos_++;
    json::Array elements;
    skip_blanks();
    if (peek() == ']') {
      ++pos_;
      return json::Value::array();
    }
    while (true) {
      Span& item = at.items.emplace_back();
      item.before = before;
      std::optional<json::Value> element = value(item);
      if (!element) return std::nullopt;
      elements.push_back(std::move(*element));
      skip_blanks();
      before = pos_;
      const char next = peek();
      ++pos_;
      if (next == ']') return json::Value::array(std::move(elements));
      if (next != ',') return std::nullopt;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The byte at which a front-to-back reader knows that value `v` at `s` is of the wrong kind: the
// opening bracket of a container, the last byte of anything else.
std::size_t wrong_kind_at(const json::Value& v, const Span& s) {
  return v.is_array() || v.is_object() ? s.first : s.last;
}

template <class T>
concept Described = requires {
  T::describe();
};

template <class T>
std::size_t locate(const json::Value& v, const Span& s);

// Where reading record T from `v` fails, taking the members in the order its reader takes them. Called
// only for a value that fails.
template <class T>
std::size_t locate_record(const json::Value& v, const Span& s) {
  using S = schemas::detail::Struct<T>;
  using Members = typename S::Members;
  static constexpr auto locators = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::size_t (*)(const json::Value&, const Span&), S::N>{
        &locate<typename Members::template element<I>::value_type>...};
  }
  (std::make_index_sequence<S::N>{});
  auto fails = [](std::size_t i, const json::Value& member) {
    T scratch{};
    return !S::readers[i](scratch, json::Value(member), schemas::Source::Direct);
  };
  if (v.is_object()) {
    const json::Object& members = v.as_object();
    std::array<bool, S::N> seen{};
    for (std::size_t k = 0; k < members.size(); ++k) {
      const std::optional<std::size_t> i = schemas::detail::find_name(S::names, members[k].name);
      if (!i) {
        if (S::schema.unknown == schemas::UnknownMembers::Skip) continue;
        return s.name_ends[k];
      }
      if (seen[*i]) return s.name_ends[k];
      seen[*i] = true;
      if (fails(*i, members[k].value)) return locators[*i](members[k].value, s.items[k]);
    }
    return s.last;  // a missing member: known at the closing brace
  }
  if (v.is_array()) {
    const json::Array& elements = v.as_array();
    for (std::size_t i = 0; i < S::N && i < elements.size(); ++i) {
      if (fails(i, elements[i])) return locators[i](elements[i], s.items[i]);
    }
    // Too few elements: known at the closing bracket; too many: at the comma that follows the last one.
    return elements.size() > S::N ? s.items[S::N].before : s.last;
  }
  return wrong_kind_at(v, s);
}

template <class T>
std::size_t locate(const json::Value& v, const Span& s) {
  if constexpr (schemas::detail::is_vector<T>::value) {
    using Element = typename T::value_type;
    if (!v.is_array()) return wrong_kind_at(v, s);
    const json::Array& elements = v.as_array();
    for (std::size_t k = 0; k < elements.size(); ++k) {
      if (!schemas::codec::deduce::read<Element>(json::Value(elements[k]), schemas::Source::Direct))
        return locate<Element>(elements[k], s.items[k]);
    }
    return s.last;
  } else if constexpr (Described<T>) {
    return locate_record<T>(v, s);
  } else {
    return wrong_kind_at(v, s);
  }
}

// The position of the byte at `offset` as the JSON reader gives it, its column counting the bytes of its
// line up to and including it.
constexpr std::string_view kPosition = " at line {} column {}";

std::string position_of(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  return message::fill(kPosition, std::to_string(line), std::to_string(offset - line_start + 1));
}

constexpr std::string_view kTrailingCharacters = "trailing characters";

// A reader of bytes meets surplus elements of a record's array form as text it did not expect.
std::string reader_message(std::string message) {
  constexpr std::string_view kPrefix = "invalid length ";
  constexpr std::string_view kSurplus = ", expected fewer elements in array";
  if (message.starts_with(kPrefix) && message.ends_with(kSurplus)) {
    const std::string_view digits =
        std::string_view(message).substr(kPrefix.size(), message.size() - kPrefix.size() - kSurplus.size());
    if (!digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
      return std::string(kTrailingCharacters);
  }
  return message;
}

// Standard padded base64 of exactly 32 bytes, surrounding white space ignored.
std::optional<std::string> key_bytes(std::string_view text) {
  auto decoded = base64::decode(unicode::trim(text));
  if (!decoded || decoded->size() != 32) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace

std::string_view json_name(AnchorRole role) noexcept { return schemas::wire_name(role); }
std::string_view display_name(AnchorRole role) noexcept { return kDisplayNames[static_cast<std::size_t>(role)]; }

schemas::Read<TrustAnchor> TrustAnchor::read_from_value(json::Value value, schemas::Source source) {
  return schemas::detail::read<TrustAnchor>(std::move(value), source);
}
schemas::Read<std::vector<TrustAnchor>> TrustAnchor::read_list_from_value(json::Value value, schemas::Source source) {
  return schemas::detail::read_list<TrustAnchor>(std::move(value), source);
}
schemas::Written TrustAnchor::to_value(const TrustAnchor& r) {
  schemas::Written form = schemas::detail::write<TrustAnchor>(r);
  if (form && !r.independent) form->erase("independent");
  return form;
}

VARNEL_RECORD_IMPL(AnchorPolicy)
VARNEL_RECORD_IMPL(ManifestSignature)
VARNEL_RECORD_IMPL(TrustAnchorSet)

std::expected<TrustAnchorSet, std::string> TrustAnchorSet::from_json(std::string_view bytes) {
  // The general reader decides whether the bytes are JSON at all, and where they are not. Bytes after
  // a complete value are met only once the value has been read, so what the value holds is told first.
  const auto syntax = json::parse(bytes);
  const bool trailing = !syntax && syntax.error().message == kTrailingCharacters;
  if (!syntax && !trailing) return std::unexpected(message::fill(kParsing, syntax.error().to_string()));
  Span at;
  const std::optional<json::Value> document = DocumentScan::read(bytes, at);
  // The scan follows the general reader's grammar, so it reads whatever that reader read; should the two
  // ever part, the bytes are refused, never read half-way.
  if (!document) return std::unexpected(message::fill(kParsing, trailing ? syntax.error().to_string() : kNotReadBack));
  schemas::Read<TrustAnchorSet> set = read_from_value(*document);
  if (!set) {
    return std::unexpected(message::fill(
        kParsing, reader_message(std::move(set.error())) + position_of(bytes, locate<TrustAnchorSet>(*document, at))));
  }
  if (trailing) return std::unexpected(message::fill(kParsing, syntax.error().to_string()));
  if (set->schema != kManifestSchema)
    return std::unexpected(message::fill(kUnexpectedSchema, set->schema, kManifestSchema));
  if (auto valid = set->validate(); !valid) return std::unexpected(std::move(valid.error()));
  return std::move(*set);
}

std::expected<void, std::string> TrustAnchorSet::validate() const {
  const auto& roles = policy.accepted_roles;
  const auto& algorithms = policy.accepted_algorithms;
  for (const TrustAnchor& a : anchors) {
    if (std::ranges::find(roles, a.role) == roles.end())
      return std::unexpected(message::fill(kRoleNotAccepted, a.key_id, display_name(a.role)));
    if (a.algorithm != kEd25519) return std::unexpected(message::fill(kAlgorithmNotPinned, a.key_id, a.algorithm));
    if (std::ranges::find(algorithms, kEd25519) == algorithms.end())
      return std::unexpected(message::fill(kAlgorithmNotAccepted, a.key_id, a.algorithm));
  }
  return {};
}

std::expected<std::string, std::string> TrustAnchorSet::signing_preimage() const {
  schemas::Written form = to_value(*this);
  if (!form) return std::unexpected(message::fill(kSerializingManifest, form.error()));
  form->erase("signature");
  auto preimage = v1::schema_prefixed_canonical_bytes(kManifestSchema, *form);
  if (!preimage) return std::unexpected(message::fill(kCanonicalizingManifest, preimage.error().to_string()));
  return std::move(*preimage);
}

std::expected<void, std::string> TrustAnchorSet::verify_self_signature() const {
  if (signature.domain_separator != kManifestSchema)
    return std::unexpected(message::fill(kDomainSeparatorMismatch, signature.domain_separator, kManifestSchema));
  auto preimage = signing_preimage();
  if (!preimage) return std::unexpected(std::move(preimage.error()));
  auto public_key = base64::decode(unicode::trim(signature.public_key));
  if (!public_key) return std::unexpected(message::fill(kDecodingSignerPublicKey, public_key.error().to_string()));
  auto signature_bytes = base64::decode(unicode::trim(signature.signature));
  if (!signature_bytes) return std::unexpected(message::fill(kDecodingSignature, signature_bytes.error().to_string()));
  auto key = crypto::VerifyingKey::from_bytes(*public_key);
  if (!key) return std::unexpected(message::fill(kSignerPublicKey, key.error().to_string()));
  if (auto ok = crypto::ed25519_verify(*key, *preimage, *signature_bytes); !ok)
    return std::unexpected(message::fill(kSelfSignatureInvalid, ok.error().to_string()));
  return {};
}

Resolution TrustAnchorSet::resolve(std::string_view public_key, std::span<const AnchorRole> accepted_roles) const {
  const std::optional<std::string> wanted = key_bytes(public_key);
  if (!wanted) return {};
  bool seen = false;
  for (const TrustAnchor& a : anchors) {
    if (a.status != kActive) continue;
    const std::optional<std::string> held = key_bytes(a.public_key);
    if (!held || *held != *wanted) continue;
    if (std::ranges::find(accepted_roles, a.role) != accepted_roles.end()) {
      return {a.independent ? AnchorResolution::AnchoredIndependent : AnchorResolution::Anchored, a.role};
    }
    seen = true;
  }
  return {seen ? AnchorResolution::RoleNotAccepted : AnchorResolution::NotAnchored, AnchorRole{}};
}

}  // namespace varnel::trust_anchor
