/*
 * Builds JSON text by string concatenation from a pseudo-random generator with a fixed starting
 * state. Small helpers return one finished JSON value each, quotes or brackets included, and the
 * record builders splice these between literal keys. They share one Rng by reference, so adding or
 * removing a draw changes the values drawn after it. The two array documents hand a record builder
 * to array_of, which makes the Rng and stops at the size limit; small_document returns a single
 * receipt.
 */
#include "documents.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace varnel::bench {
namespace {

// A xorshift generator. The state must not be zero, which the three steps would map to itself;
// from a nonzero state they never reach zero.
class Rng {
 public:
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  // Keeps the top 53 bits and divides by 2^53, both exact in a double, so the result is at least 0
  // and below 1.
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// Adds no escapes, so s must already be valid inside a JSON string.
std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string hex(Rng& rng, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kDigits[rng.below(16)];
  return quoted(s);
}

std::string base64(Rng& rng, std::size_t bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  // The length of padded base64: 32 bytes give 34 / 3 * 4 = 44 characters, the last a '=', and 64
  // bytes give 88 with two.
  const std::size_t chars = (bytes + 2) / 3 * 4;
  const std::size_t pad = (3 - bytes % 3) % 3;
  for (std::size_t i = 0; i < chars - pad; ++i) s += kAlphabet[rng.below(64)];
  return quoted(s + std::string(pad, '='));
}

std::string timestamp(Rng& rng) {
  char buf[40];
  // Days stop at 28 so that the date exists in whichever month is drawn.
  std::snprintf(buf, sizeof buf, "\"2025-%02d-%02dT%02d:%02d:%02d.%06dZ\"", static_cast<int>(1 + rng.below(12)),
                static_cast<int>(1 + rng.below(28)), static_cast<int>(rng.below(24)), static_cast<int>(rng.below(60)),
                static_cast<int>(rng.below(60)), static_cast<int>(rng.below(1000000)));
  return buf;
}

std::string hex_list(Rng& rng, std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + hex(rng, 64);
  return s + "]";
}

// A v1 witness receipt whose inclusion proof has `audit_path` hashes.
std::string receipt(Rng& rng, std::size_t audit_path) {
  // Drawn first because the leaf index must lie below it, and because the inclusion proof and the
  // tree head both state the same size.
  const std::size_t tree_size = 1000 + rng.below(1u << 20);
  std::string r = "{\"schema_version\":\"1.0.0\",\"artifact_type\":\"varnel.receipt.v1\"";
  r += ",\"attestation_hash\":" + hex(rng, 64);
  r += ",\"heartbeat_epoch\":" + quoted(std::to_string(rng.below(10'000'000)));
  r += ",\"binary_hash\":" + hex(rng, 64);
  r += ",\"network_state_hash\":" + hex(rng, 64);
  r += ",\"mono_counter\":" + quoted(std::to_string(rng.next() >> 20));
  r += ",\"wall_time_ns\":" + quoted(std::to_string(1'700'000'000'000'000'000ull + (rng.next() >> 8)));
  r += ",\"public_key\":" + base64(rng, 32);
  r += ",\"key_id\":" + hex(rng, 16);
  r += ",\"signature\":" + base64(rng, 64);
  r += ",\"transparency_proofs\":{\"inclusion\":{\"leaf_index\":" + std::to_string(rng.below(tree_size)) +
       ",\"tree_size\":" + std::to_string(tree_size) + ",\"audit_path\":" + hex_list(rng, audit_path) +
       ",\"root_hash\":" + hex(rng, 64) + "}";
  r += ",\"sth_curr\":{\"tree_size\":" + std::to_string(tree_size) + ",\"root_hash\":" + hex(rng, 64) +
       ",\"timestamp\":" + timestamp(rng) + ",\"signature\":" + base64(rng, 64) + "}";
  // Log entries ask for 8 to 16 audit hashes and so get this member; the small document asks for 1
  // and does not.
  if (audit_path > 4) r += ",\"consistency_path\":" + hex_list(rng, 2);
  return r + "}}";
}

// One entry of a witness log export: where and when the receipt came in, and the receipt.
std::string log_entry(Rng& rng, std::size_t seq) {
  // These are already JSON strings, quotes included. Two of them make a reader handle a two-byte
  // UTF-8 character and escaped quotes.
  static const std::array<const char*, 4> kSources = {"\"witness-eu-1\"", "\"witness-ch-2 (Z\xC3\xBCrich)\"",
                                                      "\"witness-us-3\"", "\"relay \\\"edge-b\\\"\""};
  return "{\"seq\":" + std::to_string(seq) + ",\"received_at\":" + timestamp(rng) +
         ",\"source\":" + kSources[rng.below(kSources.size())] + ",\"receipt\":" + receipt(rng, 8 + rng.below(9)) + "}";
}

// A number as JSON producers write them: integers, short decimals, shortest round-trip doubles,
// exponents.
std::string number(Rng& rng) {
  char buf[40];
  // One draw out of 20 picks the form: 25% small integers, 5% long integers, 25% short decimals,
  // 35% shortest round-trip doubles and 10% exponents.
  const std::uint64_t kind = rng.below(20);
  if (kind < 5) return std::to_string(rng.below(1'000'000));
  if (kind < 6) return std::to_string(rng.next() >> rng.below(40));  // up to 20 digits
  if (kind < 11) {
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(1 + rng.below(4)), rng.unit() * 1000);
    return buf;
  }
  if (kind < 18) {
    // Shifting by 0.25 makes about a quarter of these negative: the range is -500 up to 1500.
    const double d = (rng.unit() - 0.25) * 2000;
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
  }
  std::snprintf(buf, sizeof buf, "%.3e", rng.unit() * std::pow(10.0, static_cast<double>(rng.below(60)) - 30));
  return buf;
}

std::string number_list(Rng& rng, std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + number(rng);
  return s + "]";
}

std::string series(Rng& rng, std::size_t i) {
  static const std::array<const char*, 4> kMetrics = {"latency_ms", "queue_depth", "cpu_seconds", "bytes_out"};
  std::string s = "{\"metric\":\"" + std::string(kMetrics[rng.below(kMetrics.size())]) + "\",\"host\":\"node-" +
                  std::to_string(i % 97) + "\",\"start_ms\":" + std::to_string(1'700'000'000'000ull + i * 60'000) +
                  ",\"step_ms\":15000";
  s += ",\"values\":" + number_list(rng, 48) + ",\"counts\":[";
  for (std::size_t k = 0; k < 16; ++k) s += (k ? "," : "") + std::to_string(rng.below(100'000));
  s += "],\"quantiles\":{\"p50\":" + number(rng) + ",\"p90\":" + number(rng) + ",\"p99\":" + number(rng) + "}}";
  return s;
}

// An array of generated items, as many as fit in `max_bytes`.
template <class Item>
std::string array_of(std::size_t max_bytes, Item item) {
  Rng rng;
  std::string d = "[";
  for (std::size_t i = 0;; ++i) {
    std::string r = item(rng, i);
    // The 2 covers a comma and the closing bracket, so an array with items never exceeds
    // max_bytes. The item that does not fit is dropped, and if that is the first, the result is
    // "[]".
    if (d.size() + r.size() + 2 > max_bytes) break;
    if (i != 0) d += ',';
    d += r;
  }
  return d + "]";
}

}  // namespace

std::string receipts_document(std::size_t max_bytes) { return array_of(max_bytes, log_entry); }

std::string numbers_document(std::size_t max_bytes) { return array_of(max_bytes, series); }

std::string small_document() {
  Rng rng;
  return receipt(rng, 1);
}

}  // namespace varnel::bench
