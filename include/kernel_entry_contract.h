/*
 * The state in which the start-up code enters the kernel:
 *   r0 = 0
 *   r1 = machine type (r1 at entry; MACHINE_TYPE_UEFI after the UEFI hand-over)
 *   r2 = the boot loader's r2 unchanged, or the device tree of the hand-over
 *   pc = kernel destination (2 MiB-aligned RAM base + KERNEL_TEXT_OFFSET), ARM state
 *   the kernel's range cleaned to memory; MMU and data cache off, the
 *   instruction cache as the processor family's disable routine leaves it
 *   mode: SVC with IRQ and FIQ masked after a boot loader; the firmware's mode
 *   and masks after UEFI; HYP (through an exception into HYP, HVBAR at the
 *   image's own HYP vectors, HSCTLR.M and .C clear) whenever entered in HYP.
 */
#ifndef VORNA_KERNEL_ENTRY_CONTRACT_H
#define VORNA_KERNEL_ENTRY_CONTRACT_H

#define MACHINE_TYPE_UEFI 0xffffffff

#define CPSR_MODE_MASK 0x1f
#define CPSR_MODE_USR 0x10
#define CPSR_MODE_SVC 0x13
#define CPSR_MODE_HYP 0x1a
#define CPSR_A_BIT 0x100
#define CPSR_I_BIT 0x80
#define CPSR_F_BIT 0x40

#endif
