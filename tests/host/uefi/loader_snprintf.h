// The loader's snprintf under another name: its own name would clash with
// the host C library's declaration in every test that includes both.
#ifndef VORNA_TESTS_UEFI_LOADER_SNPRINTF_H
#define VORNA_TESTS_UEFI_LOADER_SNPRINTF_H

#include <cstdint>

int loader_snprintf(char *buffer, uint32_t size, const char *format, ...);

#endif
