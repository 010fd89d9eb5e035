/*
 * The PCI plan: whether the PCI-to-PCI bridges on the PCI host's first bus
 * must have Bus Master Enable (Command register bit 2) set or clear, read
 * through the configuration window that the tree's "pci-host-ecam-generic"
 * node names. A block of its own, reserved by pci_plan_block.S and filled in
 * by tools/make-uefi-test-kernel (--pci-bus-master). Left as built (active
 * 0), the check does not run.
 *
 *   0x00 magic          PCI_PLAN_MAGIC
 *   0x04 plan_size      PCI_PLAN_SIZE
 *   0x08 active         1: check the bridges
 *   0x0c bus_master     1: the bit must be set; 0: clear
 */
#ifndef TEST_KERNEL_PCI_PLAN_H
#define TEST_KERNEL_PCI_PLAN_H

#define PCI_PLAN_MAGIC 0x50494350 /* "PCIP" in file order */
#define PCI_PLAN_SIZE 0x10

#ifndef __ASSEMBLER__
#include <stdint.h>

struct pci_plan {
    uint32_t magic;
    uint32_t plan_size;
    uint32_t active;
    uint32_t bus_master;
};

static_assert(sizeof(pci_plan) == PCI_PLAN_SIZE);

extern "C" __attribute__((visibility("hidden"))) const pci_plan pci_plan_block;
#endif

#endif
