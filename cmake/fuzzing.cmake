# The libFuzzer build (-DPARVENOR_FUZZ=ON, clang only; tools/fuzz-build.sh
# makes it in a build folder of its own). Every library of the project is
# compiled there with libFuzzer's coverage instrumentation and the sanitizers,
# so that the fuzz targets of tests/fuzz link the layers' libraries just as
# the program does; only the fuzz targets link libFuzzer itself.

option(PARVENOR_FUZZ "Build the libFuzzer targets in tests/fuzz (clang only)" OFF)
set(PARVENOR_FUZZ_SANITIZERS "fuzzer,address,undefined" CACHE STRING
    "The -fsanitize= list of the libFuzzer targets")

if(PARVENOR_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "PARVENOR_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++), "
            "not ${CMAKE_CXX_COMPILER_ID}")
    endif()
    string(REPLACE "," ";" fuzz_sanitizers "${PARVENOR_FUZZ_SANITIZERS}")
    list(TRANSFORM fuzz_sanitizers REPLACE "^fuzzer$" "fuzzer-no-link" OUTPUT_VARIABLE fuzz_compiled)
    list(JOIN fuzz_compiled "," fuzz_compiled)
    list(REMOVE_ITEM fuzz_sanitizers fuzzer)
    list(JOIN fuzz_sanitizers "," fuzz_linked)
    add_compile_options(-fsanitize=${fuzz_compiled} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    if(fuzz_linked)
        add_link_options(-fsanitize=${fuzz_linked})
    endif()
endif()
