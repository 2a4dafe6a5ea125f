// The verification context: the context file read strictly into its owned form, and the borrowed form the
// report builder reads, with now_ns parsed as decimal nanoseconds.

#include "report/verification_context.h"

#include <algorithm>

#include "report/parse_artifact.h"

namespace varnel::receipt_record::report {

VARNEL_RECORD_IMPL(OwnedVerificationContext)

std::expected<OwnedVerificationContext, std::string> OwnedVerificationContext::from_json(std::string_view bytes) {
  // The reader's error goes back bare; only errors in the record's shape get the context prefix
  // below.
  auto value = parse_artifact(bytes);
  if (!value) return std::unexpected(std::move(value.error()));
  auto context = read_from_value(std::move(*value));
  if (!context) return std::unexpected(std::string(kInvalidContext) + context.error());
  return std::move(*context);
}

namespace {

// The view points into the owned string, so that string must stay alive and unchanged while the
// view is used.
std::optional<std::string_view> borrow(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

// The result holds views and a pointer into this object, so it must not be called on a temporary
// whose result is kept.
std::expected<VerificationContext, std::string> OwnedVerificationContext::as_context() const {
  VerificationContext context;
  if (now_ns) {
    // Digits are tested first to keep the two errors apart: "", "-5" and "1e9" are not decimal,
    // while a text of digits alone that the parser refuses is out of range.
    const bool digits = !now_ns->empty() && std::ranges::all_of(*now_ns, [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return std::unexpected(std::string(kNowNotDecimal));
    const std::optional<u128> t = parse_decimal_digits(*now_ns);
    if (!t) return std::unexpected(std::string(kNowOutOfRange));
    context.now_ns = *t;
  }
  context.expected_tenant = borrow(expected_tenant);
  context.expected_deployment = borrow(expected_deployment);
  context.expected_environment = borrow(expected_environment);
  context.expected_hash = borrow(expected_hash);
  context.registry_min_version = registry_min_version;
  context.lineage = lineage ? &*lineage : nullptr;
  return context;
}

}  // namespace varnel::receipt_record::report
