#include "graphics/display_info_table.h"

#include <string.h>

#include "firmware/loader_globals.h"

namespace {

uint8_t lowest_set_bit(uint32_t value)
{
    return static_cast<uint8_t>(__builtin_ctz(value));
}

uint8_t highest_set_bit(uint32_t value)
{
    return static_cast<uint8_t>(31 - __builtin_clz(value));
}

struct colour_layout {
    uint8_t red_pos, green_pos, blue_pos, reserved_pos;
};

// Eight bits per colour, reserved on top.
constexpr colour_layout RGB_LAYOUT = {0, 8, 16, 24};
constexpr colour_layout BGR_LAYOUT = {16, 8, 0, 24};
constexpr uint8_t FIXED_COLOUR_SIZE = 8;
constexpr uint16_t FIXED_DEPTH = 32;
constexpr uint32_t FIXED_BYTES_PER_PIXEL = 4;

void fill_bit_mask_layout(display_info_table *table, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info)
{
    const EFI_PIXEL_BITMASK &masks = info->PixelInformation;
    mask_position_and_size(masks.RedMask, &table->red_pos, &table->red_size);
    mask_position_and_size(masks.GreenMask, &table->green_pos, &table->green_size);
    mask_position_and_size(masks.BlueMask, &table->blue_pos, &table->blue_size);
    mask_position_and_size(masks.ReservedMask, &table->reserved_pos, &table->reserved_size);

    // The sum of the sizes, not the span pixel_bits measures.
    uint16_t depth = static_cast<uint16_t>(table->red_size + table->green_size + table->blue_size +
                                           table->reserved_size);
    table->depth = depth;
    table->line_length = static_cast<uint16_t>((info->PixelsPerScanLine * depth) >> 3);
}

void fill_fixed_layout(display_info_table *table, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info,
                       const colour_layout &layout)
{
    table->red_size = FIXED_COLOUR_SIZE;
    table->red_pos = layout.red_pos;
    table->green_size = FIXED_COLOUR_SIZE;
    table->green_pos = layout.green_pos;
    table->blue_size = FIXED_COLOUR_SIZE;
    table->blue_pos = layout.blue_pos;
    table->reserved_size = FIXED_COLOUR_SIZE;
    table->reserved_pos = layout.reserved_pos;
    table->depth = FIXED_DEPTH;
    table->line_length = static_cast<uint16_t>(info->PixelsPerScanLine * FIXED_BYTES_PER_PIXEL);
}

}  // namespace

display_info_table *alloc_display_info_table()
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    void *allocation;
    if (EFI_ERROR(bs->AllocatePool(EfiACPIReclaimMemory, sizeof(display_info_table), &allocation)))
        return nullptr;
    memset(allocation, 0, sizeof(display_info_table));
    if (EFI_ERROR(bs->InstallConfigurationTable(&DISPLAY_INFO_TABLE_GUID, allocation))) {
        bs->FreePool(allocation);
        return nullptr;
    }
    return static_cast<display_info_table *>(allocation);
}

display_info_table *display_info_alloc_forward()
{
    return alloc_display_info_table();
}

void free_display_info_table(display_info_table *table)
{
    if (table == nullptr)
        return;
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    bs->InstallConfigurationTable(&DISPLAY_INFO_TABLE_GUID, nullptr);
    bs->FreePool(table);
}

void fill_display_info_table(display_info_table *table, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *mode)
{
    const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info = mode->Info;
    table->video_type = DISPLAY_VIDEO_TYPE;
    table->width = static_cast<uint16_t>(info->HorizontalResolution);
    table->height = static_cast<uint16_t>(info->VerticalResolution);

    uint64_t base = mode->FrameBufferBase;
    table->framebuffer_base_low = static_cast<uint32_t>(base);
    table->framebuffer_base_high = static_cast<uint32_t>(base >> 32);
    uint32_t capabilities = DISPLAY_CAPABILITY_ALWAYS;
    if (table->framebuffer_base_high != 0)
        capabilities |= DISPLAY_CAPABILITY_64BIT_BASE;

    table->u8_at_33 = 0;
    table->u8_at_32 = 1;

    switch (info->PixelFormat) {
    case PixelRedGreenBlueReserved8BitPerColor:
        fill_fixed_layout(table, info, RGB_LAYOUT);
        break;
    case PixelBitMask:
        fill_bit_mask_layout(table, info);
        break;
    default:
        fill_fixed_layout(table, info, BGR_LAYOUT);
        break;
    }

    table->framebuffer_size = static_cast<uint32_t>(table->line_length) * table->height;
    table->capabilities = capabilities;
}

bool display_info_fits(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info)
{
    // The depth the fill counts a line with, worked out as the fill does.
    display_info_table layout;
    layout.depth = FIXED_DEPTH;
    if (info->PixelFormat == PixelBitMask)
        fill_bit_mask_layout(&layout, info);
    uint64_t line = (uint64_t{info->PixelsPerScanLine} * layout.depth) >> 3;
    return line <= UINT16_MAX && line * info->VerticalResolution <= UINT32_MAX;
}

uint8_t pixel_bits(uint32_t pixel_format, const EFI_PIXEL_BITMASK &pixel_information)
{
    if (pixel_format != PixelBitMask)
        return 32;
    uint32_t mask = pixel_information.RedMask | pixel_information.GreenMask | pixel_information.BlueMask |
                    pixel_information.ReservedMask;
    uint8_t position, span;
    mask_position_and_size(mask, &position, &span);
    return span;
}

void mask_position_and_size(uint32_t mask, uint8_t *position, uint8_t *size)
{
    if (mask == 0) {
        *position = 0;
        *size = 0;
        return;
    }
    *position = lowest_set_bit(mask);
    *size = static_cast<uint8_t>(highest_set_bit(mask) - *position + 1);
}
