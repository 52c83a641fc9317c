#!/usr/bin/env bash
# Installs those of the given Debian packages that are missing. As root it uses
# apt-get; otherwise it prints the command to run as root (and the sudo form
# where sudo is there) and fails.
#
#     tools/install-packages.sh PACKAGE...
set -euo pipefail

missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root with:  apt-get install ${missing[*]}" >&2
    if command -v sudo >/dev/null; then
        echo "or with sudo:  sudo apt-get install ${missing[*]}" >&2
    fi
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another apt-get (a second build, the desktop's updater) may hold dpkg's
# lock for a while: wait for it rather than fail.
apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
