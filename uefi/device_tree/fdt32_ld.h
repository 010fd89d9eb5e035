// The loader's own copy of the device tree library's big-endian accessor:
// byte loads, so that a header at any address can be read with the MMU off.
#ifndef VORNA_UEFI_FDT32_LD_H
#define VORNA_UEFI_FDT32_LD_H

#include <stdint.h>

inline uint32_t fdt32_ld(const void *p)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// A tree's fdt_totalsize, the big-endian word at offset 4 of its header.
inline uint32_t fdt_header_totalsize(const void *tree)
{
    return fdt32_ld(static_cast<const uint8_t *>(tree) + 4);
}

#endif
