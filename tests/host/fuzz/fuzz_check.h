// The check of the fuzz targets: a broken rule aborts with its place, so
// that libFuzzer keeps the input. Free of stdio, so that it goes with the
// loader's own formatter, whose names the host's stdio also declares.
#ifndef VORNA_TESTS_FUZZ_CHECK_H
#define VORNA_TESTS_FUZZ_CHECK_H

[[noreturn]] void fuzz_rule_broken(const char *file, int line, const char *rule);

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            fuzz_rule_broken(__FILE__, __LINE__, #condition);                                                          \
    } while (0)

#endif
