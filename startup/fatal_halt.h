/*
 * The halt that ends every error of the start-up side. There is no output
 * device here: texts are read to their end and written nowhere.
 */
#ifndef VORNA_FATAL_HALT_H
#define VORNA_FATAL_HALT_H

#ifdef __cplusplus
extern "C" {
#endif

[[noreturn]] void fatal_error_halt(const char *message);
[[noreturn]] void report_division_by_zero(void);
[[noreturn]] void report_buffer_overflow(const char *name);

/* Reads a text to its terminating NUL; where an output device existed, this
 * is where the text would be written. */
void announce_text(const char *text);

#ifdef __cplusplus
}
#endif

#endif
