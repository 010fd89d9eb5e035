/*
 * CRC-32 of a byte range (the reflected 0xedb88320 polynomial of zlib and
 * the .xz format), one table look-up per byte.
 */
	.syntax unified
	.arm
#include "asm_macros.h"

/*
 * crc32_compute: writes no memory and uses no stack, so the entry code can
 * run it over the kernel's bytes before anything changes them.
 * In: r0 start, r1 length in bytes. Out: r0 CRC.
 * Clobbers: r1-r3, r12, flags.
 */
func crc32_compute
	movw	r12, #:lower16:(crc32_table - (1f + 8))
	movt	r12, #:upper16:(crc32_table - (1f + 8))
1:	add	r12, pc, r12
	mvn	r2, #0
	add	r1, r0, r1			@ end
	cmp	r0, r1
	beq	3f
2:	ldrb	r3, [r0], #1
	eor	r3, r3, r2
	and	r3, r3, #0xff
	ldr	r3, [r12, r3, lsl #2]
	eor	r2, r3, r2, lsr #8
	cmp	r0, r1
	bne	2b
3:	mvn	r0, r2
	bx	lr
endfunc crc32_compute
