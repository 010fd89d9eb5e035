/*
 * A little-endian word read byte by byte: at any alignment, as the start-up
 * path must read with the MMU off (ARMv7 faults unaligned word loads then).
 */
#ifndef VORNA_LE32_READ_H
#define VORNA_LE32_READ_H

#include <stdint.h>

static inline uint32_t read_le32(const uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

#endif
