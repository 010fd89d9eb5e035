#include "firmware/memory_map.h"

#include "firmware/loader_globals.h"

const EFI_GUID BOOT_MEMORY_MAP_TABLE_GUID = {
    0x800f683f, 0xd08b, 0x423a, {0xa2, 0x93, 0x96, 0x5c, 0x3c, 0x6f, 0xe2, 0xb4}};

namespace {

// Room for the descriptors that the record's own allocation (and whatever
// else happens before the fill) may add to the map.
constexpr uint32_t SPARE_DESCRIPTORS = 32;

}  // namespace

EFI_STATUS get_boot_memory_map(boot_memory_map **map, bool install)
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;

    UINTN size = 0;
    UINTN key;
    UINTN desc_size = 0;
    UINT32 desc_ver;
    if (bs->GetMemoryMap(&size, nullptr, &key, &desc_size, &desc_ver) != EFI_BUFFER_TOO_SMALL)
        return EFI_LOAD_ERROR;

    // Sizes the firmware reports: the record must not wrap into a small one.
    uint64_t room64 = uint64_t{size} + uint64_t{SPARE_DESCRIPTORS} * desc_size;
    if (room64 + sizeof(boot_memory_map) > 0xFFFFFFFF)
        return EFI_LOAD_ERROR;
    uint32_t room = static_cast<uint32_t>(room64);
    void *allocation;
    EFI_STATUS status = bs->AllocatePool(install ? EfiACPIReclaimMemory : EfiLoaderData, sizeof(boot_memory_map) + room,
                                         &allocation);
    if (EFI_ERROR(status))
        return status;
    auto *record = static_cast<boot_memory_map *>(allocation);

    // Installed before the fill: the installation may itself change the map.
    if (install) {
        status = bs->InstallConfigurationTable(&BOOT_MEMORY_MAP_TABLE_GUID, record);
        if (EFI_ERROR(status)) {
            bs->FreePool(record);
            return status;
        }
    }

    record->buffer_size = room;
    status = refill_boot_memory_map(record);
    if (EFI_ERROR(status)) {
        if (install)
            bs->InstallConfigurationTable(&BOOT_MEMORY_MAP_TABLE_GUID, nullptr);
        bs->FreePool(record);
        return status;
    }
    *map = record;
    return EFI_SUCCESS;
}

EFI_STATUS refill_boot_memory_map(boot_memory_map *map)
{
    map->map_size = map->buffer_size;
    EFI_STATUS status = system_table->BootServices->GetMemoryMap(
        &map->map_size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(map->descriptors), &map->map_key, &map->desc_size,
        &map->desc_ver);
    // The size the map is stepped by, here and by everyone who reads it.
    if (!EFI_ERROR(status) && !descriptor_size_usable(map->desc_size))
        return EFI_LOAD_ERROR;
    return status;
}
