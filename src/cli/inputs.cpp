#include "cli/inputs.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <span>

#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "platform/unicode.h"

namespace varnel::cli {
namespace {

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// Secret bytes are wiped before their buffer is released.
struct Wiped {
  std::string bytes;
  Wiped() = default;
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  ~Wiped() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// Reads `fd` to its end, or until more than `limit` bytes have been read; the errno of a failure.
// The buffer is wiped afterwards, since key files pass through it.
std::expected<void, int> read_to_end(int fd, std::string& out, std::size_t limit) {
  char buf[65536];
  int error = 0;
  while (out.size() <= limit) {
    const std::size_t want = std::min(sizeof buf, limit + 1 - out.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  OPENSSL_cleanse(buf, sizeof buf);
  if (error != 0) return std::unexpected(error);
  return {};
}

std::expected<int, int> open_file(const Path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  return fd;
}

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max() - 1;

// Appends the whole of a file to `out`; the errno of a failure to open or read. The string is sized
// up front from the file's size, so that a seed read through it leaves no outgrown copy behind.
std::expected<void, int> read_file(const Path& path, std::string& out) {
  auto fd = open_file(path);
  if (!fd) return std::unexpected(fd.error());
  Descriptor d(*fd);
  struct stat st;
  if (::fstat(d.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1 << 30))
    out.reserve(out.size() + static_cast<std::size_t>(st.st_size) + 1);
  return read_to_end(d.get(), out, kUnlimited);
}

// The same for an input path, which may name standard input.
std::expected<void, int> read_whole(const std::optional<Path>& path, std::string& out) {
  if (names_stdin(path)) return read_to_end(STDIN_FILENO, out, kUnlimited);
  return read_file(*path, out);
}

std::string reading_context(const std::optional<Path>& path) {
  return names_stdin(path) ? std::string("reading stdin") : "reading " + display_path(*path);
}

}  // namespace

bool names_stdin(const std::optional<Path>& path) {
  if (!path) return true;
  // "-" as the first component; every later one empty or "." (components a path comparison drops).
  std::string_view rest = *path;
  std::size_t slash = rest.find('/');
  if (rest.substr(0, slash) != "-") return false;
  while (slash != std::string_view::npos) {
    rest.remove_prefix(slash + 1);
    slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (!component.empty() && component != ".") return false;
  }
  return true;
}

std::string display_path(std::string_view path) { return unicode::lossy(path); }

std::expected<json::Value, Error> read_json(const std::optional<Path>& path) {
  std::string bytes;
  if (auto r = read_whole(path, bytes); !r)
    return std::unexpected(Error::wrap_text(reading_context(path), os_error_text(r.error())));
  auto value = json::parse(bytes);
  if (!value) return std::unexpected(Error::wrap_text("parsing JSON", value.error().to_string()));
  return std::move(*value);
}

std::expected<std::string, CommandRefusal> read_config_bytes(const std::optional<Path>& path) {
  std::string bytes;
  if (!read_whole(path, bytes))
    return std::unexpected(CommandRefusal{kConfigUnreadableCode, std::string(kConfigUnreadableMessage)});
  return bytes;
}

std::expected<std::string, Error> read_verification_input(const std::optional<Path>& path) {
  std::string bytes;
  std::optional<Descriptor> file;
  int fd = STDIN_FILENO;
  if (!names_stdin(path)) {
    auto opened = open_file(*path);
    if (!opened)
      return std::unexpected(Error::wrap_text("reading " + display_path(*path), os_error_text(opened.error())));
    file.emplace(*opened);
    fd = file->get();
  }
  if (auto r = read_to_end(fd, bytes, kVerificationInputLimit); !r)
    return std::unexpected(Error::wrap_text("reading verification input", os_error_text(r.error())));
  if (bytes.size() > kVerificationInputLimit) return std::unexpected(Error("verification input exceeds byte limit"));
  return bytes;
}

std::expected<std::string, Error> read_text(const std::optional<Path>& path) {
  std::string bytes;
  if (auto r = read_whole(path, bytes); !r)
    return std::unexpected(Error::wrap_text(reading_context(path), os_error_text(r.error())));
  if (!unicode::is_valid_utf8(bytes))
    return std::unexpected(Error::wrap_text(reading_context(path), std::string(kInvalidUtf8)));
  return bytes;
}

std::expected<crypto::SigningKey, Error> load_signing_key(const Path& path) {
  Wiped content;
  content.bytes.reserve(4096);  // a seed that is not a regular file (a pipe) still fits without regrowth
  // A key path always names a file, "-" included.
  if (auto r = read_file(path, content.bytes); !r)
    return std::unexpected(Error::wrap_text("reading key " + display_path(path), os_error_text(r.error())));

  auto key_from = [](std::string_view seed) {
    return crypto::SigningKey::from_seed(
        std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(seed.data()), 32));
  };
  if (content.bytes.size() == 32) return key_from(content.bytes);

  const std::string_view text =
      unicode::is_valid_utf8(content.bytes) ? unicode::trim(content.bytes) : std::string_view();
  const std::string wrong_length = display_path(path) + " must contain exactly 32 key bytes";
  Wiped seed;
  if (auto decoded = hex::decode(text)) {
    seed.bytes = std::move(*decoded);
  } else if (auto b64 = base64::decode(text)) {
    seed.bytes = std::move(*b64);
  } else {
    return std::unexpected(Error(display_path(path) + " must contain raw, hex, or base64 32-byte seed"));
  }
  if (seed.bytes.size() != 32) return std::unexpected(Error(wrong_length));
  return key_from(seed.bytes);
}

}  // namespace varnel::cli
