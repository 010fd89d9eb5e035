#include "boot/kernel_placement.h"

#include <string.h>

#include "boot_constants.h"
#include "firmware/console.h"
#include "firmware/loader_globals.h"
#include "firmware/page_allocation.h"

// The payload's unpacked length: a little-endian word that the image's link
// puts right behind the XZ stream, so at any alignment.
extern "C" const uint8_t payload_unpacked_size[] __attribute__((visibility("hidden")));

namespace {

uint32_t read_unpacked_size()
{
    const uint8_t *b = payload_unpacked_size;
    return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

// The reservation must reach over the whole unpacked kernel, which starts
// 0x5000 bytes into it: 32 MiB hold most kernels, a larger one gets its own
// extent in whole pages, so that unpacking never writes into memory the
// firmware may have handed to someone else.
uint64_t reserve_size_for(uint32_t unpacked_size)
{
    uint64_t reach = uint64_t{unpacked_size} + (KERNEL_TEXT_OFFSET - KERNEL_RESERVE_OFFSET);
    reach = (reach + EFI_PAGE_SIZE - 1) & ~uint64_t{EFI_PAGE_SIZE - 1};
    return reach > KERNEL_RESERVE_SIZE ? reach : KERNEL_RESERVE_SIZE;
}

}  // namespace

EFI_STATUS place_kernel_image(uint32_t *kernel_destination, uint32_t *reserve_addr, uint32_t *reserve_size)
{
    // Room for the reservation wherever the first-fit block starts; an
    // allocation beyond 32 bits fits below 4 GiB nowhere.
    uint64_t reserve_bytes = reserve_size_for(read_unpacked_size());
    uint64_t allocation_size = reserve_bytes + KERNEL_BASE_ALIGNMENT;
    uint32_t alloc;
    EFI_STATUS status = EFI_NOT_FOUND;
    if (allocation_size <= 0xFFFFFFFF)
        status = allocate_pages_above(static_cast<uint32_t>(allocation_size), EFI_PAGE_SIZE, &alloc, 0);
    if (EFI_ERROR(status)) {
        console_printf(LOG_ERROR "ERROR: Unable to allocate memory for uncompressed kernel.\n");
        return status;
    }

    // Down to the boundary exactly when the reservation still starts inside
    // the allocation; otherwise up to the next one.
    constexpr uint32_t mask = KERNEL_BASE_ALIGNMENT - 1;
    uint32_t kernel_base;
    if ((alloc & mask) <= KERNEL_RESERVE_OFFSET) {
        kernel_base = alloc & ~mask;
    } else {
        kernel_base = (alloc + mask) & ~mask;
        console_printf(LOG_INFO "Free memory starts at 0x%lx, setting kernel_base to 0x%lx\n", alloc, kernel_base);
    }

    uint32_t reserve = kernel_base + KERNEL_RESERVE_OFFSET;
    uint32_t reserve_end = reserve + static_cast<uint32_t>(reserve_bytes);
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    if (reserve > alloc)
        bs->FreePages(alloc, (reserve - alloc) >> EFI_PAGE_SHIFT);
    bs->FreePages(reserve_end, (alloc + static_cast<uint32_t>(allocation_size) - reserve_end) >> EFI_PAGE_SHIFT);

    uint32_t destination = kernel_base + KERNEL_TEXT_OFFSET;
    *kernel_destination = destination;
    *reserve_addr = reserve;
    *reserve_size = static_cast<uint32_t>(reserve_bytes);
    console_printf(LOG_DEBUG "DEBUG: image addr == 0x%lx, reserve_addr == 0x%lx\n", destination, reserve);
    return EFI_SUCCESS;
}

EFI_STATUS relocate_image(uint32_t *address, uint32_t image_size, uint32_t allocation_size, uint32_t preferred,
                          uint32_t alignment, uint32_t minimum)
{
    if (address == nullptr || image_size == 0 || image_size > allocation_size)
        return EFI_INVALID_PARAMETER;

    uint32_t new_address = preferred;
    EFI_PHYSICAL_ADDRESS memory = preferred;
    EFI_STATUS status = system_table->BootServices->AllocatePages(AllocateAddress, EfiLoaderData,
                                                                  pages_for_size(allocation_size), &memory);
    if (EFI_ERROR(status)) {
        status = allocate_pages_above(allocation_size, alignment, &new_address, minimum);
        if (EFI_ERROR(status)) {
            console_printf(LOG_ERROR "ERROR: Failed to allocate usable memory for kernel.\n");
            return status;
        }
    }

    memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(new_address)),
           reinterpret_cast<const void *>(static_cast<uintptr_t>(*address)), image_size);
    *address = new_address;
    return EFI_SUCCESS;
}
