#!/bin/sh
# Installs the library into temporary prefixes and builds two outside
# projects against it: a C plugin found through pkg-config and a C++ program
# found through find_package, each also fully static from the static
# build at hand. First the static build at hand, then a shared
# build made here, then the libraries of an unoptimised one. Every installed
# header must compile on its own, and the shared libraries must export
# exactly the names their headers mark QC_API.
#   install_test.sh SOURCE_DIR BUILD_DIR C_COMPILER CXX_COMPILER "EXTRA_FLAGS"
# With --system it checks the library that the Debian packages installed in
# /usr instead (packaging/test_packages.sh), found on the compiler's,
# pkg-config's and CMake's own search paths:
#   install_test.sh --system SOURCE_DIR C_COMPILER CXX_COMPILER
set -eu
if [ "$1" = --system ]; then
  system=true
  source_dir=$2
  build_dir=
  cc=$3
  cxx=$4
  extra_flags=
else
  system=false
  source_dir=$1
  build_dir=$2
  cc=$3
  cxx=$4
  extra_flags=$5
fi
here=$source_dir/lib/tests/install
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Runs a command quietly, showing its output only when it fails.
quiet() {
  "$@" >"$work/log" 2>&1 || { cat "$work/log"; fail "$*"; }
}

# The names that headers mark with QC_API, one a line, sorted: a declaration
# that begins with QC_API names its function before the first "(", or its
# variable before the ";".
public_names() {
  awk '/^QC_API / { sub(/\(.*/, ""); sub(/;.*/, ""); sub(/[ \t]+$/, ""); n = split($0, word, /[^A-Za-z0-9_]+/); print word[n] }' "$@" |
    sort
}

# Declarations of functions and variables that lack the QC_API mark, which
# a shared library would not export.
unmarked_declarations() {
  awk '/^(QC_API |typedef |struct |enum |static |extern "C"|#)/ { next }
    /^[A-Za-z_]/ && (/[A-Za-z0-9_][ \t]*\(/ || /^extern /) { print FILENAME ": " $0 }' "$@"
}

# The shared library exports exactly the names its headers declare: no
# internal helper, no C++ symbol.
check_exports() { # library, the headers of its interface
  exporter=$1
  shift
  unmarked_declarations "$@" >"$work/unmarked"
  [ ! -s "$work/unmarked" ] || { cat "$work/unmarked"; fail "public declarations without QC_API"; }
  public_names "$@" >"$work/declared"
  [ -s "$work/declared" ] || fail "no QC_API declaration found in $*"
  # Instrumented builds add names of their runtimes: AddressSanitizer an ODR
  # indicator beside each exported variable, gcov (--coverage) its own.
  nm -D --defined-only "$exporter" | awk '$NF !~ /^(__odr_asan\.|__gcov_|mangle_path$)/ { print $NF }' |
    sort >"$work/exported"
  if grep '^_Z' "$work/exported" >"$work/cxx"; then
    c++filt <"$work/cxx"
    fail "$(basename "$exporter") exports C++ symbols"
  fi
  diff "$work/declared" "$work/exported" >"$work/difference" || {
    cat "$work/difference"
    fail "$(basename "$exporter") exports other names than its headers declare (<: declared only, >: exported only)"
  }
  echo "$(basename "$exporter"): $(wc -l <"$work/exported") names exported, as declared"
}

# The shared library loads nettle itself: only a static link of a consumer
# names it, and libcrypto is gone.
check_needs() { # library
  needed=$(objdump -p "$1" | awk '/NEEDED/ { print $2 }')
  echo "$needed" | grep -q '^libnettle\.so\.' || fail "the shared library needs: $needed"
  if echo "$needed" | grep -q '^libcrypto'; then fail "the shared library still needs libcrypto"; fi
  # (The sanitizers' runtimes come with a sanitized build; libm is the C
  # library's, which an unoptimised build calls for trunc.)
  unexpected=$(echo "$needed" | grep -v -e '^libnettle\.so\.' -e '^libc\.so\.' -e '^libm\.so\.' -e '^libasan\.so\.' \
    -e '^libubsan\.so\.' || true)
  [ -z "$unexpected" ] || fail "the shared library needs more than nettle and the C library: $unexpected"
  # A call into the C++ runtime left in the code (a range check of substr, say)
  # would stay undefined and fail a C program's link or run.
  runtime=$(nm -D --undefined-only "$1" | grep -e ' _Z' -e '__cxa_[a-eg-z]' -e '__gxx' || true)
  [ -z "$runtime" ] || fail "the shared library calls the C++ runtime: $runtime"
}

# The C plugin prints its one result and exits WARNING.
check_answer_runs() { # program, library path for running
  status=0
  output=$(LD_LIBRARY_PATH=$2 "$1") || status=$?
  [ "$status" = 1 ] || fail "C plugin $(basename "$1") exited $status"
  [ "$output" = "WARNING: ok=0, warning=1, critical=0, unknown=0 - the answer is 42|answer=42;;;" ] ||
    fail "C plugin $(basename "$1") printed: $output"
}

# Builds the outside projects against the prefix, where pkg-config and CMake
# are told to look; against /usr they find the library on their own.
check_consumers() { # prefix, library path for running
  prefix=$1
  pc_path=
  cmake_prefix=
  if [ "$prefix" != /usr ]; then
    pc_path=$(find "$prefix" -name qcplugin.pc -exec dirname {} \; | head -n 1)
    [ -n "$pc_path" ] || fail "no qcplugin.pc under $prefix"
    cmake_prefix=$prefix
  fi
  for header in "$source_dir"/include/qcplugin/*.h; do
    [ -f "$prefix/include/qcplugin/${header##*/}" ] || fail "header ${header##*/} not installed"
  done
  [ -f "$prefix/include/qcplugin/version.h" ] || fail "header version.h not installed"

  # shellcheck disable=SC2046,SC2086
  "$cc" -std=c11 $extra_flags -o "$work/check_answer" "$here/consumer_c/check_answer.c" \
    $(PKG_CONFIG_PATH=$pc_path pkg-config --cflags --libs qcplugin)
  check_answer_runs "$work/check_answer" "$2"
  build_consumer_cxx "$cmake_prefix" OFF
  check_tapped_runs "$2"
}

build_consumer_cxx() { # prefix, whether to link it fully static
  rm -rf "$work/consumer_cxx"
  quiet cmake -S "$here/consumer_cxx" -B "$work/consumer_cxx" -G Ninja -DCMAKE_PREFIX_PATH="$1" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$extra_flags" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" \
    -DFULLY_STATIC="$2"
  quiet cmake --build "$work/consumer_cxx"
}

check_tapped_runs() { # library path for running
  output=$(LD_LIBRARY_PATH=$1 "$work/consumer_cxx/check_tapped") || fail "C++ program failed: $output"
  [ "$output" = "$(printf '1..4\nok 1 - rendered\nok 2 - judged\nok 3 - state key derived\nok 4 - rendered through qcplugin.hpp')" ] || fail "C++ program printed: $output"
}

# Both ways of linking a plugin fully static that the README gives: -static
# with `pkg-config --static`, and the package's qcplugin_link_fully_static().
check_fully_static_consumers() { # prefix
  libdir=$(find "$1" -name qcplugin.pc -exec dirname {} \; | head -n 1)
  # shellcheck disable=SC2046,SC2086
  "$cc" -std=c11 $extra_flags -static -o "$work/check_answer_static" "$here/consumer_c/check_answer.c" \
    $(PKG_CONFIG_PATH=$libdir pkg-config --cflags --libs --static qcplugin)
  build_consumer_cxx "$1" ON
  quiet sh "$source_dir/cmake/check_fully_static.sh" "$work/check_answer_static" "$work/consumer_cxx/check_tapped"
  check_answer_runs "$work/check_answer_static" ""
  check_tapped_runs ""
}

# A setter's dropped result is a warning: the call alone changes nothing.
check_dropped_result() { # prefix
  printf '#include <qcplugin/output.h>\nvoid f(qc_subcheck s) { qc_set_subcheck_state(s, STATE_CRITICAL); }\n' >"$work/dropped.c"
  # shellcheck disable=SC2086
  if $cc -std=c11 -Werror -c -o /dev/null -I"$1/include" "$work/dropped.c" 2>/dev/null; then
    fail "a dropped qc_set_subcheck_state result compiles without a warning"
  fi
}

# Each installed header compiles on its own, as C and as C++; the C++ one
# as C++, with and without exceptions.
check_headers() { # prefix
  [ -f "$1/include/qcplugin/qcplugin.hpp" ] || fail "header qcplugin.hpp not installed"
  printf '#include <qcplugin/qcplugin.hpp>\ntypedef int header_stands_alone;\n' >"$work/alone.cpp"
  for exceptions in -fexceptions -fno-exceptions; do
    "$cxx" -std=c++20 $exceptions -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$1/include" "$work/alone.cpp" ||
      fail "qcplugin.hpp does not compile on its own ($exceptions)"
  done
  for header in "$1"/include/qcplugin/*.h; do
    printf '#include <qcplugin/%s>\ntypedef int header_stands_alone;\n' "${header##*/}" >"$work/alone.c"
    for compile in "$cc -std=c11" "$cxx -std=c++20 -x c++"; do
      # shellcheck disable=SC2086
      $compile -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$1/include" "$work/alone.c" ||
        fail "${header##*/} does not compile on its own ($compile)"
    done
  done
  # The one header of a C plugin includes every header that declares API,
  # but the TAP producer's, which is for tests.
  for header in $(grep -l '^QC_API ' "$1"/include/qcplugin/*.h); do
    name=${header##*/}
    [ "$name" = tap.h ] || grep -q "^#include <qcplugin/$name>" "$1/include/qcplugin/qcplugin.h" ||
      fail "qcplugin.h does not include $name"
  done
}

# The packages' library: shared, with the static one beside it.
if $system; then
  library=$(pkg-config --variable=libdir qcplugin)/libqcplugin.so.0
  [ -f "$library" ] || fail "no shared library $library"
  check_headers /usr
  check_dropped_result /usr
  # shellcheck disable=SC2046
  check_exports "$library" $(find /usr/include/qcplugin -name '*.h' ! -name tap.h)
  check_exports "$(dirname "$library")/libqcplugin_tap.so.0" /usr/include/qcplugin/tap.h
  check_needs "$library"
  check_consumers /usr ""
  objdump -p "$work/check_answer" | grep -q 'NEEDED *libqcplugin\.so\.0$' ||
    fail "the C plugin does not load the shared library"
  # shellcheck disable=SC2046
  "$cc" -std=c11 -o "$work/check_answer_static" "$here/consumer_c/check_answer.c" $(pkg-config --cflags qcplugin) \
    -l:libqcplugin.a $(pkg-config --libs-only-l --static qcplugin | sed 's/-lqcplugin //')
  check_answer_runs "$work/check_answer_static" ""
  echo "installed packages: consumers built and ran, on the shared and on the static library"
  exit 0
fi

quiet cmake --install "$build_dir" --prefix "$work/static"
[ -f "$work/static/lib/libqcplugin.a" ] || fail "static library not installed"
[ -x "$work/static/libexec/qcplugin/check_load_average" ] || fail "plugins not installed"
check_headers "$work/static"
check_dropped_result "$work/static"
check_consumers "$work/static" ""
check_fully_static_consumers "$work/static"
echo "static install: consumers built and ran, dynamic and fully static"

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
headers=$work/shared/include/qcplugin
# shellcheck disable=SC2046
check_exports "$library" $(find "$headers" -name '*.h' ! -name tap.h)
check_exports "$(find "$work/shared" -name 'libqcplugin_tap.so.*.*' | head -n 1)" "$headers/tap.h"
check_consumers "$work/shared" "$(dirname "$library")"
# A fully static link needs the static library: the configuration says so.
if cmake -S "$here/consumer_cxx" -B "$work/consumer_cxx_refused" -G Ninja -DCMAKE_PREFIX_PATH="$work/shared" \
  -DCMAKE_CXX_COMPILER="$cxx" -DFULLY_STATIC=ON >"$work/log" 2>&1; then
  fail "qcplugin_link_fully_static accepts a shared library"
fi
grep -q "needs the static library" "$work/log" || { cat "$work/log"; fail "no reason for refusing a fully static link"; }
check_needs "$library"
pc_dir=$(dirname "$(find "$work/shared" -name qcplugin.pc)")
libs=$(PKG_CONFIG_PATH=$pc_dir pkg-config --libs qcplugin)
static_libs=$(PKG_CONFIG_PATH=$pc_dir pkg-config --libs --static qcplugin)
case "$libs" in *-lnettle*) fail "a dynamic link gets nettle too: $libs" ;; esac
case "$static_libs" in *-lnettle*) ;; *) fail "a static link lacks nettle: $static_libs" ;; esac
echo "shared install ($soname): consumers built and ran"

# An unoptimised build keeps out-of-line copies of what the optimiser inlines
# away (templates of the C++ runtime, its range checks): its libraries export
# and need no more.
quiet cmake -S "$source_dir" -B "$work/unoptimised" -G Ninja -DBUILD_SHARED_LIBS=ON -DQC_BUILD_TESTS=OFF \
  -DQC_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="$extra_flags" -DCMAKE_CXX_FLAGS="$extra_flags" -DCMAKE_SHARED_LINKER_FLAGS="$extra_flags"
quiet cmake --build "$work/unoptimised" --target qcplugin qcplugin_tap
# shellcheck disable=SC2046
check_exports "$work/unoptimised/lib/libqcplugin.so" $(find "$headers" -name '*.h' ! -name tap.h)
check_exports "$work/unoptimised/tap/libqcplugin_tap.so" "$headers/tap.h"
check_needs "$work/unoptimised/lib/libqcplugin.so"
echo "unoptimised shared build: the same exports and needs"
