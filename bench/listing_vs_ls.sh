#!/usr/bin/env bash
# The interpreter's "dir /ogn/s > sdir.txt" on a large users tree, next to
# `ls -lR` of the same tree into a file.
#
# Builds bench/dir_tool.cc (the CMake target dir_tool) in BUILD, makes a tree of FILES files in DIRS folders below kestrum/users in a
# temporary folder (removed at the end), and times both listings (best of
# RUNS runs, after one run of each to warm the caches).
#
#   bench/listing_vs_ls.sh [BUILD [FILES [DIRS [RUNS]]]]
#   defaults: build-bench-dir in the source tree, 100000 files, 5000 folders, 3 runs
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench-dir}
FILES=${2:-100000}
DIRS=${3:-5000}
RUNS=${4:-3}
case "$build" in /*) ;; *) build=$here/$build ;; esac
source "$here/bench/common.sh"
build_target "$build" dir_tool
tool_dir=$build/bench

work=$(mktemp -d "${TMPDIR:-/tmp}/listing-vs-ls-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$tool_dir/dir_tool" make "$work" "$FILES" "$DIRS"
users=$work/kestrum/users

ls -lR "$users" > "$work/ls.txt"
"$tool_dir/dir_tool" run "$work" > /dev/null
ls_best=""
dir_best=""
for _ in $(seq "$RUNS"); do
  ls_best=$(best "$ls_best" "$(time_ls "$users" "$work/ls.txt")")
  out=$("$tool_dir/dir_tool" run "$work")
  dir_best=$(best "$dir_best" "$(awk '$1 == "seconds" { print $2 }' <<< "$out")")
  listing=$(awk '$1 == "listing_bytes" { print $2 }' <<< "$out")
done

echo "tree: $FILES files in $DIRS folders"
echo "dir /ogn/s > sdir.txt: $dir_best s ($listing bytes)"
echo "ls -lR > file:         $ls_best s ($(stat -c %s "$work/ls.txt") bytes)"
awk -v a="$dir_best" -v b="$ls_best" 'BEGIN { printf "ratio dir / ls:        %.2f\n", a / b }'
