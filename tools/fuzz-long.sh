#!/usr/bin/env bash
# Runs every fuzz target of tests/fuzz for a long while, all at once, each
# with several worker processes (libFuzzer's fork mode), and prints per
# target the executions, the time, the workers and what was found. Unlike
# tools/fuzz-smoke.sh it goes on after a finding: every crash, leak, timeout
# and out-of-memory input is kept in the output folder and counted, so that
# one known fault does not end the run.
#
#   tools/fuzz-long.sh [SECONDS]      (default 1800: 30 minutes per target)
#
#   PARVENOR_FUZZ_BUILD_DIR  build folder (build-fuzz, shared with fuzz-smoke.sh)
#   PARVENOR_FUZZ_TARGETS    targets, each NAME or NAME:WORKERS
#                            (bitmap wholenumber gbk picture)
#   PARVENOR_FUZZ_WORKERS    workers in all, shared out among the targets
#                            named without their own count (8)
#   PARVENOR_FUZZ_ARGS       more libFuzzer options
#
# The machine is shared: the default of 8 workers in all leaves the other
# cores free. The picture target's workers each also draw on a group of
# threads of their own.
set -euo pipefail
cd "$(dirname "$0")/.."

. tools/fuzz-build.sh

seconds=${1:-1800}
build_dir=${PARVENOR_FUZZ_BUILD_DIR:-build-fuzz}
total_workers=${PARVENOR_FUZZ_WORKERS:-8}
entries=(${PARVENOR_FUZZ_TARGETS:-bitmap wholenumber gbk picture})

# Targets and their workers: the given counts first, the rest shared out
# evenly, the first targets taking one more where it does not divide.
names=() workers=() given=0 unassigned=0
for entry in "${entries[@]}"; do
    names+=("${entry%%:*}")
    if [[ $entry == *:* ]]; then
        workers+=("${entry#*:}")
        given=$((given + ${entry#*:}))
    else
        workers+=(0)
        unassigned=$((unassigned + 1))
    fi
done
if [ "$unassigned" -gt 0 ]; then
    left=$((total_workers - given))
    [ "$left" -ge "$unassigned" ] || { echo "fewer workers than targets" >&2; exit 2; }
    share=$((left / unassigned)) extra=$((left % unassigned))
    for i in "${!names[@]}"; do
        if [ "${workers[$i]}" -eq 0 ]; then
            workers[$i]=$((share + (extra > 0 ? 1 : 0)))
            extra=$((extra > 0 ? extra - 1 : 0))
        fi
    done
fi

fuzz_build "$build_dir" "${names[@]}"

out="$build_dir/fuzz-long"
pids=()
for i in "${!names[@]}"; do
    t=${names[$i]}
    # Only this run's findings are counted.
    rm -rf "$out/$t/artifacts"
    fuzz_start "$build_dir" "$out" "$t" -fork="${workers[$i]}" -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 -max_total_time="$seconds" -timeout=60
done

status=0
printf '%-18s %15s %8s %8s %s\n' target executions seconds workers findings
for i in "${!names[@]}"; do
    t=${names[$i]}
    wait "${pids[$i]}" || status=1
    # The fork mode's last progress line: "#<executions>: cov: ... time: <s>s ...".
    last=$(grep -E '^#[0-9]+: cov:' "$out/$t/log" | tail -n 1 || true)
    runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
    took=$(grep -oE 'time: [0-9]+s' <<<"$last" | grep -oE '[0-9]+' || true)
    # Its counts of failing executions (a leak counts as a crash), and the
    # inputs kept for them.
    counts=$(grep -oE 'oom/timeout/crash: [0-9]+/[0-9]+/[0-9]+' <<<"$last" | grep -oE '[0-9/]+$' || true)
    IFS=/ read -r ooms timeouts crashes <<<"${counts:-0/0/0}"
    kept=$(find "$out/$t/artifacts" -type f | wc -l)
    if [ $((ooms + timeouts + crashes + kept)) -eq 0 ]; then
        found=none
    else
        found="$crashes crashes, $timeouts timeouts, $ooms out of memory; $kept inputs in $out/$t/artifacts/"
        status=1
    fi
    printf '%-18s %15s %8s %8s %s\n' "fuzz_$t" "${runs:-?}" "${took:-?}" "${workers[$i]}" "$found"
done
exit $status
