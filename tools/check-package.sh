#!/usr/bin/env bash
# Checks what makes Parvenor a desktop application: validates the desktop entry
# and the AppStream metainfo, builds the Debian package with CPack, runs lintian
# on it and checks its contents and control fields.
#
#     tools/check-package.sh [build-folder]      (default: build, as tools/setup.sh)
#
# Installs the missing tools with apt-get when run as root, like tools/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-${PARVENOR_BUILD_DIR:-build}}
app_id=example.parvenor.Parvenor

packages=(desktop-file-utils appstream dpkg-dev file man-db lintian)
tools/install-packages.sh "${packages[@]}"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

[ -f "$build_dir/CPackConfig.cmake" ] || cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target parvenor parvenor-render --parallel "$(nproc)" >/dev/null
# The version every part of the package must give: the project's.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[ -n "$version" ] || { echo "FAIL: no project version in $build_dir/CMakeCache.txt" >&2; exit 1; }

desktop-file-validate "packaging/$app_id.desktop" || fail "desktop-file-validate"
# The metainfo as the build makes it from packaging/$app_id.metainfo.xml.in.
appstreamcli validate --no-net "$build_dir/packaging/$app_id.metainfo.xml" || fail "appstreamcli validate"

rm -f "$build_dir"/parvenor_*.deb
if ! (cd "$build_dir" && cpack -G DEB) >"$build_dir/cpack.log" 2>&1; then
    cat "$build_dir/cpack.log" >&2
    echo "FAIL: cpack -G DEB" >&2
    exit 1
fi
debs=("$build_dir"/parvenor_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "FAIL: cpack made no single parvenor_*.deb in $build_dir" >&2
    exit 1
fi
deb=${debs[0]}
echo "Package: $deb"

# lintian: any error or warning fails. Its info tags are shown but are advice,
# except that the hardening ones (lintian files missing bind-now or fortify
# under info) mean a build flag went missing.
lintian_status=0
lintian_out=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || lintian_status=$?
lintian_out=$(echo "$lintian_out" | sed '/^running with root privileges is not recommended!$/d')
[ -z "$lintian_out" ] || echo "$lintian_out"
case $lintian_status in
    0) ;;
    2) fail "lintian reports errors or warnings" ;;
    *) fail "lintian could not check the package (exit status $lintian_status)" ;;
esac
if echo "$lintian_out" | grep -q '^[EWI]: [^ ]*: hardening-'; then
    fail "lintian finds the program built without some hardening"
fi

# The contents list: exactly these files, nothing more.
hicolor=usr/share/icons/hicolor
expected=(
    usr/bin/parvenor
    usr/bin/parvenor-render
    usr/share/bash-completion/completions/parvenor-render
    "usr/share/applications/$app_id.desktop"
    "usr/share/metainfo/$app_id.metainfo.xml"
    "$hicolor/16x16/apps/$app_id.png"
    "$hicolor/32x32/apps/$app_id.png"
    "$hicolor/48x48/apps/$app_id.png"
    "$hicolor/128x128/apps/$app_id.png"
    "$hicolor/256x256/apps/$app_id.png"
    "$hicolor/scalable/apps/$app_id.svg"
    usr/share/doc/parvenor/changelog.gz
    usr/share/doc/parvenor/copyright
    usr/share/man/man1/parvenor.1.gz
    usr/share/man/man1/parvenor-render.1.gz
)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
    fail "contents of the package differ from the expected list:"
    diff <(echo "$wanted") <(echo "$actual") | sed -n 's/^[<>]/   &/p' >&2
fi

# What the package installs, looked at file by file.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
# As installed, the metainfo must find its desktop entry.
appstreamcli validate-tree --no-net "$root" >"$build_dir/validate-tree.log" 2>&1 ||
    { cat "$build_dir/validate-tree.log" >&2; fail "appstreamcli validate-tree of the package"; }
for program in parvenor parvenor-render; do
    [ -f "$root/usr/bin/$program" ] || continue
    [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
    if file -b "$root/usr/bin/$program" | grep -q "not stripped"; then
        fail "usr/bin/$program is not stripped"
    fi
    # Libraries come from the system's folders only.
    ! readelf -d "$root/usr/bin/$program" 2>/dev/null | grep -qE '\((RUNPATH|RPATH)\)' ||
        fail "usr/bin/$program has a run path"
done
for page in parvenor parvenor-render; do
    manpage="$root/usr/share/man/man1/$page.1.gz"
    [ -f "$manpage" ] || continue
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$manpage" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings" >&2; fail "man reports on $page.1"; }
    gzip -dc "$manpage" | head -n 1 | grep -qF "\"Parvenor $version\"" ||
        fail "the manual page $page.1's heading does not name version $version"
done
completion="$root/usr/share/bash-completion/completions/parvenor-render"
[ ! -f "$completion" ] || bash -n "$completion" || fail "the bash completion of parvenor-render is no bash"
# The command draws without a display, from the package as installed.
if [ -x "$root/usr/bin/parvenor-render" ]; then
    echo "中国人民万岁" | env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/parvenor-render" -o "$root/check.png" ||
        fail "parvenor-render from the package draws no picture"
    file -b "$root/check.png" 2>/dev/null | grep -q "^PNG image data" || fail "parvenor-render wrote no PNG"
fi
for size in 16 32 48 128 256; do
    icon="$root/$hicolor/${size}x${size}/apps/$app_id.png"
    [ -f "$icon" ] || continue
    file -b "$icon" | grep -q "^PNG image data, $size x $size," ||
        fail "the ${size}x${size} icon is $(file -b "$icon")"
done
svg="$root/$hicolor/scalable/apps/$app_id.svg"
[ ! -f "$svg" ] || grep -q "<svg" "$svg" || fail "the scalable icon is no SVG"
desktop="$root/usr/share/applications/$app_id.desktop"
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate of the installed entry"
    grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry's Icon is not $app_id"
    grep -qx "TryExec=parvenor" "$desktop" || fail "the desktop entry's TryExec is not parvenor"
    grep -qx "Exec=parvenor --pictures-folder" "$desktop" ||
        fail "the desktop entry does not start parvenor --pictures-folder"
fi

# The control fields.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libjpeg62-turbo libdeflate0 libfontconfig1 libicu72 libc6 \
           fonts-arphic-gbsn00lp fonts-noto-cjk fonts-dejavu-core fonts-noto-color-emoji fonts-babelstone-han \
           fonts-hanazono qt6-translations-l10n; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//' | grep -q "^$dep\( \|$\)" ||
        fail "Depends has no $dep"
done
# The program uses Qt's private API: it must not outlive the Qt it was built with.
echo "$depends" | grep -Eq 'qt6-base-private-abi \(= |libqt6gui6 \(<< ' ||
    fail "Depends does not hold the package to the Qt release it was built with"
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
echo "$recommends" | tr ',|' '\n\n' | sed 's/^ *//; s/ *$//' | grep -qx fcitx5-frontend-qt6 ||
    fail "Recommends has no fcitx5-frontend-qt6"
[ "$(dpkg-deb -f "$deb" Package)" = parvenor ] || fail "Package is not parvenor"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not the project's, $version"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "Parvenor developers <dev@parvenor.example>" ] ||
    fail "Maintainer is $(dpkg-deb -f "$deb" Maintainer)"
[ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ] || fail "Description has no long text"
changelog="$root/usr/share/doc/parvenor/changelog.gz"
if [ -f "$changelog" ]; then
    gzip -dc "$changelog" >"$root/changelog"
    logged=$(dpkg-parsechangelog -l "$root/changelog" -S Version)
    [ "$logged" = "$(dpkg-deb -f "$deb" Version)" ] ||
        fail "the changelog's latest version is '$logged', the package's version $(dpkg-deb -f "$deb" Version)"
fi
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
if [ -f "$metainfo" ]; then
    release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
    [ "$release" = "$(dpkg-deb -f "$deb" Version)" ] ||
        fail "the metainfo's latest release is '$release', the package's version $(dpkg-deb -f "$deb" Version)"
fi

if [ "$failures" -ne 0 ]; then
    echo "Package check: $failures failed" >&2
    exit 1
fi
echo "Package check: all passed"
