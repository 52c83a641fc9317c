#!/bin/sh
# Remakes the pictures in resources/ from makepictures.cpp:
#     resources/tools/remake.sh [build-folder]
set -e
tools=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$tools/../../build-pictures"}
cmake -S "$tools" -B "$build"
cmake --build "$build"
"$build/makepictures" "$tools/.."
