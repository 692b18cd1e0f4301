#!/usr/bin/env python3
"""Validates the JSON documents of generated result trees against the
shipped schema with a real validator (python3-jsonschema): each document is
valid UTF-8, parses as strict JSON (no bare NaN or Infinity), validates, and
says invalid_utf8 exactly when its text holds a U+FFFD that no valid input
text held.

Usage: json_schema_test.py JSON_TREES SCHEMA
Exits 77 (skipped) when the jsonschema module is missing."""
import json
import subprocess
import sys

SKIPPED = 77


def refuse_constant(name):
    raise ValueError("bare %s is no JSON" % name)


def main(arguments):
    if len(arguments) != 2:
        print(__doc__)
        return 2
    try:
        import jsonschema
    except ImportError:
        print("skipped: no jsonschema module (Debian package python3-jsonschema)")
        return SKIPPED
    generator, schema_path = arguments
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    output = subprocess.run([generator], stdout=subprocess.PIPE, check=True).stdout
    failures = []
    documents = output.split(b"\n")[:-1]
    replaced = 0
    for number, line in enumerate(documents, 1):
        try:
            document = json.loads(line.decode("utf-8"), parse_constant=refuse_constant)
        except ValueError as error:
            failures.append("document %d does not parse: %s\n    %r" % (number, error, line[:300]))
            continue
        for error in validator.iter_errors(document):
            failures.append("document %d: %s at %s" % (number, error.message, list(error.absolute_path)))
        replaced += document["invalid_utf8"]
        # The genuine U+FFFD among the inputs is followed by " genuine".
        has_replacement = "\ufffd" in line.decode("utf-8").replace("\ufffd genuine", "")
        if document["invalid_utf8"] != has_replacement:
            failures.append("document %d: invalid_utf8 is %s" % (number, document["invalid_utf8"]))
    if len(documents) < 100 or replaced == 0 or replaced == len(documents):
        failures.append("%d documents, %d with replaced bytes: the generator covers too little" % (len(documents), replaced))
    print("\n".join(failures[:20]))
    if failures:
        return 1
    print("%d documents valid against the schema, %d with replaced bytes" % (len(documents), replaced))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
