#!/usr/bin/env bash
# The table's speed targets in one run: table -> DAT against CSV -> DAT, and
# DAT -> table against DAT -> CSV, the four jobs in interleaved rounds, so
# that a busy machine slows all of them alike:
#   bench/table_speed.sh POICONV INPUT.csv [ROUNDS]
# The table is INPUT's twin, made by POICONV (--to table), and the DAT file
# is INPUT's. Prints each job's least and median wall and CPU (user + system)
# seconds, and the two ratios of each.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 POICONV INPUT.csv [ROUNDS]" >&2
  exit 2
fi
poiconv=$1
input=$2
rounds=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$poiconv" -q "$input" "$work/in.dat"
"$poiconv" -q --to table "$input" "$work/in.tsv"

# name | options and input | output
jobs=(
  "csv-dat|$input|out.dat"
  "table-dat|--from table $work/in.tsv|out2.dat"
  "dat-csv|$work/in.dat|out.csv"
  "dat-table|--to table $work/in.dat|out.tsv"
)
for _ in $(seq "$rounds"); do
  for job in "${jobs[@]}"; do
    IFS='|' read -r name arguments output <<<"$job"
    rm -f "$work/$output"
    # shellcheck disable=SC2086  # arguments is a list of words
    /usr/bin/time -f "$name %e %U %S" -a -o "$work/times" "$poiconv" -q $arguments "$work/$output"
  done
done

python3 - "$work/times" <<'PYTHON'
import collections, statistics, sys
runs = collections.defaultdict(list)
for line in open(sys.argv[1]):
    name, wall, user, system = line.split()
    runs[name].append((float(wall), float(user) + float(system)))
figures = {}
for name, values in runs.items():
    wall = [v[0] for v in values]
    cpu = [v[1] for v in values]
    figures[name] = (min(wall), statistics.median(wall), min(cpu), statistics.median(cpu))
    print(f"{name:10} wall least {figures[name][0]:.3f} median {figures[name][1]:.3f}   "
          f"cpu least {figures[name][2]:.3f} median {figures[name][3]:.3f}")
for job, base in (("table-dat", "csv-dat"), ("dat-table", "dat-csv")):
    ratios = [a / b for a, b in zip(figures[job], figures[base])]
    print(f"{job} / {base}: wall least {ratios[0]:.2f} median {ratios[1]:.2f}   "
          f"cpu least {ratios[2]:.2f} median {ratios[3]:.2f}")
PYTHON
