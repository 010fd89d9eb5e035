// What the UEFI checks learn from the tree and share: each check reports one
// line, and a later check that needs something an earlier one could not
// find fails with "unknown" instead of reading wild memory.
#ifndef TEST_KERNEL_UEFI_CHECK_PARTS_H
#define TEST_KERNEL_UEFI_CHECK_PARTS_H

#include "check_report.h"
#include "entry_state.h"
#include "uefi_firmware_layout.h"
#include "uefi_plan.h"

struct uefi_handover {
    const void *fdt;        // r2, when it holds a valid tree
    int chosen;             // offset of /chosen, negative when missing
    uint32_t system_table;  // 0 when not found
    uint32_t map;           // the descriptors the tree names, 0 when not found
    uint32_t map_size;
    uint32_t desc_size;
};

// The tree and /chosen (uefi_checks.cpp).
void check_uefi_tree(check_report &report, const entry_state &state, uefi_handover &handover);
void check_kernel_base(check_report &report, const entry_state &state);
void check_bootargs(check_report &report, const uefi_plan &plan, const uefi_handover &handover);
void check_memory_reservations(check_report &report, const uefi_handover &handover);
void check_system_table(check_report &report, uefi_handover &handover);
void check_memory_map_properties(check_report &report, uefi_handover &handover);

// The final memory map (uefi_map_checks.cpp).
// The type of the map's descriptor that holds the address; -1 for none.
int memory_type_at(const uefi_handover &handover, uint32_t address);
void check_memory_types(check_report &report, const entry_state &state, const uefi_handover &handover);
void check_runtime_descriptors(check_report &report, const uefi_plan &plan, const uefi_handover &handover);

// The configuration tables, readable only while the firmware's addresses are
// physical (uefi_table_checks.cpp).
void check_configuration_tables(check_report &report, const entry_state &state, const uefi_handover &handover);
// The table's address, 0 when it is not installed.
uint32_t find_table(uint32_t system_table, const table_guid &guid);
// The same in an array of count entries at this address.
uint32_t find_table_in(uint32_t entries, uint32_t count, const table_guid &guid);

// Behind plan blocks of their own, inactive unless filled in: the random
// seed table (seed_table_check.cpp) and the PCI bridges' Bus Master Enable
// (pci_bus_master_check.cpp).
void check_seed_table(check_report &report, const uefi_handover &handover);
void check_pci_bus_master(check_report &report, const uefi_handover &handover);
// The display information table against its own plan (display_check.cpp).
void check_display_info(check_report &report, const uefi_plan &plan, const uefi_handover &handover);

#endif
