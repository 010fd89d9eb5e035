// The PCI-to-PCI bridges on the PCI host's first bus, read through its
// configuration window (ECAM, from the tree), against the PCI plan.
#include <stdint.h>

#include "libfdt.h"
#include "pci_plan.h"
#include "uefi_check_parts.h"

namespace {

constexpr char ECAM_COMPATIBLE[] = "pci-host-ecam-generic";
constexpr uint32_t DEVICES_PER_BUS = 32;
constexpr uint32_t ECAM_DEVICE_SHIFT = 15;
constexpr uint32_t PCI_VENDOR = 0x00, PCI_COMMAND = 0x04, PCI_CLASS = 0x0a;
constexpr uint16_t CLASS_BRIDGE_PCI = 0x0604;
constexpr uint16_t COMMAND_BUS_MASTER = 0x0004;

uint16_t load16(uint32_t address)
{
    return *reinterpret_cast<const volatile uint16_t *>(address);
}

uint32_t be32_at(const void *p, int index)
{
    return fdt32_ld(static_cast<const fdt32_t *>(p) + index);
}

// The window's base for the first bus, 0 when the tree names none below
// 4 GiB. The root's cells are 2 and 2 on the machines the scenarios boot.
uint32_t ecam_base(const void *fdt)
{
    int node = fdt_node_offset_by_compatible(fdt, -1, ECAM_COMPATIBLE);
    if (node < 0)
        return 0;
    int length;
    const void *reg = fdt_getprop(fdt, node, "reg", &length);
    if (reg == nullptr || length < 16 || be32_at(reg, 0) != 0)
        return 0;
    return be32_at(reg, 1);
}

}  // namespace

void check_pci_bus_master(check_report &report, const uefi_handover &handover)
{
    const pci_plan &plan = pci_plan_block;
    if (!plan.active)
        return;
    constexpr const char *name = "PCI bus master";
    text_line line;
    uint32_t base = handover.fdt ? ecam_base(handover.fdt) : 0;
    if (base == 0) {
        report.result(name, false, line.add("unknown: no ECAM window in the tree"));
        return;
    }
    unsigned bridges = 0;
    bool ok = true;
    for (uint32_t device = 0; device < DEVICES_PER_BUS; ++device) {
        uint32_t config = base + (device << ECAM_DEVICE_SHIFT);
        if (load16(config + PCI_VENDOR) == 0xffff || load16(config + PCI_CLASS) != CLASS_BRIDGE_PCI)
            continue;
        uint16_t command = load16(config + PCI_COMMAND);
        bool set = (command & COMMAND_BUS_MASTER) != 0;
        ok = ok && set == (plan.bus_master != 0);
        line.add(bridges++ ? ", " : "")
            .add("bridge 00:")
            .add_hex_byte(static_cast<uint8_t>(device))
            .add(".0 command ")
            .add_hex(command);
    }
    if (bridges == 0)
        line.add("no bridge on the first bus");
    line.add(plan.bus_master ? " (expected Bus Master Enable set)" : " (expected Bus Master Enable clear)");
    report.result(name, ok && bridges != 0, line);
}
