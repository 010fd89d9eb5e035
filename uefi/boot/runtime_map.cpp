#include "boot/runtime_map.h"

#include <string.h>

#include "options/boot_option_flags.h"
#include "firmware/loader_globals.h"
#include "firmware/memory_map.h"

namespace {

constexpr uint32_t GRANULE_64K = 0x10000;
constexpr uint32_t GRANULE_2M = 0x200000;

uint64_t align_up(uint64_t value, uint32_t granule)
{
    return ((value - 1) | (granule - 1)) + 1;
}

}  // namespace

EFI_STATUS allocate_runtime_map(void **runtime_map, uint32_t *descriptor_size, uint32_t *descriptor_version,
                                uint32_t *capacity)
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    UINTN size = 0;
    UINTN key;
    // SetVirtualAddressMap is later told this size; one smaller than the
    // descriptor describes no map the firmware could step through.
    if (bs->GetMemoryMap(&size, nullptr, &key, descriptor_size, descriptor_version) != EFI_BUFFER_TOO_SMALL ||
        !descriptor_size_usable(*descriptor_size))
        return EFI_LOAD_ERROR;
    EFI_STATUS status = bs->AllocatePool(EfiLoaderData, size, runtime_map);
    if (!EFI_ERROR(status))
        *capacity = size;
    return status;
}

EFI_STATUS build_runtime_map(uint8_t *descriptors, uint32_t map_size, uint32_t desc_size, void *runtime_map,
                             uint32_t capacity, uint32_t *count)
{
    *count = 0;
    uint64_t virt = RUNTIME_VIRTUAL_BASE;
    uint8_t *out = static_cast<uint8_t *>(runtime_map);
    uint32_t room = capacity;
    for (uint32_t offset = 0; offset < map_size; offset += desc_size) {
        auto *d = reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(descriptors + offset);
        if (!(d->Attribute & EFI_MEMORY_RUNTIME))
            continue;
        d->VirtualStart = d->PhysicalStart;
        if (novamap_flag)
            continue;

        // The region widened down to its 64 KiB granule; large regions that
        // start on 2 MiB keep their 2 MiB alignment in the virtual map too.
        uint32_t offset_in_granule = d->PhysicalStart & (GRANULE_64K - 1);
        uint64_t size = offset_in_granule + d->NumberOfPages * EFI_PAGE_SIZE;
        bool large = (d->PhysicalStart & (GRANULE_2M - 1)) == 0 && size >= GRANULE_2M;
        virt = align_up(virt, large ? GRANULE_2M : GRANULE_64K);
        d->VirtualStart = virt + offset_in_granule;
        virt += size;

        // The buffer was sized by the probe; a map that has grown since
        // must not be copied past its end.
        if (room < desc_size)
            return EFI_LOAD_ERROR;
        memcpy(out, d, desc_size);
        out += desc_size;
        room -= desc_size;
        *count += 1;
    }
    return EFI_SUCCESS;
}
