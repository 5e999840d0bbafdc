# Shared by the benchmark scripts (sourced): building a driver against the
# program's sources, and timing.

# build_driver BUILD_DIR DRIVER_SOURCE NAME: compiles every source of the
# program but main.cc and its arguments, and the driver, with -O2 into
# BUILD_DIR/NAME, in JOBS parallel jobs (default 8). Without ALSA the speaker
# is the silent one.
build_driver() {
  local build=$1 driver=$2 name=$3 here speaker sound=()
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if pkg-config --exists alsa 2>/dev/null; then
    speaker=no_sound_device.cc
    sound=(-lasound)
  else
    speaker=alsa_speaker.cc
  fi
  mkdir -p "$build/obj"
  rm -f "$build"/obj/*.o  # a source removed meanwhile leaves no object behind
  { find "$here/src" -name "*.cc" ! -name main.cc ! -name arguments.cc ! -name "$speaker"; find "$here/tests/support" -name "*.cc"; } | sort | { cat; echo "$driver"; } |
    xargs -P "${JOBS:-8}" -I{} sh -c 'o="$1/obj/$(echo "$2" | sed "s|/|_|g").o"
      g++ -std=c++20 -O2 -DNDEBUG -I"$3/src" -I"$3/tests" -c "$2" -o "$o"' _ "$build" {} "$here"
  g++ -O2 -o "$build/$name" "$build"/obj/*.o -lncursesw -ltermkey "${sound[@]}" -pthread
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
