#!/bin/sh
# Times the two plugins as whole processes against /bin/true, the floor of
# starting any program: RUNS runs each, the mean per run and its ratio.
#   bench/plugin_startup.sh [BUILD_DIR] [RUNS]
# check_counter_rate is timed on its second and later runs, with state; its
# state directory is STATE_DIR (default: a new directory under /tmp).
set -eu
build=${1:-build/default}
runs=${2:-2000}
fixtures=$(cd "$(dirname "$0")/../plugins/tests/fixtures" && pwd)
state=${STATE_DIR:-$(mktemp -d)}
export QC_STATE_PATH=$state

mean_microseconds() { # command...
  start=$(date +%s%N)
  i=0
  while [ "$i" -lt "$runs" ]; do
    "$@" >/dev/null || true
    i=$((i + 1))
  done
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000))
}

"$build/plugins/check_counter_rate" --file "$fixtures/net_dev" >/dev/null || true
floor=$(mean_microseconds /bin/true)
load=$(mean_microseconds "$build/plugins/check_load_average" --file "$fixtures/loadavg" -w 1 -c 2)
rate=$(mean_microseconds "$build/plugins/check_counter_rate" --file "$fixtures/net_dev" -w 1000 -c 2000)
[ -n "${STATE_DIR:-}" ] || rm -rf "$state"

ratio() { awk -v a="$1" -v b="$floor" 'BEGIN { printf "%.2f", a / b }'; }
echo "runs per program:     $runs (state in $state)"
echo "/bin/true:            $floor us"
echo "check_load_average:   $load us  x$(ratio "$load")"
echo "check_counter_rate:   $rate us  x$(ratio "$rate")"
