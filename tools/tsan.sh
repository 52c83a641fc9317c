#!/usr/bin/env bash
# Builds the program and its tests with ThreadSanitizer into a build folder of
# its own and runs the tests of the drawing threads and the conversion there.
# Any report is fatal. Qt is not instrumented: the reports that come only from
# that are suppressed by name in tools/tsan.supp, which says why for each.
#
#   PARVENOR_TSAN_BUILD_DIR  build folder (build-tsan)
#   PARVENOR_WERROR          ON (the default): a compiler warning fails the build
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${PARVENOR_TSAN_BUILD_DIR:-build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"
# The drawing and the conversion, without the window: the window's own tests
# would mostly test Qt's uninstrumented threads.
tests=(tst_textpicture tst_stripplan tst_jpegconversion tst_qtworkarounds)

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DPARVENOR_FORTIFY=OFF -DPARVENOR_BENCH=OFF \
    -DPARVENOR_WERROR="${PARVENOR_WERROR:-ON}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target "${tests[@]}"

# A report aborts the test at once, without Qt Test looking for a debugger.
export QTEST_DISABLE_STACK_TRACE=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/tools/tsan.supp"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 900 \
    -R "^($(IFS='|'; echo "${tests[*]}"))\$"
