#!/usr/bin/env bash
# The schema that the real program prints with -schema, checked by a JSON Schema validator:
#   schema_check.sh PROGRAM CONFIG...
# PROGRAM is Vantrel (native) or Vantrel.exe (run with wine, inside a Wine session). The output must be
# one JSON document that is a valid draft 2020-12 schema and names every kind the program knows, and
# every CONFIG (the pinned default file) must fit it. Without python3's jsonschema the check is skipped
# (status 77); scripts/setup-deps installs it.
set -uo pipefail
prog=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
case "$prog" in
  *.exe) wine "$prog" -schema >"$out" || { echo "FAIL: $prog -schema ended with $?"; exit 1; } ;;
  *) "$prog" -schema >"$out" || { echo "FAIL: $prog -schema ended with $?"; exit 1; } ;;
esac
# Wine may end lines with CR LF on a console; the schema is the same document either way.
python3 -m json.tool "$out" >/dev/null || { echo "FAIL: -schema printed no JSON"; head -c 400 "$out"; exit 1; }
python3 - "$out" "$@" <<'PY'
import json, sys
try:
    import jsonschema
except ImportError:
    print("SKIP: python3 has no jsonschema module")
    sys.exit(77)
schema = json.load(open(sys.argv[1], encoding="utf-8"))
jsonschema.Draft202012Validator.check_schema(schema)
defs = schema["$defs"]
triggers = defs["trigger"]["properties"]["type"]["enum"]
actions = defs["action"]["properties"]["type"]["enum"]
print("trigger kinds:", " ".join(triggers))
print("action kinds:", " ".join(actions))
for want in ("hotkey", "mouse_corner", "mouse_edge_wheel"):
    assert want in triggers, want
for want in ("volume_up", "switch_virtual_desktop", "launch_application", "send_keys", "media_key"):
    assert want in actions, want
for kind in triggers:
    assert "trigger." + kind in defs, kind
for kind in actions:
    assert "action." + kind in defs, kind
validator = jsonschema.Draft202012Validator(schema)
failed = False
for path in sys.argv[2:]:
    config = json.load(open(path, encoding="utf-8"))
    errors = sorted(validator.iter_errors(config), key=lambda e: list(e.absolute_path))
    for e in errors:
        print("FAIL: %s: /%s: %s" % (path, "/".join(map(str, e.absolute_path)), e.message))
        failed = True
    # A fault the schema must see: an action kind the program does not have.
    config["rules"][0]["actions"][0]["type"] = "explode"
    if validator.is_valid(config):
        print("FAIL: an unknown action kind passed")
        failed = True
sys.exit(1 if failed else 0)
PY
rc=$?
[ "$rc" -eq 0 ] && echo "schema check: passed"
exit "$rc"
