/*
 * The PCI plan block (pci_plan.h), empty as built: magic and size only.
 */
#include "pci_plan.h"

	.section .rodata.pci_plan, "a", %progbits
	.balign 4
	.global pci_plan_block
	.hidden pci_plan_block
	.type pci_plan_block, %object
pci_plan_block:
	.word	PCI_PLAN_MAGIC
	.word	PCI_PLAN_SIZE
	.space	PCI_PLAN_SIZE - 8, 0
	.size pci_plan_block, . - pci_plan_block
