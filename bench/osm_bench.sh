#!/usr/bin/env bash
# OpenStreetMap input: poiconv against osmium (tags-filter + export to
# GeoJSON) and ogr2ogr's OSM driver, on the generated extract (10M nodes,
# about 1.8M ways) and on Monaco. Prints seconds, CPU seconds (user + system:
# above the seconds, more than one core worked) and peak memory of each.
#
#   bench/osm_bench.sh [ROUNDS]      default 3; each figure is the median
#
# Environment: BUILD (default build-bench, a Release build with
# -DPOICONV_BUILD_BENCH=ON), DATA (default bench/data), NODES (default 10000000).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
build=${BUILD:-$repo/build-bench}
data=${DATA:-$repo/bench/data}
nodes=${NODES:-10000000}
mkdir -p "$data/scratch"
scratch=$data/scratch

if [ ! -x "$build/poiconv" ] || [ ! -x "$build/osm_extract_generator" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOICONV_BUILD_TESTS=OFF \
    -DPOICONV_BUILD_BENCH=ON -DPOICONV_BUILD_GUI=OFF >/dev/null
  cmake --build "$build" --target poiconv osm_extract_generator >&2
fi
generated=$data/generated-$nodes.osm.pbf
[ -f "$generated" ] || "$build/osm_extract_generator" "$generated" "$nodes"

# One run: "seconds cpu_seconds peak_kib".
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$scratch/time" "$@" >/dev/null 2>"$scratch/stderr" ||
    { cat "$scratch/stderr" >&2; return 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$scratch/time"
}

# The median of each column over the rounds: "seconds cpu_seconds peak_kib".
median_of() {
  local i
  for ((i = 0; i < rounds; i++)); do
    rm -f "$scratch"/out.*
    "$@"
  done | sort -n | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'
}

poiconv_run() { measure "$build/poiconv" -q --select amenity=fuel "$1" "$scratch/out.dat"; }
# osmium's two steps, timed as one: the times of both summed, the larger peak.
osmium_run() {
  local first second
  first=$(measure osmium tags-filter -O "$1" amenity=fuel -o "$scratch/out.fuel.osm.pbf")
  second=$(measure osmium export -O "$scratch/out.fuel.osm.pbf" -o "$scratch/out.geojson")
  awk -v a="$first" -v b="$second" 'BEGIN { split(a, x); split(b, y);
    printf "%.2f %.2f %d\n", x[1] + y[1], x[2] + y[2], (x[3] > y[3] ? x[3] : y[3]) }'
}
# OGR reads every layer through its temporary database; the fuel stations are
# points (other_tags) and multipolygons (a column of their own).
ogr_run() {
  local first second
  first=$(measure ogr2ogr -f GeoJSON "$scratch/out.points.geojson" "$1" points \
    -where "other_tags LIKE '%\"amenity\"=>\"fuel\"%'")
  second=$(measure ogr2ogr -f GeoJSON "$scratch/out.areas.geojson" "$1" multipolygons \
    -where "amenity = 'fuel'")
  awk -v a="$first" -v b="$second" 'BEGIN { split(a, x); split(b, y);
    printf "%.2f %.2f %d\n", x[1] + y[1], x[2] + y[2], (x[3] > y[3] ? x[3] : y[3]) }'
}

printf '%-34s %-26s %8s %8s %9s\n' input program seconds cpu_s peak_MiB
for input in "$generated" "$repo/tests/interop/osm/monaco.osm.pbf"; do
  for program in poiconv osmium ogr; do
    if [ "$program" = ogr ] && ! command -v ogr2ogr >/dev/null; then continue; fi
    read -r seconds cpu kib < <(median_of "${program}_run" "$input")
    case $program in
      poiconv) name="poiconv --select" ;;
      osmium) name="osmium tags-filter+export" ;;
      ogr) name="ogr2ogr (points+areas)" ;;
    esac
    printf '%-34s %-26s %8s %8s %9d\n' "$(basename "$input")" "$name" "$seconds" "$cpu" \
      $((kib / 1024))
  done
done
