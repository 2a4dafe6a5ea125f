/*
 * Turns legacy attestations between JSON and records, and signs, verifies and hashes them. Reading
 * goes through the member table and then a stricter length check for the array form. Signing and
 * verification both take their bytes from `signable_bytes`, which starts from the record's written
 * form, so the two agree only as long as that form stays the same. `verify` stops at the first
 * failed check, and its message matters beyond display, since the verdict is later chosen from its
 * words.
 */
#include "attestation/attestation_v2.h"

#include "platform/base64.h"
#include "platform/json/writer.h"

namespace varnel::attestation_v2 {

// `Attestation` is not in this list: its reading and writing are defined by hand below, because
// its array form needs an extra length check.
VARNEL_RECORD_IMPL(NetattRef)
VARNEL_RECORD_IMPL(Review)
VARNEL_RECORD_IMPL(Evidence)

namespace {

// The reading form of the sampling decision; the record itself belongs to the sampling module.
struct SamplingDecisionForm {
  std::string level;
  std::uint64_t sample_value = 0;
  std::string prf_tag;

  static constexpr auto describe() {
    using T = SamplingDecisionForm;
    using namespace schemas;
    return record("SamplingDecisionRecord", required<&T::level>("level"),
                  required<&T::sample_value, v1::codec::decimal_u64>("sample_value"), required<&T::prf_tag>("prf_tag"));
  }
};

// Null becomes an empty optional and succeeds; any other value must read as a whole `T`, so a
// malformed part is an error and never passes as absent.
template <class T>
schemas::Read<std::optional<T>> read_optional_part(json::Value value) {
  if (value.is_null()) return std::nullopt;
  schemas::Read<T> part = T::read_from_value(std::move(value));
  if (!part) return std::unexpected(std::move(part.error()));
  return std::optional<T>(std::move(*part));
}

std::expected<void, Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

// Puts only the presence of a member into a message, not its value. An empty string counts as
// present.
const char* presence(const std::optional<std::string>& member) { return member ? "true" : "false"; }

// Positions 0 to 13, 29 and 30 of the array form must be there (optional ones may hold null); only
// positions 14 to 28 may lie past the end.
constexpr std::size_t kArrayElements = 31;

// The number reported is the missing position, not the array's length: an array of 20 elements is
// reported with 29.
std::string short_array(std::size_t position) {
  return schemas::msg::invalid_length(position, schemas::msg::with_elements("struct Attestation", kArrayElements));
}

// The position a short array is reported at: the first position past its end that must be there.
std::size_t first_missing_position(std::size_t length) {
  // Up to position 13 every place is needed, so the first one past the end is the length itself.
  // From 14 to 29 elements the next needed place is `public_key` at 29; with 30 elements only
  // `signature` at 30 is missing.
  if (length < 14) return length;
  return length < 30 ? 29 : 30;
}

// The position the member table reports instead: it lets every optional member lie past the end.
std::size_t table_missing_position(std::size_t length) {
  using Table = schemas::detail::Struct<Attestation>;
  // Must follow the table's own rule, because the result is used to recognise the table's error.
  // For 9 elements it skips the optional `supersedes` at 9 and gives 10, `control_plane_results`.
  for (std::size_t i = length; i < Table::N; ++i) {
    if (Table::presences[i] != schemas::Presence::Optional && Table::presences[i] != schemas::Presence::Defaulted)
      return i;
  }
  // Nothing required lies past the end, as with 30 elements, where only the optional `signature`
  // is missing.
  return Table::N;
}

}  // namespace

schemas::Read<SamplingDecisionRecord> read_sampling_decision(json::Value value, schemas::Source source) {
  schemas::Read<SamplingDecisionForm> form = schemas::detail::read<SamplingDecisionForm>(std::move(value), source);
  if (!form) return std::unexpected(std::move(form.error()));
  return SamplingDecisionRecord{std::move(form->level), form->sample_value, std::move(form->prf_tag)};
}

namespace codec {

schemas::Read<Tags> tag_object::read_tags(json::Value v, schemas::Source src) {
  if (!v.is_object()) return std::unexpected(schemas::msg::invalid_type(v, src, "a map"));
  Tags tags;
  // If a name occurs twice, the later value replaces the earlier one.
  for (json::Member& m : v.as_object()) tags.insert_or_assign(std::move(m.name), std::move(m.value));
  return tags;
}

json::Value tag_object::write_tags(const Tags& tags) {
  json::Object out;
  out.reserve(tags.size());
  // The map's order makes the written members sorted by name, whatever order they were read in.
  for (const auto& [name, value] : tags) out.push_back({name, value});
  return json::Value::object(std::move(out));
}

}  // namespace codec

schemas::Read<std::optional<NetattRef>> NetattRef::read_optional(json::Value value) {
  return read_optional_part<NetattRef>(std::move(value));
}
schemas::Read<std::optional<Review>> Review::read_optional(json::Value value) {
  return read_optional_part<Review>(std::move(value));
}
schemas::Read<std::optional<Evidence>> Evidence::read_optional(json::Value value) {
  return read_optional_part<Evidence>(std::move(value));
}

schemas::Read<Attestation> Attestation::read_from_value(json::Value value, schemas::Source source) {
  // The member table lets `supersedes`, `evidence`, `review` and `signature` lie past the end of the
  // array form too; this record wants their positions present, so a short array that the table reads,
  // or refuses at a later position, is refused at its own first missing position.
  const std::optional<std::size_t> length =
      value.is_array() ? std::optional<std::size_t>(value.as_array().size()) : std::nullopt;
  schemas::Read<Attestation> read = schemas::detail::read<Attestation>(std::move(value), source);
  // The length was taken before `value` was moved away. Only a success or the table's own length
  // error is replaced; an error about an element that is present, such as a wrong type, is
  // returned unchanged. With 9 elements the table names position 10 and this names 9; with 30 the
  // table succeeds and this refuses at 30.
  if (length && *length < kArrayElements &&
      (read.has_value() || read.error() == short_array(table_missing_position(*length))))
    return std::unexpected(short_array(first_missing_position(*length)));
  return read;
}

// Signing, verification and hashing all pass through this form, so a change to a member's name or
// written form in `describe` changes the bytes that existing signatures and hashes cover.
schemas::Written Attestation::to_value(const Attestation& a) { return schemas::detail::write<Attestation>(a); }

std::expected<std::string, Error> Attestation::signable_bytes() const {
  schemas::Written form = to_value(*this);
  if (!form) return std::unexpected(Error::wrap_text(std::string(kCanonicalizeAttestation), std::move(form.error())));
  // A signature cannot cover itself. Removing it here gives the same bytes before and after
  // signing, which lets `verify` rebuild them from a signed record.
  form->erase("signature");
  auto canonical = crypto::canonical_json(*form);
  if (!canonical) return std::unexpected(Error::wrap(std::string(kCanonicalizeAttestation), canonical.error()));
  return std::move(*canonical);
}

std::expected<void, Error> Attestation::sign_at_schema_version(const crypto::SigningKey& key,
                                                               std::string_view version) {
  // Version and key are set before the bytes are built because the signature covers both; setting
  // either afterwards would invalidate it.
  schema_version = std::string(version);
  public_key = base64::encode(crypto::as_chars(key.public_key()));
  // Dropped before anything can fail, so an old signature never remains beside the new version and
  // key.
  signature.reset();
  auto bytes = signable_bytes();
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  signature = base64::encode(crypto::as_chars(key.sign(*bytes)));
  return {};
}

std::expected<void, Error> Attestation::verify() const {
  if (!schema_version.starts_with("2.")) return fail("unsupported attestation schema_version " + schema_version);
  if (!signature) return fail(std::string(kUnsigned));

  // The key is decoded and checked before the signature, so when both are malformed the key's
  // message is the one returned.
  auto key_bytes = base64::decode(public_key);
  if (!key_bytes) return std::unexpected(Error::wrap(std::string(kMalformedPublicKey), key_bytes.error()));
  auto key = crypto::VerifyingKey::from_bytes(*key_bytes);
  if (!key) return std::unexpected(Error::wrap(std::string(kMalformedPublicKeyBytes), key.error()));
  auto signature_bytes = base64::decode(*signature);
  if (!signature_bytes) return std::unexpected(Error::wrap(std::string(kMalformedSignature), signature_bytes.error()));
  auto bytes = signable_bytes();
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto ok = crypto::ed25519_verify(*key, *bytes, *signature_bytes); !ok)
    return std::unexpected(Error::wrap(std::string(kInvalidSignature), ok.error()));

  // The signature covers both `cpr_hash` and the results but does not show that they agree; a
  // signer could have signed a wrong hash, so it is computed again.
  auto recomputed = canonical_hash_hex(control_plane_results);
  if (!recomputed) return std::unexpected(Error::wrap(std::string(kRecomputeCprHash), recomputed.error()));
  if (*recomputed != cpr_hash) return fail("cpr_hash mismatch: signed " + cpr_hash + ", recomputed " + *recomputed);

  if (network_attestation && network_attestation->schema != kNetattRefSchema)
    return fail("network_attestation schema " + network_attestation->schema + " != expected " +
                std::string(kNetattRefSchema));

  // Counts the members present: 0 or 3 passes. With only `revision_id` set the count is 1, and the
  // message shows true, false, false.
  const int lineage = int{revision_id.has_value()} + int{config_revision_sha256.has_value()} +
                      int{activation_bundle_sha256.has_value()};
  if (lineage != 0 && lineage != 3)
    return fail(std::string("incomplete Charter enforcement lineage: revision_id=") + presence(revision_id) +
                ", config_revision_sha256=" + presence(config_revision_sha256) + ", activation_bundle_sha256=" +
                presence(activation_bundle_sha256) + " \u2014 the three are co-present by contract (ADR-0076)");
  return {};
}

// Keeps `signature`, unlike `signable_bytes`, so the hash identifies this signed copy: the same
// content under another signature hashes differently. It checks nothing; an unsigned record hashes
// too, without that member.
std::expected<std::string, Error> Attestation::attestation_hash() const {
  schemas::Written form = to_value(*this);
  if (!form)
    return std::unexpected(Error::wrap_text(std::string(kCanonicalizeSignedAttestation), std::move(form.error())));
  auto canonical = json::write_canonical(*form);
  if (!canonical)
    return std::unexpected(Error::wrap_text(std::string(kCanonicalizeSignedAttestation), canonical.error().message));
  return crypto::sha256_hex(*canonical);
}

// No domain string is mixed in, so equal canonical JSON gives an equal hash wherever it is used.
// The v3 verification also calls this for its `cpr_hash`, passing null when the member is absent.
std::expected<std::string, Error> canonical_hash_hex(const json::Value& value) {
  auto canonical = crypto::canonical_json(value);
  if (!canonical) return std::unexpected(Error::wrap(std::string(kCanonicalizeValue), canonical.error()));
  return crypto::sha256_hex(*canonical);
}

}  // namespace varnel::attestation_v2
