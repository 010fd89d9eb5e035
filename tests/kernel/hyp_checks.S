/*
 * hyp_entry_checks: the HYP state a kernel entered in HYP mode must find
 * (bits in hyp_checks.h).
 * In: r0 = the expected HVBAR (startup_hyp_vectors of the image that ran
 * last). Any mode: outside HYP mode only HYP_CHECK_MODE is reported and no
 * HYP register is touched.
 * Out: r0 = mask of failed checks. Procedure-call standard; stack: two words. Position independent.
 */
	.syntax unified
	.arm
	.arch_extension virt
#include "asm_macros.h"
#include "../../startup/hyp_regs.h"
#include "hyp_checks.h"
#include "kernel_entry_contract.h"

#define HSR_EC_SHIFT 26
#define HSR_EC_HVC 0x12
#define HVC_0 0xe1400070

func hyp_entry_checks
	push	{r4, lr}
	mov	r4, r0				@ expected HVBAR
	mov	r0, #0				@ failed checks

	mrs	r1, cpsr
	and	r1, r1, #CPSR_MODE_MASK
	teq	r1, #CPSR_MODE_HYP
	movne	r0, #HYP_CHECK_MODE
	bne	9f

	/* The last exception into HYP mode was an HVC, and ELR_hyp returns
	 * behind an "hvc #0" (read only at a plausible address). */
	read_hsr r1
	lsr	r1, r1, #HSR_EC_SHIFT
	teq	r1, #HSR_EC_HVC
	mrs	r2, elr_hyp
	tsteq	r2, #3
	bne	1f
	cmp	r2, #4
	blo	1f
	ldr	r3, [r2, #-4]
	movw	r1, #:lower16:HVC_0
	movt	r1, #:upper16:HVC_0
	teq	r3, r1
	beq	2f
1:	orr	r0, r0, #HYP_CHECK_EXCEPTION
2:
	read_hvbar r1
	teq	r1, r4
	orrne	r0, r0, #HYP_CHECK_HVBAR
	tst	r1, #0x1f
	orrne	r0, r0, #HYP_CHECK_HVBAR_ALIGN

	read_hsctlr r1
	tst	r1, #(HSCTLR_M | HSCTLR_C)
	orrne	r0, r0, #HYP_CHECK_HSCTLR

	read_hcr r1
	teq	r1, #0
	orrne	r0, r0, #HYP_CHECK_HCR
	read_hcptr r1
	teq	r1, #0
	orrne	r0, r0, #HYP_CHECK_HCPTR
	read_hstr r1
	teq	r1, #0
	orrne	r0, r0, #HYP_CHECK_HSTR
	read_hdcr r1
	bics	r1, r1, #HDCR_HPMN_MASK
	orrne	r0, r0, #HYP_CHECK_HDCR

	read_vpidr r1
	read_midr r2
	teq	r1, r2
	orrne	r0, r0, #HYP_CHECK_VPIDR
	read_vmpidr r1
	read_mpidr r2
	teq	r1, r2
	orrne	r0, r0, #HYP_CHECK_VMPIDR

	read_id_pfr1 r1
	tst	r1, #ID_PFR1_GIC_MASK
	beq	9f
	read_icc_hsre r1
	and	r1, r1, #(ICC_HSRE_SRE | ICC_HSRE_ENABLE)
	teq	r1, #(ICC_HSRE_SRE | ICC_HSRE_ENABLE)
	orrne	r0, r0, #HYP_CHECK_ICC_HSRE
	read_ich_hcr r1
	teq	r1, #0
	orrne	r0, r0, #HYP_CHECK_ICH_HCR

9:	pop	{r4, pc}
endfunc hyp_entry_checks
