#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant in a fuzz target: print where and stop, so that libFuzzer
// keeps the input as a crash and the replay test fails.
#define FUZZ_REQUIRE(condition)                                                              \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__,        \
                         #condition);                                                        \
            std::abort();                                                                    \
        }                                                                                    \
    } while (false)
