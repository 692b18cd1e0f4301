#!/usr/bin/env bash
# Times the plugins as whole processes, side by side, against two floors:
# /bin/true, the cost of starting any program, and state_file_floor, a
# hand-written C program that does check_counter_rate's file work (open,
# read, write, sync, rename, directory sync) with fsync or with fdatasync.
#   bench/plugin_startup.sh [BUILD_DIR] [RUNS]
# Every program runs RUNS times on each of two filesystems: TMPFS_DIR
# (default /dev/shm) and DISK_DIR (default /var/tmp); the type of each is
# shown. The runs are spread over ROUNDS rounds (default 20) in which every
# program runs in turn on both, so that a change in the machine's load
# falls on all of them alike; a figure is the median of the rounds' means.
# check_counter_rate is timed on its second and later runs, with state.
set -euo pipefail
build=${1:-build/default}
runs=${2:-2000}
rounds=${ROUNDS:-20}
block=$(((runs + rounds - 1) / rounds))
fixtures=$(cd "$(dirname "$0")/../plugins/tests/fixtures" && pwd)
floor=$build/bench/state_file_floor
[ -x "$floor" ] || { echo "no $floor: build the benchmarks (they need Google Benchmark)" >&2; exit 1; }

filesystems=(tmpfs disk)
declare -A base=([tmpfs]=${TMPFS_DIR:-/dev/shm} [disk]=${DISK_DIR:-/var/tmp}) state
work=$(mktemp -d)
trap 'rm -rf "$work" "${state[@]}"' EXIT
for fs in "${filesystems[@]}"; do
  state[$fs]=$(mktemp -d "${base[$fs]}/qc_startup_XXXXXX")
done

programs=(true load rate floor_fdatasync floor_fsync)
declare -A label=([true]="/bin/true" [load]="check_load_average" [rate]="check_counter_rate, 2nd run"
  [floor_fdatasync]="C floor with fdatasync" [floor_fsync]="C floor with fsync")

run_program() { # program filesystem
  case $1 in
  true) /bin/true ;;
  load) "$build/plugins/check_load_average" --file "$fixtures/loadavg" -w 1 -c 2 ;;
  rate) QC_STATE_PATH=${state[$2]} "$build/plugins/check_counter_rate" --file "$fixtures/net_dev" -w 1000 -c 2000 ;;
  floor_*) "$floor" "${1#floor_}" "$fixtures/net_dev" "${state[$2]}/floor" ;;
  esac
}

# Appends the mean microseconds per run of one block to the program's list.
time_block() { # program filesystem
  local start end i
  start=${EPOCHREALTIME/[.,]/}
  for ((i = 0; i < block; i++)); do
    run_program "$1" "$2" >/dev/null || true
  done
  end=${EPOCHREALTIME/[.,]/}
  echo $(((end - start) / block)) >>"$work/$2.$1"
}

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "x%.2f", a / b }'; }

for fs in "${filesystems[@]}"; do
  for program in rate floor_fdatasync floor_fsync; do
    run_program "$program" "$fs" >/dev/null || true # the first run writes the state
  done
done
for ((round = 0; round < rounds; round++)); do
  for fs in "${filesystems[@]}"; do
    for program in "${programs[@]}"; do
      time_block "$program" "$fs"
    done
  done
done

echo "$((block * rounds)) runs per program and filesystem in $rounds rounds; median of the rounds' means"
for fs in "${filesystems[@]}"; do
  declare -A us=()
  for program in "${programs[@]}"; do
    us[$program]=$(median "$work/$fs.$program")
  done
  echo
  echo "$fs: $(df --output=fstype "${base[$fs]}" | tail -n 1) at ${base[$fs]}"
  printf '  %-28s %6s us\n' "${label[true]}" "${us[true]}"
  for program in load floor_fdatasync floor_fsync; do
    printf '  %-28s %6s us  %s /bin/true\n' "${label[$program]}" "${us[$program]}" "$(ratio "${us[$program]}" "${us[true]}")"
  done
  printf '  %-28s %6s us  %s /bin/true  %s C floor with fdatasync  %s with fsync\n' "${label[rate]}" "${us[rate]}" \
    "$(ratio "${us[rate]}" "${us[true]}")" "$(ratio "${us[rate]}" "${us[floor_fdatasync]}")" \
    "$(ratio "${us[rate]}" "${us[floor_fsync]}")"
  unset us
done
