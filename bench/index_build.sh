#!/usr/bin/env bash
# Index building on a large users tree, next to `ls -lR` of the same tree.
#
# Makes a users tree of FILES files in DIRS folders and an index.dat of
# RECORDS records in a temporary folder, then times directory capture to the
# end of the description merge (best of RUNS runs), times `ls -lR` of the
# same tree into a file (best of RUNS runs), and prints both times, their
# ratio and the peak memory of the index build next to the listing's size.
#
#   bench/index_build.sh [FILES [DIRS [RECORDS [RUNS]]]]
#   defaults: 100000 files, 5000 folders, 100000 records, 3 runs
# BUILD (default build-index/bench-index in the source tree) holds the driver.
# WORK, when set, is the folder for the tree: made on the first run, kept.
set -euo pipefail

FILES=${1:-100000}
DIRS=${2:-5000}
RECORDS=${3:-100000}
RUNS=${4:-3}

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-index/bench-index}
source "$here/bench/common.sh"
build_target "$build" index_build_driver

if [ -n "${WORK:-}" ]; then
  work=$WORK
  [ -d "$work/kestrum" ] || "$build/bench/index_build_driver" make "$work" "$FILES" "$DIRS" "$RECORDS"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/index-build-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  "$build/bench/index_build_driver" make "$work" "$FILES" "$DIRS" "$RECORDS"
fi
users="$work/kestrum/users"
dat_bytes=$(stat -c %s "$users/index.dat")


ls -lR "$users" > "$work/ls.txt"  # warms the caches
ls_best=""
build_best=""
report=""
for _ in $(seq "$RUNS"); do
  ls_best=$(best "$ls_best" "$(time_ls "$users" "$work/ls.txt")")

  out=$("$build/bench/index_build_driver" run "$work")
  seconds=$(awk '$1 == "seconds" { print $2 }' <<< "$out")
  if [ -z "$build_best" ] || awk -v a="$seconds" -v b="$build_best" 'BEGIN { exit !(a < b) }'; then
    report=$out
  fi
  build_best=$(best "$build_best" "$seconds")
done

field() { awk -v k="$1" '$1 == k { print $2 }' <<< "$report"; }
listing=$(field listing_bytes)
rss_kb=$(field peak_rss_kb)
echo "tree: $FILES files in $DIRS folders; index.dat: $RECORDS records ($dat_bytes bytes)"
echo "listing: $listing bytes, last slot $(field last_slot), $(field entries) entries," \
  "$(field records) records, $(field described) entries with a description"
echo "index build: $(field seconds) s (capture $(field capture_seconds), read $(field read_seconds)," \
  "parse $(field parse_seconds), descriptions $(field descriptions_seconds))"
echo "ls -lR:      $ls_best s ($(stat -c %s "$work/ls.txt") bytes)"
awk -v a="$build_best" -v b="$ls_best" 'BEGIN { printf "ratio:       %.2f\n", a / b }'
awk -v r="$rss_kb" -v l="$listing" -v d="$dat_bytes" 'BEGIN {
  printf "peak memory: %.1f MB (%.1f x the listing, %.1f x listing + index.dat)\n",
         r / 1024, r * 1024 / l, r * 1024 / (l + d) }'
echo "peak memory after the capture: $(($(field peak_rss_kb_after_capture) / 1024)) MB," \
  "after the read: $(($(field peak_rss_kb_after_read) / 1024)) MB," \
  "after the parse: $(($(field peak_rss_kb_after_parse) / 1024)) MB, at the end: $((rss_kb / 1024)) MB"
