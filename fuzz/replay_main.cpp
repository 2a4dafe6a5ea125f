// The one replay program of every fuzz target (VARNEL_FUZZ_ENTRY in fuzz_support.h): the first
// argument names the target, the others are its inputs (files, or folders of them; see replay.h).
//   fuzz_replay <target> <file or folder> ...

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <span>
#include <string_view>

#include "replay.h"

// named_entries.inc, written by fuzz/CMakeLists.txt, holds one VARNEL_FUZZ_NAMED(<target>) per target.
#define VARNEL_FUZZ_NAMED(target) int varnel_fuzz_entry_##target(const std::uint8_t* data, std::size_t size);
#include "named_entries.inc"
#undef VARNEL_FUZZ_NAMED

namespace {

struct NamedEntry {
  std::string_view target;
  varnel::fuzz::Entry entry;
};

constexpr NamedEntry kNamedEntries[] = {
#define VARNEL_FUZZ_NAMED(target) {#target, &varnel_fuzz_entry_##target},
#include "named_entries.inc"
#undef VARNEL_FUZZ_NAMED
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    for (const NamedEntry& named : kNamedEntries) {
      if (named.target == argv[1]) {
        return varnel::fuzz::replay(named.entry, std::span<char* const>(argv + 2, argv + argc));
      }
    }
  }
  std::cerr << "usage: fuzz_replay <target> <file or folder> ...; the targets:";
  for (const NamedEntry& named : kNamedEntries) std::cerr << " " << named.target;
  std::cerr << "\n";
  return 2;
}
