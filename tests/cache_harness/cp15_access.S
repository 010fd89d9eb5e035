/*
 * C-callable reads and writes of the CP15 registers the harness inspects:
 * harness_read_NAME() returns the register, harness_write_NAME(value)
 * writes it. The performance monitor's cycle counter (ARMv7) counts
 * instructions under QEMU's -icount shift=0.
 */
	.syntax unified
	.arch armv4
	.arm
#include "asm_macros.h"
#include "cp15.h"

.macro reader name
func harness_read_\name
	read_\name r0
	mov	pc, lr
endfunc harness_read_\name
.endm

.macro writer name
func harness_write_\name
	write_\name r0
	mov	pc, lr
endfunc harness_write_\name
.endm

	reader	midr
	reader	ctr
	reader	sctlr
	writer	sctlr
	reader	ttbr0
	writer	ttbr0
	reader	ttbcr
	writer	ttbcr
	reader	dacr
	writer	dacr
	reader	mpu_cacheable_data
	writer	mpu_cacheable_data
	reader	mpu_cacheable_insn
	writer	mpu_cacheable_insn
	reader	mpu_bufferable
	writer	mpu_bufferable
	reader	mpu_access_data
	writer	mpu_access_data
	reader	mpu_access_insn
	writer	mpu_access_insn
	reader	mpu_region7_data
	writer	mpu_region7_data
	reader	mpu_region7_insn
	writer	mpu_region7_insn

/* Starts the cycle counter from 0: PMCR.E and .C, PMCNTENSET.C. */
func harness_start_cycle_counter
	mov	r0, #5
	mcr	p15, 0, r0, c9, c12, 0
	mov	r0, #0x80000000
	mcr	p15, 0, r0, c9, c12, 1
	mov	pc, lr
endfunc harness_start_cycle_counter

func harness_read_cycle_counter
	mrc	p15, 0, r0, c9, c13, 0
	mov	pc, lr
endfunc harness_read_cycle_counter
