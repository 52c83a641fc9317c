#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each one for a short while (30 s by
# default, all targets at once) over its seed corpus and kept crash inputs.
# Fails when any target finds a crash, a leak or a sanitizer report; the input
# is then left in the output folder, to be kept in tests/fuzz/regressions/.
#
#   PARVENOR_FUZZ_BUILD_DIR  build folder (build-fuzz)
#   PARVENOR_FUZZ_SECONDS    time per target (30)
#   PARVENOR_FUZZ_ARGS       more libFuzzer options, e.g. "-runs=10000000"
#   PARVENOR_FUZZ_TARGETS    which targets (bitmap wholenumber gbk picture)
set -euo pipefail
cd "$(dirname "$0")/.."

. tools/fuzz-build.sh

build_dir=${PARVENOR_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${PARVENOR_FUZZ_SECONDS:-30}
targets=(${PARVENOR_FUZZ_TARGETS:-bitmap wholenumber gbk picture})

fuzz_build "$build_dir" "${targets[@]}"

out="$build_dir/fuzz-out"
pids=()
for t in "${targets[@]}"; do
    fuzz_start "$build_dir" "$out" "$t" -max_total_time="$seconds"
done

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t/log" | grep -o '[0-9]*$' || true)
        echo "fuzz_$t: ${runs:-?} executions, no findings"
    else
        status=1
        echo "fuzz_$t: FAILED; input(s) in $out/$t/artifacts/:" >&2
        ls "$out/$t/artifacts/" >&2 || true
        tail -n 60 "$out/$t/log" >&2
    fi
done
exit $status
