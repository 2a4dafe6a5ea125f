#pragma once
// Configuration identities computed apart from the C++ code by fixtures/config_identity_reference.py
// (Python's tomllib, the conversion rules, an RFC 8785 writer and SHA-256), and the documents on which
// TOML's whitespace rules decide the identity, for the differential tests of the library and the command.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json/reader.h"
#include "platform/json/value.h"

namespace varnel::config_identity::test {

// One result object a document, in order, or the script's failure; `unavailable` when there is no
// python3 (127) or it has no tomllib (77).
struct ReferenceIdentities {
  std::vector<json::Value> results;
  std::string failure;
  bool unavailable = false;
};

inline ReferenceIdentities reference_identities(const std::vector<std::string>& documents) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("varnel-config-identity-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string command = "python3 '" VARNEL_SOURCE_DIR "/tests/governance/fixtures/config_identity_reference.py'";
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::filesystem::path file = dir / (std::to_string(i) + ".toml");
    std::ofstream(file, std::ios::binary) << documents[i];
    command += " '" + file.string() + "'";
  }
  command += " 2>&1";
  ReferenceIdentities out;
  std::string output;
  if (std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose); pipe) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
    const int status = pclose(pipe.release());
    out.unavailable = WIFEXITED(status) && (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 77);
    if (status != 0) out.failure = output;
  } else {
    out.failure = "cannot run python3";
  }
  std::filesystem::remove_all(dir);
  if (!out.failure.empty()) return out;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    auto result = json::parse(line);
    if (!result || !result->is_object()) {
      out.failure = "not a result object: " + line;
      return out;
    }
    out.results.push_back(std::move(*result));
  }
  if (out.results.size() != documents.size()) out.failure = "one result a document expected:\n" + output;
  return out;
}

// TOML's whitespace is space and tab (and line breaks where it says so): a line-ending backslash in a
// multi-line basic string drops those and nothing else. Each document once went wrong in the TOML reader
// (undefined behaviour, or a character dropped as whitespace); fuzz/corpus/config_identity/ holds each as
// a seed under the same name.
struct WhitespaceDocument {
  const char* name;
  std::string toml;
};

inline const std::vector<WhitespaceDocument>& whitespace_documents() {
  static const std::vector<WhitespaceDocument> documents = {
      // U+0416 CYRILLIC CAPITAL LETTER ZHE opening the continued line.
      {"backslash-cyrillic", "s = \"\"\"\\\n\xd0\x96x\"\"\"\n"},
      // U+FEFB ARABIC LIGATURE LAM WITH ALEF ISOLATED FORM after an unfinished value.
      {"minus-quote-ligature", "X=-\"\xef\xbb\xbb"},
      // U+00A0 NO-BREAK SPACE, U+2001 EM QUAD, U+3000 IDEOGRAPHIC SPACE, U+FEFF ZERO WIDTH NO-BREAK SPACE.
      {"backslash-no-break-space", "s = \"\"\"\\\n\xc2\xa0x\"\"\"\n"},
      {"backslash-em-quad", "s = \"\"\"\\\n  \xe2\x80\x81x\"\"\"\n"},
      {"backslash-ideographic-space", "s = \"\"\"a\\ \t\r\n \t\n\n\t \xe3\x80\x80x\"\"\"\n"},
      {"backslash-zero-width-no-break-space", "s = \"\"\"\\\n\xef\xbb\xbfx\"\"\"\n"},
      // U+00E9 LATIN SMALL LETTER E WITH ACUTE, U+03BB GREEK SMALL LETTER LAMDA, U+0499 CYRILLIC SMALL
      // LETTER ZE WITH DESCENDER (the last of the first faulty range), U+2028 LINE SEPARATOR.
      {"backslash-letters",
       "a = \"\"\"\\\n\xc3\xa9"
       "a\"\"\"\nb = \"\"\"\\\n   \xce\xbb"
       "b\"\"\"\nc = \"\"\"\\\n\t\xd2\x99"
       "c\"\"\"\nd = \"\"\"\\\n\xe2\x80\xa8"
       "d\"\"\"\n"},
      {"backslash-ligature", "s = \"\"\"\\\n\xef\xbb\xbb\"\"\"\n"},
      // Neither is a line-ending backslash: what follows it is no whitespace, so both are bad escapes.
      {"escape-cyrillic", "s = \"\"\"\\\xd0\x96\"\"\"\n"},
      {"escape-no-break-space", "s = \"\"\"\\\xc2\xa0\nx\"\"\"\n"},
  };
  return documents;
}

}  // namespace varnel::config_identity::test
