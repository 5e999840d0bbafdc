#!/usr/bin/env bash
# Start-up to the browser screen on trees of 100k and 1M files, next to
# `ls -lR` and `find -printf` of the same tree, and ncdu and gdu where they
# are installed. Each program is timed as a whole process from outside (the
# shell's clock around it) with its peak memory from `/usr/bin/time`; the
# programs run in turn, RUNS rounds, and every time is also taken as a ratio
# to the `ls -lR` of the same round. The tables show medians.
#
#   bench/startup.sh [RUNS [SIZES]]
#   defaults: 5 rounds, SIZES "100k 1m"
#
# Environment:
#   TREES    where the trees are made once and kept between runs
#            (default ${TMPDIR:-/tmp}/dovralin-bench-trees; 100k needs about
#            0.5 GB, 1m about 4 GB and a million inodes)
#   BUILD    where the driver is built (default build-bench/startup)
#   THREADS  the threads of the parallel walk (DOVRALIN_THREADS; default: the
#            program's own choice)
#   BEFORE   the start-up driver of another build (an older revision's
#            bench/startup_driver, built there with
#            `cmake --build DIR --target startup_driver`): its start-up is
#            measured too, on the same trees in the same rounds
#
# dovralin is measured through bench/startup_driver.cc: the program's own
# run with a screen shown nowhere and a speaker that does not wait for the
# opening tune, ended when the browser first waits for a key.
set -euo pipefail

RUNS=${1:-5}
SIZES=${2:-"100k 1m"}

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-bench/startup}
trees=${TREES:-${TMPDIR:-/tmp}/dovralin-bench-trees}
source "$here/bench/common.sh"

echo "building the driver in $build" >&2
build_target "$build" startup_driver
driver=$build/bench/startup_driver
if [ -n "${BEFORE:-}" ]; then
  [ -x "$BEFORE" ] || { echo "BEFORE=$BEFORE is not a start-up driver" >&2; exit 2; }
  before_label="dovralin before"
fi

have() { command -v "$1" > /dev/null 2>&1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/startup-bench-XXXXXX")
trap 'rm -rf "$out"' EXIT

# measure NAME COMMAND...: runs the command once; appends "NAME seconds kb"
# to $out/round. The command's output goes to $out/NAME.out.
measure() {
  local name=$1 t0 t1 kb
  shift
  t0=$(now)
  /usr/bin/time -f %M -o "$out/rss" "$@" > "$out/$name.out"
  t1=$(now)
  kb=$(tail -n 1 "$out/rss")
  echo "$name $(elapsed "$t0" "$t1") $kb" >> "$out/round"
}

threads_env=()
[ -n "${THREADS:-}" ] && threads_env=(env "DOVRALIN_THREADS=$THREADS")

for size in $SIZES; do
  tree=$(make_startup_tree "$trees" "$size" "$driver")
  users=$tree/kestrum/users
  ls -lR "$users" > /dev/null  # warm caches for every program alike
  : > "$out/all"
  for _ in $(seq "$RUNS"); do
    : > "$out/round"
    measure ls sh -c 'ls -lR "$1"' _ "$users"
    measure find find "$users" -printf '%M %s %TD %TH:%TM %P\n'
    if have ncdu; then measure ncdu ncdu -0 -x -o "$out/ncdu.export" "$users"; fi
    if have gdu; then measure gdu gdu -n -p -c "$users"; fi
    measure dovralin "${threads_env[@]}" "$driver" run "$tree"
    measure dovralin1 env DOVRALIN_THREADS=1 "$driver" run "$tree"
    if [ -n "${BEFORE:-}" ]; then measure before "$BEFORE" run "$tree"; fi
    ls_seconds=$(awk '$1 == "ls" { print $2 }' "$out/round")
    awk -v ls="$ls_seconds" '{ print $1, $2, $3, $2 / ls }' "$out/round" >> "$out/all"
  done
  entries=$(awk '$1 == "entries" { print $2 }' "$out/dovralin.out")
  echo
  echo "the $size tree ($entries entries), warm cache, medians of $RUNS rounds"
  {
    printf "%-26s %9s %10s %9s %12s\n" program seconds "x ls -lR" "peak MB" "bytes/entry"
    for name in ls find ncdu gdu dovralin dovralin1 before; do
      grep -q "^$name " "$out/all" || continue
      case $name in
        ls) label="ls -lR" ;;
        find) label="find -printf" ;;
        ncdu) label="ncdu $(ncdu -v | awk '{ print $2 }') (export)" ;;
        gdu) label="gdu $(gdu -v 2>/dev/null | awk '/Version/ { print $2 }') (-n)" ;;
        dovralin) label="dovralin (${THREADS:-default} threads)" ;;
        dovralin1) label="dovralin (1 thread)" ;;
        before) label="$before_label" ;;
      esac
      awk -v name="$name" -v label="$label" -v entries="$entries" '
        function median(a, n,   i, j, t) {
          for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) {
            t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
          return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        $1 == name { n++; s[n] = $2; k[n] = $3; r[n] = $4 }
        END {
          kb = median(k, n)
          per = name ~ /^(dovralin|before)/ ? sprintf("%12.1f", kb * 1024 / entries) : sprintf("%12s", "")
          printf "%-26s %9.3f %10.3f %9.1f %s\n", label, median(s, n), median(r, n), kb / 1024, per
        }' "$out/all"
    done
  }
done
