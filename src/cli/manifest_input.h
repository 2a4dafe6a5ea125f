#pragma once
// Reading a trust-anchor manifest the only way the program trusts one: against the SHA-256 pin of its
// exact bytes, checked before the bytes are read as JSON, then with its self-signature checked.

#include <expected>
#include <optional>
#include <string>

#include "cli/command.h"
#include "platform/error.h"
#include "trust/trust_anchor.h"

namespace varnel::cli {

// No set without a manifest path. With one, the pin (surrounding white space and letter case ignored)
// must equal the SHA-256 of the file's bytes, of which there may be kVerificationInputLimit. Errors: the
// missing-pin message, "reading trust-anchor manifest {path}" (the system's error as cause), a longer
// file as a verification input ("verification input exceeds byte limit"), the pin-mismatch message, and
// "trust-anchor manifest {path}: " followed by the reader's or the self-signature check's message.
std::expected<std::optional<trust_anchor::TrustAnchorSet>, Error> load_pinned_anchor_set(
    const std::optional<Path>& manifest, const std::optional<std::string>& pin);

}  // namespace varnel::cli
