// trust-manifest-from-pubkeys and trust-manifest-from-seeds: build, seal and atomically write a
// role-bound trust-anchor manifest, and report its anchors and its pin through the result envelope. The
// manifest never replaces a file the command read (a seed, standard input's included, or the registry).

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <vector>

#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/manifest_input.h"
#include "cli/out_file.h"
#include "cli/output.h"
#include "core/crypto.h"
#include "governance/charter_policy_document.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/hex.h"
#include "platform/output_file.h"
#include "platform/secret.h"
#include "platform/unicode.h"
#include "trust/trust_anchor_build.h"

namespace varnel::cli {
namespace {

namespace tab = trust_anchor_build;

// Either the value or the refusal, code and message together, that the handlers hand on to the
// envelope.
template <class T>
using Refused = std::expected<T, CommandRefusal>;

constexpr std::string_view kPubkeyMalformed = "pubkey_malformed";
constexpr std::string_view kPubkeyPlaceholder = "pubkey_placeholder";
constexpr std::string_view kPubkeyAllZero = "pubkey_all_zero";
constexpr std::string_view kSeedUnreadable = "seed_unreadable";
constexpr std::string_view kSeedMalformed = "seed_malformed";
constexpr std::string_view kRegistryUnreadable = "registry_unreadable";
constexpr std::string_view kCharterReleasePubkeyMalformed = "charter_release_pubkey_malformed";

// The most bytes a signer registry may hold, the bound of the interim key registry.
constexpr std::size_t kSignerRegistryLimit = 2'097'152;

// The name the temporary file borrows when --out ends in no usable file name.
constexpr std::string_view kDefaultManifestName = "trust-anchors.v1.json";
constexpr mode_t kManifestMode = 0644;

std::unexpected<CommandRefusal> refuse(std::string_view code, std::string message) {
  return std::unexpected(CommandRefusal{code, std::move(message)});
}
// Errors of the manifest builder keep their own code, unlike those given one of the codes above.
CommandRefusal refusal(const tab::ManifestBuildError& e) { return CommandRefusal{e.code(), e.message}; }

// Empty text, "REPLACE" anywhere in capitals, or the whole word "placeholder" in any ASCII case
// counts: "REPLACE_ME" and "PlaceHolder" match, while "replace_me" goes on to be decoded. Only the
// input is lowercased, so kPlaceholder must stay lowercase.
bool is_placeholder(std::string_view text) {
  constexpr std::string_view kPlaceholder = "placeholder";
  if (text.empty() || text.find("REPLACE") != std::string_view::npos) return true;
  return text.size() == kPlaceholder.size() && std::ranges::equal(text, kPlaceholder, [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// 32 key bytes from hexadecimal or standard base64 text. Beyond length and all-zero, the key must be a
// curve point of large order: under a small-order key a forged signature verifies for any message.
Refused<std::string> parse_pubkey_flexible(std::string_view option_text) {
  const std::string_view text = unicode::trim(option_text);
  if (is_placeholder(text)) return refuse(kPubkeyPlaceholder, "public key is missing or still a placeholder");
  std::string key;
  // Hexadecimal is tried first and taken only at 32 bytes, which is 64 digits. Other text falls
  // through to base64, where 32 bytes take 44 characters with padding. Sixty hexadecimal digits
  // give 30 bytes here, then 45 as base64, and are refused for length.
  if (auto decoded = hex::decode(text); decoded && decoded->size() == 32) {
    key = std::move(*decoded);
  } else {
    auto b64 = base64::decode(text);
    if (!b64) return refuse(kPubkeyMalformed, "public key is neither valid hex nor base64");
    if (b64->size() != 32) return refuse(kPubkeyMalformed, "public key must decode to exactly 32 bytes");
    key = std::move(*b64);
  }
  // Tested before the curve checks so that it keeps its own code: all zero bytes also encode a
  // small-order point and would otherwise be refused as malformed.
  if (std::ranges::all_of(key, [](char c) { return c == 0; }))
    return refuse(kPubkeyAllZero, "public key cannot be all zero bytes");
  auto point = crypto::VerifyingKey::from_bytes(key);
  if (!point) return refuse(kPubkeyMalformed, "public key does not decode to an Ed25519 curve point");
  if (point->has_small_order()) {
    return refuse(kPubkeyMalformed, "public key is a small-order Ed25519 point, under which forged signatures verify");
  }
  // The decoded bytes are returned as given; the point was needed only for the checks.
  return key;
}

// Whatever the builder's reason, the refusal carries the code seed_malformed and only the message
// is kept.
Refused<crypto::SigningKey> key_from_seed_text(std::string_view text) {
  auto key = tab::signing_key_from_seed_text(text);
  if (!key) return refuse(kSeedMalformed, std::move(key.error().message));
  return std::move(*key);
}

// The files a command read, by the option that named each: the manifest may replace none of them.
struct InputFile {
  // A view, not a copy: the callers pass string literals, which outlive the list. Text built at
  // run time would dangle.
  std::string_view option;
  // The file's identity rather than its path, since the output is compared with the file and not
  // with how the option spelled it.
  files::FileId id;
};
using InputFiles = std::vector<InputFile>;

std::vector<files::FileId> ids_of(const InputFiles& inputs) {
  std::vector<files::FileId> ids;
  for (const InputFile& input : inputs) ids.push_back(input.id);
  return ids;
}

// Does nothing when the read gave no identity, so the list holds only files that can be compared.
void note_input(InputFiles& inputs, std::string_view option, const std::optional<files::FileId>& id) {
  if (id) inputs.push_back({option, *id});
}

// The file a seed option names: none for "-", standard input (the manifest-signing seed only).
std::optional<Path> seed_file(const std::string& source) {
  return source == "-" ? std::nullopt : std::optional<Path>(source);
}

// A seed from the file at `path`, or from standard input without one; at most kKeyFileLimit bytes. The
// file read, standard input's included, joins `inputs` under `option`.
Refused<crypto::SigningKey> read_seed(const std::optional<Path>& path, std::string_view option, InputFiles& inputs) {
  // Names the source at the head of both refusals below, and never any seed content.
  const std::string context = path ? "reading seed " + display_path(*path) : std::string("reading seed from stdin");
  std::optional<files::FileId> from;
  auto bytes = read_whole_input(path, kKeyFileLimit, files::Wipe::Yes, &from);
  note_input(inputs, option, from);
  if (!bytes) return refuse(kSeedUnreadable, context + ": " + bytes.error().text());
  const Wiped seed(std::move(*bytes));
  // Text that is not UTF-8 is refused as unreadable, before the seed parser sees it;
  // seed_malformed is left for text that decodes but is no seed.
  if (!unicode::is_valid_utf8(seed.bytes)) return refuse(kSeedUnreadable, context + ": " + std::string(kInvalidUtf8));
  return key_from_seed_text(seed.bytes);
}

// A seed from the file at `path`; "-" is a file name here.
Refused<crypto::SigningKey> read_seed_key_path(const Path& path, std::string_view option, InputFiles& inputs) {
  // The path goes in as a present optional, so read_seed never turns to standard input here.
  return read_seed(path, option, inputs);
}

// A seed from standard input when `source` is exactly "-", else from the file it names.
Refused<crypto::SigningKey> read_seed_key(const std::string& source, std::string_view option, InputFiles& inputs) {
  return read_seed(seed_file(source), option, inputs);
}

// An absent option is a success holding no registry, not a refusal. A failed read is refused as
// registry_unreadable, while content the parser rejects keeps the parser's own code.
Refused<std::optional<tab::SignerRegistry>> load_registry_opt(const std::optional<Path>& path, InputFiles& inputs) {
  if (!path) return std::nullopt;
  std::optional<files::FileId> from;
  auto bytes = read_whole_input(*path, kSignerRegistryLimit, files::Wipe::No, &from);
  note_input(inputs, "--signer-registry", from);
  if (!bytes)
    return refuse(kRegistryUnreadable, "reading signer registry " + display_path(*path) + ": " + bytes.error().text());
  auto registry = tab::SignerRegistry::from_json(*bytes);
  if (!registry) return std::unexpected(refusal(registry.error()));
  return std::move(*registry);
}

// The option is only a switch: the key comes from charter_release_public_key, so the caller can
// ask for this anchor but not choose its key.
Refused<std::optional<std::string>> pinned_charter_release_pubkey(bool wanted) {
  if (!wanted) return std::nullopt;
  auto key = charter_policy_document::charter_release_public_key();
  if (!key) return refuse(kCharterReleasePubkeyMalformed, key.error().to_string());
  return std::string(crypto::as_chars(*key));
}

// Keeps two cases apart: no option gives an empty optional and the run goes on, while an option
// with a bad key is refused.
Refused<std::optional<std::string>> optional_pubkey(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto key = parse_pubkey_flexible(*text);
  if (!key) return std::unexpected(std::move(key.error()));
  return std::move(*key);
}

// The seed counterpart of optional_pubkey: the seed is read and noted in `inputs`, but only its
// public key leaves this function.
Refused<std::optional<std::string>> optional_seed_pubkey(const std::optional<Path>& path, std::string_view option,
                                                         InputFiles& inputs) {
  if (!path) return std::nullopt;
  auto key = read_seed_key_path(*path, option, inputs);
  if (!key) return std::unexpected(std::move(key.error()));
  return std::string(crypto::as_chars(key->public_key()));
}

// Shared last step of both commands. The order matters: the bytes are made before the disk is
// touched, the output is opened before it can be compared with the inputs, and the success object
// is built only once the write has succeeded.
EnvelopeResult write_manifest_and_envelope(const tab::TrustAnchorSet& manifest, const Path& out,
                                           const InputFiles& inputs) {
  auto bytes = tab::stable_manifest_bytes(manifest);
  if (!bytes) return refusal(bytes.error());
  if (auto made = make_folders_of(out); !made)
    return CommandRefusal{kWriteFailed, made.error().message() + ": " + first_cause(made.error())};
  auto file = open_output(out, kDefaultManifestName);
  if (!file) return CommandRefusal{kWriteFailed, file.error().message() + ": " + first_cause(file.error())};
  // The manifest written over one of the command's own inputs would destroy that seed or registry while
  // reporting success: refused, compared with the file the write would really replace.
  for (const InputFile& input : inputs) {
    // Checked here, ahead of the write, because this loop still knows which option named the file
    // and can say so; write_output below gets the bare ids.
    if (file->writes_over(input.id)) {
      return CommandRefusal{kWriteFailed, "refusing to write the manifest over the input file " + display_path(out) +
                                              " (" + std::string(input.option) + ")"};
    }
  }
  if (auto written = write_output(*file, *bytes, files::FileMode::exactly(kManifestMode), ids_of(inputs)); !written)
    return CommandRefusal{kWriteFailed, written.error().message() + ": " + first_cause(written.error())};

  json::Array anchors;
  for (const tab::TrustAnchor& a : manifest.anchors) {
    json::Value entry = json::Value::object();
    entry.set("key_id", json::Value::string(a.key_id));
    entry.set("public_key", json::Value::string(a.public_key));
    entry.set("role", json::Value::string(std::string(trust_anchor::json_name(a.role))));
    anchors.push_back(std::move(entry));
  }
  json::Value success = json::Value::object();
  success.set("anchors", json::Value::array(std::move(anchors)));
  success.set("ok", json::Value::boolean(true));
  success.set("path", json::Value::string(display_path(out)));
  // The pin is the hash of the very bytes written, so it must be taken from `bytes` and not from a
  // fresh serialization or the anchors listed above.
  success.set("sha256", json::Value::string(crypto::sha256_hex(*bytes)));
  return success;
}

// The optional inputs both commands share, read after the deployment keys.
struct Extras {
  std::optional<tab::SignerRegistry> registry;
  tab::HostedKeys hosted;
  std::optional<std::string> charter_release;
};

// The files read join `inputs`.
EnvelopeResult from_pubkeys(const cmd::TrustManifestFromPubkeys& c, InputFiles& inputs) {
  // Exactly one witness option must be present. Both this and the parsing of the key come before
  // any file is read, so a bad witness key is refused first.
  if (c.witness_pubkey_hex && c.witness_pubkey)
    return CommandRefusal{kPubkeyMalformed, "pass exactly one of --witness-pubkey-hex / --witness-pubkey"};
  if (!c.witness_pubkey_hex && !c.witness_pubkey)
    return CommandRefusal{kPubkeyMalformed,
                          "a witness public key is required (--witness-pubkey or --witness-pubkey-hex)"};
  // Both options go through the same parser, so the choice of option does not change which
  // encodings are accepted.
  auto witness = parse_pubkey_flexible(c.witness_pubkey_hex ? *c.witness_pubkey_hex : *c.witness_pubkey);
  if (!witness) return witness.error();

  if (c.tovrin_seed && c.tovrin_pubkey)
    return CommandRefusal{kPubkeyMalformed, "pass exactly one of --tovrin-seed / --tovrin-pubkey"};
  if (!c.tovrin_seed && !c.tovrin_pubkey)
    return CommandRefusal{kPubkeyMalformed, "an tovrin key is required (--tovrin-pubkey or --tovrin-seed)"};
  // The checks above leave exactly one option set, so the helper chosen always has a value to work
  // on and a success never holds an empty optional. The seed form also adds its file to `inputs`.
  auto tovrin =
      c.tovrin_seed ? optional_seed_pubkey(c.tovrin_seed, "--tovrin-seed", inputs) : optional_pubkey(c.tovrin_pubkey);
  if (!tovrin) return tovrin.error();

  // The one key here that must be a seed, since it signs the manifest; "-" reads it from standard
  // input.
  auto manifest_key = read_seed_key(c.manifest_seed, "--manifest-seed", inputs);
  if (!manifest_key) return manifest_key.error();

  Extras x;
  auto registry = load_registry_opt(c.signer_registry, inputs);
  if (!registry) return registry.error();
  x.registry = std::move(*registry);
  // The pairs hold pointers, so writing through `slot` fills x.hosted itself even though each pair
  // is a copy. An absent option leaves its slot empty, and the first bad key ends the command.
  for (auto [text, slot] : {std::pair{&c.binding_signer_pubkey, &x.hosted.binding_signer},
                            std::pair{&c.capability_issuer_pubkey, &x.hosted.capability_issuer},
                            std::pair{&c.mint_issuer_pubkey, &x.hosted.mint_issuer}}) {
    auto key = optional_pubkey(*text);
    if (!key) return key.error();
    *slot = std::move(*key);
  }
  auto charter = pinned_charter_release_pubkey(c.charter_release_anchor);
  if (!charter) return charter.error();
  x.charter_release = std::move(*charter);

  // The double dereference opens the result and then the optional, which the option checks
  // guarantee is filled. Witness and tovrin are both plain strings, so swapping them would still
  // compile.
  auto manifest = tab::build_from_pubkeys(*witness, **tovrin, *manifest_key, x.registry, x.hosted, x.charter_release);
  if (!manifest) return refusal(manifest.error());
  return write_manifest_and_envelope(*manifest, c.out, inputs);
}

EnvelopeResult from_seeds(const cmd::TrustManifestFromSeeds& c, InputFiles& inputs) {
  // Only this seed may come from standard input; the two below take "-" as a file name, so two
  // seeds can never compete for the same stream.
  auto manifest_key = read_seed_key(c.artifact_seed, "--artifact-seed", inputs);
  if (!manifest_key) return manifest_key.error();
  auto tovrin_key = read_seed_key_path(c.attest_seed, "--attest-seed", inputs);
  if (!tovrin_key) return tovrin_key.error();
  auto witness_key = read_seed_key_path(c.sarvek_seed, "--sarvek-seed", inputs);
  if (!witness_key) return witness_key.error();

  Extras x;
  auto registry = load_registry_opt(c.signer_registry, inputs);
  if (!registry) return registry.error();
  x.registry = std::move(*registry);
  // Works like the loop in from_pubkeys, but carries the option name too, because each seed file
  // read must be noted in `inputs` under the option that named it.
  for (auto [option, path, slot] :
       {std::tuple{"--binding-signer-seed", &c.binding_signer_seed, &x.hosted.binding_signer},
        std::tuple{"--capability-issuer-seed", &c.capability_issuer_seed, &x.hosted.capability_issuer},
        std::tuple{"--mint-issuer-seed", &c.mint_issuer_seed, &x.hosted.mint_issuer}}) {
    auto key = optional_seed_pubkey(*path, option, inputs);
    if (!key) return key.error();
    *slot = std::move(*key);
  }
  auto charter = pinned_charter_release_pubkey(c.charter_release_anchor);
  if (!charter) return charter.error();
  x.charter_release = std::move(*charter);

  // All three keys have the same type, so the compiler cannot catch a wrong order: manifest,
  // tovrin, witness, the reverse of build_from_pubkeys.
  auto manifest = tab::build_from_seeds(*manifest_key, *tovrin_key, *witness_key, c.independent, x.registry, x.hosted,
                                        x.charter_release);
  if (!manifest) return refusal(manifest.error());
  return write_manifest_and_envelope(*manifest, c.out, inputs);
}

}  // namespace

Outcome run(const cmd::TrustManifestFromPubkeys& c) {
  // Starts empty on each run, is filled as files are read, and is used at the end to keep the
  // manifest off them.
  InputFiles inputs;
  return emit_envelope(from_pubkeys(c, inputs));
}
Outcome run(const cmd::TrustManifestFromSeeds& c) {
  InputFiles inputs;
  // Refusals arrive as ordinary results, so success and refusal both go out through emit_envelope,
  // which also gives the outcome.
  return emit_envelope(from_seeds(c, inputs));
}

}  // namespace varnel::cli
