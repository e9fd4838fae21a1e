#!/usr/bin/env bash
# Builds the Debian package from a built tree, checks it with lintian, installs
# it with apt-get, tries the installed programs against the build's and removes
# the package again.
# Usage: scripts/check-package.sh [BUILD_DIR]    (default: build; needs root)
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E bash "$0" "$@"
fi
cd "$(dirname "$0")/.."
build_dir=$(realpath "${1:-build}")
export DEBIAN_FRONTEND=noninteractive

log() { printf 'check-package: %s\n' "$*"; }
fail() {
  printf 'check-package: FAILED: %s\n' "$*" >&2
  exit 1
}

[ -x "$build_dir/poiconv" ] || fail "$build_dir/poiconv is missing: build first (cmake --build $build_dir)"

scratch=$(mktemp -d)
installed_here=""
cleanup() {
  if [ -n "$installed_here" ]; then
    log "removing the package after a failure"
    apt-get remove -y -q poiconv >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

if dpkg-query -W -f '${Status}' poiconv 2>/dev/null | grep -q 'ok installed'; then
  fail "poiconv is already installed on this machine: remove it first (apt-get remove poiconv)"
fi

# 1. The package.
rm -f "$build_dir"/poiconv_*.deb
(cd "$build_dir" && cpack -G DEB) >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"
  fail "cpack -G DEB"
}
deb=$(ls "$build_dir"/poiconv_*.deb)
version=$(dpkg-deb -f "$deb" Version)
log "built $deb"
dpkg-deb -f "$deb" Package Version Section Maintainer Depends | sed 's/^/check-package:   /'
if command -v lintian >/dev/null; then
  if lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1; then
    log "lintian: no errors or warnings"
  else
    sed 's/^/check-package:   /' "$scratch/lintian.log"
    fail "lintian found errors or warnings in $deb"
  fi
else
  log "lintian is not installed: the package's lint is not checked"
fi

# 2. Installed with apt-get, as a user would.
installed_here=yes
if ! apt-get install -y "$deb" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  fail "apt-get install -y $deb"
fi
grep -E '^(Setting up|Unpacking) poiconv|newly installed' "$scratch/install.log" | sed 's/^/check-package:   /'
log "installed poiconv $version with apt-get install -y $deb"

installed_version=$(/usr/bin/poiconv --version)
[ "$installed_version" = "poiconv ${version%%-*}" ] ||
  fail "/usr/bin/poiconv --version says '$installed_version', the package is $version"
log "/usr/bin/poiconv --version: $installed_version"

# Minimal images may tell dpkg to leave /usr/share/man out; man -w then finds
# nothing, so look for the page in the package instead.
man_excluded=$(grep -hs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* | head -1 || true)
command -v man >/dev/null || fail "man is missing: install man-db (scripts/install-deps.sh --test)"
for page in poiconv poiconv-gui; do
  if [ -n "$man_excluded" ]; then
    dpkg-deb -c "$deb" | grep -q "/usr/share/man/man1/$page.1.gz$" ||
      fail "the package holds no man page $page.1.gz"
    log "man -w $page skipped: dpkg here excludes man pages ('$man_excluded');" \
      "the package holds /usr/share/man/man1/$page.1.gz"
  else
    page_path=$(man -w "$page") || fail "man -w $page finds no page"
    log "man -w $page: $page_path"
  fi
done

completion=/usr/share/bash-completion/completions/poiconv
[ -f "$completion" ] || fail "$completion is missing"
# The loader answers 124 ("try again") when it has loaded a completion.
loaded=$(bash -c 'source /usr/share/bash-completion/bash_completion
  _completion_loader poiconv; complete -p poiconv' 2>&1) ||
  fail "bash-completion does not load $completion: $loaded"
log "bash completion loads: $loaded"

# The installed programs write the same bytes as the build's.
/usr/bin/poiconv -q samples/cities.csv "$scratch/installed.dat" || fail "/usr/bin/poiconv samples/cities.csv"
"$build_dir/poiconv" -q samples/cities.csv "$scratch/built.dat" || fail "$build_dir/poiconv samples/cities.csv"
cmp "$scratch/installed.dat" "$scratch/built.dat" ||
  fail "/usr/bin/poiconv and $build_dir/poiconv wrote different DAT files from samples/cities.csv"
log "/usr/bin/poiconv samples/cities.csv: $(stat -c %s "$scratch/installed.dat") bytes of DAT, the same as the build's"
# KMZ and KML go through the libraries the program opens when it needs them.
/usr/bin/poiconv -q samples/cities.kmz "$scratch/installed-kmz.dat" ||
  fail "/usr/bin/poiconv samples/cities.kmz"
cmp "$scratch/installed-kmz.dat" "$scratch/built.dat" ||
  fail "/usr/bin/poiconv wrote another DAT file from samples/cities.kmz than from samples/cities.csv"
log "/usr/bin/poiconv samples/cities.kmz: the same bytes"
if [ -x /usr/bin/poiconv-gui ]; then
  QT_QPA_PLATFORM=offscreen /usr/bin/poiconv-gui samples/cities.csv "$scratch/window.dat" \
    2>"$scratch/window.log" || {
    cat "$scratch/window.log"
    fail "/usr/bin/poiconv-gui samples/cities.csv (offscreen)"
  }
  cmp "$scratch/window.dat" "$scratch/built.dat" ||
    fail "/usr/bin/poiconv-gui wrote another DAT file than $build_dir/poiconv"
  log "/usr/bin/poiconv-gui samples/cities.csv (offscreen): the same bytes"
fi

# 3. Removed again, leaving nothing of it behind.
apt-get remove -y poiconv >"$scratch/remove.log" 2>&1 || {
  cat "$scratch/remove.log"
  fail "apt-get remove -y poiconv"
}
installed_here=""
grep -E '^Removing poiconv' "$scratch/remove.log" | sed 's/^/check-package:   /'
for path in /usr/bin/poiconv /usr/bin/poiconv-gui "$completion"; do
  [ ! -e "$path" ] || fail "$path is still there after apt-get remove"
done
log "removed poiconv with apt-get remove; its files are gone"
