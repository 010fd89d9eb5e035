/*
 * Patterned calls: run one operation with every register filled with a
 * known value and record what it left, so the checks see exactly which
 * registers and flags it changed.
 *
 *   void NAME(uint32_t r0, uint32_t r1, struct reg_snapshot *out)
 *
 * r0 and r1 go in as given, r2-r12 as PATTERN(n), lr as LR_PATTERN and the
 * flags as FLAGS_PATTERN (harness.h). out gets r0-r12, lr, sp and the CPSR
 * after the operation, and sp just before it.
 */
	.syntax unified
	.arm
	.arch_extension virt
#include "asm_macros.h"

#define PATTERN(n) (0xc0de0000 | ((n) << 8) | (n))
#define LR_PATTERN 0xc0de0e0e
#define FLAGS_PATTERN 0xa0000000

/* struct reg_snapshot */
#define SNAP_LR 52
#define SNAP_SP 56
#define SNAP_CPSR 60
#define SNAP_SP_BEFORE 64

.macro load_pattern reg, n
	movw	\reg, #:lower16:PATTERN(\n)
	movt	\reg, #:upper16:PATTERN(\n)
.endm

.macro patterned name, operation
func \name
	push	{r4-r11, lr}
	push	{r2}				@ out, found again above the frame
	str	sp, [r2, #SNAP_SP_BEFORE]
	load_pattern r2, 2
	load_pattern r3, 3
	load_pattern r4, 4
	load_pattern r5, 5
	load_pattern r6, 6
	load_pattern r7, 7
	load_pattern r8, 8
	load_pattern r9, 9
	load_pattern r10, 10
	load_pattern r11, 11
	load_pattern r12, 12
	movw	lr, #:lower16:LR_PATTERN
	movt	lr, #:upper16:LR_PATTERN
	msr	APSR_nzcvq, #FLAGS_PATTERN

	\operation

	push	{r0-r12, lr}			@ 14 words
	mrs	r0, cpsr
	add	r1, sp, #56			@ sp after the operation
	ldr	r2, [sp, #56]			@ out
	str	r0, [r2, #SNAP_CPSR]
	str	r1, [r2, #SNAP_SP]
	mov	r3, #0
1:	ldr	r1, [sp, r3, lsl #2]		@ r0-r12, lr in snapshot order
	str	r1, [r2, r3, lsl #2]
	add	r3, r3, #1
	cmp	r3, #14
	blo	1b
	add	sp, sp, #60
	pop	{r4-r11, pc}
endfunc \name
.endm

patterned call_install_patterned, "bl hyp_stub_install"
patterned hvc_patterned, "hvc #0"
