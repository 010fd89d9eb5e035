#include "dt_property_names.h"
#include "boot/exit_boot_services.h"
#include "libfdt.h"
#include "boot/runtime_map.h"

namespace {

bool set_in_place(void *fdt, int node, const char *name, const uint8_t *value, int length)
{
    return fdt_setprop_inplace(fdt, node, name, value, length) == 0;
}

}  // namespace

EFI_STATUS update_fdt_memory_map(boot_memory_map *map, exit_boot_context *context)
{
    context->memory_map = map;
    if (EFI_ERROR(build_runtime_map(map->descriptors, map->map_size, map->desc_size, context->runtime_map,
                                    context->runtime_capacity, &context->runtime_count)))
        return EFI_LOAD_ERROR;

    void *fdt = context->new_fdt;
    int node = fdt_path_offset(fdt, dt_path_chosen);
    if (node < 0)
        return EFI_LOAD_ERROR;

    uint8_t start[8], size[4], desc_size[4], desc_ver[4];
    fdt64_st(start, reinterpret_cast<uintptr_t>(map->descriptors));
    fdt32_st(size, map->map_size);
    fdt32_st(desc_size, map->desc_size);
    fdt32_st(desc_ver, map->desc_ver);
    if (!set_in_place(fdt, node, dt_prop_uefi_mmap_start, start, 8) ||
        !set_in_place(fdt, node, dt_prop_uefi_mmap_size, size, 4) ||
        !set_in_place(fdt, node, dt_prop_uefi_mmap_desc_size, desc_size, 4) ||
        !set_in_place(fdt, node, dt_prop_uefi_mmap_desc_ver, desc_ver, 4))
        return EFI_LOAD_ERROR;
    return EFI_SUCCESS;
}
