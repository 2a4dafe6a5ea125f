#include "cli/manifest_input.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/inputs.h"
#include "platform/unicode.h"
#include "verify/crypto.h"

namespace varnel::cli {

std::expected<std::string, int> read_whole_file(const Path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  // Seeds are read here too: size the string up front so that no outgrown copy is left behind, and
  // wipe the read buffer afterwards.
  std::string out;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1 << 30))
    out.reserve(static_cast<std::size_t>(st.st_size) + 1);
  char buf[65536];
  std::size_t used = 0;
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    used = std::max(used, static_cast<std::size_t>(n));
    out.append(buf, static_cast<std::size_t>(n));
  }
  OPENSSL_cleanse(buf, used);
  ::close(fd);
  if (error != 0) return std::unexpected(error);
  return out;
}

std::expected<std::optional<trust_anchor::TrustAnchorSet>, Error> load_pinned_anchor_set(
    const std::optional<Path>& manifest, const std::optional<std::string>& pin) {
  if (!manifest) return std::nullopt;
  const std::string shown = display_path(*manifest);
  const std::string_view trimmed = pin ? unicode::trim(*pin) : std::string_view();
  if (trimmed.empty()) {
    return std::unexpected(Error("trust-anchor manifest " + shown +
                                 " requires a digest pin (--anchor-sha256); the pin is the root of trust and cannot "
                                 "be omitted"));
  }
  std::string expected(trimmed);
  for (char& c : expected)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  auto bytes = read_whole_file(*manifest);
  if (!bytes) return std::unexpected(Error::wrap_text("reading trust-anchor manifest " + shown, os_error_text(bytes.error())));
  const std::string digest = crypto::sha256_hex(*bytes);
  if (digest != expected) {
    return std::unexpected(
        Error("trust-anchor manifest " + shown + " digest pin mismatch: expected " + expected + ", got " + digest));
  }
  auto set = trust_anchor::TrustAnchorSet::from_json(*bytes);
  if (!set) return std::unexpected(Error("trust-anchor manifest " + shown + ": " + set.error()));
  if (auto ok = set->verify_self_signature(); !ok)
    return std::unexpected(Error("trust-anchor manifest " + shown + ": " + ok.error()));
  return std::move(*set);
}

}  // namespace varnel::cli
