/*
 * The harness's system-register accessors, one C-callable pair per
 * register: uint32_t read_NAME(void), void write_NAME(uint32_t).
 */
	.syntax unified
	.arm
	.arch_extension virt
#include "asm_macros.h"
#include "hyp_regs.h"

/* Registers only the harness touches (the HYP translation regime). */
cp15_reg vbar,   0, c12, c0, 0
cp15_reg htcr,   4, c2,  c0, 2
cp15_reg hmair0, 4, c10, c2, 0

.macro reader name
func read_\name, .text.read_\name
	read_\name r0
	bx	lr
endfunc read_\name
.endm

.macro accessors name
reader \name

func write_\name, .text.write_\name
	write_\name r0
	isb
	bx	lr
endfunc write_\name
.endm

reader midr
accessors mpidr
accessors id_pfr1
accessors sctlr
accessors vbar
accessors vpidr
accessors vmpidr
accessors hsctlr
accessors hcr
accessors hdcr
accessors hcptr
accessors hstr
accessors htcr
accessors hmair0
accessors hvbar
accessors icc_hsre
accessors ich_hcr

/* write_httbr(low, high): the 64-bit HYP translation table base. */
func write_httbr
	mcrr	p15, 4, r0, r1, c2
	isb
	bx	lr
endfunc write_httbr

func read_cpsr
	mrs	r0, cpsr
	bx	lr
endfunc read_cpsr

func read_spsr
	mrs	r0, spsr
	bx	lr
endfunc read_spsr

/* invalidate_hyp_tlb: TLBIALLH, every HYP translation of this processor. */
func invalidate_hyp_tlb
	mcr	p15, 4, r0, c8, c7, 0
	dsb
	isb
	bx	lr
endfunc invalidate_hyp_tlb
