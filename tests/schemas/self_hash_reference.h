#pragma once
// Self-hashes computed apart from the C++ code: a Python script (a sorted-key compact JSON writer and
// SHA-256) run over JSON documents, printing one digest a line.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"
#include "platform/json/writer.h"

namespace varnel::schemas::test {

// One digest a document, or the script's failure; `unavailable` when the shell found no python3.
struct Reference {
  std::vector<std::string> digests;
  std::string failure;
  bool unavailable = false;
};

// `script`: a path under tests/schemas (e.g. "config_revision/fixtures/config_revision_self_hash.py").
inline Reference reference_digests(std::string_view script, const std::vector<json::Value>& documents) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("varnel-self-hash-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string command = "python3 '" VARNEL_SOURCE_DIR "/tests/schemas/" + std::string(script) + "'";
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::filesystem::path file = dir / (std::to_string(i) + ".json");
    std::ofstream(file, std::ios::binary) << json::write_compact(documents[i]);
    command += " '" + file.string() + "'";
  }
  command += " 2>&1";
  Reference out;
  std::string output;
  if (std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose); pipe) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
    const int status = pclose(pipe.release());
    out.unavailable = WIFEXITED(status) && WEXITSTATUS(status) == 127;
    if (status != 0) out.failure = output;
  } else {
    out.failure = "cannot run python3";
  }
  std::filesystem::remove_all(dir);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) out.digests.push_back(line);
  return out;
}

}  // namespace varnel::schemas::test
