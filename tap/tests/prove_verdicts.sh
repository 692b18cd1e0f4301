#!/bin/sh
# Feeds TAP programs to prove, the standard TAP consumer, and checks its
# verdicts: usage: prove_verdicts.sh <tap_sample> <test_generic_output>
set -u
sample=$1
generic=$2
failed=0

verdict() { # expected-verdict description command...
  expected=$1
  shift
  if output=$(prove --exec '' "$@" 2>&1); then status=0; else status=1; fi
  case "$expected:$status" in
    PASS:0 | FAIL:1) ;;
    *) echo "unexpected exit status $status for $*"; failed=1 ;;
  esac
  if ! printf '%s\n' "$output" | grep -q "^Result: $expected\$"; then
    echo "prove did not report $expected for $*:"
    printf '%s\n' "$output"
    failed=1
  fi
}

verdict PASS "$sample" :: pass
verdict FAIL "$sample" :: fail
verdict PASS "$generic"
if [ "$failed" -eq 0 ]; then echo "prove verdicts as expected"; fi
exit "$failed"
