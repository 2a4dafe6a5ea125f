#pragma once
// Replaying fuzz inputs without libFuzzer, for the tests.

#include <cstddef>
#include <cstdint>
#include <span>

namespace varnel::fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

// Feeds every file named, and every file under each folder named (in path order), to `entry` once,
// each in a buffer of its exact size so that the sanitizers see a read past its end. The exit status:
// 1 when a path cannot be read or names no input at all, so that a mistyped folder cannot pass as an
// empty corpus; 0 otherwise (a property that fails has ended the process already).
int replay(Entry entry, std::span<char* const> paths);

}  // namespace varnel::fuzz
