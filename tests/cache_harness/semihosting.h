// Semihosting calls of the cache harness: text to QEMU's stderr, the exit
// code, and the command line given with -semihosting-config arg=...
#pragma once
#include <stdint.h>

void semihosting_write(const char *text);
[[noreturn]] void semihosting_exit(uint32_t code);
// Fills `buffer` with the NUL-terminated command line; false on failure.
bool semihosting_command_line(char *buffer, uint32_t size);
