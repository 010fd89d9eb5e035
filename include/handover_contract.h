/*
 * The UEFI loader's one call into the start-up code, made after boot
 * services are gone:
 *   r0 = kernel destination (2 MiB-aligned base + KERNEL_TEXT_OFFSET),
 *        inside memory the loader reserved for the page directory below it
 *        and the unpacked kernel
 *   r1 = the device tree the kernel gets, r2 = its total size
 *   mode, interrupt masks, MMU and caches as the firmware left them.
 * It never returns.
 */
#ifndef VORNA_HANDOVER_CONTRACT_H
#define VORNA_HANDOVER_CONTRACT_H

#ifndef __ASSEMBLER__
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
[[noreturn]] void uefi_handover_entry(uint32_t kernel_destination, const void *device_tree, uint32_t tree_size);
#ifdef __cplusplus
}
#endif
#endif

#endif
