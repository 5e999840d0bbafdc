#!/usr/bin/env bash
# Bytes written to the terminal per key in the browser, next to a full
# repaint of the 80x25 screen, and the time from a key to the end of its
# repaint. Runs the program in a pseudo-terminal (see
# tests/e2e/tools/terminal_output.cc).
#
#   bash bench/terminal_output.sh [BUILD_DIR] [--keys N] [--drive DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! log=$(cmake --build "$build" --target dovralin dovralin_terminal_output -j "${JOBS:-8}" 2>&1); then
  echo "$log" >&2
  exit 1
fi
"$build/tests/e2e/dovralin_terminal_output" "$@"
