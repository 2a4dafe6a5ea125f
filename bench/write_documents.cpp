// Writes the benchmark documents (documents.h) into a folder, for the end-to-end timings.
//   write_documents DIR  ->  DIR/receipts-2MiB.json, DIR/numbers-2MiB.json, DIR/receipt-1KiB.json

#include <cstdio>
#include <string>

#include "documents.h"

namespace {

constexpr std::size_t kTwoMiB = 2 * 1024 * 1024;

bool write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short write. It also flushes buffered bytes,
  // so its failure means the file is incomplete.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_documents DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The folder must exist, since fopen does not create it. The first failure stops the chain:
  // later files are not written, earlier ones stay, and the exit status is 1.
  const bool ok = write(dir + "/receipts-2MiB.json", varnel::bench::receipts_document(kTwoMiB)) &&
                  write(dir + "/numbers-2MiB.json", varnel::bench::numbers_document(kTwoMiB)) &&
                  write(dir + "/receipt-1KiB.json", varnel::bench::small_document());
  if (!ok) std::perror(dir.c_str());
  return ok ? 0 : 1;
}
