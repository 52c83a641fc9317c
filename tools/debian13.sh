#!/usr/bin/env bash
# Runs the quick test suite (what PARVENOR_QUICK=1 ./test runs) on Debian 13
# ("trixie") and its Qt, in a root of Debian's own packages beside this
# machine's system:
#
#     tools/debian13.sh                 builds and runs the suite in the root
#     tools/debian13.sh --run CMD...    runs CMD in the root, in the source
#
# The root is made once with debootstrap (minbase) and the packages
# tools/setup.sh lists (without PARVENOR_EXTRA_PACKAGES, which names this
# machine's), and kept in <build>/debian13/; a change to that list, the
# release or the mirror makes it anew. The build inside it is kept there
# too, so a second run builds only what changed. Each step prints one line;
# its whole output goes to <build>/debian13/logs/ and is shown only when the
# step fails.
#
# The root is entered in mount and process namespaces of its own: /proc,
# /dev, /dev/shm, /tmp and the source (read-only, at /src) are mounted in
# there only, so that they go away with the last process in the root, however
# the run ends, and no process outlives it. Needs root.
#
#   PARVENOR_BUILD_DIR        the build folder (build)
#   PARVENOR_DEBIAN13_DIR     where the root is kept (<build>/debian13)
#   PARVENOR_DEBIAN13_MIRROR  Debian's archive (http://deb.debian.org/debian)
set -euo pipefail
cd "$(dirname "$0")/.."

# In the namespaces: mounts what the root needs and runs the command in it.
if [ "${1:-}" = --enter ]; then
    root=$2 tmp=$3 cwd=$4
    shift 4
    mount -t proc proc "$root/proc"
    mount --bind /dev "$root/dev"
    mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$root/dev/shm"
    # /tmp on the disk rather than in memory, as on most machines: the
    # tests' temporary folders take the immutable attribute there.
    mount --bind "$tmp" "$root/tmp"
    mkdir -p "$root/src"
    mount --bind "$(pwd)" "$root/src"
    mount -o remount,bind,ro "$root/src"
    cd "$root"
    exec chroot . /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        PARVENOR_BUILD_DIR=/build \
        /bin/sh -c 'cd "$0" && exec "$@"' "$cwd" "$@"
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "tools/debian13.sh makes and enters a root with debootstrap and chroot: run it as root" >&2
    echo "(./test leaves it out with PARVENOR_SKIP_DEBIAN13=1)." >&2
    exit 1
fi

build=${PARVENOR_BUILD_DIR:-build}
top=$(mkdir -p "${PARVENOR_DEBIAN13_DIR:-$build/debian13}" && cd "${PARVENOR_DEBIAN13_DIR:-$build/debian13}" && pwd)
mirror=${PARVENOR_DEBIAN13_MIRROR:-http://deb.debian.org/debian}
suite=trixie
root=$top/root
logs=$top/logs
mkdir -p "$logs"
# One run at a time in the root.
exec 9>"$top/.lock"
if ! flock -n 9; then
    echo "Debian 13: another run holds $top; waiting for it..."
    flock 9
fi

# step NAME LOG COMMAND...: one line for the step, its output in the log.
step() {
    local name=$1 log=$logs/$2
    shift 2
    printf 'Debian 13: %s... ' "$name"
    local start=$SECONDS
    if "$@" >"$log" 2>&1; then
        echo "done ($((SECONDS - start)) s)"
    else
        echo "FAILED ($((SECONDS - start)) s)"
        cat "$log" >&2
        echo "Debian 13: $name failed; its output is above and in $log" >&2
        echo "(in the root, /build is $root/build and /src this source)." >&2
        exit 1
    fi
}

# in_root DIR COMMAND...: runs COMMAND in the root, in DIR there.
in_root() {
    local cwd=$1
    shift
    rm -rf --one-file-system "$top/tmp"
    mkdir -p "$top/tmp"
    chmod 1777 "$top/tmp"
    unshare --mount --pid --fork --kill-child --propagation private \
        "$(pwd)/tools/debian13.sh" --enter "$root" "$top/tmp" "$cwd" "$@"
}

# Refuses to delete a root that something still has mounted.
remove_root() {
    local dir=$1
    [ -e "$dir" ] || return 0
    if findmnt -rn -o TARGET | grep -q "^$dir\(/\|$\)"; then
        echo "Debian 13: $dir still has file systems mounted; unmount them first." >&2
        exit 1
    fi
    rm -rf --one-file-system "$dir"
}

make_root() {
    local new=$1
    # debootstrap mounts /proc and /sys in the new root while it works: in a
    # mount namespace of its own, they go with it even when it is killed.
    unshare --mount --propagation private debootstrap --variant=minbase "$suite" "$new" "$mirror"
    # No service starts in the root: nothing there runs an init.
    printf '#!/bin/sh\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
    chmod 755 "$new/usr/sbin/policy-rc.d"
    # Only what the packages need, as tools/install-packages.sh installs them.
    printf 'APT::Install-Recommends "false";\nAPT::Install-Suggests "false";\n' \
        >"$new/etc/apt/apt.conf.d/99parvenor"
}

install_packages() {
    local packages
    mapfile -t packages < <(PARVENOR_EXTRA_PACKAGES= tools/setup.sh --list-packages)
    in_root /src tools/install-packages.sh "${packages[@]}"
    in_root / apt-get clean
}

tools/install-packages.sh debootstrap >/dev/null

# The root is made anew whenever what goes into it changes.
key=$({ echo "$suite $mirror minbase"; PARVENOR_EXTRA_PACKAGES= tools/setup.sh --list-packages | sort; } | sha256sum | cut -c1-16)
if [ "$(cat "$root/.parvenor-key" 2>/dev/null)" != "$key" ]; then
    remove_root "$root"
    remove_root "$root.new"
    root=$root.new
    step "making a $suite root with debootstrap" debootstrap.log make_root "$root"
    step "installing the packages tools/setup.sh lists" packages.log install_packages
    echo "$key" >"$root/.parvenor-key"
    mv "$root" "$top/root"
    root=$top/root
fi

if [ "${1:-}" = --run ]; then
    shift
    in_root /src "$@"
    exit
fi

# Built as ./test builds, so that its own build step finds nothing to do.
step "building" build.log in_root /src tools/setup.sh --werror
step "running the quick suite" tests.log in_root /src env PARVENOR_QUICK=1 ./test
grep -rh "tests passed, .* failed out of" "$logs/tests.log" "$root/build/logs/" 2>/dev/null | sed 's/^/Debian 13: /'
