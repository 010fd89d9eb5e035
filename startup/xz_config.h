/*
 * Configuration of the XZ decoder in this image: single-call mode only, the
 * ARM branch converter, allocation from the start-up heap, and the image's
 * own string routines.
 */
#ifndef VORNA_XZ_CONFIG_H
#define VORNA_XZ_CONFIG_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "heap.h"
#include "xz.h"

#define XZ_DEC_SINGLE
#define XZ_DEC_ARM
#define XZ_INTERNAL_CRC32 1
#define NOINLINE __attribute__((noinline))
#define noinline_for_stack __attribute__((noinline))
#ifndef __always_inline
#define __always_inline inline __attribute__((always_inline))
#endif

#define memeq(a, b, size) (memcmp((a), (b), (size)) == 0)
#define memzero(buf, size) memset((buf), 0, (size))

#ifndef min
#define min(x, y) ((x) < (y) ? (x) : (y))
#endif
#define min_t(type, x, y) min((type)(x), (type)(y))

#define GFP_KERNEL 0
#define kmalloc(size, flags) heap_alloc((int32_t)(size))
#define kfree(ptr) heap_free(ptr)
#define vmalloc(size) heap_alloc((int32_t)(size))
/* A dictionary buffer exists only in the multi-call modes, so there is
 * nothing to release in single-call mode. */
#define vfree(ptr)                                                                                                     \
    do {                                                                                                               \
        if (ptr)                                                                                                       \
            heap_free(ptr);                                                                                            \
    } while (0)

/* Byte-wise access: the MMU is off during the decode on some paths, and
 * ARMv7 faults unaligned word accesses then. */
static inline uint32_t get_unaligned_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline uint32_t get_unaligned_be32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}
static inline void put_unaligned_le32(uint32_t v, uint8_t *p)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
static inline void put_unaligned_be32(uint32_t v, uint8_t *p)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
#define get_le32 get_unaligned_le32

#endif
