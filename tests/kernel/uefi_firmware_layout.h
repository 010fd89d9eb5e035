// The firmware and loader layouts that the UEFI checks read, written down
// here on their own rather than taken from the loader's headers, so that a
// wrong offset or GUID in the loader shows up as a failed check.
#ifndef TEST_KERNEL_UEFI_FIRMWARE_LAYOUT_H
#define TEST_KERNEL_UEFI_FIRMWARE_LAYOUT_H

#include <stdint.h>

// 32-bit EFI_SYSTEM_TABLE.
constexpr uint32_t SYSTEM_TABLE_SIGNATURE_LOW = 0x20494249;   // "IBI "
constexpr uint32_t SYSTEM_TABLE_SIGNATURE_HIGH = 0x54535953;  // "SYST"
constexpr uint32_t SYSTEM_TABLE_ENTRY_COUNT = 0x40;
constexpr uint32_t SYSTEM_TABLE_ENTRIES = 0x44;
// EFI_CONFIGURATION_TABLE: the GUID's 16 bytes, then the 32-bit pointer.
constexpr uint32_t CONFIG_ENTRY_SIZE = 20;
constexpr uint32_t CONFIG_ENTRY_TABLE = 16;

// EFI_MEMORY_DESCRIPTOR fields (stepped by the map's descriptor size).
constexpr uint32_t DESC_TYPE = 0;
constexpr uint32_t DESC_PHYSICAL_START = 8;
constexpr uint32_t DESC_VIRTUAL_START = 16;
constexpr uint32_t DESC_NUMBER_OF_PAGES = 24;
constexpr uint32_t DESC_ATTRIBUTE = 32;
constexpr uint32_t DESC_MIN_SIZE = 40;
constexpr uint32_t EFI_LOADER_DATA = 2;
constexpr uint32_t EFI_ACPI_RECLAIM_MEMORY = 9;
constexpr uint64_t EFI_MEMORY_RUNTIME = 1ull << 63;
constexpr uint32_t EFI_PAGE_SIZE = 0x1000;

// The loader's boot memory map record: its header, then the descriptors.
constexpr uint32_t MAP_RECORD_MAP_SIZE = 0;
constexpr uint32_t MAP_RECORD_DESC_SIZE = 4;
constexpr uint32_t MAP_RECORD_DESC_VER = 8;
constexpr uint32_t MAP_RECORD_BUFFER_SIZE = 16;
constexpr uint32_t MAP_RECORD_DESCRIPTORS = 24;

// The CPU state table: CPSR and control register at the loader's entry and
// after the exit from boot services.
constexpr uint32_t CPU_STATE_CPSR_AT_ENTRY = 0;
constexpr uint32_t CPU_STATE_CPSR_AFTER_EXIT = 8;
constexpr uint32_t MEMRESERVE_TABLE_SIZE = 16;

// Where the loader starts handing out virtual addresses, and its granules.
constexpr uint64_t RUNTIME_VIRTUAL_BASE = 0x20000000;
constexpr uint64_t GRANULE_SMALL = 0x10000;
constexpr uint64_t GRANULE_LARGE = 0x200000;

// The kernel's memory: a 2 MiB-aligned base, the kernel at base + 0x8000,
// 32 MiB reserved from base + 0x3000.
constexpr uint32_t KERNEL_BASE_ALIGN = 0x200000;
constexpr uint32_t KERNEL_OFFSET = 0x8000;
constexpr uint32_t RESERVATION_OFFSET = 0x3000;
constexpr uint32_t RESERVATION_SIZE = 0x2000000;
constexpr uint32_t TREE_BUFFER_SIZE = 0x200000;

// Configuration-table GUIDs in their stored byte order. No pointers in
// them: the kernel runs unrelocated wherever it lands.
struct table_guid {
    uint8_t bytes[16];
};

constexpr table_guid MEMRESERVE_TABLE = {
    {0xc6, 0xb0, 0x8e, 0x88, 0xde, 0x8e, 0xf5, 0x4f, 0xa8, 0xf0, 0x9a, 0xee, 0x5c, 0xb9, 0x77, 0xc2}};
constexpr table_guid BOOT_MEMORY_MAP_TABLE = {
    {0x3f, 0x68, 0x0f, 0x80, 0x8b, 0xd0, 0x3a, 0x42, 0xa2, 0x93, 0x96, 0x5c, 0x3c, 0x6f, 0xe2, 0xb4}};
constexpr table_guid CPU_STATE_TABLE = {
    {0xaa, 0xe4, 0x79, 0xef, 0x3d, 0x3c, 0x89, 0x49, 0xb9, 0x02, 0x07, 0xa9, 0x43, 0xe5, 0x50, 0xd2}};

// Word-aligned reads of what the firmware and the loader left in memory.
inline uint32_t load32(uint32_t address)
{
    return *reinterpret_cast<const volatile uint32_t *>(address);
}

inline uint64_t load64(uint32_t address)
{
    return load32(address) | static_cast<uint64_t>(load32(address + 4)) << 32;
}

// Byte reads, for fields that are not word aligned (log entries, the
// display table's packed fields).
inline uint32_t load8(uint32_t address)
{
    return *reinterpret_cast<const volatile uint8_t *>(address);
}

inline uint32_t load_le16(uint32_t address)
{
    return load8(address) | load8(address + 1) << 8;
}

inline uint32_t load_le32(uint32_t address)
{
    return load_le16(address) | load_le16(address + 2) << 16;
}

#endif
