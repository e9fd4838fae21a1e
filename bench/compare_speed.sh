#!/usr/bin/env bash
# Times two builds of poiconv on the same jobs in one run, side by side, so
# that a change can show it left the speed where it was:
#   bench/compare_speed.sh REFERENCE_POICONV NEW_POICONV INPUT.csv [RUNS]
# Prints one line per job: the median and the shortest wall time and the mean
# user time of each build (hyperfine -N, RUNS runs each, default 5) and the
# ratio new/reference of the medians. On a busy machine the shortest runs say
# more than the medians. With FLOOR set to split_rewrite, the floor is timed
# first and each time is also shown as a multiple of its shortest run.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 REFERENCE_POICONV NEW_POICONV INPUT.csv [RUNS]" >&2
  exit 2
fi
reference=$1
candidate=$2
input=$3
runs=${4:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs of the jobs that read other kinds, made once by the reference.
"$reference" -q "$input" "$work/in.dat"
"$reference" -q --out-numbers mercator "$input" "$work/in-mercator.csv"
"$reference" -q "$input" "$work/in.gpx"
"$reference" -q "$input" "$work/in.kml"
"$reference" -q "$input" "$work/in.geojson"

# name | options | input | output extension
jobs=(
  "csv-dat||$input|dat"
  "dat-csv||$work/in.dat|csv"
  "csv-mercator-csv|--out-numbers mercator|$input|csv"
  "mercator-csv-dat|--in-numbers mercator|$work/in-mercator.csv|dat"
  "csv-asc-germany|--region germany|$input|asc"
  "csv-gpx||$input|gpx"
  "gpx-csv||$work/in.gpx|csv"
  "csv-kml||$input|kml"
  "kml-csv||$work/in.kml|csv"
  "csv-geojson||$input|geojson"
  "geojson-csv||$work/in.geojson|csv"
)

floor=0
if [ -n "${FLOOR:-}" ]; then
  hyperfine -N --runs "$runs" --warmup 1 --export-json "$work/floor.json" \
    "$FLOOR $input $work/floor.csv" >/dev/null 2>&1
  floor=$(python3 -c 'import json,sys; print(min(json.load(open(sys.argv[1]))["results"][0]["times"]))' "$work/floor.json")
  printf 'floor (split_rewrite), shortest of %d: %.3f s\n' "$runs" "$floor"
fi
printf '%-18s %10s %10s %10s %10s %10s %10s %7s\n' job "ref s" "new s" "ref min" "new min" \
  "ref user" "new user" new/ref
for job in "${jobs[@]}"; do
  IFS='|' read -r name options from extension <<<"$job"
  hyperfine -N --runs "$runs" --warmup 1 --export-json "$work/$name.json" \
    "$reference -q $options $from $work/ref.$extension" \
    "$candidate -q $options $from $work/new.$extension" >/dev/null 2>&1
  python3 - "$work/$name.json" "$name" "$floor" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
ref, new = (statistics.median(r["times"]) for r in results)
ref_min, new_min = (min(r["times"]) for r in results)
ref_user, new_user = (r["user"] for r in results)
line = (f"{sys.argv[2]:<18} {ref:10.3f} {new:10.3f} {ref_min:10.3f} {new_min:10.3f} "
        f"{ref_user:10.3f} {new_user:10.3f} {new / ref:7.3f}")
floor = float(sys.argv[3])
if floor > 0:
    line += f"   × floor, shortest: ref {ref_min / floor:5.2f} new {new_min / floor:5.2f}"
print(line)
PY
done
