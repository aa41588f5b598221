#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test Trasvio.
# Safe to run again: when everything is present it does nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools qttranslations5-l10n
  libqt5websockets5-dev libqt5sql5-sqlite
  qtdeclarative5-dev qml-module-qtquick2 qml-module-qtquick-controls2
  qml-module-qtquick-layouts qml-module-qtquick-window2 qml-module-qtgraphicaleffects
  qtmultimedia5-dev libqt5multimedia5-plugins qml-module-qtmultimedia
  libqt5webkit5-dev libqt5svg5-dev
  libjs-leaflet libjs-leaflet.markercluster
  libqt5opengl5-dev
  protobuf-compiler libprotobuf-dev
  libquazip5-dev rapidjson-dev
  libsqlite3-dev sqlite3 zlib1g-dev
  libxlsxwriter-dev poppler-utils
  fonts-dejavu-core xvfb xauth
  python3 clang-format
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
