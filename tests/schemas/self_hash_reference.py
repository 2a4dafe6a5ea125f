#!/usr/bin/env python3
"""Self-hashes of record documents, computed apart from the C++ code.

    self_hash_reference.py RECORD FILE...

RECORD is config_revision or activation_bundle. For each JSON file (a record in object form, the records
inside it in object form too), prints one line: the lowercase hex SHA-256 of the record's schema
identifier, a line feed and the canonical JSON of the record as its reader writes it back, without its
digest member and its signature set.

The canonical writer is a sorted-key compact JSON writer, which matches RFC 8785 for these records: their
member names and texts are ASCII and their only numbers are small integers.
"""
import hashlib
import json
import sys


def without_null(record, member):
    """The record without `member` when it holds null: a member its writer leaves out when none."""
    return {k: v for k, v in record.items() if not (k == member and v is None)}


def config_revision_form(revision):
    form = without_null(revision, "runtime_configuration_sha256")
    form["changes"] = [without_null(change, "instance_ordinal") for change in form["changes"]]
    return form


def activation_bundle_form(bundle):
    form = dict(bundle)
    form["candidate"] = without_null(form["candidate"], "compatibility_requirements_sha256")
    return form


# Per record: schema identifier, digest member, signature set member, written form. Every none the
# written forms above do not leave out is written as null.
RECORDS = {
    "config_revision": ("varnel.config_revision.v1", "config_revision_sha256", "signature_set", config_revision_form),
    "activation_bundle": ("varnel.activation_bundle.v1", "activation_bundle_sha256", "activation_signature_set",
                          activation_bundle_form),
}


def self_hash(record, document):
    schema, digest_member, signature_member, written_form = RECORDS[record]
    preimage = written_form(document)
    preimage.pop(digest_member, None)
    preimage.pop(signature_member, None)
    canonical = json.dumps(preimage, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    return hashlib.sha256(schema.encode("utf-8") + b"\n" + canonical.encode("utf-8")).hexdigest()


def main(record, paths):
    for path in paths:
        with open(path, encoding="utf-8") as f:
            print(self_hash(record, json.load(f)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
