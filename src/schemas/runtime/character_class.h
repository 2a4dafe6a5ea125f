#pragma once
// The named character classes that string members must follow. ASCII-only byte tests: any byte of a
// non-ASCII character fails every class, and no class admits the empty text.

#include <string_view>

namespace varnel::schemas {

// True when `text` belongs to the class named `class_name`, one of: identifier, reference, version,
// config_path, git_commit_sha, hmac_sha256_commitment, archive_relative_path, request_signal_header,
// activation_id, activation_operation_id, config_revision_id, charter_interpretation_id,
// charter_draft_id. An unknown class name admits nothing.
bool lorim_character_class(std::string_view class_name, std::string_view text) noexcept;

// `prefix` followed by one or more letters, digits, "-", ".", ":" or "_".
bool lorim_prefixed_identifier(std::string_view text, std::string_view prefix) noexcept;

}  // namespace varnel::schemas
