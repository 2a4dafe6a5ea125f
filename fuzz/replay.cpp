/*
 * Gathers the files under the given paths into one list, sorts it and passes each file's bytes to
 * the entry; a path that cannot be listed ends the run before anything is replayed.
 */
#include "replay.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace varnel::fuzz {
namespace {

namespace fs = std::filesystem;

bool collect(const fs::path& path, std::vector<fs::path>& inputs) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    inputs.push_back(path);
    return true;
  }
  // A missing path is no regular file, so it gets here too: the constructor sets ec, the loop is
  // skipped and false is returned.
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec)) inputs.push_back(it->path());
  }
  if (ec) std::cerr << "reading " << path.string() << ": " << ec.message() << "\n";
  return !ec;
}

}  // namespace

int replay(Entry entry, std::span<char* const> paths) {
  std::vector<fs::path> inputs;
  for (const char* path : paths) {
    if (!collect(path, inputs)) return 1;
  }
  if (inputs.empty()) {
    std::cerr << "no inputs to replay\n";
    return 1;
  }
  // Directory iteration order is unspecified; sorting the whole list makes runs repeatable.
  std::ranges::sort(inputs);
  for (const fs::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from parsing as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      std::cerr << "reading " << path.string() << " failed\n";
      return 1;
    }
    std::cerr << "replaying " << path.string() << "\n";  // names the input a crash comes from
    entry(bytes.data(), bytes.size());
  }
  std::cout << "replayed " << inputs.size() << " inputs\n";
  return 0;
}

}  // namespace varnel::fuzz
