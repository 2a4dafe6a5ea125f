/*
 * Invokes the record implementation macro for the report and its check entries.
 */
#include "schemas/verification_report/verification_report_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(VerificationReportV1_Check)
VARNEL_RECORD_IMPL(VerificationReportV1)

}  // namespace varnel::schemas
