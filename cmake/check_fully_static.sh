#!/bin/sh
# Fails unless every PROGRAM is fully static: no program interpreter (the
# dynamic loader) and no shared library it needs.
#   check_fully_static.sh PROGRAM...
set -eu
status=0
for program in "$@"; do
  if ! headers=$(readelf --program-headers --wide "$program" 2>&1); then
    echo "FAIL: $program: $headers"
    status=1
    continue
  fi
  needed=$(readelf --dynamic --wide "$program" | awk '/\(NEEDED\)/ { print $NF }' | tr '\n' ' ')
  if echo "$headers" | grep -q '^ *INTERP '; then
    echo "FAIL: $program asks for a program interpreter"
    status=1
  elif [ -n "$needed" ]; then
    echo "FAIL: $program needs $needed"
    status=1
  else
    echo "$program: fully static"
  fi
done
exit $status
