/*
 * Paths and property names the image reads from device trees. constexpr
 * arrays of internal linkage: they land in read-only data next to the code
 * that uses them and are reached relative to the program counter, so code
 * that runs before the global offset table is fixed up can use them.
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

/* The "device_type" value of a memory node. */
constexpr char dt_device_type_memory[] = "memory";

#endif
