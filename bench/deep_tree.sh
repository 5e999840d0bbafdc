#!/usr/bin/env bash
# What the depth of a tree costs: `dovralin --export` (or MODE) on one chain of nested
# folders (each holding one file) of growing depth, timed as a whole process
# with its peak memory, and the size of the listing it made (sdir.txt, read
# back and deleted by the run, is measured by a `dir /ogn/s` of the same
# tree through bench/dir_tool, whose time is the "dir s" column). Beyond the depth at which a folder's header
# line would pass 32,767 characters the listing leaves the folders out and
# says so on standard error: the rows past it show what the bound costs.
#
#   bench/deep_tree.sh [SHAPE:DEPTHS ...]
#   default: "long:500,1000,2000,3000,3637,5000 short:2000,4000,8000,16368,17000"
#   long  folders of 26-character names ("0001_abcdefghijklmnopqrstu"), short
#         names of 8 characters: 9 characters of header line a level, the
#         last level listed is 3637
#   short folders of one letter ("a"): 2 characters a level, the last level
#         listed is 16368, the deepest any tree can make the listing go
#   wide  folders of 255-character names (the longest a host allows): short
#         names of 8 characters, as long, the last level listed is 3637
#
# Environment:
#   BIN      the program (default build/dovralin)
#   BUILD    where bench/dir_tool is built (default build-bench/deep)
#   RUNS     runs of each depth (default 1; the best is shown)
#   THREADS  DOVRALIN_THREADS of the runs (default 1)
#   MODE     the mode timed (default --export; --check makes the same listing
#            and keeps no host names for it)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/dovralin}
build=${BUILD:-$here/build-bench/deep}
runs=${RUNS:-1}
threads=${THREADS:-1}
mode=${MODE:---export}
source "$here/bench/common.sh"
shapes=${*:-"long:500,1000,2000,3000,3637,5000 short:2000,4000,8000,16368,17000"}

if [ ! -x "$bin" ]; then
  echo "no program at $bin: build it first (make build-all)" >&2
  exit 2
fi
echo "building the listing tool in $build" >&2
build_target "$build" dir_tool
tool=$build/bench/dir_tool

work=$(mktemp -d "${TMPDIR:-/tmp}/deep-tree-XXXXXX")
trap 'rm -rf "$work"' EXIT

# make_chain ROOT SHAPE DEPTH: the drive ROOT with a chain of DEPTH levels
# below kestrum/users, made one folder at a time from the one above (no path
# name reaches that deep).
make_chain() {
  mkdir -p "$1/kestrum/users"
  printf 'kestrum\\users\r\nDeep\r\n' > "$1/index.cfg"
  : > "$1/kestrum/users/index.dat"
  python3 - "$1/kestrum/users" "$2" "$3" << 'EOF'
import os, sys
top, shape, depth = sys.argv[1], sys.argv[2], int(sys.argv[3])
fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
for level in range(1, depth + 1):
    if shape == "short":
        name = "a"
    elif shape == "wide":
        name = "%04d_" % level + "x" * 250
    else:
        name = "%04d_abcdefghijklmnopqrstu" % level
    os.mkdir(name, dir_fd=fd)
    nxt = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = nxt
    f = os.open("f.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
    os.write(f, b"x")
    os.close(f)
os.close(fd)
EOF
}

printf '%-6s %7s %9s %9s %9s %11s %6s  %s\n' shape depth seconds "peak MiB" "dir s" "sdir bytes" status \
  "standard error"
for shape_depths in $shapes; do
  shape=${shape_depths%%:*}
  for depth in ${shape_depths#*:}; do
    depth=${depth//,/ }
    for d in $depth; do
      rm -rf "$work/drive"
      make_chain "$work/drive" "$shape" "$d"
      bestTime=""
      bestRss=""
      for _ in $(seq "$runs"); do
        t0=$(now)
        status=0
        (cd "$work/drive" && DOVRALIN_THREADS=$threads /usr/bin/time -f %M -o "$work/rss" \
          "$bin" "$mode" > "$work/out" 2> "$work/err") || status=$?
        t1=$(now)
        bestTime=$(best "$bestTime" "$(elapsed "$t0" "$t1")")
        bestRss=$(best "$bestRss" "$(tail -n 1 "$work/rss")")
      done
      # The listing's size: the same dir command into a file of its own.
      "$tool" run "$work/drive" > "$work/dir"
      dirTime=$(awk '$1 == "seconds" { print $2 }' "$work/dir")
      sdir=$(awk '$1 == "listing_bytes" { print $2 }' "$work/dir")
      rm -f "$work/drive/kestrum/users/sdir.txt"
      err=$(head -c 150 "$work/err" | tr -d '\n')
      printf '%-6s %7d %9s %9.1f %9s %11s %6s  %s\n' "$shape" "$d" "$bestTime" \
        "$(awk -v k="$bestRss" 'BEGIN { print k / 1024 }')" "$dirTime" "$sdir" "$status" "${err:--}"
    done
  done
done
