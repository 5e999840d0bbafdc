# Shared by the benchmark scripts (sourced): building a driver, and timing.

# build_target BUILD_DIR TARGET: builds the CMake target TARGET (a driver of
# bench/) in BUILD_DIR, configured for the benchmarks when it has no build
# files yet, in JOBS parallel jobs (default 8); its path is
# BUILD_DIR/bench/TARGET.
build_target() {
  local build=$1 target=$2 here generator=()
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    command -v ninja > /dev/null 2>&1 && generator=(-G Ninja)
    cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
      -DDOVRALIN_TESTS=OFF -DDOVRALIN_BENCH=ON > /dev/null
  fi
  cmake --build "$build" --target "$target" -j "${JOBS:-8}" > /dev/null
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

# time_ls DIR OUT: the seconds that `ls -lR DIR > OUT` takes.
time_ls() {
  local t0 t1
  t0=$(now)
  ls -lR "$1" > "$2"
  t1=$(now)
  elapsed "$t0" "$t1"
}
