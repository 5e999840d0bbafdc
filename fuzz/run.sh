#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds on a copy of its seed corpus inside the build directory, so the
# repository stays clean. Exits non-zero when a target finds anything.
#
#   bash fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET [TARGET...]
#
# JOBS (default: the processors, at most 8) is the number of parallel build
# jobs; WERROR=ON makes warnings errors. A build folder keeps the generator
# it was made with.
set -uo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS_PER_TARGET [TARGET...]" >&2
  exit 2
fi
build=$1
seconds=$2
shift 2

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is missing: install the Debian packages clang and libclang-rt-dev (make deps)" >&2
  exit 1
fi

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
jobs=${JOBS:-}
if [ -z "$jobs" ]; then
  jobs=$(nproc 2>/dev/null || echo 2)
  [ "$jobs" -gt 8 ] && jobs=8
fi
werror=()
[ -n "${WERROR:-}" ] && werror=(-DDOVRALIN_WERROR="$WERROR")

CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOVRALIN_FUZZ=ON -DDOVRALIN_SANITIZE=ON -DDOVRALIN_TESTS=OFF -DDOVRALIN_BENCH=OFF \
  "${werror[@]}" -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null || exit 1

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cc; do
    name=$(basename "$src" _fuzz.cc)
    targets+=("$name")
  done
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzz}" || exit 1

# The targets that work on files make a temporary drive; on a memory file
# system they run several times faster.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for name in "${targets[@]}"; do
  binary="$build/fuzz/${name}_fuzz"
  if [ ! -x "$binary" ]; then
    echo "== $name: not built" >&2
    failed+=("$name")
    continue
  fi
  work="$build/fuzz-run/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  if [ -d "fuzz/corpus/$name" ]; then
    cp -R "fuzz/corpus/$name/." "$work/corpus/"
  fi
  echo "== $name: ${seconds}s"
  "$binary" "$work/corpus" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -artifact_prefix="$work/findings/" -print_final_stats=1 >"$work/log" 2>&1
  status=$?
  grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$work/log" | tail -n 2
  if [ $status -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
    echo "== $name: FOUND something (exit $status); log $work/log, inputs in $work/findings" >&2
    tail -n 40 "$work/log" >&2
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: no findings"
