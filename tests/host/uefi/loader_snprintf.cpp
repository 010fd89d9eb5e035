// Sees only the loader's formatter, not the host's stdio.
#include "loader_snprintf.h"

#include "firmware/bounded_format.h"

int loader_snprintf(char *buffer, uint32_t size, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}
