#pragma once
// Shared by the fuzz targets. A target reads the input as its reader's callers do and checks what must
// hold of every input; a property that fails aborts, which libFuzzer and the replay both report.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

// A target's entry: compiled alone it is libFuzzer's entry; compiled into the one replay program of
// the tests (VARNEL_FUZZ_NAMED_ENTRIES, fuzz/CMakeLists.txt) it is a function named after the target,
// which that program's main chooses by name.
#ifdef VARNEL_FUZZ_NAMED_ENTRIES
#define VARNEL_FUZZ_ENTRY(target) int varnel_fuzz_entry_##target(const std::uint8_t* data, std::size_t size)
#else
#define VARNEL_FUZZ_ENTRY(target) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#endif

namespace varnel::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property failed: %s\n", property);
  std::abort();
}

// The inputs of a target that takes several (artifact, context, manifest, ...): the text split at its
// NUL bytes, which none of these JSON and TOML texts can hold. The last part keeps any further NUL; a
// part that the text stops short of is absent.
template <std::size_t N>
std::array<std::optional<std::string_view>, N> split_inputs(std::string_view text) {
  std::array<std::optional<std::string_view>, N> parts;
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t nul = i + 1 < N ? text.find('\0') : std::string_view::npos;
    parts[i] = text.substr(0, nul);
    if (nul == std::string_view::npos) break;
    text.remove_prefix(nul + 1);
  }
  return parts;
}

// A part that is absent or empty stands for an input not given.
inline std::optional<std::string_view> given(std::optional<std::string_view> part) {
  return part && !part->empty() ? part : std::nullopt;
}

}  // namespace varnel::fuzz
