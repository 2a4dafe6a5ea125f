/*
 * Opens the inputs of a run, reads them whole and turns them into JSON, text, configuration bytes
 * or a signing key. Readers that accept "-" first map it to an absent path with stdin_or;
 * open_input then opens the file or takes standard input and notes the descriptor with run_files
 * before a byte is read. Most go through read_whole_input, while read_json_document and
 * read_verification_input call open_input themselves. read_whole_input does not interpret "-", so
 * a caller that passes a path straight to it, as load_signing_key does, always means a file.
 */
#include "cli/inputs.h"

#include <unistd.h>

#include <span>

#include "cli/run_files.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "platform/secret.h"
#include "platform/unicode.h"

namespace varnel::cli {
namespace {

// An input opened for reading: a file of its own, or standard input.
struct OpenInput {
  // Empty for standard input, in which case fd() gives STDIN_FILENO.
  std::optional<files::Descriptor> file;
  int fd() const { return file ? file->get() : STDIN_FILENO; }
};

// The one opening of every input: the file `path` names, or standard input for none. Either joins the
// run's files, so that nothing is printed into it.
std::expected<OpenInput, int> open_input(const std::optional<Path>& path) {
  // Only an absent path means standard input here; "-" would be opened as a file of that name.
  if (!path) {
    run_files::note_descriptor(STDIN_FILENO, "standard input's file");
    return OpenInput{};
  }
  auto opened = files::open_for_reading(*path);
  if (!opened) return std::unexpected(opened.error());
  // Noted while `opened` still holds the descriptor; the move into the result comes after.
  run_files::note_descriptor(opened->get(), "the input file " + display_path(*path));
  return OpenInput{std::move(*opened)};
}

// The input an INPUT-like argument names: standard input for none or "-".
std::optional<Path> stdin_or(const std::optional<Path>& path) { return names_stdin(path) ? std::nullopt : path; }

// The whole of an input, which may be standard input.
std::expected<std::string, files::ReadFailure> read_whole(const std::optional<Path>& path) {
  return read_whole_input(stdin_or(path), files::kNoLimit);
}

// The path is dereferenced only when names_stdin is false, which an absent path never gives.
std::string reading_context(const std::optional<Path>& path) {
  return names_stdin(path) ? std::string("reading stdin") : "reading " + display_path(*path);
}

}  // namespace

bool names_stdin(const std::optional<Path>& path) {
  if (!path) return true;
  // "-" as the first component; every later one empty or "." (components a path comparison drops).
  std::string_view rest = *path;
  std::size_t slash = rest.find('/');
  // Without a slash the whole path is the first component, so "-" passes, while "" and "./-" fail.
  if (rest.substr(0, slash) != "-") return false;
  // Steps through the remaining components. For "-/./" it sees "." and then "", and the answer is
  // true; for "-/a" it meets "a" and the answer is false.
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
  auto bytes = read_whole(path);
  if (!bytes) return std::unexpected(Error::wrap_text(reading_context(path), bytes.error().text()));
  auto value = json::parse(*bytes);
  if (!value) return std::unexpected(Error::wrap_text("parsing JSON", value.error().to_string()));
  return std::move(*value);
}

std::expected<json::Document, Error> read_json_document(const std::optional<Path>& path, files::InputBytes& bytes) {
  auto input = open_input(stdin_or(path));
  if (!input)
    return std::unexpected(Error::wrap_text(reading_context(path), files::ReadFailure::system(input.error()).text()));
  auto read = files::read_input(input->fd(), files::kNoLimit);
  if (!read) return std::unexpected(Error::wrap_text(reading_context(path), read.error().text()));
  // Moved into the caller's object before parsing, because the document points into these bytes
  // and a local buffer would be gone on return.
  bytes = std::move(*read);
  auto doc = json::Document::parse(bytes.view());
  if (!doc) return std::unexpected(Error::wrap_text("parsing JSON", doc.error().to_string()));
  return std::move(*doc);
}

std::expected<std::string, CommandRefusal> read_config_bytes(const std::optional<Path>& path) {
  auto bytes = read_whole(path);
  // The cause of the read failure is dropped, so the refusal shows neither the path nor the
  // system's error.
  if (!bytes) return std::unexpected(CommandRefusal{kConfigUnreadableCode, std::string(kConfigUnreadableMessage)});
  return std::move(*bytes);
}

std::expected<std::string, Error> read_verification_input(const std::optional<Path>& path) {
  auto input = open_input(stdin_or(path));
  // Opening can fail only for a named file, since open_input returns no error for standard input,
  // so `path` is present here.
  if (!input) return std::unexpected(Error::wrap_text("reading " + display_path(*path), os_error_text(input.error())));
  auto bytes = files::read_to_end(input->fd(), kVerificationInputLimit);
  // Tested before the general failure, which would otherwise report an oversized input as "reading
  // verification input".
  if (!bytes && bytes.error().is_over_limit()) return std::unexpected(Error(std::string(kVerificationInputTooLarge)));
  if (!bytes) return std::unexpected(Error::wrap_text("reading verification input", bytes.error().text()));
  return std::move(*bytes);
}

std::expected<std::string, Error> read_text(const std::optional<Path>& path) {
  auto bytes = read_whole(path);
  if (!bytes) return std::unexpected(Error::wrap_text(reading_context(path), bytes.error().text()));
  if (!unicode::is_valid_utf8(*bytes))
    return std::unexpected(Error::wrap_text(reading_context(path), std::string(kInvalidUtf8)));
  return std::move(*bytes);
}

std::expected<crypto::SigningKey, Error> load_signing_key(const Path& path, std::optional<files::FileId>* from) {
  // A key path always names a file, "-" included.
  auto read = read_whole_input(path, kKeyFileLimit, files::Wipe::Yes, from);
  if (!read) return std::unexpected(Error::wrap_text("reading key " + display_path(path), read.error().text()));
  const Wiped content(std::move(*read));

  // The fixed-size span takes 32 bytes without checking, so callers must have tested the length
  // first, as both do.
  auto key_from = [](std::string_view seed) {
    return crypto::SigningKey::from_seed(
        std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(seed.data()), 32));
  };
  // Comes before any trimming or decoding, so a raw seed may begin or end with bytes that look
  // like white space. A raw seed followed by a line feed has 33 bytes and is treated as text.
  if (content.bytes.size() == 32) return key_from(content.bytes);

  // `text` is a view into `content`, which must outlive it. Bytes that are not UTF-8 are replaced
  // by empty text.
  const std::string_view text =
      unicode::is_valid_utf8(content.bytes) ? unicode::trim(content.bytes) : std::string_view();
  const std::string wrong_length = display_path(path) + " must contain exactly 32 key bytes";
  Wiped<> seed;
  // Hex has to be tried first: 64 hexadecimal digits are also base64 characters and would decode
  // to 48 bytes, failing the length check below.
  if (auto decoded = hex::decode(text)) {
    seed.bytes = std::move(*decoded);
  } else if (auto b64 = base64::decode(text)) {
    seed.bytes = std::move(*b64);
  } else {
    return std::unexpected(Error(display_path(path) + " must contain raw, hex, or base64 32-byte seed"));
  }
  // Catches text that decodes to another length, such as 62 hexadecimal digits giving 31 bytes.
  if (seed.bytes.size() != 32) return std::unexpected(Error(wrong_length));
  return key_from(seed.bytes);
}

std::expected<std::string, files::ReadFailure> read_whole_input(const std::optional<Path>& path, std::size_t limit,
                                                                files::Wipe wipe, std::optional<files::FileId>* from) {
  auto input = open_input(path);
  if (!input) return std::unexpected(files::ReadFailure::system(input.error()));
  // Taken from the open descriptor, not the path, so it identifies the file being read even if the
  // path is replaced meanwhile. It is set before the read and so also when the read fails; a
  // failed open leaves it untouched.
  if (from != nullptr) *from = files::file_id(input->fd());
  return files::read_to_end(input->fd(), limit, wipe);
}

}  // namespace varnel::cli
