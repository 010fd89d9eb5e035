// The host C library's formatter, for the part of the format language where
// the loader's must give the same text.
#include "reference_format.h"

#include <cstdio>

int reference_vsnprintf(char *buffer, uint32_t size, const char *format, va_list arguments)
{
    return std::vsnprintf(buffer, size, format, arguments);
}
