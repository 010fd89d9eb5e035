/*
 * Prepares what the kernel needs, leaves boot services and jumps to the start-up code. The runtime
 * map is allocated first and travels with the new tree in the context, because nothing can be
 * allocated once the exit has happened. update_fdt_memory_map fills both from the final memory map
 * during the exit, and the count it leaves sizes the virtual map call.
 */
#include "boot/install_fdt_and_exit.h"

#include "options/boot_option_flags.h"
#include "firmware/console.h"
#include "boot/cpu_state_table.h"
#include "device_tree/device_tree.h"
#include "boot/exit_boot_services.h"
#include "device_tree/fdt32_ld.h"
#include "handover_contract.h"
#include "firmware/loader_globals.h"
#include "firmware/page_allocation.h"
#include "boot/runtime_map.h"

namespace {

// Every runtime descriptor of the final map, when the firmware refused the
// virtual map: the kernel must not use the addresses it was offered.
constexpr uint64_t NO_VIRTUAL_ADDRESS = 0xFFFFFFFFFFFFFFFFull;

void mark_runtime_descriptors_unmapped(boot_memory_map *map)
{
    // Steps by the firmware's descriptor size, which may exceed the struct's: with 48-byte
    // descriptors the entries lie at 0, 48 and 96, where plain array indexing would drift.
    for (uint32_t offset = 0; offset < map->map_size; offset += map->desc_size) {
        auto *d = reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(map->descriptors + offset);
        if (d->Attribute & EFI_MEMORY_RUNTIME)
            d->VirtualStart = NO_VIRTUAL_ADDRESS;
    }
}

EFI_STATUS fail(const fdt_source *source, void *runtime_map)
{
    // Only a tree loaded from files was allocated for this boot; one from another source is not
    // this code's to free.
    if (source->from_files)
        free_pages_sized(source->fdt_size, source->fdt_addr);
    if (!novamap_flag)
        system_table->BootServices->FreePool(runtime_map);
    console_printf(LOG_ERROR "ERROR: Failed to update FDT and exit boot services\n");
    return EFI_LOAD_ERROR;
}

}  // namespace

EFI_STATUS install_fdt_and_exit_boot_services(EFI_HANDLE image_handle, EFI_LOADED_IMAGE_PROTOCOL *loaded_image,
                                              uint32_t kernel_destination, const char *command_line)
{
    void *runtime_map = nullptr;
    uint32_t desc_size = 0, desc_ver = 0, capacity = 0;
    if (!novamap_flag) {
        EFI_STATUS status = allocate_runtime_map(&runtime_map, &desc_size, &desc_ver, &capacity);
        if (EFI_ERROR(status)) {
            console_printf(LOG_ERROR "ERROR: Unable to retrieve UEFI memory map.\n");
            console_printf(LOG_ERROR "ERROR: Failed to update FDT and exit boot services\n");
            return status;
        }
    }

    fdt_source source;
    uint32_t new_fdt;
    if (EFI_ERROR(choose_device_tree_source(loaded_image, command_line, &source)) ||
        EFI_ERROR(construct_device_tree(&source, command_line, &new_fdt)))
        return fail(&source, runtime_map);

    void *fdt = reinterpret_cast<void *>(static_cast<uintptr_t>(new_fdt));
    // The null map and zero count are placeholders that the callback replaces.
    exit_boot_context context = {nullptr, runtime_map, 0, fdt, capacity};
    if (EFI_ERROR(exit_boot_services_with_map(image_handle, &context, update_fdt_memory_map))) {
        console_printf(LOG_ERROR "ERROR: Exit boot services failed.\n");
        // fail() knows nothing of the new tree, so it is released here, by its whole buffer size.
        free_pages_sized(DEVICE_TREE_BUFFER_SIZE, new_fdt);
        return fail(&source, runtime_map);
    }

    // Boot services are gone: no console, no allocation from here on.
    if (!novamap_flag) {
        // The first argument is in bytes: 5 descriptors of 48 bytes give 240.
        EFI_STATUS status = system_table->RuntimeServices->SetVirtualAddressMap(
            context.runtime_count * desc_size, desc_size, desc_ver, static_cast<EFI_MEMORY_DESCRIPTOR *>(runtime_map));
        if (EFI_ERROR(status))
            mark_runtime_descriptors_unmapped(context.memory_map);
    }
    // Taken as late as possible, so the table shows the state just before the hand-over.
    record_exit_cpu_state();
    uefi_handover_entry(kernel_destination, fdt, fdt_header_totalsize(fdt));
}
