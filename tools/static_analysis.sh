#!/bin/sh
# clang-tidy (checks in .clang-tidy) and cppcheck over the library, the TAP
# producer and the plugins. Needs a configured build for its compilation
# database:  tools/static_analysis.sh [BUILD_DIR]
set -eu
build=${1:-build/default}
cd "$(dirname "$0")/.."
sources_cxx="lib/*.cpp tap/*.cpp plugins/*.cpp examples/*.cpp"
sources_c="plugins/*.c"
includes="-Iinclude -Ilib -Itap -Iplugins -I$build/include"

echo "clang-tidy"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# shellcheck disable=SC2086
if ! printf '%s\n' $sources_cxx $sources_c | xargs -P 4 -n 2 clang-tidy -p "$build" --quiet 2>"$log"; then
  grep -v 'warnings generated' "$log" || true
  exit 1
fi

echo "cppcheck"
common="--enable=warning,performance,portability --inline-suppr --error-exitcode=1 --quiet
  --library=tools/qcplugin.cfg --suppress=missingIncludeSystem"
# shellcheck disable=SC2086
cppcheck $common --std=c++20 --language=c++ $includes $sources_cxx
# shellcheck disable=SC2086
cppcheck $common --std=c11 --language=c $includes $sources_c
echo "static analysis clean"
