// The host C library's vsnprintf under another name (its own clashes with
// the loader's declaration).
#ifndef VORNA_TESTS_FUZZ_REFERENCE_FORMAT_H
#define VORNA_TESTS_FUZZ_REFERENCE_FORMAT_H

#include <cstdarg>
#include <cstdint>

int reference_vsnprintf(char *buffer, uint32_t size, const char *format, va_list arguments);

#endif
