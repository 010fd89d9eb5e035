/*
 * Constants of the boot image that both ways in and the kernel rely on.
 * Plain macros, so that assembly files can use them too.
 */
#ifndef VORNA_BOOT_CONSTANTS_H
#define VORNA_BOOT_CONSTANTS_H

/* The unpacked kernel starts this far above a 2 MiB-aligned RAM base. */
#define KERNEL_TEXT_OFFSET 0x8000
/* The start-up code's bump heap behind its stack. */
#define HEAP_SIZE 0x10000
/* The start-up stack below the heap. */
#define STARTUP_STACK_SIZE 0x1000

/* Header words at the image's start, as boot loaders read them. */
#define BOOT_MAGIC 0x016f2818
#define BOOT_ENDIAN_FLAG 0x04030201
#define BOOT_EXT_TABLE_MAGIC 0x45454545

#endif
