#!/bin/sh
# Counts the instructions of building a tree and of rendering it (valgrind's
# callgrind, repeatable whatever the machine is doing) at growing sizes, and
# prints each count against the size before: linear work grows 10x per row.
# Then the rendering of wide trees against the hand-written floor of
# render_floor.h, per subcheck, for integer and double records.
#   bench/instruction_scaling.sh [build/default/bench/scaling_probe]
set -eu
probe=${1:-build/default/bench/scaling_probe}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() { # shape size function [writer]
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="$3" "$probe" "$1" "$2" ${4:-} >/dev/null 2>&1
  callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }'
}

for shape in wide deep deep-multiline; do
  for what in main qc_fmt_output; do
    previous=
    for size in 1000 10000 100000; do
      [ "$shape" = deep-multiline ] && [ "$size" = 100000 ] && continue
      n=$(count "$shape" "$size" "$what")
      if [ -n "$previous" ]; then
        ratio=$(awk -v a="$n" -v b="$previous" 'BEGIN { printf "%.2f", a / b }')
      else
        ratio=-
      fi
      printf '%-15s %-14s N=%-7s %12s instructions  x%s\n' "$shape" "$what" "$size" "$n" "$ratio"
      previous=$n
    done
  done
done

for shape in wide wide-doubles; do
  for size in 100000 1000000; do
    library=$(count "$shape" "$size" qc_fmt_output)
    floor=$(count "$shape" "$size" '*render_wide_tree_floor*' floor)
    printf '%-15s N=%-7s library %5d, floor %5d instructions a subcheck  x%s\n' "$shape" "$size" $((library / size)) \
      $((floor / size)) "$(awk -v a="$library" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')"
  done
done
