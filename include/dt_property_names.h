/*
 * Paths, node and property names the image reads from device trees and the
 * UEFI loader writes into the kernel's. constexpr arrays of internal
 * linkage: they land in read-only data next to the code that uses them and
 * are reached relative to the program counter, so code that runs before the
 * global offset table is fixed up can use them.
 */
#ifndef VORNA_DT_PROPERTY_NAMES_H
#define VORNA_DT_PROPERTY_NAMES_H

constexpr char dt_path_root[] = "/";
constexpr char dt_path_chosen[] = "/chosen";

constexpr char dt_prop_address_cells[] = "#address-cells";
constexpr char dt_prop_size_cells[] = "#size-cells";
constexpr char dt_prop_usable_memory_range[] = "vorna,usable-memory-range";
constexpr char dt_prop_device_type[] = "device_type";
constexpr char dt_prop_usable_memory[] = "vorna,usable-memory";
constexpr char dt_prop_reg[] = "reg";

constexpr char dt_node_chosen[] = "chosen";
constexpr char dt_prop_bootargs[] = "bootargs";
constexpr char dt_prop_uefi_system_table[] = "vorna,uefi-system-table";
constexpr char dt_prop_uefi_mmap_start[] = "vorna,uefi-mmap-start";
constexpr char dt_prop_uefi_mmap_size[] = "vorna,uefi-mmap-size";
constexpr char dt_prop_uefi_mmap_desc_size[] = "vorna,uefi-mmap-desc-size";
constexpr char dt_prop_uefi_mmap_desc_ver[] = "vorna,uefi-mmap-desc-ver";

/* The "device_type" value of a memory node. */
constexpr char dt_device_type_memory[] = "memory";

#endif
