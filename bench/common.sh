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

# make_startup_tree TREES SIZE DRIVER: the users tree of SIZE (100k: 100,000
# files in 5,000 folders; 1m: 1,000,000 in 20,000), with 100,000 records, made
# once by the start-up driver DRIVER in TREES/SIZE; prints that folder.
make_startup_tree() {
  local trees=$1 size=$2 driver=$3 files dirs tree
  case $size in
    100k) files=100000 dirs=5000 ;;
    1m) files=1000000 dirs=20000 ;;
    *) echo "unknown size $size (100k or 1m)" >&2; exit 2 ;;
  esac
  tree=$trees/$size
  if [ ! -f "$tree/.made" ]; then
    echo "making $tree: $files files in $dirs folders, 100000 records" >&2
    rm -rf "$tree"
    mkdir -p "$tree"
    "$driver" make "$tree" "$files" "$dirs" 100000 >&2
    touch "$tree/.made"
  fi
  echo "$tree"
}
