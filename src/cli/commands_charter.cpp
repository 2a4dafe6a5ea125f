// charter-policy-document: the signed default charter, which this build does not have yet.

#include "cli/commands.h"

namespace varnel::cli {

Outcome run(const cmd::CharterPolicyDocument&) { return std::unexpected(not_available("charter-policy-document")); }

}  // namespace varnel::cli
