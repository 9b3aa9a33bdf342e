// What the checks shared by the tests and the fuzzer are built with.
#pragma once

// A check that holds the program's results against each other is not the
// code under test: under the fuzzer, its branches and comparisons would only
// cost time and count lines of listing as new behaviour. The sanitizers still
// watch it; only the fuzzer's coverage leaves it out.
#if defined(__clang__)
#define CORVANE_CHECK_UNGUIDED __attribute__((no_sanitize("coverage")))
#else
#define CORVANE_CHECK_UNGUIDED
#endif
