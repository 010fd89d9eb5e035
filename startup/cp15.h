/*
 * The system control coprocessor (CP15) by name, for every assembly file.
 *
 * Encodings are the ARM Architecture Reference Manual's (opc1 0 throughout,
 * listed as CRn, CRm, opc2). Each macro takes the core register to move and
 * an optional condition code, so that `write_sctlr r0, eq` assembles to
 * MCREQ. For the maintenance operations the register's value is ignored or
 * should be zero: callers pass a register holding 0.
 *
 * Only MCR and MRC are used here, so every macro assembles for ARMv4.
 */
/* Assembler macros, not C++: the formatter leaves them alone. */
/* clang-format off */
#ifndef VORNA_CP15_H
#define VORNA_CP15_H

/* SCTLR bits (c1, c0, 0). */
#define SCTLR_M		(1 << 0)	/* MMU or protection unit enable */
#define SCTLR_A		(1 << 1)	/* alignment fault checking */
#define SCTLR_C		(1 << 2)	/* data or unified cache enable */
#define SCTLR_W		(1 << 3)	/* write buffer enable */
#define SCTLR_P		(1 << 4)
#define SCTLR_D		(1 << 5)	/* before ARMv7 */
#define SCTLR_CP15BEN	(1 << 5)	/* ARMv7: CP15 barrier operations enable */
#define SCTLR_I		(1 << 12)	/* instruction cache enable */
#define SCTLR_RR	(1 << 14)	/* round-robin replacement */
#define SCTLR_U		(1 << 22)	/* unaligned access model */
#define SCTLR_TRE	(1 << 28)	/* TEX remap enable */

.macro cp15_read reg, crn, crm, opc2, cond
	mrc\cond p15, 0, \reg, \crn, \crm, \opc2
.endm

.macro cp15_write reg, crn, crm, opc2, cond
	mcr\cond p15, 0, \reg, \crn, \crm, \opc2
.endm

/* Identification. */
.macro read_midr reg, cond
	cp15_read \reg, c0, c0, 0, \cond
.endm
.macro read_ctr reg, cond
	cp15_read \reg, c0, c0, 1, \cond
.endm
.macro read_id_mmfr0 reg, cond
	cp15_read \reg, c0, c1, 4, \cond
.endm
.macro read_id_mmfr1 reg, cond
	cp15_read \reg, c0, c1, 5, \cond
.endm

/* System control. */
.macro read_sctlr reg, cond
	cp15_read \reg, c1, c0, 0, \cond
.endm
.macro write_sctlr reg, cond
	cp15_write \reg, c1, c0, 0, \cond
.endm

/* Translation (MMU processors). */
.macro read_ttbr0 reg, cond
	cp15_read \reg, c2, c0, 0, \cond
.endm
.macro write_ttbr0 reg, cond
	cp15_write \reg, c2, c0, 0, \cond
.endm
.macro read_ttbcr reg, cond
	cp15_read \reg, c2, c0, 2, \cond
.endm
.macro write_ttbcr reg, cond
	cp15_write \reg, c2, c0, 2, \cond
.endm
.macro read_dacr reg, cond
	cp15_read \reg, c3, c0, 0, \cond
.endm
.macro write_dacr reg, cond
	cp15_write \reg, c3, c0, 0, \cond
.endm

/*
 * Protection unit (940 and 740 families): bit n of the cacheable and
 * bufferable registers stands for region n, the access permission registers
 * hold two bits per region. "data" is the unified side on the 740.
 */
.macro read_mpu_cacheable_data reg, cond
	cp15_read \reg, c2, c0, 0, \cond
.endm
.macro write_mpu_cacheable_data reg, cond
	cp15_write \reg, c2, c0, 0, \cond
.endm
.macro read_mpu_cacheable_insn reg, cond
	cp15_read \reg, c2, c0, 1, \cond
.endm
.macro write_mpu_cacheable_insn reg, cond
	cp15_write \reg, c2, c0, 1, \cond
.endm
.macro read_mpu_bufferable reg, cond
	cp15_read \reg, c3, c0, 0, \cond
.endm
.macro write_mpu_bufferable reg, cond
	cp15_write \reg, c3, c0, 0, \cond
.endm
.macro read_mpu_access_data reg, cond
	cp15_read \reg, c5, c0, 0, \cond
.endm
.macro write_mpu_access_data reg, cond
	cp15_write \reg, c5, c0, 0, \cond
.endm
.macro read_mpu_access_insn reg, cond
	cp15_read \reg, c5, c0, 1, \cond
.endm
.macro write_mpu_access_insn reg, cond
	cp15_write \reg, c5, c0, 1, \cond
.endm
.macro read_mpu_region7_data reg, cond
	cp15_read \reg, c6, c7, 0, \cond
.endm
.macro write_mpu_region7_data reg, cond
	cp15_write \reg, c6, c7, 0, \cond
.endm
.macro read_mpu_region7_insn reg, cond
	cp15_read \reg, c6, c7, 1, \cond
.endm
.macro write_mpu_region7_insn reg, cond
	cp15_write \reg, c6, c7, 1, \cond
.endm

/* Cache, barrier and TLB maintenance. */
.macro invalidate_ucache reg, cond		/* 740 family */
	cp15_write \reg, c7, c0, 0, \cond
.endm
.macro iciallu reg, cond			/* invalidate I-cache */
	cp15_write \reg, c7, c5, 0, \cond
.endm
.macro cp15_isb reg, cond			/* prefetch flush */
	cp15_write \reg, c7, c5, 4, \cond
.endm
.macro bpiall reg, cond				/* invalidate branch predictors */
	cp15_write \reg, c7, c5, 6, \cond
.endm
.macro invalidate_dcache reg, cond
	cp15_write \reg, c7, c6, 0, \cond
.endm
.macro invalidate_idcache reg, cond
	cp15_write \reg, c7, c7, 0, \cond
.endm
.macro cp15_dsb reg, cond			/* drain write buffer */
	cp15_write \reg, c7, c10, 4, \cond
.endm
.macro drain_write_buffer reg, cond
	cp15_dsb \reg, \cond
.endm
.macro clean_invalidate_dcache reg, cond	/* whole data cache */
	cp15_write \reg, c7, c14, 0, \cond
.endm
.macro dccimvac reg, cond			/* one line, by address */
	cp15_write \reg, c7, c14, 1, \cond
.endm
.macro clean_invalidate_dcache_index reg, cond	/* 940 family */
	cp15_write \reg, c7, c14, 2, \cond
.endm
/* Z is set once no dirty line is left. */
.macro test_clean_invalidate_dcache cond
	mrc\cond p15, 0, APSR_nzcv, c7, c14, 3
.endm
.macro clean_invalidate_ucache reg, cond	/* ARMv6 */
	cp15_write \reg, c7, c15, 0, \cond
.endm
.macro tlbiall reg, cond
	cp15_write \reg, c8, c7, 0, \cond
.endm

/*
 * ARMv7 routines: set SCTLR.CP15BEN when it is clear, so that the CP15
 * barrier operations that follow are defined. The CP15 prefetch flush
 * synchronises the write, not the ISB instruction: ARMv6 processors with the
 * CPUID scheme (ARM1176, ARM11 MPCore) take the ARMv7 routines too and have
 * no ISB instruction. `sctlr` is clobbered, `zero` must hold 0; the flags
 * are changed.
 */
.macro armv7_cp15_barriers_on sctlr, zero
	read_sctlr \sctlr
	tst \sctlr, #SCTLR_CP15BEN
	orreq \sctlr, \sctlr, #SCTLR_CP15BEN
	write_sctlr \sctlr, eq
	cp15_isb \zero, eq
.endm

#endif
