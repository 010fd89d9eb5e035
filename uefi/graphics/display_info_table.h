// The display information table: where the framebuffer lies and how its
// pixels are laid out, a 64-byte configuration table for the kernel.
#ifndef VORNA_UEFI_DISPLAY_INFO_TABLE_H
#define VORNA_UEFI_DISPLAY_INFO_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "firmware/efi_api.h"
#include "firmware/efi_graphics.h"

constexpr EFI_GUID DISPLAY_INFO_TABLE_GUID = {
    0xe03fc20a, 0x85dc, 0x406e, {0xb9, 0x0e, 0x4a, 0xb5, 0x02, 0x37, 0x1d, 0x95}};

constexpr uint8_t DISPLAY_VIDEO_TYPE = 0x70;
constexpr uint32_t DISPLAY_CAPABILITY_ALWAYS = 1u << 0;
constexpr uint32_t DISPLAY_CAPABILITY_64BIT_BASE = 1u << 1;  // framebuffer_base_high is in use

// The kernel reads this layout: packed, little-endian, and every byte not
// named here stays 0. The fields are named by their place where the loader
// gives them no meaning of its own. It lives in pool memory, 8-byte
// aligned: saying so spares byte-wise stores to the aligned fields.
struct __attribute__((packed, aligned(4))) display_info_table {
    uint8_t unused_00[15];
    uint8_t video_type;
    uint8_t unused_10[2];
    uint16_t width;
    uint16_t height;
    uint16_t depth;
    uint32_t framebuffer_base_low;
    uint32_t framebuffer_size;
    uint8_t unused_20[4];
    uint16_t line_length;
    uint8_t red_size;
    uint8_t red_pos;
    uint8_t green_size;
    uint8_t green_pos;
    uint8_t blue_size;
    uint8_t blue_pos;
    uint8_t reserved_size;
    uint8_t reserved_pos;
    uint8_t unused_2e[4];
    uint8_t u8_at_32;  // 1
    uint8_t u8_at_33;  // 0
    uint8_t unused_34[2];
    uint32_t capabilities;           // unaligned
    uint32_t framebuffer_base_high;  // unaligned
    uint8_t unused_3e[2];
};
static_assert(offsetof(display_info_table, video_type) == 0x0f);
static_assert(offsetof(display_info_table, width) == 0x12);
static_assert(offsetof(display_info_table, depth) == 0x16);
static_assert(offsetof(display_info_table, framebuffer_base_low) == 0x18);
static_assert(offsetof(display_info_table, framebuffer_size) == 0x1c);
static_assert(offsetof(display_info_table, line_length) == 0x24);
static_assert(offsetof(display_info_table, reserved_pos) == 0x2d);
static_assert(offsetof(display_info_table, u8_at_32) == 0x32);
static_assert(offsetof(display_info_table, capabilities) == 0x36);
static_assert(offsetof(display_info_table, framebuffer_base_high) == 0x3a);
static_assert(sizeof(display_info_table) == 64);

// Allocated (EfiACPIReclaimMemory), zeroed and installed; NULL when either
// firmware call failed, with nothing left behind.
display_info_table *alloc_display_info_table();

// The boot sequence's way to the allocation.
display_info_table *display_info_alloc_forward();

// Removes the table and frees it, ignoring the firmware's answers. NULL
// does nothing.
void free_display_info_table(display_info_table *table);

// Describes mode, the current mode of a graphics output protocol, in a
// table fresh from alloc_display_info_table. Widths and heights keep their
// low 16 bits, as the layout has it.
void fill_display_info_table(display_info_table *table, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *mode);

// Whether the table's fields hold info's line length (16 bits) and
// framebuffer size (32 bits); a mode that needs more cannot be described.
bool display_info_fits(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info);

// Bits per pixel: 32 for every format but PixelBitMask; for that, the span
// from the lowest to the highest bit set in any mask, 0 when none is.
uint8_t pixel_bits(uint32_t pixel_format, const EFI_PIXEL_BITMASK &pixel_information);

// The lowest set bit and the span up to the highest one (gaps counted);
// both 0 for an empty mask.
void mask_position_and_size(uint32_t mask, uint8_t *position, uint8_t *size);

#endif
