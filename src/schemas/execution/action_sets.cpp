// The records are told once as templates over the action family (action_sets.h); their code is
// instantiated here for the three families.

#include "schemas/execution/action_sets.h"

namespace varnel::schemas {

VARNEL_RECORD_TEMPLATE_IMPL(ControlCatalogV1_ChannelActionsUnchecked)
VARNEL_RECORD_TEMPLATE_IMPL(ControlCatalogV1_ActionSetUnchecked)

template struct ControlCatalogV1_ChannelActionsUnchecked<InlineActionFamily>;
template struct ControlCatalogV1_ChannelActionsUnchecked<ReviewActionFamily>;
template struct ControlCatalogV1_ChannelActionsUnchecked<AdvisoryActionFamily>;
template struct ControlCatalogV1_ActionSetUnchecked<InlineActionFamily>;
template struct ControlCatalogV1_ActionSetUnchecked<ReviewActionFamily>;
template struct ControlCatalogV1_ActionSetUnchecked<AdvisoryActionFamily>;

}  // namespace varnel::schemas
