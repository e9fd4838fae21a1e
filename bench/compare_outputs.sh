#!/usr/bin/env bash
# Converts one CSV POI file in every setting the benchmark times and through
# every exchange kind both ways, with two builds of poiconv, and compares the
# outputs byte for byte. An optimisation or a reshape must leave every one of
# them the same.
#   bench/compare_outputs.sh REFERENCE_POICONV NEW_POICONV INPUT.csv [WORK_FOLDER]
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 REFERENCE_POICONV NEW_POICONV INPUT.csv [WORK_FOLDER]" >&2
  exit 2
fi
reference=$1
candidate=$2
input=$3
work=${4:-$(mktemp -d)}
mkdir -p "$work"

# name | options | input | output; inputs named ref:/new: are outputs of an earlier row.
jobs=(
  "csv-dat||in|1.dat"
  "dat-csv||out:1.dat|2.csv"
  "csv-mercator|--out-numbers mercator|in|3.csv"
  "mercator-dat|--in-numbers mercator|out:3.csv|4.dat"
  "csv-asc-germany|--region germany|in|5.asc"
  "dat-asc-mercator|--out-numbers mercator --separator /|out:1.dat|6.asc"
  "asc-csv|--separator /|out:6.asc|7.csv"
  "dat-dat||out:1.dat|8.dat"
  "mercator-asc-germany|--in-numbers mercator --region germany|out:3.csv|9.asc"
  "csv-gpx||in|10.gpx"
  "gpx-csv||out:10.gpx|11.csv"
  "dat-kml||out:1.dat|12.kml"
  "kml-dat||out:12.kml|13.dat"
  "csv-geojson||in|14.geojson"
  "geojson-csv||out:14.geojson|15.csv"
  "dat-geojsonseq||out:1.dat|16.geojsons"
  "geojsonseq-asc||out:16.geojsons|17.asc"
  "csv-utf8-csv|--out-encoding utf-8|in|18.csv"
  "utf8-csv-dat|--in-encoding utf-8|out:18.csv|19.dat"
)

failed=0
for job in "${jobs[@]}"; do
  IFS='|' read -r name options source output <<<"$job"
  for side in ref new; do
    program=$reference
    [ "$side" = new ] && program=$candidate
    from=$input
    case $source in out:*) from="$work/$side-${source#out:}" ;; esac
    # shellcheck disable=SC2086
    "$program" -q $options "$from" "$work/$side-$output"
  done
  if cmp -s "$work/ref-$output" "$work/new-$output"; then
    printf 'same       %-26s %12d bytes\n' "$name" "$(stat -c %s "$work/new-$output")"
  else
    printf 'DIFFERENT  %-26s\n' "$name"
    cmp "$work/ref-$output" "$work/new-$output" | head -1 || true
    failed=1
  fi
done
exit $failed
