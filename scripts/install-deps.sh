#!/usr/bin/env bash
# Installs the Debian packages that building and running poiconv and
# poiconv-gui need; with --test also those that the tests, the fuzz targets,
# the Debian package's check and the benchmarks need.
# Safe to run again: apt-get skips what is already there.
#   scripts/install-deps.sh [--test]
set -euo pipefail
case "${1-}" in
  "") with_tests=false ;;
  --test) with_tests=true ;;
  *)
    echo "usage: scripts/install-deps.sh [--test]" >&2
    exit 2
    ;;
esac
if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E bash "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive

# What every find_package and pkg_check_modules of the build asks for.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libcairo2-dev
  rapidjson-dev libxml2-dev libzip-dev
  libproj-dev
  libcurl4-openssl-dev libsqlite3-dev libjpeg-dev
  libosmium2-dev libprotozero-dev libexpat1-dev libbz2-dev zlib1g-dev
)
if $with_tests; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-apps imagemagick
    clang libclang-rt-14-dev
    gdal-bin gpsbabel python3 osmium-tool proj-bin
    hyperfine time locales
    dpkg-dev file lintian man-db bash-completion
  )
fi

apt-get update -q
apt-get install -y -q --no-install-recommends "${packages[@]}"

# The number tests run once more under a locale whose decimal mark is a comma.
if $with_tests && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen
fi
