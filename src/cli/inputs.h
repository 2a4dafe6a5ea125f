#pragma once
// The readers every handler takes its inputs through, so that one path convention, one set of limits,
// one set of error texts and one seed format hold for all subcommands. Inputs are read whole.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/output.h"
#include "core/crypto.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/json/document.h"
#include "platform/json/value.h"

namespace varnel::cli {

// The most bytes `read_verification_input` and the pinned trust-anchor manifest accept; one more is
// refused with kVerificationInputTooLarge.
inline constexpr std::size_t kVerificationInputLimit = 2'097'152;
inline constexpr std::string_view kVerificationInputTooLarge = "verification input exceeds byte limit";

// The most bytes a seed or key file may hold. A real one holds 32 raw bytes, or 64 hexadecimal or 44
// base64 characters and some white space; a longer file (an endless device, a file named by mistake)
// fails as a read failure with the system's text of EFBIG, before it can exhaust memory.
inline constexpr std::size_t kKeyFileLimit = 64 * 1024;

inline constexpr std::string_view kConfigUnreadableCode = "config_unreadable";
inline constexpr std::string_view kConfigUnreadableMessage = "runtime configuration identity check failed";

// Whether an input path names standard input: absent, or "-" compared component by component (so "-/"
// also does, "./-" does not).
bool names_stdin(const std::optional<Path>& path);

// A path as messages show it: bytes that are not UTF-8 become U+FFFD.
std::string display_path(std::string_view path);

// A JSON document by the general reader. Errors: "reading stdin", "reading {path}" (the system's error
// as cause; ENOMEM for an input too large for memory), "parsing JSON" (the reader's message as cause).
std::expected<json::Value, Error> read_json(const std::optional<Path>& path);

// The same input with the same errors, read as a document that can only be canonicalised, so that no
// Value is built. The document points into `bytes`, which the caller keeps alive.
std::expected<json::Document, Error> read_json_document(const std::optional<Path>& path, files::InputBytes& bytes);

// The raw bytes of a configuration file; any failure is the "config_unreadable" refusal.
std::expected<std::string, CommandRefusal> read_config_bytes(const std::optional<Path>& path);

// At most kVerificationInputLimit bytes. Errors: "reading {path}" (open), "reading verification input"
// (read), "verification input exceeds byte limit".
std::expected<std::string, Error> read_verification_input(const std::optional<Path>& path);

// The cause of a text input that is not UTF-8.
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// Whole input as UTF-8 text, exactly as read. Errors: "reading stdin" or "reading {path}", with the
// system's error or kInvalidUtf8 as cause.
std::expected<std::string, Error> read_text(const std::optional<Path>& path);

// An Ed25519 signing key from a seed file (never standard input) of at most kKeyFileLimit bytes:
// exactly 32 bytes are the raw seed; otherwise hex, then standard base64, of the trimmed text, which
// must decode to 32 bytes. `from`, when given, receives the identity of the file read.
std::expected<crypto::SigningKey, Error> load_signing_key(const Path& path,
                                                          std::optional<files::FileId>* from = nullptr);

// The whole input that `path` names, or standard input for none, at most `limit` bytes, read as
// files::read_to_end reads; a failure to open it is a system error too. `from`, when given, receives the
// identity of the file read. Every input of the program is opened here or by the readers above, so that
// each joins the run's files (cli/run_files.h), and nothing is printed into it.
std::expected<std::string, files::ReadFailure> read_whole_input(const std::optional<Path>& path, std::size_t limit,
                                                                files::Wipe wipe = files::Wipe::No,
                                                                std::optional<files::FileId>* from = nullptr);

}  // namespace varnel::cli
