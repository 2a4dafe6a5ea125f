#pragma once
// The JSON documents the benchmarks read, made by a seeded generator so that every run sees the same
// bytes. Each is compact JSON whose members come in record order, not sorted.
//  - receipts: an array of v1 witness receipts with transparency proofs (hex digests, base64 keys and
//    signatures, decimal-string counters, integers), as a witness log export holds them;
//  - numbers: an array of metric series, arrays of floats and integers (full-precision doubles, short
//    decimals, exponents, integers of every length);
//  - one receipt of about 1 KiB.

#include <cstddef>
#include <string>

namespace varnel::bench {

std::string receipts_document(std::size_t max_bytes);
std::string numbers_document(std::size_t max_bytes);
std::string small_document();

}  // namespace varnel::bench
