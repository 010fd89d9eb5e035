/*
 * The harness's own vector tables and HYP catchers.
 *
 * fatal_hyp_vectors / fatal_svc_vectors: HVBAR before the stub is
 * installed and VBAR throughout; every slot reports and ends the run, so a
 * wrong encoding fails at once instead of at the timeout.
 * probe_vectors: a table to move HVBAR to; its HYP trap slot records the
 * catch and puts HVBAR back at hyp_stub_vectors.
 * jump_to_kernel: stands in for the start-up path's, which the HYP exit
 * vectors end in; records the catch and returns to the HVC's caller.
 * in_hyp_probe: where request 1 is sent; records and returns likewise.
 */
	.syntax unified
	.arm
	.arch_extension virt
#include "asm_macros.h"

#define TABLE_HYP 0
#define TABLE_SVC 1
#define TABLE_PROBE 2

#define CAUGHT_JUMP_TO_KERNEL 1
#define CAUGHT_IN_HYP 2
#define CAUGHT_PROBE_TRAP 3

/* Each slot of a table is one instruction; report_slot is where it goes:
 * r1 = slot, then the table's report. */
.macro report_slot table, slot
\table\()_\slot:
	mov	r1, #\slot
	b	\table\()_report
.endm

.macro report table, number
\table\()_report:
	mov	r0, #\number
	ldr	sp, =fatal_stack_top		@ the mode's own sp is not set
	b	harness_fatal
.endm

/* A table whose every slot reports (table, slot). */
.macro fatal_table name, number
	.section .text.\name, "ax", %progbits
	.balign 32
	.global \name
\name:
	.irp slot, 0, 4, 8, 12, 16, 20, 24, 28
	b	\name\()_\slot
	.endr
	.irp slot, 0, 4, 8, 12, 16, 20, 24, 28
	report_slot \name, \slot
	.endr
	report \name, \number
.endm

fatal_table fatal_hyp_vectors, TABLE_HYP
fatal_table fatal_svc_vectors, TABLE_SVC

	.section .text.probe_vectors, "ax", %progbits
	.balign 32
	.global probe_vectors
probe_vectors:
	.irp slot, 0, 4, 8, 12, 16
	b	probe_vectors_\slot
	.endr
	b	probe_trap			@ 0x14 HYP trap
	b	probe_vectors_24
	b	probe_vectors_28
	.irp slot, 0, 4, 8, 12, 16, 24, 28
	report_slot probe_vectors, \slot
	.endr
	report probe_vectors, TABLE_PROBE

/* A HYP catcher: hands r0-r12 to record_hyp_entry and returns to the
 * code that made the HVC, with every register as it came. */
.macro catcher name, tag
func \name
	push	{r0-r12, lr}
	mov	r0, sp
	mov	r1, #\tag
	bl	record_hyp_entry
	pop	{r0-r12, lr}
	eret
endfunc \name
.endm

catcher jump_to_kernel, CAUGHT_JUMP_TO_KERNEL
catcher in_hyp_probe, CAUGHT_IN_HYP
catcher probe_trap, CAUGHT_PROBE_TRAP

	.section .bss.fatal_stack, "aw", %nobits
	.balign 8
	.space	1024
fatal_stack_top:
