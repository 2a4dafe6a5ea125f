#pragma once
// The tenant-scoped signed tree head: the witness log's signed statement that, in one epoch and for one
// tenant, the log holds `tree_size` leaves under `root_hash`. Signed under "varnel.v2.sth"; verification
// binds the head to the tenant of the credential being verified.
//
// Its numbers have their own strict reader (a JSON string of canonical decimal digits, never a JSON
// number), kept apart from the lenient decimal_string reader and from the generated records'
// u64_string format: the three refuse different inputs with different messages.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/variant_error.h"
#include "platform/error.h"
#include "platform/json/value.h"
#include "schemas/runtime/record.h"

namespace varnel::sth_v2 {

// Messages of the strict decimal reader.
inline constexpr std::string_view kExpectingCanonicalDecimal = "a canonical decimal u64 string (never a JSON number)";
inline constexpr std::string_view kNotDecimal = "expected a decimal u64 string";
inline constexpr std::string_view kLeadingZero = "non-canonical decimal string (leading zero)";
inline constexpr std::string_view kTooLarge = "number too large to fit in target type";

// Tenants the log never serves under their own name.
inline constexpr std::array<std::string_view, 2> kReservedTenants = {"tenant-local", "default"};
inline constexpr std::size_t kMaxTenantLength = 64;

// The failures of verify, in this order. Each prints its message; its debug form is its name.
struct SthV2VerifyErrorVariants {
  enum Kind : std::uint8_t { InvalidTenant, ReservedTenant, MalformedRootHash, BadSignature, TenantMismatch };
  static constexpr std::array<std::string_view, 5> kMessages = {
      "v2 STH tenant fails the pinned grammar ^[a-z0-9_-]{1,64}$",
      "v2 STH tenant is a reserved name",
      "v2 STH root_hash is not a 64-char lowercase-hex sha256",
      "v2 STH Ed25519 signature did not verify under varnel.v2.sth",
      "v2 STH names a different tenant than the verified credential",
  };
  static constexpr std::array<std::string_view, 5> kNames = {"InvalidTenant", "ReservedTenant", "MalformedRootHash",
                                                             "BadSignature", "TenantMismatch"};
};
using SthV2VerifyError = VariantError<SthV2VerifyErrorVariants>;

namespace codec {

// The strict decimal rule: a JSON string of ASCII digits, "0" or without a leading zero, at most 2^64 - 1.
struct strict_decimal_u64 {
  template <class M>
  static schemas::Read<M> read(json::Value&& v, schemas::Source src) {
    static_assert(std::is_same_v<M, std::uint64_t>);
    return read_value(v, src);
  }
  template <class M>
  static schemas::Written write(const M& m) {
    return json::Value::string(std::to_string(m));
  }
  static schemas::Read<std::uint64_t> read_value(const json::Value& v, schemas::Source src);
};

}  // namespace codec

// The strict rule on a text alone (the reader's messages).
schemas::Read<std::uint64_t> parse_strict_decimal(std::string_view text);

struct SignedTreeHeadV2 {
  std::string tenant;
  std::uint64_t epoch = 0;
  std::uint64_t tree_size = 0;
  std::uint64_t timestamp = 0;  // signed, never interpreted
  std::string root_hash;        // expected: 64 lowercase hexadecimal characters
  std::string signature;        // standard padded base64 of 64 bytes

  // An object of the six members or an array of them in this order; texts are not judged when read.
  VARNEL_RECORD(SignedTreeHeadV2);
  static constexpr auto describe() {
    using T = SignedTreeHeadV2;
    using namespace schemas;
    using Decimal = codec::strict_decimal_u64;
    return record("SignedTreeHeadV2", required<&T::tenant>("tenant"), required<&T::epoch, Decimal>("epoch"),
                  required<&T::tree_size, Decimal>("tree_size"), required<&T::timestamp, Decimal>("timestamp"),
                  required<&T::root_hash>("root_hash"), required<&T::signature>("signature"));
  }
  friend bool operator==(const SignedTreeHeadV2&, const SignedTreeHeadV2&) = default;

  // "varnel.v2.sth", a line feed, then the canonical JSON of epoch, root_hash, tenant, timestamp and
  // tree_size, the three numbers as decimal strings. Fails only with "canonicalize v1 artifact".
  std::expected<std::string, Error> signable_bytes() const;

  // Tenant grammar, reserved tenants, root form, then the signature under `public_key_b64` (standard
  // padded base64 of the 32 key bytes), then the tenant against `expected_tenant`; the first failure.
  std::expected<void, SthV2VerifyError> verify(std::string_view expected_tenant, std::string_view public_key_b64) const;
};

// 1 to 64 bytes of a-z, 0-9, '_' and '-'.
bool is_valid_tenant(std::string_view tenant) noexcept;

}  // namespace varnel::sth_v2
