/*
 * CP15 registers of the HYP stub and its exit vectors, by name, with the
 * encodings of the ARMv7 virtualisation extensions (mrc/mcr p15, opc1, Rt,
 * CRn, CRm, opc2). HYP registers (opc1 4) are reachable only in HYP mode
 * (and monitor mode); the PL1 ones come from cp15.h, but for the two only
 * the stub reads.
 *
 * Assembly only: .S files are preprocessed, so #include this after
 * ".syntax unified".
 */
/* Assembler macros, not C++: the formatter leaves them alone. */
/* clang-format off */
#ifndef VORNA_HYP_REGS_H
#define VORNA_HYP_REGS_H

/* The PL1 registers and SCTLR bits shared with the cache routines. */
#include "cp15.h"

/* Further SCTLR (PL1) bits that the stub clears. */
#define SCTLR_ITD (1 << 7)
#define SCTLR_SED (1 << 8)
#define SCTLR_WXN (1 << 19)
#define SCTLR_UWXN (1 << 20)

#define HSCTLR_M (1 << 0)
#define HSCTLR_C (1 << 2)
#define HSCTLR_I (1 << 12)
#define HSCTLR_TE (1 << 30)

/* HDCR.HPMN: the number of performance counters left to PL1. */
#define HDCR_HPMN_MASK 0x1f

/* ID_PFR1[31:28]: the GIC system-register interface. */
#define ID_PFR1_GIC_MASK 0xf0000000

/* ICC_HSRE.SRE and ICC_HSRE.Enable. */
#define ICC_HSRE_SRE (1 << 0)
#define ICC_HSRE_ENABLE (1 << 3)

/* Defines read_NAME reg and write_NAME reg for one CP15 register. */
.macro cp15_reg name, opc1, crn, crm, opc2
	.macro read_\name reg
		mrc	p15, \opc1, \reg, \crn, \crm, \opc2
	.endm
	.macro write_\name reg
		mcr	p15, \opc1, \reg, \crn, \crm, \opc2
	.endm
.endm

/* PL1 identification beyond cp15.h's */
cp15_reg mpidr,    0, c0,  c0,  5
cp15_reg id_pfr1,  0, c0,  c1,  1

/* HYP mode */
cp15_reg vpidr,    4, c0,  c0,  0
cp15_reg vmpidr,   4, c0,  c0,  5
cp15_reg hsctlr,   4, c1,  c0,  0
cp15_reg hcr,      4, c1,  c1,  0
cp15_reg hdcr,     4, c1,  c1,  1
cp15_reg hcptr,    4, c1,  c1,  2
cp15_reg hstr,     4, c1,  c1,  3
cp15_reg hsr,      4, c5,  c2,  0
cp15_reg hvbar,    4, c12, c0,  0

/* GIC system-register interface, HYP view */
cp15_reg icc_hsre, 4, c12, c9,  5
cp15_reg ich_hcr,  4, c12, c11, 0

#endif
