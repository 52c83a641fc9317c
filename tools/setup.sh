#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the font mapping need
# (only those that are missing), then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
    libjpeg62-turbo-dev
    fontconfig fonts-arphic-gbsn00lp fonts-noto-cjk fonts-dejavu-core
    ${PARVENOR_EXTRA_PACKAGES:-}
)

tools/install-packages.sh "${packages[@]}"

build_dir=${PARVENOR_BUILD_DIR:-build}
cmake -S . -B "$build_dir" ${PARVENOR_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
