#!/usr/bin/env bash
# The bash completion of poiconv: COMPREPLY for a table of command lines, each
# typed up to the cursor, in a folder of known files.
# Usage: completion_test.sh POICONV COMPLETION_SCRIPT
set -u
poiconv=$1
completion_script=$2
bash_completion=/usr/share/bash-completion/bash_completion
if [[ ! -r $bash_completion ]]; then
    echo "$bash_completion is missing: install bash-completion (scripts/install-deps.sh --test)" >&2
    exit 1
fi
source "$bash_completion"
source "$completion_script"

completion_function=$(complete -p poiconv 2>/dev/null | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
if [[ ! $completion_function ]]; then
    echo "the completion script registers no function for poiconv" >&2
    exit 1
fi

mapfile -t help_options < <("$poiconv" --help | grep -o -- '--[a-z][a-z-]*' | LC_ALL=C sort -u)
if ((${#help_options[@]} == 0)); then
    echo "'$poiconv --help' lists no long option" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch a.csv b.CSV c.dat d.asc notes.txt e.gpx f.kml g.KMZ h.geojson i.geojsons j.json \
    map.png map.svg map.pdf k.osm.pbf l.osm.bz2
mkdir folder

failures=0

# Splits LINE as bash does for completion (at blanks, and '=' as a word of its
# own), runs the completion with the cursor at its end and sets COMPREPLY.
complete_line()
{
    local line=$1 part parts
    read -ra parts <<<"$line"
    [[ $line == *' ' ]] && parts+=("")
    COMP_WORDS=()
    for part in "${parts[@]}"; do
        if [[ $part == ?*=* ]]; then
            COMP_WORDS+=("${part%%=*}" =)
            [[ ${part#*=} ]] && COMP_WORDS+=("${part#*=}")
        else
            COMP_WORDS+=("$part")
        fi
    done
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "$completion_function" poiconv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}

sorted() { printf '%s\n' "$@" | LC_ALL=C sort; }

# expect LINE WORD...: completing LINE offers exactly the WORDs.
expect()
{
    local line=$1
    shift
    complete_line "$line"
    local got wanted
    got=$(sorted ${COMPREPLY[@]+"${COMPREPLY[@]}"})
    wanted=$(sorted "$@")
    if [[ $got != "$wanted" ]]; then
        echo "FAIL: [$line]"
        echo "  wanted: $(echo $wanted)"
        echo "  got:    $(echo $got)"
        failures=$((failures + 1))
    fi
}

all_files=(a.csv b.CSV c.dat d.asc e.gpx f.kml g.KMZ h.geojson i.geojsons j.json folder
    map.pdf map.png map.svg notes.txt k.osm.pbf l.osm.bz2)
kinds=(asc csv dat geojson geojsonseq gpx kml table)
input_kinds=("${kinds[@]}" osm) # OSM is read, never written

# Every long option; those of --help among them (the program may not have all
# of them yet).
expect 'poiconv --' --from --to --in-numbers --out-numbers --region --separator --view \
    --in-encoding --out-encoding --output-dir --map --map-size --map-scale --basemap --basemap-attribution --summary --bad-records --rejects --kmz-limit \
    --in-crs --out-crs --delimiter --columns --bom --output --quiet --help --version \
    --country --bbox --within --near --dedupe \
    --select --areas --name-tags --remark-tag --node-index
complete_line 'poiconv --'
for option in "${help_options[@]}"; do
    if [[ " ${COMPREPLY[*]} " != *" $option "* ]]; then
        echo "FAIL: --help lists $option, the completion does not offer it"
        failures=$((failures + 1))
    fi
done
expect 'poiconv --v' --version --view
expect 'poiconv --from csv --q' --quiet

# Values of options, also after '=' and in short option bundles.
expect 'poiconv --from ' "${input_kinds[@]}"
expect 'poiconv --to c' csv
expect 'poiconv -t ' "${kinds[@]}"
expect 'poiconv -qf ' "${input_kinds[@]}"
expect 'poiconv --from=' "${input_kinds[@]}"
expect 'poiconv --to=d' dat
expect 'poiconv --in-numbers ' longlat mercator
expect 'poiconv --out-numbers=m' mercator
expect 'poiconv --region ' all germany
expect 'poiconv --region g' germany
expect 'poiconv --in-encoding ' windows-1252 utf-8
expect 'poiconv --out-encoding=u' utf-8
expect 'poiconv --summary ' text json
expect 'poiconv --bad-records ' skip stop write
expect 'poiconv --delimiter ' , tab
expect 'poiconv --columns ' # headers of a file not read: nothing to offer
expect 'poiconv --from table ' a.csv b.CSV folder notes.txt
expect 'poiconv --areas ' point skip
expect 'poiconv --select ' # an expression: nothing to offer
expect 'poiconv --summary json --from csv ' a.csv b.CSV folder
expect 'poiconv --output-dir ' folder
expect 'poiconv --map ' map.pdf map.png map.svg folder
expect 'poiconv --map-size ' A0 A1 A2 A3 A3-landscape A4 A4-landscape A5 letter # the papers
expect 'poiconv --map-size A4' A4 A4-landscape
expect 'poiconv --map-scale ' # a number: nothing to offer
# Codes are offered without what bash already holds before the colon.
expect 'poiconv --in-crs EPSG:2583' 25832 25833
expect 'poiconv --out-crs=EPSG:3' 31466 31467 31468 31469 3857
expect 'poiconv --basemap o' osm
expect 'poiconv --basemap-attribution ' # a text: nothing to offer
expect 'poiconv --to g' geojson geojsonseq gpx
expect 'poiconv --country D' DE DK
expect 'poiconv --country DE,C' DE,CH DE,CZ
expect 'poiconv --within ' f.kml h.geojson j.json folder
expect 'poiconv --near ' # a place and distance: nothing to offer
expect 'poiconv --country DE --dedupe 50 --from csv ' a.csv b.CSV folder
expect 'poiconv --unknown=' # an option poiconv does not know: no guess

# ';' needs quoting unless a quote is already open.
expect 'poiconv --separator ' '\;' /
expect 'poiconv --separator=' '\;' /
expect 'poiconv --separator \' '\;'
expect "poiconv --separator '" ';' /
expect 'poiconv --separator "' ';' /
expect 'poiconv --separator /' /

# File names: filtered by the kind named for that position, any letter case,
# folders always offered.
expect 'poiconv ' "${all_files[@]}"
expect 'poiconv a.csv ' "${all_files[@]}"
expect 'poiconv --from csv ' a.csv b.CSV folder
expect 'poiconv --from=dat ' c.dat folder
expect 'poiconv -fasc ' d.asc folder
expect 'poiconv --from CSV --to dat ' a.csv b.CSV folder
expect 'poiconv --to csv c.dat ' a.csv b.CSV folder
expect 'poiconv -q -t DAT a.csv ' c.dat folder
expect 'poiconv a.csv --to=asc ' d.asc folder
expect 'poiconv --from csv --to asc a.csv ' d.asc folder
expect 'poiconv --to csv fo' folder
expect 'poiconv --region germany --separator / --to asc a.csv ' d.asc folder
expect 'poiconv --from xyz ' "${all_files[@]}" # a kind poiconv does not know
expect 'poiconv --from gpx ' e.gpx folder
expect 'poiconv --from kml ' f.kml g.KMZ folder
expect 'poiconv --to kml a.csv ' f.kml folder # KMZ is read, never written
expect 'poiconv --from osm ' k.osm.pbf l.osm.bz2 folder
expect 'poiconv --select shop --from osm ' k.osm.pbf l.osm.bz2 folder
expect 'poiconv --to geojson a.csv ' h.geojson j.json folder
expect 'poiconv --to geojsonseq a.csv ' i.geojsons folder
# --output-dir: every name is an INPUT, filtered by --from.
expect 'poiconv --to csv --output-dir folder --from dat c.dat ' c.dat folder
expect 'poiconv --output-dir=folder --to csv a.csv ' "${all_files[@]}"
expect 'poiconv --map map.png --map-size 800x600 --from csv ' a.csv b.CSV folder
expect 'poiconv --to csv a.csv b.csv ' "${all_files[@]}"
# -o OUTPUT, any name; then every name is an INPUT, filtered by --from.
expect 'poiconv --to csv -o ' "${all_files[@]}"
expect 'poiconv --from csv -o all.dat a.csv ' a.csv b.CSV folder
expect 'poiconv --from csv --output=all.dat ' a.csv b.CSV folder
expect 'poiconv --from dat -qo all.csv ' c.dat folder
# --view takes no OUTPUT: the second name is not filtered by --to.
expect 'poiconv --view --to csv c.dat ' "${all_files[@]}"
expect 'poiconv --from dat --view ' c.dat folder
# After '--' every word is a name.
expect 'poiconv -- --' 

if ((failures > 0)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "all completion cases passed"
