/*
 * Enters the boot image the way a boot loader does: at its first byte with
 * r1 and r2 from the parameter block, in the mode the block names.
 */
	.syntax unified
	.arm
	.arch_extension sec
#include "asm_macros.h"
#include "kernel_entry_contract.h"
#include "standin_params.h"

#define CPSR_MODE_MON 0x16
#define SCR_NS (1 << 0)
#define SCR_HCE (1 << 8)
#define NSACR_CP10_CP11 (3 << 10)

/*
 * enter_image: in Secure SVC, parameter block filled in. IRQ and FIQ are
 * left unmasked (nothing raises them), so the image must mask them itself.
 * Every mode is reached through an exception return. HYP lies in the
 * Non-secure world: it is entered from Monitor mode with SCR.NS and
 * SCR.HCE set, after the Non-secure VBAR is pointed at this program's
 * vectors as well, and with NSACR granting the Non-secure side CP10 and
 * CP11 as a firmware does (without that HCPTR.TCP10 and TCP11 read as one).
 * The cycle count is stored last, right before the jump.
 * r0 gets garbage: the image must not pass it on. Never returns.
 */
func enter_image
	ldr	r12, =STANDIN_PARAMS
	ldr	r3, [r12, #PARAMS_MODE]
	ldr	r0, [r12, #PARAMS_A_BIT]
	cmp	r0, #0
	orrne	r3, r3, #CPSR_A_BIT
	and	r0, r3, #CPSR_MODE_MASK
	cmp	r0, #CPSR_MODE_HYP
	bne	1f
	cps	#CPSR_MODE_MON
	mrc	p15, 0, r0, c1, c1, 0		@ SCR
	orr	r0, r0, #SCR_NS
	orr	r0, r0, #SCR_HCE
	mcr	p15, 0, r0, c1, c1, 0
	mrc	p15, 0, r0, c1, c1, 2		@ NSACR
	orr	r0, r0, #NSACR_CP10_CP11
	mcr	p15, 0, r0, c1, c1, 2
	isb
	ldr	r0, =standin_vectors
	mcr	p15, 0, r0, c12, c0, 0		@ VBAR, the Non-secure one now
	isb
1:	msr	spsr_cxsf, r3
	ldr	lr, [r12, #PARAMS_IMAGE]
	ldr	r1, [r12, #PARAMS_R1]
	ldr	r2, [r12, #PARAMS_R2]
	ldr	r0, =0x0badf00d
	mrc	p15, 0, r3, c9, c13, 0		@ PMCCNTR
	str	r3, [r12, #PARAMS_COUNTER]
	movs	pc, lr
endfunc enter_image
