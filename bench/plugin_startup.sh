#!/usr/bin/env bash
# Times the plugins as whole processes, side by side, against two floors:
# /bin/true, the cost of starting any program, and state_file_floor, a
# hand-written C program that does check_counter_rate's file work (open,
# read, write, sync, rename, directory sync) with fsync or with fdatasync,
# linked dynamically and fully static.
#   bench/plugin_startup.sh [BUILD_DIR] [RUNS]
# The plugins of STATIC_BUILD (default build/fully-static, the preset
# fully-static) are timed beside those of BUILD_DIR where it holds them.
# Every program runs RUNS times on each of two filesystems: TMPFS_DIR
# (default /dev/shm) and DISK_DIR (default /var/tmp); the type of each is
# shown. The runs are spread over ROUNDS rounds (default 200) in which every
# program runs in turn on both, so that a change in the machine's load
# falls on all of them alike; a figure is the median of the rounds' means,
# shown with half the distance of their quartiles as a share of it. The whole
# run is pinned to the CPU PIN_CPU (default the last one; empty: not pinned)
# where taskset is found. With valgrind, each program's instructions are
# also counted once (callgrind, on tmpfs), which a busy machine does not
# disturb.
set -euo pipefail
build=${1:-build/default}
runs=${2:-2000}
rounds=${ROUNDS:-200}
static_build=${STATIC_BUILD:-build/fully-static}
pin_cpu=${PIN_CPU-$(($(nproc) - 1))}
if [ -n "$pin_cpu" ] && [ -z "${QC_STARTUP_PINNED:-}" ] && command -v taskset >/dev/null; then
  QC_STARTUP_PINNED=$pin_cpu exec taskset -c "$pin_cpu" "$0" "$@"
fi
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
  mkdir "${state[$fs]}/dynamic" "${state[$fs]}/static"
done

declare -A label=([true]="/bin/true" [load]="check_load_average" [rate]="check_counter_rate, 2nd run"
  [load_static]="check_load_average, fully static" [rate_static]="check_counter_rate, fully static"
  [floor_fdatasync]="C floor with fdatasync" [floor_fsync]="C floor with fsync"
  [floor_static]="C floor, fdatasync, static")
if [ -x "$static_build/plugins/check_counter_rate" ]; then
  programs=(true load load_static rate rate_static)
else
  echo "(no fully static plugins in $static_build: cmake --workflow --preset fully-static builds them)"
  programs=(true load rate)
fi
programs+=(floor_fdatasync floor_fsync)
[ ! -x "$build/bench/state_file_floor_static" ] || programs+=(floor_static)

# Runs one program, under $runner when it is set.
runner=
run_program() { # program filesystem
  case $1 in
  true) $runner /bin/true ;;
  load) $runner "$build/plugins/check_load_average" --file "$fixtures/loadavg" -w 1 -c 2 ;;
  load_static) $runner "$static_build/plugins/check_load_average" --file "$fixtures/loadavg" -w 1 -c 2 ;;
  rate) QC_STATE_PATH=${state[$2]}/dynamic $runner "$build/plugins/check_counter_rate" --file "$fixtures/net_dev" \
    -w 1000 -c 2000 ;;
  rate_static) QC_STATE_PATH=${state[$2]}/static $runner "$static_build/plugins/check_counter_rate" \
    --file "$fixtures/net_dev" -w 1000 -c 2000 ;;
  floor_static) $runner "$build/bench/state_file_floor_static" fdatasync "$fixtures/net_dev" "${state[$2]}/floor" ;;
  floor_*) $runner "$floor" "${1#floor_}" "$fixtures/net_dev" "${state[$2]}/floor" ;;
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
# Half the distance between the quartiles of a list, as a share of its median.
spread() {
  sort -n "$1" | awk -v m="$2" '{ v[NR] = $1 } END { printf "+-%.0f%%", 50 * (v[int((3 * NR + 3) / 4)] - v[int((NR + 3) / 4)]) / m }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "x%.2f", a / b }'; }

for fs in "${filesystems[@]}"; do
  for program in "${programs[@]}"; do
    run_program "$program" "$fs" >/dev/null || true # the first run writes the state
  done
done

# The instructions of one run in user space, the dynamic loader's included.
declare -A instructions=()
if command -v valgrind >/dev/null; then
  runner="valgrind --tool=callgrind --callgrind-out-file=$work/callgrind"
  for program in "${programs[@]}"; do
    run_program "$program" tmpfs >/dev/null 2>&1 || true
    instructions[$program]=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind")
  done
  runner=
fi

for ((round = 0; round < rounds; round++)); do
  for fs in "${filesystems[@]}"; do
    for program in "${programs[@]}"; do
      time_block "$program" "$fs"
    done
  done
done

echo "$((block * rounds)) runs per program and filesystem in $rounds rounds${QC_STARTUP_PINNED:+, pinned to CPU $QC_STARTUP_PINNED}"
echo "time: median of the rounds' means, +- half the quartiles' distance; instructions: callgrind, one run"
for fs in "${filesystems[@]}"; do
  declare -A us=()
  for program in "${programs[@]}"; do
    us[$program]=$(median "$work/$fs.$program")
  done
  echo
  echo "$fs: $(df --output=fstype "${base[$fs]}" | tail -n 1) at ${base[$fs]}"
  for program in "${programs[@]}"; do
    line=$(printf '  %-34s %6s us %5s  %s' "${label[$program]}" "${us[$program]}" "$(spread "$work/$fs.$program" "${us[$program]}")" \
      "$(ratio "${us[$program]}" "${us[true]}")")
    if [ "$fs" = tmpfs ] && [ -n "${instructions[$program]:-}" ]; then
      line+=$(printf '  %8s instructions %s' "${instructions[$program]}" "$(ratio "${instructions[$program]}" "${instructions[true]}")")
    fi
    echo "$line"
  done
  printf '  check_counter_rate against the C floor with fdatasync: %s' "$(ratio "${us[rate]}" "${us[floor_fdatasync]}")"
  if [ -n "${us[rate_static]:-}" ] && [ -n "${us[floor_static]:-}" ]; then
    printf ', fully static against the static floor: %s' "$(ratio "${us[rate_static]}" "${us[floor_static]}")"
  fi
  echo
  unset us
done
