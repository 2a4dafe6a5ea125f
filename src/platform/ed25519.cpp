// The ZIP 215 Ed25519 check and its arithmetic: field elements in radix 2^51 limbs, the group law, scalars modulo l,
// point decoding and encoding, and the table of odd multiples of the fixed base.

#include "platform/ed25519.h"

#include <openssl/evp.h>

#include <cstring>

namespace varnel::ed25519 {
namespace {

// Verifies a signature by testing whether 8([S]B - [k]A - R) is the identity, where k is the
// SHA-512 of R, key and message reduced modulo l. Group operations return a completed point, which
// is turned into a P2 when only a doubling follows and into a full Point when an addition needs T.
// Field elements have several representations, so zero and sign tests go through fe_to_bytes,
// which gives the unique one. Additions leave their limbs uncarried and rely on the next
// multiplication or subtraction to bring them down. The base table is built on first use through
// decode_point and then shared read-only.
__extension__ typedef unsigned __int128 u128;

using u64 = std::uint64_t;
using Fe = FieldElement;

constexpr u64 kMask51 = (u64{1} << 51) - 1;

// Limb bounds: a "tight" element (the output of mul, sq, sub, carry) has limbs below 2^51 + 2^15;
// add() of two tight elements stays below 2^53. mul and sq accept limbs below 2^54, sub() accepts a
// subtrahend below 2^53 - 76.

constexpr Fe kZero{{0, 0, 0, 0, 0}};
constexpr Fe kOne{{1, 0, 0, 0, 0}};
constexpr Fe kD{{0x34dca135978a3, 0x1a8283b156ebd, 0x5e7a26001c029, 0x739c663a03cbb, 0x52036cee2b6ff}};
// 2d reduced modulo p. Doubling limb 0 of kD gives 0x69b9426b2f146; the bit carried out of the top
// limb comes back as 19, which makes it 0x69b9426b2f159.
constexpr Fe kD2{{0x69b9426b2f159, 0x35050762add7a, 0x3cf44c0038052, 0x6738cc7407977, 0x2406d9dc56dff}};
// A square root of -1, with which decode_point turns a root of -u/v into a root of u/v.
constexpr Fe kSqrtM1{{0x61b274a0ea0b0, 0xd5a5fc8f189d, 0x7ef5e9cbd0c60, 0x78595a6804c9e, 0x2b8324804fc1d}};

// All carries are read before any limb changes, so this is one parallel pass and a limb may still
// end slightly above 2^51. The carry out of limb 4 has weight 2^255, which is 19 modulo p, so it
// returns to limb 0 times 19.
inline Fe fe_carry(Fe a) {
  u64 c0 = a.v[0] >> 51, c1 = a.v[1] >> 51, c2 = a.v[2] >> 51, c3 = a.v[3] >> 51, c4 = a.v[4] >> 51;
  a.v[0] = (a.v[0] & kMask51) + c4 * 19;
  a.v[1] = (a.v[1] & kMask51) + c0;
  a.v[2] = (a.v[2] & kMask51) + c1;
  a.v[3] = (a.v[3] & kMask51) + c2;
  a.v[4] = (a.v[4] & kMask51) + c3;
  return a;
}

inline Fe fe_add(const Fe& a, const Fe& b) {
  return Fe{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3], a.v[4] + b.v[4]}};
}

// a + 4p - b, carried.
inline Fe fe_sub(const Fe& a, const Fe& b) {
  // The limbs of 4p: 4(2^51 - 19) = 2^53 - 76, and 4(2^51 - 1) = 2^53 - 4 for the others. Adding
  // them leaves the value unchanged modulo p and keeps the unsigned limbs from wrapping below
  // zero.
  constexpr u64 k4p0 = 0x1fffffffffffb4, k4pi = 0x1ffffffffffffc;
  return fe_carry(Fe{{a.v[0] + k4p0 - b.v[0], a.v[1] + k4pi - b.v[1], a.v[2] + k4pi - b.v[2], a.v[3] + k4pi - b.v[3],
                      a.v[4] + k4pi - b.v[4]}});
}

inline Fe fe_neg(const Fe& a) { return fe_sub(kZero, a); }

// Carries run in sequence from c0 to c4, then the top carry returns to limb 0 times 19 and one
// more step moves its excess to limb 1. With input limbs below 2^54, c0 is below 77 * 2^108, so
// its carry still fits in 64 bits.
inline Fe fe_reduce_wide(u128 c0, u128 c1, u128 c2, u128 c3, u128 c4) {
  Fe r;
  c1 += static_cast<u64>(c0 >> 51);
  r.v[0] = static_cast<u64>(c0) & kMask51;
  c2 += static_cast<u64>(c1 >> 51);
  r.v[1] = static_cast<u64>(c1) & kMask51;
  c3 += static_cast<u64>(c2 >> 51);
  r.v[2] = static_cast<u64>(c2) & kMask51;
  c4 += static_cast<u64>(c3 >> 51);
  r.v[3] = static_cast<u64>(c3) & kMask51;
  // c4 has no factor 19 in it, so c4 >> 51 < 2^60 and the product below fits.
  u64 carry = static_cast<u64>(c4 >> 51);
  r.v[4] = static_cast<u64>(c4) & kMask51;
  r.v[0] += carry * 19;
  r.v[1] += r.v[0] >> 51;
  r.v[0] &= kMask51;
  return r;
}

inline u128 m(u64 a, u64 b) { return static_cast<u128>(a) * b; }

// Schoolbook product with the reduction folded in. A term whose limb indexes add up to 5 or more
// wraps round times 19: a1 * b4 has weight 2^51 * 2^204 = 2^255, so it lands in c0 as 19 * a1 *
// b4.
inline Fe fe_mul(const Fe& f, const Fe& g) {
  const u64 a0 = f.v[0], a1 = f.v[1], a2 = f.v[2], a3 = f.v[3], a4 = f.v[4];
  const u64 b0 = g.v[0], b1 = g.v[1], b2 = g.v[2], b3 = g.v[3], b4 = g.v[4];
  const u64 b1_19 = b1 * 19, b2_19 = b2 * 19, b3_19 = b3 * 19, b4_19 = b4 * 19;
  u128 c0 = m(a0, b0) + m(a1, b4_19) + m(a2, b3_19) + m(a3, b2_19) + m(a4, b1_19);
  u128 c1 = m(a0, b1) + m(a1, b0) + m(a2, b4_19) + m(a3, b3_19) + m(a4, b2_19);
  u128 c2 = m(a0, b2) + m(a1, b1) + m(a2, b0) + m(a3, b4_19) + m(a4, b3_19);
  u128 c3 = m(a0, b3) + m(a1, b2) + m(a2, b1) + m(a3, b0) + m(a4, b4_19);
  u128 c4 = m(a0, b4) + m(a1, b3) + m(a2, b2) + m(a3, b1) + m(a4, b0);
  return fe_reduce_wide(c0, c1, c2, c3, c4);
}

// The same sums as fe_mul(f, f) with equal cross terms merged, so 15 wide products replace 25: a1
// * b4 and a4 * b1 become a1_2 * a4_19.
inline Fe fe_sq(const Fe& f) {
  const u64 a0 = f.v[0], a1 = f.v[1], a2 = f.v[2], a3 = f.v[3], a4 = f.v[4];
  const u64 a0_2 = a0 * 2, a1_2 = a1 * 2, a2_2 = a2 * 2;
  const u64 a3_19 = a3 * 19, a4_19 = a4 * 19;
  u128 c0 = m(a0, a0) + m(a1_2, a4_19) + m(a2_2, a3_19);
  u128 c1 = m(a0_2, a1) + m(a2_2, a4_19) + m(a3, a3_19);
  u128 c2 = m(a0_2, a2) + m(a1, a1) + m(a3 * 2, a4_19);
  u128 c3 = m(a0_2, a3) + m(a1_2, a2) + m(a4, a4_19);
  u128 c4 = m(a0_2, a4) + m(a1_2, a3) + m(a2, a2);
  return fe_reduce_wide(c0, c1, c2, c3, c4);
}

inline Fe fe_sq_n(Fe f, int n) {
  for (int i = 0; i < n; ++i) f = fe_sq(f);
  return f;
}

// z^(2^250 - 1) and z^11, shared by inversion and the square-root exponent.
inline void fe_pow_2_250_1(const Fe& z, Fe& z_2_250_1, Fe& z11) {
  Fe t0 = fe_sq(z);                         // 2
  Fe t1 = fe_mul(z, fe_sq_n(t0, 2));        // 9
  z11 = fe_mul(t0, t1);                     // 11
  // Squaring z^11 gives z^22, and 22 + 9 = 31 = 2^5 - 1. Each later step squares n times and
  // multiplies by a run of n one bits, since (2^a - 1) * 2^n + (2^n - 1) = 2^(a+n) - 1.
  t0 = fe_mul(t1, fe_sq(z11));              // 2^5 - 1
  t1 = fe_mul(fe_sq_n(t0, 5), t0);          // 2^10 - 1
  Fe t2 = fe_mul(fe_sq_n(t1, 10), t1);      // 2^20 - 1
  t2 = fe_mul(fe_sq_n(t2, 20), t2);         // 2^40 - 1
  // t1 still holds the 2^10 - 1 power here, so 40 + 10 one bits make 50.
  t1 = fe_mul(fe_sq_n(t2, 10), t1);         // 2^50 - 1
  t2 = fe_mul(fe_sq_n(t1, 50), t1);         // 2^100 - 1
  t2 = fe_mul(fe_sq_n(t2, 100), t2);        // 2^200 - 1
  z_2_250_1 = fe_mul(fe_sq_n(t2, 50), t1);  // 2^250 - 1
}

// z^(p - 2) = z^(2^255 - 21).
Fe fe_invert(const Fe& z) {
  Fe t, z11;
  fe_pow_2_250_1(z, t, z11);
  // (2^250 - 1) * 32 + 11 = 2^255 - 21. Zero has no inverse and comes out as zero.
  return fe_mul(fe_sq_n(t, 5), z11);
}

// z^((p - 5) / 8) = z^(2^252 - 3).
Fe fe_pow22523(const Fe& z) {
  Fe t, z11;
  fe_pow_2_250_1(z, t, z11);
  // (2^250 - 1) * 4 + 1 = 2^252 - 3.
  return fe_mul(fe_sq_n(t, 2), z);
}

// The canonical (fully reduced) little-endian bytes.
std::array<std::uint8_t, 32> fe_to_bytes(const Fe& f) {
  Fe h = fe_carry(fe_carry(f));
  // h < 2p here, so q = 1 exactly when h >= p.
  u64 q = (h.v[0] + 19) >> 51;
  // The carry of h + 19 is followed through all limbs; it leaves the top exactly when h + 19
  // reaches 2^255, that is when h >= p.
  q = (h.v[1] + q) >> 51;
  q = (h.v[2] + q) >> 51;
  q = (h.v[3] + q) >> 51;
  q = (h.v[4] + q) >> 51;
  h.v[0] += 19 * q;
  h.v[1] += h.v[0] >> 51;
  h.v[0] &= kMask51;
  h.v[2] += h.v[1] >> 51;
  h.v[1] &= kMask51;
  h.v[3] += h.v[2] >> 51;
  h.v[2] &= kMask51;
  h.v[4] += h.v[3] >> 51;
  h.v[3] &= kMask51;
  // Dropping bit 255 here, after 19 * q was added, subtracts p when q is 1. For h = p the sum is
  // exactly 2^255 and the result is 0.
  h.v[4] &= kMask51;
  // Repacks limbs of 51 bits into words of 64: word 1 takes the upper 38 bits of limb 1 and the
  // low 26 of limb 2.
  const u64 w[4] = {h.v[0] | (h.v[1] << 51), (h.v[1] >> 13) | (h.v[2] << 38), (h.v[2] >> 26) | (h.v[3] << 25),
                    (h.v[3] >> 39) | (h.v[4] << 12)};
  std::array<std::uint8_t, 32> out;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 8; ++j) out[static_cast<std::size_t>(8 * i + j)] = static_cast<std::uint8_t>(w[i] >> (8 * j));
  }
  return out;
}

inline u64 load64(const std::uint8_t* p) {
  u64 r = 0;
  for (int j = 7; j >= 0; --j) r = (r << 8) | p[j];
  return r;
}

// The 255 low bits as an element; values from p to 2^255 - 1 are kept as they are (the arithmetic
// works modulo p either way).
Fe fe_from_bytes(const std::uint8_t* s) {
  // Limbs start at bits 0, 51, 102, 153 and 204. The mask on the last one drops bit 255, the sign
  // of x in a point encoding, which decode_point reads for itself.
  const u64 w0 = load64(s), w1 = load64(s + 8), w2 = load64(s + 16), w3 = load64(s + 24);
  return Fe{{w0 & kMask51, ((w0 >> 51) | (w1 << 13)) & kMask51, ((w1 >> 38) | (w2 << 26)) & kMask51,
             ((w2 >> 25) | (w3 << 39)) & kMask51, (w3 >> 12) & kMask51}};
}

// Goes through the reduced bytes because p itself is also a representation of zero.
bool fe_is_zero(const Fe& f) {
  const auto b = fe_to_bytes(f);
  std::uint8_t acc = 0;
  for (auto x : b) acc |= x;
  return acc == 0;
}

bool fe_is_negative(const Fe& f) { return (fe_to_bytes(f)[0] & 1) != 0; }

// ---- group ----
// Completed point: x = X/Z, y = Y/T.
struct P1P1 {
  Fe X, Y, Z, T;
};
// Projective point: x = X/Z, y = Y/Z.
struct P2 {
  Fe X, Y, Z;
};
// Extended point with cached sums for additions.
struct Cached {
  Fe YplusX, YminusX, Z, T2d;
};
// Affine point with Z = 1, for the fixed base table.
struct Precomp {
  Fe yplusx, yminusx, xy2d;
};

constexpr Point kIdentity{kZero, kOne, kOne, kZero};

// T2d already contains the factor 2d, which saves a multiplication in each addition that uses the
// cached point.
inline Cached to_cached(const Point& p) { return Cached{fe_add(p.Y, p.X), fe_sub(p.Y, p.X), p.Z, fe_mul(p.T, kD2)}; }

// Brings x = X/Z and y = Y/T over the common denominator ZT. The new T is XY, which keeps T = XY/Z
// true for the new coordinates.
inline Point to_p3(const P1P1& r) {
  return Point{fe_mul(r.X, r.T), fe_mul(r.Y, r.Z), fe_mul(r.Z, r.T), fe_mul(r.X, r.Y)};
}

inline P2 to_p2(const P1P1& r) { return P2{fe_mul(r.X, r.T), fe_mul(r.Y, r.Z), fe_mul(r.Z, r.T)}; }

// Reads no T, so a P2 is enough as input. s - y3 is (X + Y)^2 - X^2 - Y^2 = 2XY, obtained with a
// squaring in place of a product.
inline P1P1 dbl(const P2& p) {
  const Fe xx = fe_sq(p.X);
  const Fe yy = fe_sq(p.Y);
  const Fe zz = fe_sq(p.Z);
  const Fe zz2 = fe_add(zz, zz);
  const Fe s = fe_sq(fe_add(p.X, p.Y));
  const Fe y3 = fe_add(yy, xx);
  const Fe z3 = fe_sub(yy, xx);
  return P1P1{fe_sub(s, y3), y3, z3, fe_sub(zz2, z3)};
}

inline P1P1 dbl(const Point& p) { return dbl(P2{p.X, p.Y, p.Z}); }

// The formula is complete on this curve: it needs no special case for equal points or for the
// identity, from which double_scalar_mul starts.
inline P1P1 add(const Point& p, const Cached& q) {
  const Fe a = fe_mul(fe_add(p.Y, p.X), q.YplusX);
  const Fe b = fe_mul(fe_sub(p.Y, p.X), q.YminusX);
  const Fe c = fe_mul(q.T2d, p.T);
  const Fe zz = fe_mul(p.Z, q.Z);
  const Fe d = fe_add(zz, zz);
  return P1P1{fe_sub(a, b), fe_add(a, b), fe_add(d, c), fe_sub(d, c)};
}

// Negating a point flips x, which swaps Y + X with Y - X and changes the sign of T. So this is add
// with the two cached sums exchanged and d - c exchanged with d + c.
inline P1P1 sub(const Point& p, const Cached& q) {
  const Fe a = fe_mul(fe_add(p.Y, p.X), q.YminusX);
  const Fe b = fe_mul(fe_sub(p.Y, p.X), q.YplusX);
  const Fe c = fe_mul(q.T2d, p.T);
  const Fe zz = fe_mul(p.Z, q.Z);
  const Fe d = fe_add(zz, zz);
  return P1P1{fe_sub(a, b), fe_add(a, b), fe_sub(d, c), fe_add(d, c)};
}

// add with q.Z = 1, so the product of the two Z values falls away.
inline P1P1 madd(const Point& p, const Precomp& q) {
  const Fe a = fe_mul(fe_add(p.Y, p.X), q.yplusx);
  const Fe b = fe_mul(fe_sub(p.Y, p.X), q.yminusx);
  const Fe c = fe_mul(q.xy2d, p.T);
  const Fe d = fe_add(p.Z, p.Z);
  return P1P1{fe_sub(a, b), fe_add(a, b), fe_add(d, c), fe_sub(d, c)};
}

inline P1P1 msub(const Point& p, const Precomp& q) {
  const Fe a = fe_mul(fe_add(p.Y, p.X), q.yminusx);
  const Fe b = fe_mul(fe_sub(p.Y, p.X), q.yplusx);
  const Fe c = fe_mul(q.xy2d, p.T);
  const Fe d = fe_add(p.Z, p.Z);
  return P1P1{fe_sub(a, b), fe_add(a, b), fe_sub(d, c), fe_add(d, c)};
}

// X = 0 alone is not enough, since the point (0, -1) of order two has it too; Y = Z tells them
// apart.
inline bool is_identity(const P2& p) { return fe_is_zero(p.X) && fe_is_zero(fe_sub(p.Y, p.Z)); }

// Three doublings remove any component whose order divides the cofactor 8.
P2 times8(const P2& p) { return to_p2(dbl(to_p2(dbl(to_p2(dbl(p)))))); }

// ---- scalars mod l = 2^252 + 27742317777372353535851937790883648493 ----
constexpr u64 kL[4] = {0x5812631a5cf5d3ed, 0x14def9dea2f79cd6, 0, 0x1000000000000000};
// floor(2^512 / l), for Barrett reduction.
constexpr u64 kMu[5] = {0xed9ce5a30a2c131b, 0x2106215d086329a7, 0xffffffffffffffeb, 0xffffffffffffffff, 0xf};

// r -= l when r >= l (r has five words, r < 2^320).
void sub_l_if_ge(u64 r[5]) {
  u64 t[5];
  u64 borrow = 0;
  for (int i = 0; i < 5; ++i) {
    const u64 li = i < 4 ? kL[i] : 0;
    const u128 d = static_cast<u128>(r[i]) - li - borrow;
    t[i] = static_cast<u64>(d);
    // A negative difference wraps, which sets the whole high half; its low bit is the borrow. A
    // borrow left after the last word means r < l, and r stays as it was.
    borrow = static_cast<u64>(d >> 64) & 1;
  }
  if (borrow == 0) std::memcpy(r, t, sizeof t);
}

// The scalar's 256 bits as window digits: odd values in (-2^(w-1), 2^(w-1)) or zero, every non-zero
// digit followed by at least w - 1 zeros. The scalar must be below 2^253 (so no carry falls off the top).
void naf(std::int8_t out[256], const std::uint8_t s[32], int w) {
  // The fifth word is zero and is there for windows that reach past bit 255, where x[idx + 1] is
  // read.
  u64 x[5] = {load64(s), load64(s + 8), load64(s + 16), load64(s + 24), 0};
  std::memset(out, 0, 256);
  const u64 width = u64{1} << w;
  const u64 mask = width - 1;
  u64 carry = 0;
  int pos = 0;
  while (pos < 256) {
    const int idx = pos / 64, bit = pos % 64;
    const u64 buf = bit < 64 - w ? x[idx] >> bit : (x[idx] >> bit) | (x[idx + 1] << (64 - bit));
    const u64 window = carry + (buf & mask);
    // An even window yields a zero digit, and the carry stays pending for the next position.
    if ((window & 1) == 0) {
      pos += 1;
      continue;
    }
    if (window < width / 2) {
      carry = 0;
      out[pos] = static_cast<std::int8_t>(window);
    } else {
      // A large window is replaced by a negative digit and a carry of one into the next window.
      // With w = 5 the scalar 31 becomes -1 at position 0 and +1 at position 5: 32 - 1.
      carry = 1;
      out[pos] = static_cast<std::int8_t>(static_cast<std::int64_t>(window) - static_cast<std::int64_t>(width));
    }
    pos += w;
  }
}

// ---- the fixed base ----
constexpr int kBaseWindow = 8;
constexpr int kBaseTableSize = 1 << (kBaseWindow - 2);  // odd multiples 1B, 3B, ..., 127B

constexpr std::uint8_t kBaseEncoding[32] = {0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                            0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                            0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};

struct BaseTable {
  Precomp odd[kBaseTableSize];
};

BaseTable make_base_table() {
  const Point b = *decode_point(std::span<const std::uint8_t, 32>(kBaseEncoding));
  const Cached b2 = to_cached(to_p3(dbl(b)));
  Point multiples[kBaseTableSize];
  multiples[0] = b;
  // Each step adds 2B, so entry i is (2i + 1)B.
  for (int i = 1; i < kBaseTableSize; ++i) multiples[i] = to_p3(add(multiples[i - 1], b2));
  // One inversion for all Z (Montgomery's trick).
  Fe prefix[kBaseTableSize];
  Fe acc = kOne;
  for (int i = 0; i < kBaseTableSize; ++i) {
    // prefix[i] is the product of the Z values before entry i.
    prefix[i] = acc;
    acc = fe_mul(acc, multiples[i].Z);
  }
  Fe inv = fe_invert(acc);
  BaseTable table;
  for (int i = kBaseTableSize - 1; i >= 0; --i) {
    // At this point inv is the inverse of Z_0 * ... * Z_i, so multiplying by prefix[i] leaves
    // 1/Z_i. The next line takes Z_i out of inv for the entry below, which is why the loop must
    // run downwards.
    const Fe zinv = fe_mul(inv, prefix[i]);
    inv = fe_mul(inv, multiples[i].Z);
    const Fe x = fe_mul(multiples[i].X, zinv);
    const Fe y = fe_mul(multiples[i].Y, zinv);
    table.odd[i] = Precomp{fe_carry(fe_add(y, x)), fe_sub(y, x), fe_mul(fe_mul(x, y), kD2)};
  }
  return table;
}

const BaseTable& base_table() {
  // A function-local static is initialised once even when several threads arrive together; later
  // calls only read it.
  static const BaseTable table = make_base_table();
  return table;
}

// [a]A + [b]B, variable time; a and b below 2^253.
Point double_scalar_mul(const std::uint8_t a[32], const Point& A, const std::uint8_t b[32]) {
  // Both scalars share one run of doublings from the highest digit down, and each non-zero digit
  // adds or subtracts a table entry. Width 5 gives odd digits up to 15, hence the eight multiples
  // of A below.
  constexpr int kPointWindow = 5;
  std::int8_t anaf[256], bnaf[256];
  naf(anaf, a, kPointWindow);
  naf(bnaf, b, kBaseWindow);

  Cached ai[8];  // A, 3A, ..., 15A
  ai[0] = to_cached(A);
  const Point a2 = to_p3(dbl(A));
  for (int i = 1; i < 8; ++i) ai[i] = to_cached(to_p3(add(a2, ai[i - 1])));

  const BaseTable& bt = base_table();
  int i = 255;
  while (i >= 0 && anaf[i] == 0 && bnaf[i] == 0) --i;
  if (i < 0) return kIdentity;

  Point r = kIdentity;
  for (; i >= 0; --i) {
    P1P1 t = dbl(r);
    if (anaf[i] > 0) {
      // Digit 5 selects entry 2, which is 5A: an odd digit d is at index d / 2.
      t = add(to_p3(t), ai[anaf[i] / 2]);
    } else if (anaf[i] < 0) {
      t = sub(to_p3(t), ai[-anaf[i] / 2]);
    }
    if (bnaf[i] > 0) {
      t = madd(to_p3(t), bt.odd[bnaf[i] / 2]);
    } else if (bnaf[i] < 0) {
      t = msub(to_p3(t), bt.odd[-bnaf[i] / 2]);
    }
    if (i > 0) {
      // The next step only doubles, which needs no T.
      const P2 p2 = to_p2(t);
      // r.T is left stale on purpose. dbl reads only X, Y and Z, and the additions take their T
      // from to_p3(t).
      r.X = p2.X;
      r.Y = p2.Y;
      r.Z = p2.Z;
    } else {
      // The last step needs the full conversion, because verify passes the result to sub, which
      // reads T.
      r = to_p3(t);
    }
  }
  return r;
}

}  // namespace

std::optional<Point> decode_point(std::span<const std::uint8_t, 32> bytes) {
  // Solves the curve equation for x^2 = (y^2 - 1) / (d y^2 + 1). A y from p upwards is accepted
  // and taken modulo p.
  const Fe y = fe_from_bytes(bytes.data());
  const Fe yy = fe_sq(y);
  const Fe u = fe_sub(yy, kOne);                        // y^2 - 1
  const Fe v = fe_carry(fe_add(fe_mul(yy, kD), kOne));  // d y^2 + 1
  // x = u v^3 (u v^7)^((p - 5) / 8), a square root of u / v when one exists.
  const Fe v3 = fe_mul(fe_sq(v), v);
  const Fe v7 = fe_mul(fe_sq(v3), v);
  Fe x = fe_mul(fe_mul(u, v3), fe_pow22523(fe_mul(u, v7)));
  const Fe vxx = fe_mul(v, fe_sq(x));
  // v x^2 equal to u means x is the root. Equal to -u, it needs the factor sqrt(-1), whose square
  // flips the sign. Anything else means that u / v has no root and no point has this y.
  if (!fe_is_zero(fe_sub(vxx, u))) {
    if (!fe_is_zero(fe_add(vxx, u))) return std::nullopt;
    x = fe_mul(x, kSqrtM1);
  }
  // x = 0 with the sign bit set stays x = 0.
  if (fe_is_negative(x) != ((bytes[31] >> 7) != 0)) x = fe_neg(x);
  return Point{x, y, kOne, fe_mul(x, y)};
}

bool has_small_order(const Point& p) { return is_identity(times8(P2{p.X, p.Y, p.Z})); }

std::array<std::uint8_t, 32> encode_point(const Point& p) {
  const Fe zinv = fe_invert(p.Z);
  auto out = fe_to_bytes(fe_mul(p.Y, zinv));
  // The reduced y is below 2^255, so the top bit is free to hold the sign of x.
  out[31] = static_cast<std::uint8_t>(out[31] | (fe_is_negative(fe_mul(p.X, zinv)) ? 0x80 : 0));
  return out;
}

// Barrett reduction: estimate the quotient with kMu, subtract that multiple of l, then correct the
// remainder.
std::array<std::uint8_t, 32> reduce_scalar(std::span<const std::uint8_t, 64> wide) {
  u64 x[8];
  for (int i = 0; i < 8; ++i) x[i] = load64(wide.data() + 8 * i);
  // q = floor(floor(x / 2^192) * mu / 2^320) is at most 2 below floor(x / l).
  u64 q2[10] = {};
  for (int i = 0; i < 5; ++i) {
    u64 carry = 0;
    for (int j = 0; j < 5; ++j) {
      // Cannot overflow: (2^64 - 1)^2 + 2(2^64 - 1) = 2^128 - 1.
      const u128 t = static_cast<u128>(x[3 + i]) * kMu[j] + q2[i + j] + carry;
      q2[i + j] = static_cast<u64>(t);
      carry = static_cast<u64>(t >> 64);
    }
    q2[i + 5] = carry;
  }
  // Skipping five words divides by 2^320; with the three low words of x left out above, that makes
  // the full shift of 512 bits.
  const u64* q = q2 + 5;
  // r = (x - q l) mod 2^320.
  u64 ql[5] = {};
  // Only the low five words are formed, and carries beyond them are dropped. The true remainder is
  // below 3l, so it survives arithmetic modulo 2^320.
  for (int i = 0; i < 5; ++i) {
    u64 carry = 0;
    for (int j = 0; i + j < 5 && j < 4; ++j) {
      const u128 t = static_cast<u128>(q[i]) * kL[j] + ql[i + j] + carry;
      ql[i + j] = static_cast<u64>(t);
      carry = static_cast<u64>(t >> 64);
    }
    if (i + 4 < 5) ql[i + 4] += carry;
  }
  u64 r[5];
  u64 borrow = 0;
  for (int i = 0; i < 5; ++i) {
    const u128 d = static_cast<u128>(x[i]) - ql[i] - borrow;
    r[i] = static_cast<u64>(d);
    borrow = static_cast<u64>(d >> 64) & 1;
  }
  // The quotient may be 2 too small, so l may have to come off twice.
  sub_l_if_ge(r);
  sub_l_if_ge(r);
  std::array<std::uint8_t, 32> out;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 8; ++j) out[static_cast<std::size_t>(8 * i + j)] = static_cast<std::uint8_t>(r[i] >> (8 * j));
  }
  return out;
}

// Compares with l from the most significant word down; the first word that differs decides.
bool scalar_is_canonical(std::span<const std::uint8_t, 32> s) {
  for (int i = 3; i >= 0; --i) {
    const u64 w = load64(s.data() + 8 * i);
    if (w != kL[i]) return w < kL[i];
  }
  return false;  // equal to l
}

bool verify(const Point& key_point, std::span<const std::uint8_t, 32> key_bytes, std::span<const std::uint8_t> message,
            std::span<const std::uint8_t, 64> signature) {
  const auto r_bytes = signature.first<32>();
  const auto s_bytes = signature.last<32>();
  // Without this bound S + l would pass as a second signature for the same message. It also keeps
  // S below 2^253, as naf requires.
  if (!scalar_is_canonical(s_bytes)) return false;
  const std::optional<Point> r = decode_point(r_bytes);
  if (!r) return false;

  // Fetched once and kept for the life of the process. A failed fetch is kept too, and then each
  // call returns false.
  static EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  if (sha512 == nullptr) return false;
  std::uint8_t digest[64];
  unsigned int digest_len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // R and the key are hashed as the bytes received, not re-encoded, because a point can have more
  // than one accepted encoding. key_point must therefore be the point decoded from key_bytes.
  const bool hashed = ctx != nullptr && EVP_DigestInit_ex(ctx, sha512, nullptr) == 1 &&
                      EVP_DigestUpdate(ctx, r_bytes.data(), 32) == 1 &&
                      EVP_DigestUpdate(ctx, key_bytes.data(), 32) == 1 &&
                      EVP_DigestUpdate(ctx, message.data(), message.size()) == 1 &&
                      EVP_DigestFinal_ex(ctx, digest, &digest_len) == 1 && digest_len == 64;
  EVP_MD_CTX_free(ctx);
  if (!hashed) return false;
  // The digest has 512 bits; reducing it gives a k below l, within the limit of naf.
  auto k = reduce_scalar(std::span<const std::uint8_t, 64>(digest));

  // [S]B - [k]A = [S]B + [l - k]A would need another reduction; negate A instead.
  const Point neg_a{fe_neg(key_point.X), key_point.Y, key_point.Z, fe_neg(key_point.T)};
  const Point sb_ka = double_scalar_mul(k.data(), neg_a, s_bytes.data());
  const P2 diff = to_p2(sub(sb_ka, to_cached(*r)));
  // Multiplying by 8 before the comparison lets the two sides differ by a point of small order.
  return is_identity(times8(diff));
}

}  // namespace varnel::ed25519
