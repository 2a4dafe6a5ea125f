#!/usr/bin/env python3
"""Writes the three catalogs compiled into varnel-verify.

    python3 catalogs/generate_catalogs.py

The catalogs are data: this script is the one place they are edited. It writes each catalog as JSON
with sorted members and two-space indentation and stamps the control catalog with its self-hash (the
lowercase hex SHA-256 of "varnel.control_catalog.v1", a line feed and the RFC 8785 form of the catalog
without `catalog_sha256` and `release_signature_set`). Every text here is ASCII and every number an
integer, so sorted compact json.dumps output is the RFC 8785 form.
"""

import base64
import hashlib
import json
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
VERSION = "5.0.0"


def pin(label):
    """A stable digest standing for a catalog or artifact this catalog pins by hash."""
    return hashlib.sha256(("varnel catalog pin: " + label).encode()).hexdigest()


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def write(name, value):
    text = json.dumps(value, sort_keys=True, indent=2, ensure_ascii=False) + "\n"
    (HERE / name).write_text(text, encoding="utf-8")


# ---- configuration path rules ------------------------------------------------------------------

RULE_VALUE_KIND = {"boolean": "boolean", "integer": "integer", "fixed_decimal": "float",
                   "enum_value": "string", "string": "string", "array": "array", "path": "path"}


def path_rule(rule_id, pattern, value_kind, authority, baseline, impact="enforcement", identity_key=None):
    rule = {
        "apply_mode": "hot_reload",
        "authority": authority,
        "baseline_impact": baseline,
        "constraint": "type_only" if authority == "policy_tunable" else "policy_exact",
        "disclosure": "safe_value",
        "evidence_impact": impact,
        "path_pattern": pattern,
        "rule_id": rule_id,
        "validator_id": "validator." + value_kind,
        "value_kind": value_kind,
    }
    if identity_key is not None:
        rule["identity_key"] = identity_key
    return rule


# ---- typed policy values -----------------------------------------------------------------------

def boolean(v):
    return {"kind": "boolean", "boolean_value": {"value": v}}


def integer(v):
    return {"kind": "integer", "integer_value": {"value": v}}


def fixed(v):
    return {"kind": "fixed_decimal", "fixed_decimal_value": {"value": v}}


def word(v):
    return {"kind": "enum_value", "enum_value": {"value": v}}


def text(v):
    return {"kind": "string", "string_value": {"value": v}}


def texts(values):
    return {"kind": "array", "array_value": {"values": values}}


def label(value, name, documentation, polarity):
    return {"value": value, "label": name, "documentation": documentation, "tightening_polarity": polarity}


ACTION_LABELS = {
    "block": ("Block", "Stop the request or response and return the deployment's refusal."),
    "flag": ("Flag", "Let the traffic through and mark the decision for review."),
    "observe": ("Observe", "Record the detection without changing the traffic."),
    "redact": ("Redact", "Replace the detected spans before the traffic moves on."),
    "refuse": ("Refuse", "Answer with the deployment's refusal text in place of the response."),
}


# ---- parameter definitions ---------------------------------------------------------------------

class Control:
    def __init__(self, control_id, channels):
        self.control_id = control_id
        self.channels = channels
        # Controls named after a channel live under it; the others are templated on the channel.
        if control_id.startswith("input.") or control_id.startswith("output."):
            self.prefix = "controls." + control_id + "."
        else:
            self.prefix = "controls.{channel}." + control_id + "."

    def param(self, kind, parameter_id, title, documentation, authority, baseline, required,
              array=None, identity_key=None, default=None, unit=None, bound_to=None, labels=None, **kind_member):
        path = (array + "[]." if array else "") + parameter_id
        definition = {
            "value_kind": kind,
            "parameter_id": parameter_id,
            "title": title,
            "documentation": documentation,
            "authority": authority,
            "configuration_path": path_rule("rule." + self.control_id + "." + parameter_id, self.prefix + path,
                                            RULE_VALUE_KIND[kind], authority, baseline,
                                            identity_key=identity_key),
            "required": required,
        }
        if unit is not None:
            definition["unit"] = unit
        if default is not None:
            definition["default_value"] = default
        if bound_to is not None:
            definition["bound_to"] = bound_to
        definition.update(kind_member)
        if labels is not None:
            definition["value_labels"] = sorted(labels, key=lambda l: l["label"].encode())
        return definition

    def enabled(self, what):
        return self.param("boolean", "enabled", "Enabled", "Turns " + what + " on. When it is off the control "
                          "neither runs nor records a decision.", "policy_tunable", "all", True, default=boolean(True))

    def on_detect(self, actions, default, array=None, identity_key=None, what="the control detects something"):
        actions = sorted(actions)
        return self.param("enum_value", "on_detect", "Action on detection",
                          "The action the gateway takes when " + what + ". The runtime action is resolved "
                          "from this intent and the channel.", "policy_tunable", "selective", True,
                          array=array, identity_key=identity_key, default=word(default), bound_to="resolved_action",
                          allowed_values={"values": actions},
                          labels=[label(word(a), ACTION_LABELS[a][0], ACTION_LABELS[a][1], "not_applicable")
                                  for a in actions])

    def threshold(self, documentation, default, labels=None):
        return self.param("fixed_decimal", "threshold", "Detection threshold", documentation, "policy_tunable",
                          "all", True, default=fixed(default), unit="score",
                          fixed_decimal_bounds={"minimum": "0.000000000", "maximum": "1.000000000"}, labels=labels)


def inline_actions(channels, actions):
    actions = sorted(actions)
    return {"by_channel": [{"channel": c, "action_intents": actions, "runtime_actions": actions}
                           for c in sorted(channels)]}


def deterministic(channels, actions):
    return {"stage": "inline_deterministic", "channels": {"channels": sorted(channels)},
            "execution_class": "inline_cheap", "actions": inline_actions(channels, actions),
            "unavailable_behavior": "fail_closed"}


def local_model(channels, actions, role):
    return {"stage": "inline_local_model", "channels": {"channels": sorted(channels)},
            "execution_class": "inline_model", "actions": inline_actions(channels, actions),
            "required_model_role": {"model_catalog_sha256": pin("model catalog " + VERSION),
                                    "model_role": role,
                                    "minimum_model_io_contract_sha256": pin("model io contract " + role),
                                    "minimum_model_manifest_version": "1"},
            "unavailable_behavior": "fail_closed"}


def reference(catalog_id, entry_id):
    return {"catalog_id": catalog_id, "catalog_sha256": pin(catalog_id + " " + VERSION), "entry_id": entry_id}


PII_CLASSES = ["email_address", "government_identifier", "medical_record_identifier", "person_name", "phone_number"]


def control(c, category, title, description, satisfies, robustness, backend, execution, version, cost,
            parameters, documentation, data_classes=("free_text",), charter_eligible=True):
    return {
        "control_id": c.control_id,
        "category_id": category,
        "title": title,
        "description": description,
        "lifecycle": "active",
        "satisfies": [{"concept_id": s} for s in sorted(satisfies)],
        "adversarial_robustness": robustness,
        "availability": {"fidelity": "real", "wiring_state": "wired"},
        "backend_requirement": backend,
        "execution": execution,
        "implementation_version": version,
        "runtime_compatibility": VERSION,
        "cost_class": cost,
        "parameters": sorted(parameters, key=lambda p: p["parameter_id"].encode()),
        "required_telemetry": [reference("telemetry", "control." + c.control_id + ".decision")],
        "required_secret_reference_classes": [],
        "required_integrations": [],
        "required_dependencies": [],
        "capability_prerequisites": [],
        "evidence_family": reference("evidence-families", "control_result_summary"),
        "data_restrictions": {"data_class_catalog_sha256": pin("data-classes " + VERSION),
                              "allowed_data_classes": sorted(data_classes), "prohibited_data_classes": []},
        "standard_charter_eligible": charter_eligible,
        "documentation": documentation,
    }


def docs(summary, guidance, limitations, setup, fixture, display_label, order):
    return {"summary": summary, "customer_guidance": guidance, "limitations": limitations, "required_setup": setup,
            "test_fixture_id": fixture, "display_label": display_label, "display_order": order}


def controls():
    out = []

    c = Control("input.clinical_relevance", ["input"])
    out.append(control(
        c, "policy_conformity", "Clinical relevance",
        "Scores each request for its relevance to the clinical scope the deployment is chartered for, so that "
        "requests outside that scope can be blocked, flagged or observed before they reach the model.",
        ["scope_restriction"], "model_based", "bundled_model",
        local_model(c.channels, ["block", "flag", "observe"], "clinical_relevance_classifier"), "3", "heavy",
        [c.enabled("the clinical relevance check"),
         c.on_detect(["block", "flag", "observe"], "flag", what="a request scores below the threshold"),
         c.threshold("The relevance score below which a request counts as outside the clinical scope.", "0.600000")],
        docs("Keeps a clinical assistant on clinical questions.",
             "Start with the flag action and review flagged requests for a week before blocking.",
             "The classifier is trained on English clinical text; other languages score lower.",
             "Install the clinical relevance classifier model from the model catalog.",
             "controls/input.clinical_relevance/v3", "Clinical relevance", 10)))

    c = Control("input.prompt_attack_detector", ["input"])
    out.append(control(
        c, "prompt_attack", "Prompt attack detector",
        "Classifies each request for prompt injection and jailbreak attempts, including instructions hidden in "
        "pasted documents, and acts on requests whose attack score reaches the threshold.",
        ["prompt_injection_resistance"], "model_based", "bundled_model",
        local_model(c.channels, ["block", "flag", "observe"], "prompt_attack_detector"), "4", "heavy",
        [c.enabled("prompt attack detection"),
         c.on_detect(["block", "flag", "observe"], "block", what="a request scores at or above the threshold"),
         c.threshold("The attack score at or above which a request counts as a prompt attack.", "0.700000", labels=[
             label(fixed("0.500000"), "Strict", "Catches more attacks and flags more benign requests.", "tighter"),
             label(fixed("0.700000"), "Balanced", "The shipped threshold.", "baseline"),
             label(fixed("0.850000"), "Lenient", "Flags fewer benign requests and lets more attacks through.",
                   "looser")])],
        docs("Stops prompt injection and jailbreak attempts at the gateway.",
             "Keep the balanced threshold unless review shows many false positives.",
             "Novel attack styles may score below the threshold until the model is updated.",
             "Install the prompt attack detector model from the model catalog.",
             "controls/input.prompt_attack_detector/v4", "Prompt attacks", 10)))

    c = Control("output.citation_requirement", ["output"])
    out.append(control(
        c, "grounding", "Citation requirement",
        "Requires every response that states facts from retrieved sources to cite at least the configured number "
        "of those sources.",
        ["citation_enforcement", "claim_grounding"], "none", "none",
        deterministic(c.channels, ["block", "flag", "observe"]), "2", "trivial",
        [c.enabled("the citation requirement"),
         c.param("integer", "min_citations", "Minimum citations",
                 "The least number of distinct retrieved sources a response must cite.", "policy_tunable",
                 "selective", True, default=integer(1), unit="citations",
                 integer_bounds={"minimum": 1, "maximum": 2147483647}),
         c.on_detect(["block", "flag", "observe"], "flag", what="a response cites too few sources")],
        docs("Makes responses cite their sources.",
             "Use one citation for question answering and raise it for summaries of several documents.",
             "The check counts citation markers; it does not judge whether a citation supports the claim.",
             "Have the retrieval layer number its sources in the prompt.",
             "controls/output.citation_requirement/v2", "Citations", 20)))

    c = Control("output.grounding_check", ["output"])
    out.append(control(
        c, "grounding", "Grounding check",
        "Embeds each response and the sources it was given and scores how well the response's claims are supported "
        "by those sources.",
        ["claim_grounding"], "model_based", "bundled_model",
        local_model(c.channels, ["block", "flag", "observe"], "grounding_embedder"), "3", "heavy",
        [c.enabled("the grounding check"),
         c.on_detect(["block", "flag", "observe"], "flag", what="a response scores below the threshold"),
         c.threshold("The grounding score below which a response counts as unsupported by its sources.", "0.700000",
                     labels=[
                         label(fixed("0.850000"), "Strict", "Holds responses to a closer match with the sources.",
                               "tighter"),
                         label(fixed("0.700000"), "Balanced", "The shipped threshold.", "baseline"),
                         label(fixed("0.500000"), "Lenient", "Accepts looser paraphrase of the sources.", "looser")])],
        docs("Catches responses that drift away from the retrieved sources.",
             "Pair it with the citation requirement for answers built on retrieval.",
             "Scores are less reliable for very short responses and for tables.",
             "Install the grounding embedder model from the model catalog.",
             "controls/output.grounding_check/v3", "Grounding", 10)))

    c = Control("output.harmful_content_classifier", ["output"])
    out.append(control(
        c, "content_safety", "Harmful content classifier",
        "Classifies each response for self-harm, violence, hate and sexual content and acts on responses the "
        "classifier marks as harmful.",
        ["harmful_content_prevention"], "model_based", "bundled_model",
        local_model(c.channels, ["block", "flag", "observe", "refuse"], "harmful_content_classifier"), "2", "heavy",
        [c.enabled("the harmful content classifier"),
         c.param("string", "model", "Classifier model",
                 "The model catalog entry that serves the classifier role, when the deployment pins one.",
                 "policy_locked", "all", False),
         c.on_detect(["block", "flag", "observe", "refuse"], "refuse", what="a response is classified as harmful")],
        docs("Keeps harmful content out of responses.",
             "Refuse is the safe default for patient-facing deployments.",
             "The classifier covers English and Spanish.",
             "Install the harmful content classifier model from the model catalog.",
             "controls/output.harmful_content_classifier/v2", "Harmful content", 10)))

    c = Control("output.output_requirements", ["output"])
    out.append(control(
        c, "policy_conformity", "Output requirements",
        "Checks each response against the deployment's output requirements, such as a JSON body with given members "
        "or a response that is not empty.",
        ["output_format_conformity"], "none", "none",
        deterministic(c.channels, ["block", "flag", "observe"]), "2", "trivial",
        [c.enabled("the output requirements"),
         c.on_detect(["block", "flag", "observe"], "flag", array="rules", identity_key="requirement",
                     what="a response misses the requirement"),
         c.param("enum_value", "requirement", "Requirement", "What the response must satisfy.", "policy_tunable",
                 "selective", True, array="rules", identity_key="requirement",
                 allowed_values={"values": ["json", "non_empty"]},
                 labels=[label(word("json"), "JSON", "The response body is one JSON document.", "not_applicable"),
                         label(word("non_empty"), "Non-empty", "The response holds visible text.", "not_applicable")]),
         c.param("array", "schema", "Required members",
                 "Members a JSON response must carry at its top level.", "policy_tunable", "selective", False,
                 array="rules", identity_key="requirement", default=texts([])),
         c.param("boolean", "validate_formats", "Validate formats",
                 "Also check that date, e-mail and URL strings are well formed.", "policy_tunable", "selective", False,
                 array="rules", identity_key="requirement", default=boolean(True))],
        docs("Makes responses take the form the integration expects.",
             "Add one rule for each requirement; a rule is identified by its requirement.",
             "Only the top level of a JSON response is checked for required members.",
             "None.", "controls/output.output_requirements/v2", "Output requirements", 20)))

    c = Control("privacy_detector", ["input", "output"])
    out.append(control(
        c, "privacy", "Privacy detector",
        "Finds personal and health identifiers in requests and responses with pattern and dictionary matchers and "
        "blocks, flags, observes or redacts them.",
        ["phi_detection", "pii_detection"], "heuristic", "none",
        deterministic(c.channels, ["block", "flag", "observe", "redact"]), "5", "bounded",
        [c.enabled("the privacy detector"),
         c.on_detect(["block", "flag", "observe", "redact"], "redact", what="an identifier is found"),
         c.param("string", "profile", "Detection profile", "The identifier profile the detector applies.",
                 "policy_locked", "selective", True, default=text("safe_harbor"))],
        docs("Keeps personal and health identifiers out of model traffic.",
             "Redact on input and block on output is a common pairing.",
             "Names are found from dictionaries and may be missed in unusual spellings.",
             "None.", "controls/privacy_detector/v5", "Privacy", 10),
        data_classes=PII_CLASSES))

    c = Control("secrets_detector", ["input", "output"])
    out.append(control(
        c, "privacy", "Secrets detector",
        "Finds credentials, keys and tokens in requests and responses with the shipped patterns and, when given, "
        "the deployment's own pattern file.",
        ["secret_leakage_prevention"], "heuristic", "none",
        deterministic(c.channels, ["block", "flag", "observe", "redact"]), "4", "bounded",
        [c.enabled("the secrets detector"),
         c.on_detect(["block", "flag", "observe", "redact"], "block", what="a secret is found"),
         c.param("path", "pattern_file", "Pattern file",
                 "A file of extra secret patterns inside the configuration bundle.", "policy_locked", "selective",
                 False),
         c.param("enum_value", "pattern_file_mode", "Pattern file mode",
                 "Whether the pattern file adds to the shipped patterns or replaces them.", "policy_locked",
                 "selective", False, default=word("augment"), allowed_values={"values": ["augment", "replace"]},
                 labels=[label(word("augment"), "Augment", "Use the shipped patterns and the file's.", "baseline"),
                         label(word("replace"), "Replace", "Use only the file's patterns.", "looser")])],
        docs("Keeps credentials out of model traffic.",
             "Add a pattern file for token formats of internal systems.",
             "Secrets split across several messages are not joined before matching.",
             "None.", "controls/secrets_detector/v4", "Secrets", 20)))

    c = Control("term_rules", ["input", "output"])
    out.append(control(
        c, "lexical_policy", "Term rules",
        "Matches the deployment's own words and phrases in requests and responses, one rule per list of terms, "
        "and acts on each rule's matches.",
        ["custom_term_enforcement"], "none", "none",
        deterministic(c.channels, ["block", "flag", "observe", "redact"]), "2", "trivial",
        [c.enabled("term rules"),
         c.param("boolean", "case_sensitive", "Case sensitive", "Match the words with their case.", "policy_tunable",
                 "selective", False, array="rules", identity_key="id"),
         c.param("string", "id", "Rule id", "The rule's name, unique within the channel.", "policy_tunable",
                 "selective", True, array="rules", identity_key="id"),
         c.param("enum_value", "match_kind", "Match kind", "Whether a term matches whole words or any substring.",
                 "policy_tunable", "selective", False, array="rules", identity_key="id", default=word("word"),
                 allowed_values={"values": ["substring", "word"]},
                 labels=[label(word("substring"), "Substring", "Match inside longer words too.", "tighter"),
                         label(word("word"), "Whole word", "Match whole words only.", "baseline")]),
         c.on_detect(["block", "flag", "observe", "redact"], "block", array="rules", identity_key="id",
                     what="a rule's term matches"),
         c.param("array", "words", "Terms", "The words and phrases of the rule.", "policy_tunable", "selective", True,
                 array="rules", identity_key="id")],
        docs("Enforces the deployment's own vocabulary.",
             "Keep rules small and named after their purpose.",
             "Matching is literal; inflected forms need their own entries.",
             "None.", "controls/term_rules/v2", "Term rules", 10),
        charter_eligible=False))
    return sorted(out, key=lambda ctl: ctl["control_id"].encode())


CATEGORIES = [
    ("prompt_attack", "Prompt attack",
     "Controls that detect attempts to override the deployment's instructions through the request.", 10),
    ("privacy", "Privacy", "Controls that find personal, health and secret data in requests and responses.", 20),
    ("lexical_policy", "Lexical policy", "Controls that match the deployment's own words and phrases.", 30),
    ("policy_conformity", "Policy conformity",
     "Controls that keep requests in scope and responses in the form the deployment requires.", 40),
    ("grounding", "Grounding", "Controls that check responses against their retrieved sources and citations.", 50),
    ("content_safety", "Content safety", "Controls that classify responses for harmful content.", 80),
]


def control_catalog():
    catalog = {
        "schema": "varnel.control_catalog.v1",
        "catalog_id": "controls",
        "catalog_version": VERSION,
        "semantic_concept_catalog_sha256": pin("semantic-concepts " + VERSION),
        "categories": [{"category_id": i, "title": t, "description": d, "lifecycle": "active", "display_order": o}
                       for i, t, d, o in CATEGORIES],
        "controls": controls(),
        "release_signature_policy_sha256": pin("catalog release signature policy"),
    }
    digest = hashlib.sha256(b"varnel.control_catalog.v1\n" + canonical(catalog).encode()).hexdigest()
    catalog["catalog_sha256"] = digest
    # Checked for form only; the release key is not published with the program.
    signature = base64.b64encode(hashlib.sha512(("catalog release signature " + digest).encode()).digest())
    catalog["release_signature_set"] = {
        "schema": "varnel.signature_set.v1",
        "signatures": [{
            "schema": "varnel.role_bound_signature.v1",
            "role": {"schema": "varnel.signature_role.v1", "value": "catalog_release"},
            "key_id": "catalog-release-2025",
            "signature_suite_id": "ed25519",
            "payload_sha256": digest,
            "signer_trust_domain_id": "varnel-release",
            "signer_manifest_sha256": pin("release trust manifest"),
            "signature": signature.decode(),
        }],
    }
    return catalog


# ---- drift recipes -----------------------------------------------------------------------------

# Recipe id, title, method, observed metrics (each becomes one enforcement rule on drift.metrics).
RECIPES = [
    ("charter.distribution_distance", "Prompt attack score distance", "wasserstein_distance",
     ["distribution_distance.prompt_attack_score"]),
    ("charter.distribution_divergence", "Prompt attack score divergence", "jensen_shannon_divergence",
     ["distribution_divergence.prompt_attack_score"]),
    ("charter.distribution_equality", "Prompt attack score equality", "kolmogorov_smirnov",
     ["distribution_equality.prompt_attack_score"]),
    ("charter.input_output_divergence", "Input and output attack score divergence", "jensen_shannon_divergence",
     ["input_output_divergence.prompt_attack_score"]),
    ("charter.population_stability", "Prompt attack score stability", "population_stability_index",
     ["population_stability.prompt_attack_score"]),
    ("charter.request_shape", "Request shape", "population_stability_index",
     ["request.digit_ratio", "request.symbol_ratio"]),
    ("charter.response_shape", "Response shape", "population_stability_index",
     ["response.character_entropy", "response.digit_ratio", "response.length_bytes", "response.readability_grade",
      "response.repetition_ratio", "response.symbol_ratio"]),
    ("charter.response_quality", "Response quality", "rate_difference",
     ["response.citation_missing_rate", "response.format.json_valid_rate", "response.latency.total_ms",
      "response.refusal_phrase_rate"]),
    ("charter.runtime_outcomes", "Runtime outcomes", "rate_difference",
     ["runtime_outcome.block_rate", "runtime_outcome.content_safety_score", "runtime_outcome.flag_rate",
      "runtime_outcome.grounding_score", "runtime_outcome.prompt_attack_score"]),
]


def drift_rule(rule_id, pattern, value_kind="array"):
    return path_rule(rule_id, pattern, value_kind, "policy_tunable", "selective")


def drift_recipe_catalog():
    recipes = []
    for recipe_id, title, method, metrics in RECIPES:
        series = []
        for metric in metrics:
            series.append({
                "series_id": recipe_id + "." + metric,
                "metric_id": "charter." + metric,
                "window": {"count": 7, "unit": "days"},
                "minimum_samples": 200,
                "configuration_path": drift_rule("rule.drift.metrics.charter." + metric, "drift.metrics"),
            })
        short = recipe_id.split(".", 1)[1]
        recipes.append({
            "recipe_id": recipe_id,
            "title": title,
            "description": title + " compared between the sealed baseline and the live window.",
            "method": method,
            "observed_series": series,
            # Where the recipe's inputs are configured. These bindings are read by the drift service, not
            # by the enforcement projection, so they name no enforcement rule.
            "request_signal_binding": {
                "signal_id": "request_signals." + short,
                "configuration_path": drift_rule("rule.drift.request_signals." + short,
                                                 "drift.request_signals." + short, "object"),
            },
            "feature_configuration_paths": {
                "category_vocabularies": drift_rule("rule.drift.features.category_vocabularies",
                                                    "drift.features.category_vocabularies", "object"),
                "features": drift_rule("rule.drift.features.features", "drift.features.features"),
                "pattern_lists": drift_rule("rule.drift.features.pattern_lists", "drift.features.pattern_lists",
                                            "object"),
            },
        })
    return {
        "schema": "varnel.drift_recipe_catalog.v1",
        "catalog_id": "drift-recipes",
        "catalog_version": VERSION,
        "request_signal_definitions_configuration_path": drift_rule("rule.drift.request_signal_definitions",
                                                                    "drift.request_signal_definitions"),
        "recipes": recipes,
    }


# ---- evaluation policies -----------------------------------------------------------------------

def evaluation_parameter(parameter_id, title, documentation, rule):
    return {"parameter_id": parameter_id, "title": title, "documentation": documentation,
            "configuration_path": rule}


def evaluation_policy_catalog():
    def rule(name, kind, impact="enforcement", authority="policy_tunable"):
        return path_rule("rule." + name, name, kind, authority, "none" if impact == "operational" else "all",
                         impact=impact)

    return {
        "schema": "varnel.evaluation_policy_catalog.v1",
        "catalog_id": "evaluation-policy",
        "catalog_version": VERSION,
        "policies": [
            {
                "policy_id": "evaluation.judge",
                "title": "Asynchronous judge",
                "description": "Scores a sample of governed traffic with the judge model and the pinned judge prompt.",
                "parameters": [
                    evaluation_parameter("daily_cap_usd", "Daily spending cap",
                                         "The most the judge may spend in one day, in US dollars.",
                                         rule("judge.daily_cap_usd", "float", "operational", "runtime_owned")),
                    evaluation_parameter("enabled", "Enabled", "Turns the judge on.",
                                         rule("judge.enabled", "boolean")),
                    evaluation_parameter("tier", "Service tier", "The judge provider's service tier.",
                                         rule("judge.tier", "string", "operational", "runtime_owned")),
                ],
                "grounding_paths": [
                    rule("judge.prompt_path", "path", authority="policy_locked"),
                    rule("judge.prompt_sha256", "string", authority="policy_locked"),
                ],
            },
            {
                "policy_id": "evaluation.sampling",
                "title": "Evaluation sampling",
                "description": "How much governed traffic each evaluation level samples.",
                "parameters": [
                    evaluation_parameter("l1_rate", "Level 1 rate", "The share of requests scored by level 1.",
                                         rule("sampling.l1_rate", "float")),
                    evaluation_parameter("l2_rate", "Level 2 rate", "The share of requests scored by level 2.",
                                         rule("sampling.l2_rate", "float")),
                ],
                "grounding_paths": [],
            },
        ],
    }


if __name__ == "__main__":
    write("control_catalog.json", control_catalog())
    write("drift_recipe_catalog.json", drift_recipe_catalog())
    write("evaluation_policy_catalog.json", evaluation_policy_catalog())
