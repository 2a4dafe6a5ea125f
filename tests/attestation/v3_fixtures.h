#pragma once
// The keys of the signed v3 fixtures (tests/schemas/attestation_v3/fixtures/README.md), and re-sealing
// an edited attestation with them: control-plane hash, evidence digest and signature made again, so a
// test reaches the check it means; and writing one of its parts as an array of its members.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "attestation/attestation_v3.h"
#include "core/crypto.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/value.h"
#include "schemas/attestation_v3/read_cases.h"
#include "schemas/record_fixtures.h"

namespace varnel::v3_test {

using schemas::test::edited;
using schemas::test::record_fixture;
using schemas::test::removed;

// Each fixture key is the SHA-256 of its label.
inline std::string fixture_key(std::string_view label) {
  const crypto::Digest d = crypto::sha256_digest(label);
  return std::string(crypto::as_chars(d));
}
inline const std::string kSignerSeed = fixture_key("varnel-verify fixture: attestation signer");
inline const std::string kWitnessSeed = fixture_key("varnel-verify fixture: witness");
inline const std::string kEvidenceKey = fixture_key("varnel-verify fixture: evidence commitment key");

// The signed observation attestation.
inline const json::Value kObservation = record_fixture("AttestationV3");

inline crypto::SigningKey signer() { return *crypto::SigningKey::from_seed_bytes(kSignerSeed); }
inline crypto::SigningKey witness() { return *crypto::SigningKey::from_seed_bytes(kWitnessSeed); }

inline std::string b64_public_key(const crypto::SigningKey& key) {
  return base64::encode(crypto::as_chars(key.public_key()));
}
inline std::string hmac_hex(std::string_view key, std::string_view message) {
  const crypto::Digest tag = crypto::hmac_sha256(key, message);
  return hex::encode(crypto::as_chars(tag));
}

// The attestation with its signature made again by the fixture signer over its signing bytes.
inline json::Value signed_again(json::Value attestation) {
  json::Value unsigned_form = attestation;
  unsigned_form.erase("signature");
  const std::string bytes = *v1::domain_separated_canonical_bytes(v1::kDomainV3Attestation, unsigned_form);
  attestation.set("signature", json::Value::string(base64::encode(crypto::as_chars(signer().sign(bytes)))));
  return attestation;
}

// The attestation's `cpr_hash` over its control-plane results as they stand, then signed again.
inline json::Value sealed(json::Value attestation) {
  const json::Value* cpr = attestation.find("control_plane_results");
  attestation.set("cpr_hash", json::Value::string(crypto::sha256_hex(*crypto::canonical_json(*cpr))));
  return signed_again(std::move(attestation));
}

// The "evidence_v3" digest of the commitment as it stands, under the fixture key.
inline json::Value with_evidence_v3_digest(json::Value attestation) {
  json::Value* commitment = attestation.find("evidence_commitment");
  json::Value undigested = *commitment;
  undigested.erase("digest");
  commitment->set("digest", json::Value::string(hmac_hex(kEvidenceKey, *v1::domain_separated_canonical_bytes(
                                                                           v1::kDomainEvidenceV3, undigested))));
  return attestation;
}

// The dotted path of every leaf (string, number, boolean, null) of a value, in document order.
inline void leaf_paths(const json::Value& v, const std::string& path, std::vector<std::string>& out) {
  if (v.is_object()) {
    for (const json::Member& m : v.as_object()) leaf_paths(m.value, path.empty() ? m.name : path + "." + m.name, out);
  } else if (v.is_array()) {
    for (std::size_t i = 0; i < v.as_array().size(); ++i)
      leaf_paths(v.as_array()[i], path + "." + std::to_string(i), out);
  } else {
    out.push_back(path);
  }
}
inline std::vector<std::string> leaf_paths(const json::Value& v) {
  std::vector<std::string> out;
  leaf_paths(v, "", out);
  return out;
}

// The value at a dotted path.
inline const json::Value& at(const json::Value& root, std::string_view path) {
  const json::Value* v = &root;
  while (!path.empty()) {
    const std::size_t dot = path.find('.');
    const std::string piece(path.substr(0, dot));
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    v = v->is_array() ? &v->as_array().at(std::stoul(piece)) : v->find(piece);
  }
  return *v;
}

// The part at `path` written as the array of its members in declaration order, up to the last one it
// has. The members it lacks must all come last: a null in their place is refused before anything is read.
template <class Part>
json::Value with_part_as_array(const json::Value& value, const std::string& path) {
  const json::Value& part = at(value, path);
  const auto& names = schemas::detail::Struct<Part>::names;
  std::size_t length = 0;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (part.find(names[i]) != nullptr) length = i + 1;
  json::Value array = schemas::test::array_form<Part>(part, length);
  EXPECT_FALSE(attestation_v3::contains_null(array)) << path << " lacks a member before its last one";
  return edited(value, {{path, std::move(array)}});
}

// Another byte of the same kind where there is one (digit, lower or upper letter), else a letter.
inline char other_byte(char c) {
  if (c >= '0' && c <= '9') return c == '9' ? '8' : static_cast<char>(c + 1);
  if (c >= 'a' && c <= 'z') return c == 'z' ? 'y' : static_cast<char>(c + 1);
  if (c >= 'A' && c <= 'Z') return c == 'Z' ? 'Y' : static_cast<char>(c + 1);
  return 'a';
}

// The leaf with one byte changed, at its first, middle and last byte (only digits of a number), or
// the other boolean.
inline std::vector<json::Value> single_byte_changes(const json::Value& leaf) {
  if (leaf.is_bool()) return {json::Value::boolean(!leaf.as_bool())};
  if (!leaf.is_string() && !leaf.is_number()) return {};
  const std::string text = leaf.is_string() ? leaf.as_string() : leaf.number_text();
  std::vector<json::Value> out;
  for (std::size_t i : std::set<std::size_t>{0, text.size() / 2, text.size() - 1}) {
    if (i >= text.size() || (leaf.is_number() && (text[i] < '0' || text[i] > '9'))) continue;
    std::string other = text;
    other[i] = other_byte(other[i]);
    out.push_back(leaf.is_string() ? json::Value::string(other) : json::Value::number(other));
  }
  return out;
}

}  // namespace varnel::v3_test
