/*
 * Environment of the device tree library in this image: no C library, the
 * image's own string routines, byte swaps for its big-endian values, and a
 * length check after strnlen that halts instead of trusting an impossible
 * result.
 *
 * The swaps below apply to words the library has already loaded: it reads
 * the tree's structure (reservation entries, tags, property lengths and
 * name offsets) with plain word loads, whatever is defined here. Only its
 * public fdt32_ld()-style accessors and the header fields go byte by byte.
 * A tree whose reservation or structure block is not aligned as the format
 * requires must therefore be refused before the library walks it
 * (fdt_block_alignment.h): with the MMU off an unaligned load faults.
 */
#ifndef VORNA_LIBFDT_ENV_H
#define VORNA_LIBFDT_ENV_H

#include <limits.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t fdt16_t;
typedef uint32_t fdt32_t;
typedef uint64_t fdt64_t;

static inline uint16_t fdt16_to_cpu(fdt16_t x)
{
    return (uint16_t)__builtin_bswap16(x);
}
static inline uint32_t fdt32_to_cpu(fdt32_t x)
{
    return __builtin_bswap32(x);
}
static inline uint64_t fdt64_to_cpu(fdt64_t x)
{
    return __builtin_bswap64(x);
}
#define cpu_to_fdt16(x) fdt16_to_cpu(x)
#define cpu_to_fdt32(x) fdt32_to_cpu(x)
#define cpu_to_fdt64(x) fdt64_to_cpu(x)

#ifndef VORNA_HOST_BUILD
/* The real strnlen never returns SIZE_MAX for a smaller bound; a result like
 * that means the routine itself is broken, and the image halts. */
#pragma GCC visibility push(default)
__attribute__((noreturn)) void report_buffer_overflow(const char *name);
#pragma GCC visibility pop

static inline size_t fdt_checked_strnlen(const char *s, size_t maxlen)
{
    size_t len = strnlen(s, maxlen);
    if (len == SIZE_MAX && maxlen != SIZE_MAX)
        report_buffer_overflow("strnlen");
    return len;
}
#define strnlen(s, maxlen) fdt_checked_strnlen((s), (maxlen))
#endif

#ifdef __cplusplus
}
#endif

#endif
