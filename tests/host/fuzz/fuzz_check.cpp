/*
 * Reports a broken rule on stderr, then aborts.
 */
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

void fuzz_rule_broken(const char *file, int line, const char *rule)
{
    std::fprintf(stderr, "%s:%d: rule broken: %s\n", file, line, rule);
    // Must not return: the header declares this [[noreturn]].
    std::abort();
}
