#include "firmware/page_allocation.h"

#include "firmware/loader_globals.h"
#include "firmware/memory_map.h"

namespace {

constexpr uint64_t FOUR_GIB = 0x100000000ull;

}  // namespace

EFI_STATUS allocate_pages_below(uint32_t size, uint32_t *address, uint32_t max)
{
    // The last byte of the last whole page at or below max; 0xFFFFFFFF wraps
    // to itself.
    uint32_t limit = ((max + 1) & ~(EFI_PAGE_SIZE - 1)) - 1;
    EFI_PHYSICAL_ADDRESS memory = limit;
    EFI_STATUS status = system_table->BootServices->AllocatePages(AllocateMaxAddress, EfiLoaderData,
                                                                  pages_for_size(size), &memory);
    if (!EFI_ERROR(status))
        *address = static_cast<uint32_t>(memory);
    return status;
}

EFI_STATUS allocate_pages_above(uint32_t size, uint32_t alignment, uint32_t *address, uint32_t minimum)
{
    boot_memory_map *map;
    EFI_STATUS status = get_boot_memory_map(&map, false);
    if (EFI_ERROR(status))
        return status;

    uint32_t pages = pages_for_size(size);
    uint64_t bytes = static_cast<uint64_t>(pages) << EFI_PAGE_SHIFT;
    if (alignment < EFI_PAGE_SIZE)
        alignment = EFI_PAGE_SIZE;

    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    status = EFI_NOT_FOUND;
    // Stepped by offset: whole descriptors only, and no division.
    for (uint32_t offset = 0; map->map_size - offset >= map->desc_size; offset += map->desc_size) {
        const auto *desc = reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(map->descriptors + offset);
        if (desc->Type != EfiConventionalMemory)
            continue;
        if (desc->Attribute & EFI_MEMORY_HOT_PLUGGABLE)
            continue;
        if (desc->NumberOfPages < pages)
            continue;

        uint64_t start = desc->PhysicalStart > minimum ? desc->PhysicalStart : minimum;
        start = ((start - 1) | (alignment - 1)) + 1;  // a start of 0 stays 0
        uint64_t end = start + bytes;
        uint64_t block_end = desc->PhysicalStart + (desc->NumberOfPages << EFI_PAGE_SHIFT);
        if (end > block_end || end > FOUR_GIB)
            continue;

        EFI_PHYSICAL_ADDRESS memory = start;
        if (EFI_ERROR(bs->AllocatePages(AllocateAddress, EfiLoaderData, pages, &memory)))
            continue;
        *address = static_cast<uint32_t>(start);
        status = EFI_SUCCESS;
        break;
    }

    bs->FreePool(map);
    return status;
}

void free_pages_sized(uint32_t size, uint32_t address)
{
    if (size == 0)
        return;
    system_table->BootServices->FreePages(address, pages_for_size(size));
}
