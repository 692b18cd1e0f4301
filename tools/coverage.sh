#!/bin/sh
# Builds with gcov, runs every test, and reports line and branch coverage of
# lib/, tap/ and the public headers (a report, not a gate). Needs gcovr (Debian package gcovr).
#   tools/coverage.sh          summary per file
#   tools/coverage.sh --html   also build/coverage/coverage.html
set -eu
cd "$(dirname "$0")/.."
find build/coverage -name '*.gcda' -delete 2>/dev/null || true
cmake --workflow --preset coverage >/dev/null
set -- "$@"
extra=
[ "${1:-}" = --html ] && extra="--html-details build/coverage/coverage.html"
# shellcheck disable=SC2086
gcovr --root . --object-directory build/coverage --exclude-directories '.*CMakeFiles/3[.].*' --filter 'lib/[^/]*\.(cpp|h)$' --filter 'lib/internal/' --filter 'include/qcplugin/' \
  --filter 'tap/[^/]*\.(cpp|h)$' --exclude-unreachable-branches --exclude-throw-branches --txt --branches $extra
gcovr --root . --object-directory build/coverage --exclude-directories '.*CMakeFiles/3[.].*' --filter 'lib/[^/]*\.(cpp|h)$' --filter 'lib/internal/' --filter 'include/qcplugin/' \
  --filter 'tap/[^/]*\.(cpp|h)$' --exclude-unreachable-branches --exclude-throw-branches --txt
