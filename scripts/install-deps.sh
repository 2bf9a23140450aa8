#!/usr/bin/env bash
# Installs the Debian 12 packages Tarnwick needs to build, test and run; skips those present.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config binutils
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc libgl-dev
  libsqlite3-dev libsodium-dev libxlsxwriter-dev libquazip1-qt6-dev
  libxxhash-dev  # the rows digest hashes each row with XXH3 (header only)
  libgtest-dev libgmock-dev libbenchmark-dev libpq-dev
  postgresql-15
  zlib1g-dev  # xlsxwriter.pc asks for -lz; libxlsxwriter-dev does not pull it in
  python3     # the tests read workbooks back (zipfile, openpyxl)
  xvfb xauth fonts-wqy-microhei poppler-utils python3-openpyxl
  qt6-translations-l10n time qt6-charts-dev libqt6opengl6-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
