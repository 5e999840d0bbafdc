#!/usr/bin/env bash
# Start-up and paging on a users tree of a million files, next to `ls -lR`
# of the same tree.
#
# Makes USERS folders of FILES empty files each (default 1000 x 1000) in a
# temporary folder on the local disk, then
#   (a) times the program's start-up in-process, from reading index.cfg to
#       the browser screen (directory capture, listing reader and parser,
#       descriptions, screen), with a screen shown nowhere, a speaker that
#       does not wait for its tune, and scripted keys (best of RUNS runs);
#   (b) times `ls -lR` of the same tree into a file (best of RUNS runs);
#   (c) reports the peak memory (ru_maxrss) and where it goes;
#   (d) presses PgDn until it is refused, timing every key (list repaint and
#       key wait), with the medians of SAMPLES keys at the start and from
#       entry 900,000 on, and checks that the last entry was shown.
# The tree is removed at the end.
#
#   bench/million_files.sh [USERS [FILES [RUNS [SAMPLES]]]]
#   defaults: 1000 users, 1000 files each, 1 run, 100 samples
# BUILD (default build-load/bench-million in the source tree) holds the driver;
# TMPDIR chooses where the tree goes.
set -euo pipefail

USERS=${1:-1000}
FILES=${2:-1000}
RUNS=${3:-1}
SAMPLES=${4:-100}

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-load/bench-million}
source "$here/bench/common.sh"
build_target "$build" million_files_driver

base=${TMPDIR:-/tmp}
# About 200 bytes a file (folder entries, sdir.txt, the ls output) and an
# inode each.
need_kb=$((USERS * FILES / 5 + 100000))
need_inodes=$((USERS * FILES + USERS + 100))
avail_kb=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
avail_inodes=$(df -Pi "$base" | awk 'NR == 2 { print $4 }')
if [ "$avail_kb" -lt "$need_kb" ] || [ "$avail_inodes" -lt "$need_inodes" ]; then
  echo "not enough room in $base: $avail_kb KB and $avail_inodes inodes free," \
    "about $need_kb KB and $need_inodes inodes needed" >&2
  exit 1
fi
work=$(mktemp -d "$base/million-files-XXXXXX")
trap 'rm -rf "$work"' EXIT


t0=$(now)
"$build/bench/million_files_driver" make "$work" "$USERS" "$FILES"
t1=$(now)
users="$work/kestrum/users"
echo "tree: $USERS folders x $FILES files made in $(elapsed "$t0" "$t1") s in $work"

ls -lR "$users" > "$work/ls.txt"  # the same warm caches for both
ls_best=""
startup_best=""
report=""
for _ in $(seq "$RUNS"); do
  ls_best=$(best "$ls_best" "$(time_ls "$users" "$work/ls.txt")")

  out=$("$build/bench/million_files_driver" run "$work" "$SAMPLES")
  seconds=$(awk '$1 == "startup_seconds" { print $2 }' <<< "$out")
  if [ -z "$startup_best" ] || awk -v a="$seconds" -v b="$startup_best" 'BEGIN { exit !(a < b) }'; then
    report=$out
  fi
  startup_best=$(best "$startup_best" "$seconds")
done
ls_bytes=$(stat -c %s "$work/ls.txt")

field() { awk -v k="$1" '$1 == k { print $2 }' <<< "$report"; }
text() { awk -v k="$1" '$1 == k { $1 = ""; print substr($0, 2) }' <<< "$report"; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
listing=$(field listing_bytes)
rss_kb=$(field peak_rss_kb)

echo "listing: $listing bytes, last slot $(field last_slot), entryCount $(field entry_count)," \
  "$(field records) records, $(field described) entries with a description"
echo "start-up:    $(field startup_seconds) s (capture $(field capture_seconds)," \
  "read $(field read_seconds), parse $(field parse_seconds)," \
  "descriptions $(field descriptions_seconds), screen $(field screen_seconds));" \
  "the opening tune adds $(field tune_seconds) s in the real program"
echo "ls -lR:      $ls_best s ($ls_bytes bytes)"
awk -v a="$startup_best" -v b="$ls_best" 'BEGIN { printf "ratio:       %.2f\n", a / b }'
awk -v r="$rss_kb" -v l="$listing" 'BEGIN {
  printf "peak memory: %.1f MB (%.1f x the listing)\n", r / 1024, r * 1024 / l }'
echo "peak memory after the capture $(($(field peak_rss_kb_after_capture) / 1024)) MB," \
  "the read $(($(field peak_rss_kb_after_read) / 1024)) MB," \
  "the parse $(($(field peak_rss_kb_after_parse) / 1024)) MB," \
  "start-up $(($(field peak_rss_kb_after_startup) / 1024)) MB"
for t in entry_text description; do
  echo "  $t table: $(field ${t}_slots) slots, $(mb "$(field ${t}_text_bytes)") of text," \
    "$(mb "$(field ${t}_memory_bytes)") in all"
done
echo "  heap in use after start-up: $(mb "$(field heap_in_use_bytes)")"
echo "PgDn: $(field pgdn_keys) keys in $(field pgdn_seconds) s; per key (repaint + key wait)," \
  "median of $(field samples):"
echo "  at entry 1:       $(field key_ms_median_at_entry_1) ms"
deep_key=$(awk '$1 ~ /^key_ms_median_at_entry_[0-9]+$/ && $1 != "key_ms_median_at_entry_1" { print $1 }' <<< "$report")
echo "  at entry ${deep_key#key_ms_median_at_entry_}: $(field "$deep_key") ms" \
  "(from entry $(field deep_window_first_entry))"
echo "  all keys:         median $(field key_ms_median_all) ms, max $(field key_ms_max) ms"
echo "last entry (entryCount - 1): shown by PgDn alone: $(field last_entry_shown_by_pgdn)," \
  "shown after $(field ups_to_show_last_entry) more Up: $(field last_entry_shown)" \
  "(\"$(text last_entry_text)\")"
echo "last non-blank entry (entry $(field last_file_entry)): shown by PgDn alone:" \
  "$(field last_file_shown_by_pgdn), in the end: $(field last_file_shown) (\"$(text last_file_text)\")"
echo "entries never in the window while paging with PgDn: $(field entries_never_in_window_with_pgdn)"
[ "$(field last_entry_shown)" = 1 ] && [ "$(field last_file_shown)" = 1 ]
