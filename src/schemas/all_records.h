/*
 * Gathers the record types into one type-level list, AllRecords, which templates can expand to
 * handle each record without naming it. The includes bring in the types, some of them indirectly:
 * the activation candidate's parts have no include line here and arrive through headers that do.
 * Where a record has both a raw struct and a Checked alias, as AttestationV3 does, the list holds
 * the alias, so code run over it meets the checked form. Nothing is executed or stored here; a new
 * entry needs its type declared by some included header and its name added to the pack.
 */
#pragma once
// Every generated record type, in family order: the shared record tests and the record fuzz target run
// over this list. A new record joins here when it lands.

#include "schemas/activation/activation_bundle_v1.h"
#include "schemas/attestation_v3/attestation_v3.h"
#include "schemas/attestation_v3/receipt_record_v3.h"
#include "schemas/authorization/activation_actor_authorization_v1.h"
#include "schemas/authorization/charter_target_v1.h"
#include "schemas/authorization/governance_authorization_source_v1.h"
#include "schemas/authorization/standard_charter_provenance_v1.h"
#include "schemas/config_revision/active_config_revision_v1.h"
#include "schemas/config_revision/capability_status_coordinate_v1.h"
#include "schemas/config_revision/config_change_v1.h"
#include "schemas/config_revision/config_revision_v1.h"
#include "schemas/control_catalog/availability.h"
#include "schemas/control_catalog/categories.h"
#include "schemas/control_catalog/control.h"
#include "schemas/control_catalog/control_catalog_v1.h"
#include "schemas/control_catalog/data_restrictions.h"
#include "schemas/control_catalog/documentation.h"
#include "schemas/control_catalog/references.h"
#include "schemas/drift/drift_baseline_v1.h"
#include "schemas/entitlement/entitlement_binding_v1.h"
#include "schemas/entitlement/entitlement_grant_subjects_v1.h"
#include "schemas/entitlement/entitlement_grant_v1.h"
#include "schemas/entitlement/entitlement_status_v1.h"
#include "schemas/execution/action_sets.h"
#include "schemas/execution/channel_set.h"
#include "schemas/execution/execution.h"
#include "schemas/execution/required_model_role.h"
#include "schemas/parameters/bounds_and_labels.h"
#include "schemas/parameters/config_path_rule_v1.h"
#include "schemas/parameters/parameter_definition.h"
#include "schemas/parameters/policy_value_v2.h"
#include "schemas/receipt_mint_result/receipt_mint_result_v2.h"
#include "schemas/signatures/role_bound_signature_v1.h"
#include "schemas/signatures/signature_role_v1.h"
#include "schemas/signatures/signature_set_v1.h"
#include "schemas/verification_report/verification_report_v1.h"

namespace varnel::schemas {

// An empty template whose parameter pack is its whole content; an object of it holds no records.
// Code gets the types back by partial specialization or by deducing Records from a RecordList
// argument, and sees them in the order written below. The template doesn't reject repeats, so a
// type entered twice would be handled twice, and an alias counts as the type it names. Some
// entries are the structs themselves, such as ControlPlaneResultsV3_Determination, while others,
// such as ControlPlaneResultsV3_Gap, are Checked wrappers, so code over the list must work with
// both.
template <class... Records>
struct RecordList {};

using AllRecords = RecordList<
    // signatures
    SignatureRoleV1, RoleBoundSignatureV1, SignatureSetV1,
    // attestation_v3
    AttestationV3, AttestationV3_Source, AttestationV3_Configuration, AttestationV3_Trace, AttestationV3_Inference,
    AttestationV3_Review, AttestationV3_Sampling, AttestationV3_Event, AttestationV3_NetworkReference,
    EvidenceCommitmentV3, ControlPlaneResultsV3, ControlPlaneResultsV3_Determination, ControlPlaneResultsV3_Accounting,
    ControlPlaneResultsV3_Gap, ControlPlaneResultsV3_Control, ControlPlaneResultsV3_Finding,
    ControlPlaneResultsV3_DriftAction, ReceiptRecordV3, ReceiptRecordV3_Consistency, EvidencePayloadV3,
    // receipt_mint_result
    SignedTreeHeadV2, InclusionProof, ReceiptMintResultV2,
    // authorization
    CharterTargetV1, GovernanceAuthorizationSourceV1, ActivationActorAuthorizationV1, StandardCharterProvenanceV1,
    // entitlement
    EntitlementStatusCoordinateV1, EntitlementStatusChainAnchorV1, EntitlementGrantV1_EntitlementGrantControlSubject,
    EntitlementGrantV1_EntitlementGrantControlActionSubject, EntitlementGrantV1_EntitlementGrantDriftRecipeSubject,
    EntitlementGrantV1_EntitlementGrantEvidencePolicySubject,
    EntitlementGrantV1_EntitlementGrantEvaluationPolicySubject, EntitlementGrantV1_EntitlementGrantModelRoleSubject,
    EntitlementGrantV1_EntitlementGrantModelPackSubject, EntitlementGrantV1_EntitlementGrantModelManifestSubject,
    EntitlementGrantV1, EntitlementBindingV1,
    // config_revision
    CapabilityStatusCoordinateV1, ConfigChangeV1, ConfigRevisionReasonCodeV1, ConfigRevisionV1, ActiveConfigRevisionV1,
    // parameters
    PolicyValueV2_BooleanValue, PolicyValueV2_IntegerValue, PolicyValueV2_FixedDecimalValue, PolicyValueV2_EnumValue,
    PolicyValueV2_StringValue, PolicyValueV2_ArrayValue, PolicyValueV2_DurationValue, PolicyValueV2_PathValue,
    PolicyValueV2, ControlCatalogV1_IntegerBounds, ControlCatalogV1_FixedDecimalBounds,
    ControlCatalogV1_AllowedValueSet, ControlCatalogV1_ValueLabel, ConfigPathRuleV1,
    ControlCatalogV1_ParameterDefinition,
    // execution
    ControlCatalogV1_ChannelSet, ControlCatalogV1_InlineChannelActions, ControlCatalogV1_ReviewChannelActions,
    ControlCatalogV1_AdvisoryChannelActions, ControlCatalogV1_InlineActionSet, ControlCatalogV1_ReviewActionSet,
    ControlCatalogV1_AdvisoryActionSet, ControlCatalogV1_RequiredModelRole, ControlCatalogV1_Execution,
    // drift
    DriftBaselineSourceV1, DriftBaselineV1,
    // activation
    ActivationCandidateV1_ActivationCandidateTarget, ActivationCandidateV1_ActivationCandidateConfiguration,
    ActivationCandidateV1_ActivationCandidatePolicy, ActivationCandidateV1_ActivationCandidateCharter,
    ActivationCandidateV1_ActivationCandidateInterpretation, ActivationCandidateV1_ActivationCandidateEnforcementPlan,
    ActivationCandidateV1_ActivationCandidateCapabilityCoordinate,
    ActivationCandidateV1_ActivationCandidateCapabilitySnapshot,
    ActivationCandidateV1_ActivationCandidateCapabilityStatusCoordinate,
    ActivationCandidateV1_ActivationCandidateCapabilityStatus,
    ActivationCandidateV1_ActivationCandidateRuntimeDependencies, ActivationCandidateV1_ActivationCandidateCatalogs,
    ActivationCandidateV1, ActivationBundleV1_ActivationBundleReadiness,
    ActivationBundleV1_ActivationBundleRevisionApproval, ActivationBundleV1,
    // control_catalog
    ControlCatalogV1_Category, ControlCatalogV1_Availability, ControlCatalogV1_DataRestrictions,
    ControlCatalogV1_PinnedCatalogReference, ControlCatalogV1_RequirementClass, ControlCatalogV1_Documentation,
    ControlCatalogV1_Control, ControlCatalogV1,
    // verification_report
    VerificationReportV1_Check, VerificationReportV1>;

}  // namespace varnel::schemas
