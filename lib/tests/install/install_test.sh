#!/bin/sh
# Installs the library into temporary prefixes and builds two outside
# projects against it: a C plugin found through pkg-config and a C++ program
# found through find_package. First the static build at hand, then a shared
# build made here.
#   install_test.sh SOURCE_DIR BUILD_DIR C_COMPILER CXX_COMPILER "EXTRA_FLAGS"
set -eu
source_dir=$1
build_dir=$2
cc=$3
cxx=$4
extra_flags=$5
here=$source_dir/lib/tests/install
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Runs a command quietly, showing its output only when it fails.
quiet() {
  "$@" >"$work/log" 2>&1 || { cat "$work/log"; fail "$*"; }
}

check_consumers() { # prefix, library path for running
  prefix=$1
  libdir=$(find "$prefix" -name qcplugin.pc -exec dirname {} \; | head -n 1)
  [ -n "$libdir" ] || fail "no qcplugin.pc under $prefix"
  for header in output.h perfdata.h thresholds.h utils_base.h states.h common.h tap.h compiler.h options.h \
    strict_range.h unit_parsing.h; do
    [ -f "$prefix/include/qcplugin/$header" ] || fail "header $header not installed"
  done

  # shellcheck disable=SC2046,SC2086
  "$cc" -std=c11 $extra_flags -o "$work/check_answer" "$here/consumer_c/check_answer.c" \
    $(PKG_CONFIG_PATH=$libdir pkg-config --cflags --libs qcplugin)
  status=0
  output=$(LD_LIBRARY_PATH=$2 "$work/check_answer") || status=$?
  [ "$status" = 1 ] || fail "C plugin exited $status"
  [ "$output" = "WARNING: ok=0, warning=1, critical=0, unknown=0 - the answer is 42|answer=42;;;" ] ||
    fail "C plugin printed: $output"

  rm -rf "$work/consumer_cxx"
  quiet cmake -S "$here/consumer_cxx" -B "$work/consumer_cxx" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$extra_flags" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags"
  quiet cmake --build "$work/consumer_cxx"
  output=$(LD_LIBRARY_PATH=$2 "$work/consumer_cxx/check_tapped") || fail "C++ program failed: $output"
  [ "$output" = "$(printf '1..2\nok 1 - rendered\nok 2 - judged')" ] || fail "C++ program printed: $output"
}

quiet cmake --install "$build_dir" --prefix "$work/static"
[ -f "$work/static/lib/libqcplugin.a" ] || fail "static library not installed"
[ -x "$work/static/libexec/qcplugin/check_load_average" ] || fail "plugins not installed"
check_consumers "$work/static" ""
echo "static install: consumers built and ran"

quiet cmake -S "$source_dir" -B "$work/shared-build" -G Ninja -DBUILD_SHARED_LIBS=ON -DQC_BUILD_TESTS=OFF \
  -DQC_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="$extra_flags" -DCMAKE_CXX_FLAGS="$extra_flags" -DCMAKE_SHARED_LINKER_FLAGS="$extra_flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$extra_flags"
quiet cmake --build "$work/shared-build"
quiet cmake --install "$work/shared-build" --prefix "$work/shared"
library=$(find "$work/shared" -name 'libqcplugin.so.*.*' | head -n 1)
[ -n "$library" ] || fail "shared library not installed"
soname=$(objdump -p "$library" | awk '/SONAME/ { print $2 }')
[ "$soname" = "libqcplugin.so.0" ] || fail "soname is '$soname'"
check_consumers "$work/shared" "$(dirname "$library")"
echo "shared install ($soname): consumers built and ran"
