#!/usr/bin/env bash
# Whole-file benchmark: builds a release build, makes the 1M-POI file (and a
# 5M one from it) when missing, builds the floor program, and times the floor,
# poiconv, its map picture, the window and its map side by side, printing one
# table (bench/measure.py).
#
#   bench/run.sh [ROUNDS]          default 5 rounds; the table shows medians
#
# Environment: BUILD (default build-bench), SHARED_BENCH (default
# ../shared/bench beside the repository), DATA (default bench/data).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
build=${BUILD:-$repo/build-bench}
shared=${SHARED_BENCH:-$repo/../shared/bench}
data=${DATA:-$repo/bench/data}
scratch=$data/scratch
jobs=${JOBS:-2}

say() { printf '== %s\n' "$*" >&2; }

# 1. A release build: optimised, but for any x86-64, not only this CPU. The
#    window is built when Qt is there and its sources build; the table says
#    when it is not.
say "building in $build"
mkdir -p "$build"
configure() {
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPOICONV_BUILD_TESTS=OFF -DPOICONV_BUILD_BENCH=ON -DPOICONV_BUILD_GUI="$1" >/dev/null
}
gui_note=""
if ! configure ON 2>"$build/configure.log"; then
  gui_note="the window does not configure here (see $build/configure.log)"
  configure OFF
fi
cmake --build "$build" -j "$jobs" --target poiconv poiconv_benchmarks >&2
gui=""
if [ -z "$gui_note" ]; then
  if cmake --build "$build" -j "$jobs" --target poiconv-gui >"$build/gui.log" 2>&1 &&
    [ -x "$build/poiconv-gui" ]; then
    gui=$build/poiconv-gui
  else
    gui_note="poiconv-gui does not build yet (see $build/gui.log)"
  fi
fi
probe=""
if cmake --build "$build" -j "$jobs" --target window_probe >/dev/null 2>&1; then
  probe=$build/window_probe
fi
map_window=""
if [ -n "$gui" ] &&
  cmake --build "$build" -j "$jobs" --target map_window_benchmark >/dev/null 2>&1; then
  map_window=$build/map_window_benchmark
fi

# 2. The data: the 1M-POI file, and the 5M file as five copies of it.
mkdir -p "$data" "$scratch"
if [ ! -s "$data/cities-1M.csv" ]; then
  say "making $data/cities-1M.csv"
  python3 "$shared/make_dataset.py" "$data" >&2
fi
if [ ! -s "$data/cities-5M.csv" ]; then
  say "making $data/cities-5M.csv"
  for _ in 1 2 3 4 5; do cat "$data/cities-1M.csv"; done >"$data/cities-5M.csv.part"
  mv "$data/cities-5M.csv.part" "$data/cities-5M.csv"
fi

# 3. The floor: read, split at commas, write back.
floor=$data/split_rewrite
if [ ! -x "$floor" ] || [ "$shared/split_rewrite.cpp" -nt "$floor" ]; then
  g++ -O2 -o "$floor" "$shared/split_rewrite.cpp"
fi

# 4. The window runs on a virtual X server of its own.
display=""
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
if [ -n "$gui" ]; then
  if command -v Xvfb >/dev/null; then
    for number in $(seq 90 140); do
      if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ]; then
        display=":$number"
        break
      fi
    done
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X${display#:}" ] && break
      sleep 0.1
    done
  else
    gui=""
    gui_note="no Xvfb to run the window on"
  fi
fi

# 4b. GPX and KML: the peers read the POIs as UTF-8 CSV with a header line.
xml_args=()
peers_csv=$data/cities-1M-peers.csv
if [ ! -s "$peers_csv" ]; then
  say "making $peers_csv"
  { echo 'name,desc,lon,lat,zip,city,street,housenumber'
    iconv -f WINDOWS-1252 -t UTF-8 "$data/cities-1M.csv" | tr -d '\r'; } >"$peers_csv.part"
  mv "$peers_csv.part" "$peers_csv"
fi
xml_args+=(--peers-csv "$peers_csv")

# 5. Time everything side by side.
say "timing, $rounds rounds"
args=(--poiconv "$build/poiconv" --floor "$floor" --data "$data" --scratch "$scratch"
  --rounds "$rounds" "${xml_args[@]}")
if [ -n "$gui" ]; then
  args+=(--gui "$gui" --display "$display")
  [ -n "$probe" ] && args+=(--probe "$probe")
  [ -n "$map_window" ] && args+=(--map-window "$map_window")
else
  args+=(--gui-note "$gui_note")
fi
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "command: bench/run.sh $rounds ($(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo '?'))"
python3 "$repo/bench/measure.py" "${args[@]}"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
