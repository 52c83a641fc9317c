#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the font mapping need
# (only those that are missing), then configures and builds into build/.
#
#     tools/setup.sh [--quiet] [--werror] [TARGET...]    (default: every target)
#     tools/setup.sh --packages                          (only the packages)
#     tools/setup.sh --list-packages                     (prints them, one a line)
#
# --quiet keeps the output of the configuration and the build in
# <build>/build.log and shows it only when they fail. --werror makes every
# compiler warning in the project's own code fail the build, as ./test builds;
# without it the build folder keeps what it was configured with.
set -euo pipefail
cd "$(dirname "$0")/.."

quiet= packages_only= werror= list=
while [ $# -gt 0 ]; do
    case $1 in
        --quiet) quiet=1 ;;
        --packages) packages_only=1 ;;
        --werror) werror=1 ;;
        --list-packages) list=1 ;;
        *) break ;;
    esac
    shift
done

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libfreetype-dev libgl-dev qt6-translations-l10n
    libjpeg62-turbo-dev libdeflate-dev zlib1g-dev libicu-dev libspng-dev
    fontconfig fonts-arphic-gbsn00lp fonts-noto-cjk fonts-dejavu-core
    fonts-noto-color-emoji fonts-babelstone-han fonts-hanazono fonts-dejavu-extra
    xdg-user-dirs dbus-daemon
    weston qt6-wayland
    e2fsprogs # chattr: the tests make a folder that even root cannot write to
    ${PARVENOR_EXTRA_PACKAGES:-}
)
if [ -n "$list" ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

tools/install-packages.sh "${packages[@]}"
[ -z "$packages_only" ] || exit 0

build_dir=${PARVENOR_BUILD_DIR:-build}
targets=()
for t in "$@"; do targets+=(--target "$t"); done
options=()
[ -z "$werror" ] || options+=(-DPARVENOR_WERROR=ON)
build() {
    cmake -S . -B "$build_dir" "${options[@]}" ${PARVENOR_CMAKE_ARGS:-} >/dev/null
    cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
}
if [ -z "$quiet" ]; then
    build
else
    mkdir -p "$build_dir"
    log="$build_dir/build.log"
    [ -f "$build_dir/CMakeCache.txt" ] || echo "Building into $build_dir (the output goes to $log)..."
    if ! build >"$log" 2>&1; then
        cat "$log" >&2
        echo "The build failed; its output is above and in $log." >&2
        exit 1
    fi
fi
