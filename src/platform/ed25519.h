#pragma once
// Ed25519 verification by the ZIP 215 rules, with its own field and group arithmetic. Signing stays
// with OpenSSL (core/crypto.h); this file decides which signatures the system accepts:
//  - points decode from any 32 bytes whose y (taken modulo p, the top bit being the sign of x) lies
//    on the curve: non-canonical encodings and points of small order are accepted;
//  - S must be below the group order l;
//  - k = SHA-512(R bytes || public-key bytes || message) mod l;
//  - accept iff [8]([S]B - [k]A - R) is the identity.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace varnel::ed25519 {

// A point of the curve in extended coordinates (X:Y:Z:T), radix 2^51 limbs.
struct FieldElement {
  std::uint64_t v[5];
};
struct Point {
  FieldElement X, Y, Z, T;
};

// The point that 32 bytes encode under the ZIP 215 rules, or nothing when y gives no x.
std::optional<Point> decode_point(std::span<const std::uint8_t, 32> bytes);

// Whether [8]P is the identity.
bool has_small_order(const Point& p);

// The canonical 32-byte encoding of a point.
std::array<std::uint8_t, 32> encode_point(const Point& p);

// A 512-bit little-endian number reduced modulo l, as 32 little-endian bytes.
std::array<std::uint8_t, 32> reduce_scalar(std::span<const std::uint8_t, 64> wide);

// Whether a 32-byte little-endian scalar is below l.
bool scalar_is_canonical(std::span<const std::uint8_t, 32> scalar);

// ZIP 215 verification of a 64-byte signature (R || S) over `message` under the key whose decoded
// point is `key_point` and whose 32 encoding bytes (as given, not re-encoded) are `key_bytes`.
bool verify(const Point& key_point, std::span<const std::uint8_t, 32> key_bytes, std::span<const std::uint8_t> message,
            std::span<const std::uint8_t, 64> signature);

}  // namespace varnel::ed25519
