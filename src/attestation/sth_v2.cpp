/*
 * Reads the numbers of a tenant-scoped tree head strictly and verifies the head's signature and
 * tenant. verify does not see the JSON text that was received: it rebuilds the signed bytes from
 * the members through signable_bytes, which writes the numbers back as decimal text. The strict
 * reader therefore accepts a single spelling for each number, so that different texts cannot be
 * read as the same signed head.
 */
#include "attestation/sth_v2.h"

#include <algorithm>
#include <limits>

#include "core/decimal_string.h"
#include "core/v1.h"

namespace varnel::sth_v2 {

VARNEL_RECORD_IMPL(SignedTreeHeadV2)

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_tenant_byte(char c) noexcept { return (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '-'; }

}  // namespace

schemas::Read<std::uint64_t> parse_strict_decimal(std::string_view text) {
  // all_of is true for an empty range, so the empty text needs its own test.
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit))
    return std::unexpected(std::string(kNotDecimal));
  if (text.size() > 1 && text.front() == '0') return std::unexpected(std::string(kLeadingZero));
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap silently. After the first 19
    // digits of 18446744073709551615 the value is 1844674407370955161; a last digit of 5 gives
    // exactly that limit and passes, while a 6 lowers the limit to 1844674407370955160 and is
    // refused.
    if (value > (kMax - digit) / 10) return std::unexpected(std::string(kTooLarge));
    value = value * 10 + digit;
  }
  return value;
}

schemas::Read<std::uint64_t> codec::strict_decimal_u64::read_value(const json::Value& v, schemas::Source src) {
  if (!v.is_string()) return std::unexpected(schemas::msg::invalid_type(v, src, kExpectingCanonicalDecimal));
  return parse_strict_decimal(v.as_string());
}

bool is_valid_tenant(std::string_view tenant) noexcept {
  return !tenant.empty() && tenant.size() <= kMaxTenantLength &&
         std::all_of(tenant.begin(), tenant.end(), is_tenant_byte);
}

// The signature member stays out of the body, since it is made over these bytes.
std::expected<std::string, Error> SignedTreeHeadV2::signable_bytes() const {
  const json::Value body = json::Value::object({
      {"epoch", decimal_string::write_u64(epoch)},
      {"root_hash", json::Value::string(root_hash)},
      {"tenant", json::Value::string(tenant)},
      {"timestamp", decimal_string::write_u64(timestamp)},
      {"tree_size", decimal_string::write_u64(tree_size)},
  });
  return v1::domain_separated_canonical_bytes(v1::kDomainSthV2, body);
}

std::expected<void, SthV2VerifyError> SignedTreeHeadV2::verify(std::string_view expected_tenant,
                                                               std::string_view public_key_b64) const {
  // The tenant is judged before the signature: a malformed or reserved tenant is refused even when signed.
  if (!is_valid_tenant(tenant)) return std::unexpected(SthV2VerifyError::InvalidTenant);
  if (std::ranges::find(kReservedTenants, tenant) != kReservedTenants.end())
    return std::unexpected(SthV2VerifyError::ReservedTenant);
  if (!v1::is_hex_64(root_hash)) return std::unexpected(SthV2VerifyError::MalformedRootHash);
  const std::expected<std::string, Error> preimage = signable_bytes();
  // Without the signed bytes there is nothing to check the signature against, so this failure is
  // reported as a bad signature too.
  if (!preimage) return std::unexpected(SthV2VerifyError::BadSignature);
  // Every key and signature problem (decoding, length, not a point, no verification) is one failure.
  if (!v1::verify_signed_artifact(public_key_b64, signature, *preimage))
    return std::unexpected(SthV2VerifyError::BadSignature);
  // The binding comes last, after the signature.
  if (tenant != expected_tenant) return std::unexpected(SthV2VerifyError::TenantMismatch);
  return {};
}

}  // namespace varnel::sth_v2
