// Stops PCI devices from mastering the bus before the exit from boot
// services ("efi=disable_early_pci_dma"): the firmware's drivers are
// disconnected from devices behind bus 0, VGA-compatible display controllers
// spared, then every PCI-to-PCI bridge loses Bus Master Enable.
#ifndef VORNA_UEFI_PCI_BUSMASTER_H
#define VORNA_UEFI_PCI_BUSMASTER_H

#include <stdint.h>

constexpr uint32_t PCI_COMMAND_OFFSET = 0x04;
constexpr uint16_t PCI_COMMAND_BUS_MASTER = 0x0004;
// Sub-class in the low byte, base class in the high byte.
constexpr uint32_t PCI_CLASS_OFFSET = 0x0a;
constexpr uint16_t PCI_CLASS_DISPLAY_VGA = 0x0300;
constexpr uint16_t PCI_CLASS_BRIDGE_PCI = 0x0604;

// Whatever fails is reported or skipped; the exit goes on regardless.
void disable_pci_busmastering();

#endif
