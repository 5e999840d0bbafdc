#!/usr/bin/env bash
# The start-up on trees of every shape, side by side in one run: dovralin
# (this checkout, and the start-up driver of an older build) against the
# floor (bench/floor_walk.c: getdents64 and fstatat on the same number of
# threads, nothing written), gdu, ncdu, `find -printf` and `ls -lR`. Two
# commands run in turn and every ratio is taken pair by pair, so that a
# drift of the machine's speed moves both; the table shows medians, warm
# cache, and cold where the page cache can be dropped (otherwise the cold
# rows are left out, with a note).
#
#   bench/walk_shapes.sh [SHAPES]
#   SHAPES (default: all) from: folders200k (200,000 folders of one file),
#   spread1m (1,000,000 files in 20,000 folders), siblings8 (eight folders
#   of 100,000 files: one with seven below it), one500k (one folder of
#   500,000 files), spread100k (100,000 files in 5,000 folders)
#
# Environment:
#   TREES    where the trees are made once and kept (default
#            build-bench/trees; all of them take about 4 GB)
#   BEFORE   the start-up driver (bench/startup_driver) of an older build, for
#            the old columns; without it they are left empty
#   THREADS  the thread counts (default "1 8 all")
#   RUNS     runs of each command after its warm-up (default 5)
#   COLD     the shapes also timed from a cold cache (default spread1m)
#
# dovralin is measured through bench/startup_driver.cc: the program's own
# start-up, to the browser's first key wait, DOVRALIN_THREADS threads.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
trees=${TREES:-$build/trees}
runs=${RUNS:-5}
cores=$(nproc)
shapes=${1:-"spread1m folders200k siblings8 one500k spread100k"}
source "$here/bench/common.sh"

have() { command -v "$1" > /dev/null 2>&1; }

echo "building the start-up driver and the floor in $build/current" >&2
build_target "$build/current" startup_driver
build_target "$build/current" floor_walk
new=$build/current/bench/startup_driver
before=${BEFORE:-}
if [ -n "$before" ] && [ ! -x "$before" ]; then
  echo "BEFORE=$before is not a start-up driver" >&2
  exit 2
fi
floor=$build/current/bench/floor_walk

make_tree() {  # NAME FILES DIRS
  local tree=$trees/$1
  [ -f "$tree/.made" ] && return
  echo "making $tree: $2 files in $3 folders" >&2
  rm -rf "$tree"
  mkdir -p "$tree"
  "$new" make "$tree" "$2" "$3" 100000
  touch "$tree/.made"
}

cold_note=""
if ! (sync && echo 3 > /proc/sys/vm/drop_caches) 2> /dev/null; then
  cold_note="cold rows left out: /proc/sys/vm/drop_caches cannot be written here"
fi

out=$(mktemp -d "${TMPDIR:-/tmp}/walk-shapes-XXXXXX")
trap 'rm -rf "$out"' EXIT

# run NAME COMMAND: one run of a command string (split as the shell splits
# it), its output thrown away; appends "seconds kb" to $out/NAME.
run() {
  local name=$1 t0 t1
  t0=$(now)
  eval "/usr/bin/time -f %M -o \"\$out/rss\" $2" > /dev/null 2>&1 || true
  t1=$(now)
  echo "$(elapsed "$t0" "$t1") $(tail -n 1 "$out/rss")" >> "$out/$name"
}

# compare A B: A and B in turn (one warm-up each, then RUNS pairs), the
# ratio taken pair by pair; prints "A_seconds B_seconds ratio A_MiB B_MiB",
# medians.
compare() {
  : > "$out/a"
  : > "$out/b"
  run warm "$1"
  run warm "$2"
  for _ in $(seq "$runs"); do
    run a "$1"
    run b "$2"
  done
  paste -d ' ' "$out/a" "$out/b" | awk '
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
        t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { n++; a[n] = $1; am[n] = $2; b[n] = $3; bm[n] = $4; r[n] = $3 > 0 ? $1 / $3 : 0 }
    END { printf "%.3f %.3f %.4f %.1f %.1f\n", median(a, n), median(b, n), median(r, n),
          median(am, n) / 1024, median(bm, n) / 1024 }'
}

# A command that starts from a cold cache.
printf '#!/bin/sh\nsync; echo 3 > /proc/sys/vm/drop_caches; exec "$@"\n' > "$build/cold"
chmod +x "$build/cold"
cold() { echo "$build/cold $*"; }

for shape in $shapes; do
  case $shape in
    folders200k) make_tree "$shape" 200000 200000 ;;
    spread1m) make_tree "$shape" 1000000 20000 ;;
    siblings8) make_tree "$shape" 800000 8 ;;
    one500k) make_tree "$shape" 500000 1 ;;
    spread100k) make_tree "$shape" 100000 5000 ;;
    *) echo "unknown shape $shape" >&2; exit 2 ;;
  esac
  tree=$trees/$shape
  users=$tree/kestrum/users
  entries=$("$new" run "$tree" | awk '$1 == "entries" { print $2 }')
  ls -lR "$users" > /dev/null
  echo
  echo "$shape: $entries entries; seconds and peak MiB are medians of $runs runs"
  printf "%-6s %-5s %8s %8s %7s %8s %7s %8s %8s %9s\n" cache thr new old new/old floor \
    new/flr "new MiB" "old MiB" "B/entry"
  for cache in warm cold; do
    if [ "$cache" = cold ] && [ -n "$cold_note" ]; then continue; fi
    if [ "$cache" = cold ] && [[ " ${COLD-spread1m} " != *" $shape "* ]]; then continue; fi
    for t in ${THREADS:-1 8 all}; do
      [ "$t" = all ] && t=$cores
      a="env DOVRALIN_THREADS=$t $new run $tree"
      b="env DOVRALIN_THREADS=$t $before run $tree"
      f="$floor -t $t $users"
      if [ "$cache" = cold ]; then a=$(cold "$a"); b=$(cold "$b"); f=$(cold "$f"); fi
      if [ -n "$before" ]; then
        read -r nw ow ro nm om <<< "$(compare "$a" "$b")"
        read -r _ fw rf _ _ <<< "$(compare "$a" "$f")"
      else
        read -r nw fw rf nm _ <<< "$(compare "$a" "$f")"
        ow=- ro=- om=-
      fi
      per=$(awk -v m="$nm" -v e="$entries" 'BEGIN { printf "%.1f", m * 1048576 / e }')
      printf "%-6s %-5s %8s %8s %7s %8s %7s %8s %8s %9s\n" "$cache" "$t" "$nw" "$ow" "$ro" \
        "$fw" "$rf" "$nm" "$om" "$per"
    done
    # The peers, against dovralin on every core.
    a="env DOVRALIN_THREADS=$cores $new run $tree"
    [ "$cache" = cold ] && a=$(cold "$a")
    peers=("find|sh -c 'exec find $users -printf \"%M %s %TD %TH:%TM %P\\n\" > /dev/null'"
      "ls -lR|sh -c 'exec ls -lR $users > /dev/null'")
    have gdu && peers+=("gdu|env GOMAXPROCS=$cores gdu -n -p -c $users")
    have ncdu && peers+=("ncdu|ncdu -0 -x -o /dev/null $users")
    for peer in "${peers[@]}"; do
      name=${peer%%|*}
      cmd=${peer#*|}
      [ "$cache" = cold ] && cmd=$(cold "$cmd")
      read -r nw pw rp nm pm <<< "$(compare "$a" "$cmd")"
      printf "%-6s %-5s %8s %8s %7s   (%s, new/%s)\n" "$cache" "$cores" "$nw" "$pw" "$rp" "$name" \
        "$name"
    done
  done
done
[ -n "$cold_note" ] && echo && echo "$cold_note"
exit 0
