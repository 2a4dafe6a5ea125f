// The trust-anchor manifest reader: any bytes give a manifest or a message; a manifest read is looked
// into as the verifier does, and its written form reads back as the same manifest.

#include "trust/trust_anchor.h"
#include "fuzz_support.h"
#include "platform/json/writer.h"

using namespace varnel;
using trust_anchor::TrustAnchorSet;

VARNEL_FUZZ_ENTRY(trust_anchor) {
  auto set = TrustAnchorSet::from_json(fuzz::text_of(data, size));
  if (!set) return 0;
  (void)set->verify_self_signature();
  for (const trust_anchor::TrustAnchor& anchor : set->anchors) {
    (void)set->resolve(anchor.public_key, trust_anchor::kAllRoles);
  }
  auto form = TrustAnchorSet::to_value(*set);
  fuzz::require(form.has_value(), "a manifest read is written");
  auto again = TrustAnchorSet::from_json(json::write_compact(*form));
  fuzz::require(again.has_value(), "a written manifest reads back");
  fuzz::require(*again == *set, "a written manifest reads back as the same manifest");
  return 0;
}
