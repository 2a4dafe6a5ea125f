#pragma once
// Self-hash tests of the records that carry their own digest: edits that must keep or change the digest,
// and the digests computed apart from the C++ code by self_hash_reference.py (a sorted-key compact JSON
// writer and SHA-256) over the same documents.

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
#include "schemas/edit_cases.h"

namespace varnel::schemas::test {

// One digest a document, or the script's failure; `unavailable` when the shell found no python3.
struct Reference {
  std::vector<std::string> digests;
  std::string failure;
  bool unavailable = false;
};

// `record`: the script's name of the record ("config_revision", "activation_bundle").
inline Reference reference_digests(std::string_view record, const std::vector<json::Value>& documents) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("varnel-self-hash-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string command = "python3 '" VARNEL_SOURCE_DIR "/tests/schemas/self_hash_reference.py' " + std::string(record);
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

// An edit of a record's document, and whether the record's self-hash stays what it was.
struct DigestCase {
  std::vector<Edit> edits;
  bool same_digest;
};

// `hash_of`: the self-hash of a document, as the record's reader and writer give it.
template <class HashOf>
void expect_digest_cases(const json::Value& document, const HashOf& hash_of, const std::vector<DigestCase>& cases) {
  const std::string digest = hash_of(document);
  for (const DigestCase& c : cases) {
    EXPECT_EQ(hash_of(edited(document, c.edits)) == digest, c.same_digest) << describe(c.edits);
  }
}

}  // namespace varnel::schemas::test
