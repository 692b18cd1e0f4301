#!/bin/sh
# Runs every fuzz target for SECONDS seconds (default 20), side by side, each
# on a copy of its seed corpus, and fails when any of them finds a crash or
# a broken invariant. Build them first: cmake --preset fuzz && cmake --build --preset fuzz
#   fuzz/run_all.sh [SECONDS] [BUILD_DIR]
set -u
seconds=${1:-20}
build=${2:-build/fuzz}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets="fuzz_ranges fuzz_string_helpers fuzz_state_file fuzz_tree fuzz_tap_names fuzz_plugin_inputs"

for target in $targets; do
  mkdir -p "$work/$target"
  cp "$here/corpus/$target/"* "$work/$target/"
  (
    cd "$work" && "$OLDPWD/$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/$target-" "$work/$target" >"$work/$target.log" 2>&1
    echo $? >"$work/$target.status"
  ) &
done
wait

failed=0
for target in $targets; do
  status=$(cat "$work/$target.status")
  runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$work/$target.log")
  printf '%-22s %12s runs  exit %s\n' "$target" "${runs:-?}" "$status"
  if [ "$status" != 0 ]; then
    failed=1
    tail -n 40 "$work/$target.log"
    for artifact in "$work/$target-"*; do
      [ -e "$artifact" ] && { echo "input:"; od -c "$artifact" | head -n 20; }
    done
  fi
done
exit "$failed"
