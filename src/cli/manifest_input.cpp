/*
 * Turns a manifest path and a digest pin into an anchor set, stopping at the first step that
 * fails: pin present, file read, digest equal, JSON accepted, self-signature verified. The file is
 * read once, and the bytes that were hashed are the ones parsed, so it cannot change between check
 * and use. The path goes straight to read_whole_input, so "-" names a file here.
 */
#include "cli/manifest_input.h"

#include "cli/inputs.h"
#include "core/crypto.h"
#include "platform/files.h"
#include "platform/unicode.h"

namespace varnel::cli {

std::expected<std::optional<trust_anchor::TrustAnchorSet>, Error> load_pinned_anchor_set(
    const std::optional<Path>& manifest, const std::optional<std::string>& pin) {
  // Success with no set, whether or not a pin was given.
  if (!manifest) return std::nullopt;
  const std::string shown = display_path(*manifest);
  // An absent pin and one of white space alone both end up empty and get the same error.
  const std::string_view trimmed = pin ? unicode::trim(*pin) : std::string_view();
  if (trimmed.empty()) {
    return std::unexpected(Error("trust-anchor manifest " + shown +
                                 " requires a digest pin (--anchor-sha256); the pin is the root of trust and cannot "
                                 "be omitted"));
  }
  // Lower-cased because the comparison below is plain text equality.
  std::string expected(trimmed);
  for (char& c : expected)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  // Within the bound of every verification input, as on the report road, so that an endless file
  // named by mistake cannot exhaust memory.
  auto bytes = read_whole_input(*manifest, kVerificationInputLimit);
  if (!bytes && bytes.error().is_over_limit()) return std::unexpected(Error(std::string(kVerificationInputTooLarge)));
  if (!bytes) return std::unexpected(Error::wrap_text("reading trust-anchor manifest " + shown, bytes.error().text()));
  const std::string digest = crypto::sha256_hex(*bytes);
  if (digest != expected) {
    return std::unexpected(
        Error("trust-anchor manifest " + shown + " digest pin mismatch: expected " + expected + ", got " + digest));
  }
  // Parsed only after the digest matched, so the JSON reader never sees bytes that the pin does
  // not cover.
  auto set = trust_anchor::TrustAnchorSet::from_json(*bytes);
  if (!set) return std::unexpected(Error("trust-anchor manifest " + shown + ": " + set.error()));
  if (auto ok = set->verify_self_signature(); !ok)
    return std::unexpected(Error("trust-anchor manifest " + shown + ": " + ok.error()));
  return std::move(*set);
}

}  // namespace varnel::cli
