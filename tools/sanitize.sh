#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into a second build folder, and runs the whole
# test suite there. Any report is fatal: the test that makes it fails.
#
# Qt, fontconfig and the other system libraries are not instrumented; the only
# reports suppressed are leaks whose every frame lies in them, listed in
# tools/sanitize-lsan.supp.
#
#   PARVENOR_ASAN_BUILD_DIR  build folder (build-asan)
#   PARVENOR_ASAN_CXX        compiler (g++; clang++ works as well)
#   PARVENOR_WERROR          ON (the default): a compiler warning fails the build
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${PARVENOR_ASAN_BUILD_DIR:-build-asan}
cxx=${PARVENOR_ASAN_CXX:-g++}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# The sanitizers watch the plain string and memory functions; fortified ones
# would pass them by.
cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
    -DPARVENOR_FORTIFY=OFF -DPARVENOR_BENCH=OFF -DPARVENOR_WERROR="${PARVENOR_WERROR:-ON}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"

supp="$(pwd)/tools/sanitize-lsan.supp"
export ASAN_OPTIONS="abort_on_error=1:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 600
