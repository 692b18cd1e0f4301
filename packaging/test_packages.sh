#!/bin/sh
# Checks the Debian packages in build/packages/ on this machine, as root:
# lintian finds no error in them; apt-get installs them; an outside plugin
# builds against them (lib/tests/install/install_test.sh --system); a
# bundled plugin runs and its manual page shows; apt-get purge then leaves
# nothing of them behind. They are purged at the end however the run ends.
#   test_packages.sh SOURCE_DIR
set -eu
source_dir=$(cd "$1" && pwd)
packages="libqcplugin0 libqcplugin-dev qcplugin-plugins"
plugin_dir=/usr/lib/qcplugin/plugins
work=$(mktemp -d)
export DEBIAN_FRONTEND=noninteractive

fail() { echo "FAIL: $*"; exit 1; }

purge() {
  # shellcheck disable=SC2086
  apt-get purge -y -qq $packages >"$work/purge" 2>&1 || { cat "$work/purge"; return 1; }
}
# shellcheck disable=SC2064
trap "purge >/dev/null 2>&1 || true; rm -rf '$work'" EXIT

installed() { # package
  dpkg-query -W -f '${db:Status-Status}' "$1" 2>/dev/null | grep -qx installed
}

set -- "$source_dir"/build/packages/*.deb
[ -f "$1" ] || fail "no packages in build/packages/ (cmake --workflow --preset packages)"
[ "$#" = 3 ] || fail "build/packages/ holds $# packages, not 3: $*"

# Errors fail the run; warnings are shown.
lintian --fail-on error "$@"
echo "lintian: no errors"

# shellcheck disable=SC2086
for package in $packages; do
  if installed "$package"; then fail "$package is installed already: purge it first"; fi
done
apt-get install -y -qq --no-install-recommends "$@" >"$work/install" 2>&1 || { cat "$work/install"; fail "apt-get install"; }
# shellcheck disable=SC2086
for package in $packages; do
  installed "$package" || fail "$package is not installed"
  dpkg -L "$package" >>"$work/paths"
done
echo "installed: $packages ($(wc -l <"$work/paths") paths)"

sh "$source_dir/lib/tests/install/install_test.sh" --system "$source_dir" cc c++

# A bundled plugin judges the load averages of a fixture, and loads only the
# C library.
status=0
output=$("$plugin_dir/check_load_average" -f "$source_dir/plugins/tests/fixtures/loadavg" -w 0.5 -c 10) || status=$?
[ "$status" = 1 ] || fail "check_load_average exited $status: $output"
case "$output" in *WARNING*0.52*) ;; *) fail "check_load_average printed: $output" ;; esac
needed=$(objdump -p "$plugin_dir/check_load_average" | awk '/NEEDED/ { print $2 }')
[ "$needed" = libc.so.6 ] || fail "check_load_average loads: $needed"
# Its manual page, by path and by name.
for page in "-l /usr/share/man/man1/check_load_average.1.gz" check_load_average; do
  # shellcheck disable=SC2086
  text=$(LC_ALL=C MANPAGER=cat man $page) || fail "man $page"
  case "$text" in *"check_load_average - check the 1, 5 and 15 minute load averages"*"EXIT STATUS"*) ;;
  *) fail "man $page shows: $text" ;;
  esac
done
echo "check_load_average ran, and its manual page shows"

purge || fail "apt-get purge"
# shellcheck disable=SC2086
for package in $packages; do
  if dpkg -s "$package" >/dev/null 2>&1; then fail "dpkg still knows $package after the purge"; fi
done
# What is still there must be a directory that another package owns (dpkg
# lists the root as "/.").
sort -u "$work/paths" | grep -vx '/\.' >"$work/sorted_paths"
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -L "$path" ] || [ ! -d "$path" ] || ! dpkg -S "$path" >/dev/null 2>&1; then
    fail "$path is left after the purge"
  fi
done <"$work/sorted_paths"
echo "purged: nothing of the packages is left"
