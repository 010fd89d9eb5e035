#include "boot/exit_boot_services.h"
#include "boot/runtime_map.h"
#include "device_tree/device_tree.h"

EFI_STATUS update_fdt_memory_map(boot_memory_map *map, exit_boot_context *context)
{
    context->memory_map = map;
    if (EFI_ERROR(build_runtime_map(map->descriptors, map->map_size, map->desc_size, context->runtime_map,
                                    context->runtime_capacity, &context->runtime_count)))
        return EFI_LOAD_ERROR;
    return set_memory_map_properties(context->new_fdt, map) ? EFI_SUCCESS : EFI_LOAD_ERROR;
}
