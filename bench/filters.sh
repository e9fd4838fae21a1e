#!/usr/bin/env bash
# The filters' cost: CSV → DAT of 1M POIs with each filter beside the plain
# pass, the minimum of ROUNDS runs (the machine is shared), CPU seconds
# (user + system), wall seconds and peak RSS. Three files of 1M POIs:
#   cities-1M.csv          the world, as bench/run.sh makes it (6 % in Germany)
#   germany-1M.csv         the same POIs moved into Germany's box (5.8-15.1 E,
#                          47.2-55.1 N): every POI tested against the borders
#   unique-names-1M.csv    the same POIs with a name each: --dedupe keeps all 1M
#
#   bench/filters.sh [ROUNDS]      default 5; needs build-bench (bench/run.sh builds it)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
poiconv=${BUILD:-$repo/build-bench}/poiconv
data=${DATA:-$repo/bench/data}
scratch=$data/scratch
mkdir -p "$scratch"
if [ ! -s "$data/cities-1M.csv" ]; then
  python3 "${SHARED_BENCH:-$repo/../shared/bench}/make_dataset.py" "$data" >&2
fi
if [ ! -s "$data/germany-1M.csv" ] || [ ! -s "$data/unique-names-1M.csv" ]; then
  python3 - "$data" <<'PYTHON'
import sys
data = sys.argv[1]
with open(f"{data}/cities-1M.csv", "rb") as source, \
        open(f"{data}/germany-1M.csv", "wb") as germany, \
        open(f"{data}/unique-names-1M.csv", "wb") as unique:
    for number, line in enumerate(source):
        fields = line.rstrip(b"\r\n").split(b",")
        # X and Y are the 6th and 5th fields from the end; a name may hold commas.
        x, y = float(fields[-6]), float(fields[-5])
        fields[-6] = b"%.5f" % (5.8 + (x + 180) / 360 * 9.3)
        fields[-5] = b"%.5f" % (47.2 + (y + 90) / 180 * 7.9)
        germany.write(b",".join(fields) + b"\r\n")
        unique.write(b"P%d " % number + line)
PYTHON
fi

time_it() {
  local file=$1 best_cpu=999 best_wall=999 peak=0 user system wall rss
  shift
  for ((round = 0; round < rounds; round++)); do
    /usr/bin/time -f "%U %S %e %M" -o "$scratch/time.txt" \
      "$poiconv" -q "$@" "$data/$file" "$scratch/filtered.dat"
    read -r user system wall rss <"$scratch/time.txt"
    best_cpu=$(python3 -c "print(min($best_cpu, $user + $system))")
    best_wall=$(python3 -c "print(min($best_wall, $wall))")
    peak=$rss
  done
  printf '| %s | %s | %.2f | %.2f | %.1f |\n' "$file" "${*:-(none)}" "$best_cpu" "$best_wall" \
    "$(python3 -c "print($peak / 1024)")"
}

echo "| file | filter | CPU s | wall s | peak RSS MiB |"
echo "|---|---|--:|--:|--:|"
for file in cities-1M.csv germany-1M.csv; do
  time_it "$file"
  time_it "$file" --country DE
  time_it "$file" --near 10,51,300km
  time_it "$file" --bbox 5.8,47.2,15.1,55.1
  time_it "$file" --dedupe 50
  time_it "$file" --region germany
done
time_it cities-1M.csv --country FR
time_it unique-names-1M.csv
time_it unique-names-1M.csv --dedupe 50
