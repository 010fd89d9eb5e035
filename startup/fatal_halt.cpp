/*
 * Each report function ends in fatal_error_halt, which reads its message through announce_text and
 * then spins forever.
 */
#include "fatal_halt.h"

extern "C" {

void announce_text(const char *text)
{
    // Volatile keeps the compiler from dropping these otherwise unused reads.
    for (const volatile char *p = text; *p; ++p) {
    }
}

void fatal_error_halt(const char *message)
{
    announce_text("\n\n");
    announce_text(message);
    announce_text("\n\n -- System halted");
    for (;;)
        asm volatile("" ::: "memory");
}

void report_division_by_zero(void)
{
    fatal_error_halt("Attempting division by 0!");
}

void report_buffer_overflow(const char *)
{
    fatal_error_halt("detected buffer overflow");
}

}  // extern "C"
