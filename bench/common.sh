# Shared by the benchmark scripts (sourced): building a driver against the
# program's sources, and timing.

# build_driver BUILD_DIR DRIVER_SOURCE NAME: compiles every source of the
# program but main.cc, and the driver, with -O2 into
# BUILD_DIR/NAME, in JOBS parallel jobs (default 8). Without ALSA the speaker
# is the silent one.
build_driver() {
  build_driver_from "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)" "$@"
}

# build_driver_from TREE BUILD_DIR DRIVER_SOURCE NAME: the same with the
# sources of another checkout TREE of the program (an older revision, say);
# the driver finds TREE's headers first, its bench/ folder included.
build_driver_from() {
  local tree=$1 build=$2 driver=$3 name=$4 speaker sound=()
  if pkg-config --exists alsa 2>/dev/null; then
    speaker=no_sound_device.cc
    sound=(-lasound)
  else
    speaker=alsa_speaker.cc
  fi
  mkdir -p "$build/obj"
  rm -f "$build"/obj/*.o  # a source removed meanwhile leaves no object behind
  { find "$tree/src" -name "*.cc" ! -name main.cc ! -name "$speaker"
    if [ -d "$tree/tests/support" ]; then find "$tree/tests/support" -name "*.cc"; fi
  } | sort | { cat; echo "$driver"; } |
    xargs -P "${JOBS:-8}" -I{} sh -c 'o="$1/obj/$(echo "$2" | sed "s|/|_|g").o"
      g++ -std=c++20 -O2 -DNDEBUG -DDOVRALIN_VERSION=\"bench\" -I"$3/src" -I"$3/tests" -I"$3/bench" -c "$2" -o "$o"' \
      _ "$build" {} "$tree"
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
