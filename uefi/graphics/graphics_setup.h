// Graphics mode selection: one graphics output device of the firmware, the
// command line's request applied to it, and the resulting mode described in
// the display information table.
#ifndef VORNA_UEFI_GRAPHICS_SETUP_H
#define VORNA_UEFI_GRAPHICS_SETUP_H

#include "graphics/display_info_table.h"
#include "firmware/efi_api.h"

// Marks the handles the firmware uses as console output; a graphics output
// there is the one the user sees.
constexpr EFI_GUID CONSOLE_OUT_DEVICE_GUID = {
    0xd3b36f2c, 0xd551, 0x11d4, {0x9a, 0x46, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};

// Chooses a device whose current mode has a framebuffer (preferring the
// console's), carries out video_option on it and fills table from the mode
// that is current afterwards. handle_buffer_size is what a LocateHandle
// size probe reported.
//
// EFI_SUCCESS also when the request itself could not be met (reported on
// the console; the current mode stays). EFI_NOT_FOUND when no device has a
// usable current mode, or the mode current at the end has no framebuffer
// the table can describe; the firmware's status when the handle list cannot
// be had. The table is untouched on every failure.
EFI_STATUS setup_graphics(display_info_table *table, const EFI_GUID *gop_guid, UINTN handle_buffer_size);

#endif
