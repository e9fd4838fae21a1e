#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a given time, one after another on
# one core. Seeds come from samples/ and the test fixtures; the corpora grow in
# fuzz/corpus-work/ (ignored by git) from run to run.
#
#   scripts/run-fuzzers.sh SECONDS [TARGET...]
#
# SECONDS is the time of each target; TARGETs default to all of them.
# FUZZ_BUILD_DIR (default build-fuzz) is where they are built, FUZZ_FLAGS adds
# libFuzzer options. Exits 1 when a target found a crash or a failed property;
# the input that shows it is kept in fuzz/corpus-work/findings/.
set -euo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
work=$root/fuzz/corpus-work
all_targets=(parse_number_fuzzer format_fixed_fuzzer csv_reader_fuzzer dat_reader_fuzzer
  asc_reader_fuzzer pass_csv_fuzzer pass_dat_fuzzer pass_asc_fuzzer
  gpx_reader_fuzzer kml_reader_fuzzer geojson_reader_fuzzer geojsonseq_reader_fuzzer
  table_reader_fuzzer area_file_fuzzer
  osm_reader_fuzzer)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
    -DPOICONV_BUILD_FUZZ=ON -DPOICONV_BUILD_TESTS=OFF -DPOICONV_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$build" -j2 --target "${targets[@]}" >/dev/null

# Seeds, made afresh each run: the files of each kind, and for the number
# targets the fields of the text files and the doubles they hold.
seeds=$work/seeds
rm -rf "$seeds"
fixtures() {
  find "$root/samples" "$root/tests" -type f -iname "*.$1" 2>/dev/null | sort
}
for kind in csv dat asc gpx kml kmz geojson geojsonl geojsons json tsv osm pbf; do
  # The GeoJSON files and the sequences each have two extensions.
  case $kind in
    json) folder=geojson ;;
    geojsonl | geojsons) folder=geojsonseq ;;
    pbf) folder=osm ;;
    *) folder=$kind ;;
  esac
  mkdir -p "$seeds/$folder"
  fixtures "$kind" | while read -r file; do
    cp "$file" "$seeds/$folder/$(echo "$file" | cksum | cut -d' ' -f1).$kind"
  done
done
# The hand-made OSM files as PBF too, where osmium is installed.
if command -v osmium >/dev/null; then
  fixtures osm | while read -r file; do
    osmium cat -O "$file" -o "$seeds/osm/$(echo "$file" | cksum | cut -d' ' -f1).pbf"
  done
fi
mkdir -p "$seeds/number_text" "$seeds/format_fixed"
cat "$seeds"/csv/* "$seeds"/asc/* 2>/dev/null | tr ',\r\n' '\n\n\n' | sort -u | head -n 500 |
  while IFS= read -r field; do
    printf '%s' "$field" >"$seeds/number_text/$(printf '%s' "$field" | cksum | cut -d' ' -f1)"
  done
python3 - "$seeds/number_text" "$seeds/format_fixed" <<'PYTHON'
import os, struct, sys
fields, doubles = sys.argv[1], sys.argv[2]
for name in os.listdir(fields):
    try:
        value = float(open(os.path.join(fields, name), 'rb').read())
    except ValueError:
        continue
    for precision, decimals in ((9, 5), (10, 0)):
        with open(os.path.join(doubles, f"{name}-{precision}"), 'wb') as seed:
            seed.write(struct.pack('<d', value) + bytes([precision, decimals]))
PYTHON

seeds_of() {
  case $1 in
    parse_number_fuzzer) echo "$seeds/number_text" ;;
    format_fixed_fuzzer) echo "$seeds/format_fixed" ;;
    geojson_*) echo "$seeds/geojson" ;;
    geojsonseq_*) echo "$seeds/geojsonseq" ;;
    table_*) echo "$seeds/tsv $seeds/csv" ;;
    *csv*) echo "$seeds/csv" ;;
    *dat*) echo "$seeds/dat" ;;
    *asc*) echo "$seeds/asc" ;;
    gpx*) echo "$seeds/gpx" ;;
    kml*) echo "$seeds/kml $seeds/kmz" ;;
    area_file_fuzzer) echo "$seeds/geojson $seeds/kml" ;;
    osm*) echo "$seeds/osm" ;;
  esac
}

status=0
summary=""
for target in "${targets[@]}"; do
  corpus=$work/corpus/$target
  findings=$work/findings/$target
  log=$work/logs/$target.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  echo "== $target: $seconds s" >&2
  # shellcheck disable=SC2086  # FUZZ_FLAGS is a list of options
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" ${FUZZ_FLAGS:-} "$corpus" $(seeds_of "$target") >"$log" 2>&1; then
    result="no finding"
  else
    result="FINDING, see $log and $findings/"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  took=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || echo "?")
  summary+=$(printf '%-22s %6s s %12s runs  %s' "$target" "${took:-?}" "${runs:-?}" "$result")$'\n'
done
printf '%s' "$summary"
exit $status
