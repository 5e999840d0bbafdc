#!/usr/bin/env bash
# The modes outside the browser side by side with a run's start-up, on the
# start-up benchmark's trees (100k and 1M files, each with an index.dat of
# 100,000 records): `dovralin --export`, `--export --json`, `--check` and
# `--compact`, each timed as a whole process from outside with its peak
# memory from `/usr/bin/time`, in turns with the start-up for RUNS rounds;
# every time is also a ratio to the start-up of the same round. The tables
# show medians.
#
#   bench/outside_browser.sh [RUNS [SIZES]]
#   defaults: 5 rounds, SIZES "100k 1m"
#
# Environment:
#   TREES    where the trees are made once and kept (shared with
#            bench/startup.sh; default ${TMPDIR:-/tmp}/dovralin-bench-trees)
#   BUILD    where the start-up driver is built (default build-bench/startup)
#   BIN      the program (default build/dovralin; `make run` or
#            `make build-all` builds it)
#
# --compact is timed on an index.dat of the same 100,000 records in which
# every key has two: the first 50,000 records and then the same 50,000
# again, so it keeps 50,000 and writes 3.5 MB. That file is put in place
# before each of its rounds (untimed), and the tree's own index.dat is put
# back at the end. The output of --export goes to a file, as a user keeps it.
set -euo pipefail

RUNS=${1:-5}
SIZES=${2:-"100k 1m"}

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-bench/startup}
trees=${TREES:-${TMPDIR:-/tmp}/dovralin-bench-trees}
bin=${BIN:-$here/build/dovralin}
source "$here/bench/common.sh"

if [ ! -x "$bin" ]; then
  echo "no program at $bin: build it first (make run, or make build-all)" >&2
  exit 2
fi
echo "building the start-up driver in $build" >&2
build_target "$build/current" startup_driver
driver=$build/current/bench/startup_driver

out=$(mktemp -d "${TMPDIR:-/tmp}/outside-bench-XXXXXX")
restore=""
cleanup() {
  if [ -n "$restore" ]; then cp "$out/index.dat.kept" "$restore"; fi
  rm -rf "$out"
}
trap cleanup EXIT

# measure NAME DIR COMMAND...: runs the command once in DIR; appends "NAME
# seconds kb" to $out/round.
measure() {
  local name=$1 dir=$2 t0 t1 kb
  shift 2
  t0=$(now)
  (cd "$dir" && /usr/bin/time -f %M -o "$out/rss" "$@" > "$out/$name.out" 2> "$out/$name.err")
  t1=$(now)
  kb=$(tail -n 1 "$out/rss")
  echo "$name $(elapsed "$t0" "$t1") $kb" >> "$out/round"
}

for size in $SIZES; do
  tree=$(make_startup_tree "$trees" "$size" "$driver")
  dat=$tree/kestrum/users/index.dat
  cp "$dat" "$out/index.dat.kept"
  restore=$dat
  head -c 3500000 "$out/index.dat.kept" > "$out/half"
  cat "$out/half" "$out/half" > "$out/index.dat.superseded"
  ls -lR "$tree/kestrum/users" > /dev/null  # warm caches for every program alike
  : > "$out/all"
  for _ in $(seq "$RUNS"); do
    : > "$out/round"
    measure startup "$tree" "$driver" run "$tree"
    measure export "$tree" "$bin" --export
    measure json "$tree" "$bin" --export --json
    measure check "$tree" "$bin" --check
    cp "$out/index.dat.superseded" "$dat"
    measure compact "$tree" "$bin" --compact
    cp "$out/index.dat.kept" "$dat"
    startup_seconds=$(awk '$1 == "startup" { print $2 }' "$out/round")
    awk -v s="$startup_seconds" '{ print $1, $2, $3, $2 / s }' "$out/round" >> "$out/all"
  done
  restore=""
  lines=$(($(wc -l < "$out/export.out") - 1))
  echo
  echo "the $size tree, 100000 records ($lines exported), warm cache, medians of $RUNS rounds"
  printf "%-26s %9s %11s %9s\n" program seconds "x start-up" "peak MB"
  for name in startup export json check compact; do
    case $name in
      startup) label="start-up to the browser" ;;
      export) label="--export" ;;
      json) label="--export --json" ;;
      check) label="--check" ;;
      compact) label="--compact (50k of 100k)" ;;
    esac
    awk -v name="$name" -v label="$label" '
      function median(a, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) {
          t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
      }
      $1 == name { n++; s[n] = $2; k[n] = $3; r[n] = $4 }
      END { printf "%-26s %9.3f %11.3f %9.1f\n", label, median(s, n), median(r, n), median(k, n) / 1024 }
    ' "$out/all"
  done
done
