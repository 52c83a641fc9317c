# Sourced by the fuzz scripts, from the top folder.
#
# fuzz_build BUILD_DIR TARGET... installs clang, builds those libFuzzer
# targets with the sanitizers (a compiler warning fails the build unless
# PARVENOR_WERROR=OFF), and sets the sanitizers' options for the runs
# that follow.
fuzz_build()
{
    local build_dir=$1
    shift
    tools/install-packages.sh clang libclang-rt-14-dev
    # Fortified string and memory functions would pass the sanitizers by.
    cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPARVENOR_FUZZ=ON -DPARVENOR_FORTIFY=OFF -DPARVENOR_BENCH=OFF -DPARVENOR_WERROR="${PARVENOR_WERROR:-ON}" >/dev/null
    cmake --build "$build_dir" --parallel "$(nproc)" --target "${@/#/fuzz_}"

    export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/tools/sanitize-lsan.supp}
    export LANG=C.UTF-8
}

# fuzz_start BUILD_DIR OUT TARGET [OPTION...] starts fuzz_TARGET in the
# background over a scratch corpus, OUT/TARGET/corpus/, that later runs start
# from (the committed seeds and kept crash inputs stay as they are), keeping
# failing inputs in OUT/TARGET/artifacts/ and its output in OUT/TARGET/log;
# its process id is added to the array pids.
fuzz_start()
{
    local build_dir=$1 out=$2 t=$3
    shift 3
    mkdir -p "$out/$t/corpus" "$out/$t/artifacts"
    "$build_dir/fuzz_$t" -print_final_stats=1 -artifact_prefix="$out/$t/artifacts/" "$@" ${PARVENOR_FUZZ_ARGS:-} \
        "$out/$t/corpus" "tests/fuzz/corpus/$t" "tests/fuzz/regressions/$t" \
        >"$out/$t/log" 2>&1 &
    pids+=($!)
}
