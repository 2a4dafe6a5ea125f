// The named character classes of string members: the byte test behind each class name, and the
// prefixed identifiers (act_, aop_, cr_, ci_, draft_).

#include "schemas/runtime/character_class.h"

#include <cstddef>

namespace varnel::schemas {
namespace {

// Explicit ranges keep the test independent of the locale. A byte above 0x7F falls outside both
// ranges whether char is signed or unsigned.
bool is_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_alnum(char c) noexcept { return is_letter(c) || is_digit(c); }
bool is_lower_hex(char c) noexcept { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// First character by `first`, every later one by `rest`.
template <class First, class Rest>
bool first_then(std::string_view text, First first, Rest rest) noexcept {
  // The empty test must come first: front() and substr(1) below both need at least one character.
  if (text.empty() || !first(text.front())) return false;
  for (char c : text.substr(1)) {
    if (!rest(c)) return false;
  }
  return true;
}

bool identifier_tail(char c) noexcept { return is_alnum(c) || c == '-' || c == '.' || c == ':' || c == '_'; }

// Gives true for empty text, so callers must fix the length themselves, as the two hex classes
// below do.
bool all_lower_hex(std::string_view text) noexcept {
  for (char c : text) {
    if (!is_lower_hex(c)) return false;
  }
  return true;
}

// Walks the text one slash-separated segment at a time. "a/b.txt" passes; "/a", "a//b", "a/../b"
// and "a/b/" do not.
bool archive_relative_path(std::string_view text) noexcept {
  if (text.empty() || text.front() == '/' || text.find("//") != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    const std::string_view segment = text.substr(start, slash == std::string_view::npos ? text.npos : slash - start);
    // A trailing slash leaves start at the end of the text, so the last segment is empty and is
    // refused here. Only the exact names "." and ".." are barred; a segment such as "a..b" passes.
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (char c : segment) {
      if (!is_alnum(c) && c != '.' && c != '-' && c != '_') return false;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool request_signal_header(std::string_view text) noexcept {
  static constexpr std::string_view kPrefix = "x-varnel-signal-";
  if (!text.starts_with(kPrefix)) return false;
  const std::string_view suffix = text.substr(kPrefix.size());
  // The limit covers the suffix alone: with the 16-character prefix, an accepted name has at most
  // 80 characters.
  if (suffix.empty() || suffix.size() > 64) return false;
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  return first_then(suffix, lower, [&](char c) { return lower(c) || is_digit(c) || c == '-'; });
}

}  // namespace

// The first character after the prefix may be any tail character, so "act_-1" passes, whereas the
// identifier class insists on a leading letter. The bare prefix "act_" is refused by the size
// comparison.
bool lorim_prefixed_identifier(std::string_view text, std::string_view prefix) noexcept {
  if (!text.starts_with(prefix) || text.size() == prefix.size()) return false;
  for (char c : text.substr(prefix.size())) {
    if (!identifier_tail(c)) return false;
  }
  return true;
}

bool lorim_character_class(std::string_view class_name, std::string_view text) noexcept {
  // Refuses empty text before any class is chosen, so a class added below need not handle it.
  if (text.empty()) return false;
  if (class_name == "identifier") return first_then(text, is_letter, identifier_tail);
  if (class_name == "reference") {
    return first_then(text, is_alnum, [](char c) {
      return is_alnum(c) || c == '+' || c == '-' || c == '.' || c == '/' || c == ':' || c == '@' || c == '_';
    });
  }
  if (class_name == "version") {
    return first_then(text, is_digit,
                      [](char c) { return is_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_'; });
  }
  if (class_name == "config_path") {
    return first_then(text, is_letter,
                      [](char c) { return is_alnum(c) || c == '-' || c == '.' || c == '[' || c == ']' || c == '_'; });
  }
  if (class_name == "git_commit_sha") return (text.size() == 40 || text.size() == 64) && all_lower_hex(text);
  if (class_name == "hmac_sha256_commitment") {
    // 76 is the 12 characters of "hmac-sha256:" plus 64 hex digits. The size test runs first, so
    // substr(12) always leaves exactly 64 characters to examine.
    return text.size() == 76 && text.starts_with("hmac-sha256:") && all_lower_hex(text.substr(12));
  }
  if (class_name == "archive_relative_path") return archive_relative_path(text);
  if (class_name == "request_signal_header") return request_signal_header(text);
  if (class_name == "activation_id") return lorim_prefixed_identifier(text, "act_");
  if (class_name == "activation_operation_id") return lorim_prefixed_identifier(text, "aop_");
  if (class_name == "config_revision_id") return lorim_prefixed_identifier(text, "cr_");
  if (class_name == "charter_interpretation_id") return lorim_prefixed_identifier(text, "ci_");
  if (class_name == "charter_draft_id") return lorim_prefixed_identifier(text, "draft_");
  return false;
}

}  // namespace varnel::schemas
