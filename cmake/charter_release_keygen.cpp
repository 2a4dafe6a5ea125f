// Makes the charter-release key pair of a build that was given no release key: writes the seed, as
// 64 hexadecimal digits, to a new file (mode 0600) named by the first argument, and prints the public
// key as 64 hexadecimal digits. Run once, at configure time.

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string hex(const unsigned char* p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  unsigned char seed[32];
  if (RAND_priv_bytes(seed, sizeof seed) != 1) return 1;
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
  unsigned char pub[32];
  std::size_t pub_len = sizeof pub;
  const bool ok = key != nullptr && EVP_PKEY_get_raw_public_key(key, pub, &pub_len) == 1 && pub_len == 32;
  EVP_PKEY_free(key);
  std::string seed_hex = hex(seed, sizeof seed) + "\n";
  OPENSSL_cleanse(seed, sizeof seed);
  if (!ok) return 1;
  const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const bool written = fd >= 0 && ::write(fd, seed_hex.data(), seed_hex.size()) == static_cast<ssize_t>(seed_hex.size()) &&
                       ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  OPENSSL_cleanse(seed_hex.data(), seed_hex.size());
  if (!written) return 1;
  std::printf("%s\n", hex(pub, sizeof pub).c_str());
  return 0;
}
