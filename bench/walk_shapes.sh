#!/usr/bin/env bash
# The start-up on trees of every shape, side by side: dovralin (this
# checkout, and the start-up driver of an older build) against the floor
# (bench/floor_walk.c: getdents64 and fstatat on the same number of threads,
# nothing written), the split floor (the same, a big folder's fstatat calls
# handed out in chunks of SPLIT names) on the shapes with big folders, and
# the peers: `find -printf`, `ls -lR`, gdu and ncdu (each left out, with a
# message, where it is not installed). Two commands run in turn, A B A B ...,
# and every ratio is taken pair by pair, so that a drift of the machine's
# speed moves both; the one table shows medians, warm cache, and cold where
# the page cache can be dropped (otherwise the cold rows are left out, with
# a note).
#
#   bench/walk_shapes.sh [SHAPES]
#   SHAPES (default: all) from:
#     spread1m     1,000,000 files in 20,000 folders
#     folders200k  200,000 folders of one file
#     grid         200 folders of 1,000 small folders (one file each)
#     chain        a chain of 1,500 folders, each inside the one before
#                  (two files each): a path far longer than the host's longest
#     siblings8    eight folders of 100,000 files (one with seven below it)
#     one500k      one folder of 500,000 files
#     names50k     one folder of 50,000 files with names of 200 bytes
#     spread100k   100,000 files in 5,000 folders
#
# Environment:
#   TREES    where the trees are made once and kept (default
#            build-bench/trees; all of them take about 5 GB)
#   BEFORE   the start-up driver (bench/startup_driver) of an older build, for
#            the rows against it; without it they are left out
#   THREADS  the thread counts (default "1 4 8 all all+1": all is every core)
#   RUNS     pairs of runs after one warm-up of each command (default 5)
#   COLD     the shapes also timed from a cold cache (default spread1m)
#   SPLIT    the names in a chunk of the split floor (default 1000)
#   PEERS    the peers (default "find ls gdu ncdu"), against dovralin on
#            every core
#
# dovralin is measured through bench/startup_driver.cc: the program's own
# start-up, to the browser's first key wait, DOVRALIN_THREADS threads. Its
# speaker does not wait: the real program also plays the 0.79 s opening tune
# of the browser screen, which these figures leave out.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
trees=${TREES:-$build/trees}
runs=${RUNS:-5}
split=${SPLIT:-1000}
cores=$(nproc)
shapes=${1:-"spread1m folders200k grid chain siblings8 one500k names50k spread100k"}
# Shapes with big folders, compared with the split floor as well.
big_folders=" siblings8 one500k names50k "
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

make_tree() {  # NAME startup_driver MODE ARGS...
  local tree=$trees/$1
  shift
  [ -f "$tree/.made" ] && return
  echo "making $tree: $*" >&2
  rm -rf "$tree"
  mkdir -p "$tree"
  "$new" "$1" "$tree" "${@:2}"
  touch "$tree/.made"
}

cold_note=""
if ! (sync && echo 3 > /proc/sys/vm/drop_caches) 2> /dev/null; then
  cold_note="cold rows left out: /proc/sys/vm/drop_caches cannot be written here"
fi

# The peers that are there; a missing one is said once.
peers=()
for peer in ${PEERS:-find ls gdu ncdu}; do
  if have "$peer"; then
    peers+=("$peer")
  else
    echo "$peer is not installed: its rows are left out (Debian package $peer)" >&2
  fi
done

out=$(mktemp -d "${TMPDIR:-/tmp}/walk-shapes-XXXXXX")
trap 'rm -rf "$out"' EXIT

# run NAME COMMAND: one run of a command string (split as the shell splits
# it), its output thrown away; appends "seconds kb" to $out/NAME. A command
# marked cold starts after the page cache is dropped, which is not timed
# (with a full cache the drop alone takes many seconds).
run() {
  local name=$1 cmd=$2 t0 t1
  if [[ $cmd == "COLD "* ]]; then
    cmd=${cmd#COLD }
    sync
    echo 3 > /proc/sys/vm/drop_caches
  fi
  t0=$(now)
  eval "/usr/bin/time -f %M -o \"\$out/rss\" $cmd" > /dev/null 2>&1 || true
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
    END { printf "%.3f %.3f %.3f %.1f %.1f\n", median(a, n), median(b, n), median(r, n),
          median(am, n) / 1024, median(bm, n) / 1024 }'
}

# A command that starts from a cold cache.
cold() { echo "COLD $*"; }

format="%-11s %-4s %-4s %-10s %8s %8s %7s %8s %8s %8s\n"
row() {  # SHAPE CACHE THREADS B_NAME A B
  local entries=$7 nw bw ratio nm bm
  read -r nw bw ratio nm bm <<< "$(compare "$5" "$6")"
  printf "$format" "$1" "$2" "$3" "$4" "$nw" "$bw" "$ratio" "$nm" "$bm" \
    "$(awk -v m="$nm" -v e="$entries" 'BEGIN { printf "%.1f", m * 1048576 / e }')"
}

echo
echo "seconds and peak MiB are medians of $runs pairs; new/B is the median of the pairs' ratios"
echo "(new: dovralin's start-up without the 0.79 s opening tune of the browser screen)"
printf "$format" shape cache thr "B" "new s" "B s" "new/B" "new MiB" "B MiB" "B/entry"
for shape in $shapes; do
  case $shape in
    spread1m) make_tree "$shape" make 1000000 20000 100000 ;;
    folders200k) make_tree "$shape" make 200000 200000 100000 ;;
    grid) make_tree "$shape" make-grid 200 1000 1 ;;
    chain) make_tree "$shape" make-chain 1500 2 ;;
    siblings8) make_tree "$shape" make 800000 8 100000 ;;
    one500k) make_tree "$shape" make 500000 1 100000 ;;
    names50k) make_tree "$shape" make-names 50000 200 ;;
    spread100k) make_tree "$shape" make 100000 5000 100000 ;;
    *) echo "unknown shape $shape" >&2; exit 2 ;;
  esac
  tree=$trees/$shape
  users=$tree/kestrum/users
  entries=$("$new" run "$tree" | awk '$1 == "entries" { print $2 }')
  "$floor" -t "$cores" "$users" 2> /dev/null  # warm caches for every command alike
  for cache in warm cold; do
    if [ "$cache" = cold ] && [ -n "$cold_note" ]; then continue; fi
    if [ "$cache" = cold ] && [[ " ${COLD-spread1m} " != *" $shape "* ]]; then continue; fi
    for t in ${THREADS:-1 4 8 all all+1}; do
      case $t in
        all) t=$cores ;;
        all+1) t=$((cores + 1)) ;;
      esac
      a="env DOVRALIN_THREADS=$t $new run $tree"
      bs=("floor|$floor -t $t $users")
      [[ $big_folders == *" $shape "* ]] && bs+=("split$split|$floor -t $t -s $split $users")
      [ -n "$before" ] && bs+=("old|env DOVRALIN_THREADS=$t $before run $tree")
      [ "$cache" = cold ] && a=$(cold "$a")
      for b in "${bs[@]}"; do
        cmd=${b#*|}
        [ "$cache" = cold ] && cmd=$(cold "$cmd")
        row "$shape" "$cache" "$t" "${b%%|*}" "$a" "$cmd" "$entries"
      done
    done
    # The peers, against dovralin on every core.
    a="env DOVRALIN_THREADS=$cores $new run $tree"
    [ "$cache" = cold ] && a=$(cold "$a")
    for peer in "${peers[@]}"; do
      case $peer in
        find) cmd="sh -c 'exec find $users -printf \"%M %s %TD %TH:%TM %P\\n\" > /dev/null'" ;;
        ls) cmd="sh -c 'exec ls -lR $users > /dev/null'" ;;
        gdu) cmd="env GOMAXPROCS=$cores gdu -n -p -c $users" ;;
        ncdu) cmd="ncdu -0 -x -o /dev/null $users" ;;
      esac
      [ "$cache" = cold ] && cmd=$(cold "$cmd")
      row "$shape" "$cache" "$cores" "$peer" "$a" "$cmd" "$entries"
    done
  done
done
[ -n "$cold_note" ] && echo && echo "$cold_note"
exit 0
