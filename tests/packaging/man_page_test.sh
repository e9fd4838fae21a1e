#!/usr/bin/env bash
# The man pages: every long option and every kind that 'poiconv --help' names
# is in poiconv(1), and man renders both pages without a warning.
# Usage: man_page_test.sh POICONV POICONV_PAGE [OTHER_PAGE...]
set -u
poiconv=$1
page=$2
shift
pages=("$@")
failures=0

help=$("$poiconv" --help) || {
    echo "FAIL: '$poiconv --help' did not succeed"
    exit 1
}

# Options as the page writes them: --in-numbers as \-\-in\-numbers, not
# followed by more of a longer option's name.
mapfile -t options < <(grep -o -- '--[a-z][a-z-]*' <<<"$help" | LC_ALL=C sort -u)
if ((${#options[@]} == 0)); then
    echo "FAIL: '$poiconv --help' lists no long option"
    failures=$((failures + 1))
fi
for option in "${options[@]}"; do
    pattern=$(sed 's/-/\\\\-/g' <<<"$option")'([^a-z\\]|\\[^-]|$)'
    if ! grep -Eq -- "$pattern" "$page"; then
        echo "FAIL: $page lacks $option (as ${option//-/\\-})"
        failures=$((failures + 1))
    fi
done

# Kinds, from a "Kinds:" block of one kind a line, or else from the --from
# line ("dat, csv or asc;"): each has an entry of its own under KINDS, a .TP
# paragraph whose tag is the kind in bold.
mapfile -t kinds < <(awk '/^Kinds:/ { block = 1; next }
                          block && /^$/ { exit }
                          block { print $1 }' <<<"$help")
if ((${#kinds[@]} == 0)); then
    kind_list=$(sed -n 's/^ *-f, --from KIND *\([^;]*\);.*/\1/p' <<<"$help")
    IFS=', ' read -ra kinds <<<"${kind_list// or /, }"
fi
if ((${#kinds[@]} == 0)); then
    echo "FAIL: --help names no kinds, neither under 'Kinds:' nor on the --from line"
    failures=$((failures + 1))
fi
for kind in "${kinds[@]}"; do
    if ! awk -v tag=".B $kind" 'previous == ".TP" && $0 == tag { found = 1 } { previous = $0 }
                                END { exit !found }' "$page"; then
        echo "FAIL: $page has no entry for the kind $kind"
        failures=$((failures + 1))
    fi
done

# Rendered as lintian renders them: any warning is a fault in the source.
if command -v man >/dev/null; then
    for each in "${pages[@]}"; do
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
            man --warnings -E UTF-8 -l -Tutf8 -Z "$each" 2>&1 >/dev/null)
        if [[ $warnings ]]; then
            echo "FAIL: $each renders with warnings:"
            echo "$warnings"
            failures=$((failures + 1))
        fi
    done
else
    echo "FAIL: man is missing: install man-db (scripts/install-deps.sh --test)"
    failures=$((failures + 1))
fi

if ((failures > 0)); then
    echo "$failures man page check(s) failed"
    exit 1
fi
echo "${#options[@]} options and ${#kinds[@]} kinds found in $page; ${#pages[@]} page(s) render cleanly"
