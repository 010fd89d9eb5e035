#include "graphics/graphics_setup.h"

#include "firmware/console.h"
#include "firmware/efi_graphics.h"
#include "firmware/loader_globals.h"
#include "options/video_option.h"

namespace {

constexpr uint32_t KEY_WAIT_MICROSECONDS = 10000000;
// The mode scans and the list look at no more modes than this. Firmware
// offers tens of modes (a resolution list times a few formats); 1024 leaves
// room for any real one, while a MaxMode of 2^32 - 1 from a broken one
// costs about a thousand QueryMode calls instead of four billion.
constexpr uint32_t MODE_SCAN_LIMIT = 1024;

// What a mode's information block says, read before the block is released.
struct mode_facts {
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint8_t depth;
    bool usable;
};

// A block shorter than the structure is read no further than its size: it
// gives nothing to use.
bool info_readable(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info, UINTN size)
{
    return info != nullptr && size >= sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);
}

// Only these formats have a linear framebuffer to describe, and only when
// the table's fields hold its line length and size. PixelFormat is
// unsigned: a firmware's out-of-range value (negative when read as signed)
// is no framebuffer either.
bool is_usable(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info)
{
    return info->PixelFormat <= PixelBitMask && display_info_fits(info);
}

mode_facts facts_of(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info)
{
    return {info->HorizontalResolution, info->VerticalResolution, info->PixelFormat,
            pixel_bits(info->PixelFormat, info->PixelInformation), is_usable(info)};
}

// A protocol without a mode record, or whose current mode cannot be read or
// has no framebuffer to describe, is passed over, never read through.
bool has_usable_current_mode(const EFI_GRAPHICS_OUTPUT_PROTOCOL *gop)
{
    if (gop == nullptr || gop->Mode == nullptr)
        return false;
    const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *mode = gop->Mode;
    return info_readable(mode->Info, mode->SizeOfInfo) && is_usable(mode->Info) && mode->FrameBufferBase != 0;
}

uint32_t modes_to_scan(const EFI_GRAPHICS_OUTPUT_PROTOCOL *gop)
{
    uint32_t max_mode = gop->Mode->MaxMode;
    return max_mode < MODE_SCAN_LIMIT ? max_mode : MODE_SCAN_LIMIT;
}

// The first usable protocol on a console-output handle, else the first
// usable one; NULL when there is none.
EFI_GRAPHICS_OUTPUT_PROTOCOL *choose_protocol(EFI_HANDLE *handles, uint32_t count, const EFI_GUID *gop_guid)
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    EFI_GRAPHICS_OUTPUT_PROTOCOL *first_usable = nullptr;
    for (uint32_t i = 0; i < count; i++) {
        void *interface;
        if (EFI_ERROR(bs->HandleProtocol(handles[i], gop_guid, &interface)))
            continue;
        auto *gop = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL *>(interface);
        if (!has_usable_current_mode(gop))
            continue;
        void *console;
        if (!EFI_ERROR(bs->HandleProtocol(handles[i], &CONSOLE_OUT_DEVICE_GUID, &console)))
            return gop;
        if (first_usable == nullptr)
            first_usable = gop;
    }
    return first_usable;
}

// QueryMode's answer for mode n, its block released at once; false when the
// firmware has none, or one too short to read.
bool query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, uint32_t n, mode_facts *facts)
{
    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info = nullptr;
    if (EFI_ERROR(gop->QueryMode(gop, n, &size, &info)) || info == nullptr)
        return false;
    bool readable = info_readable(info, size);
    if (readable)
        *facts = facts_of(info);
    system_table->BootServices->FreePool(info);
    return readable;
}

uint32_t select_mode_number(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, uint32_t current)
{
    uint32_t n = video_option.mode;
    if (n == current)
        return current;
    if (n >= gop->Mode->MaxMode) {
        console_printf(LOG_ERROR "ERROR: Requested mode is invalid\n");
        return current;
    }
    mode_facts facts;
    if (!query_mode(gop, n, &facts)) {
        console_printf(LOG_ERROR "ERROR: Couldn't get mode information\n");
        return current;
    }
    if (!facts.usable) {
        console_printf(LOG_ERROR "ERROR: Invalid PixelFormat\n");
        return current;
    }
    return n;
}

bool matches_resolution_request(const mode_facts &facts)
{
    return facts.width == video_option.width && facts.height == video_option.height &&
           (video_option.format < 0 || static_cast<uint32_t>(video_option.format) == facts.format) &&
           (video_option.depth == 0 || video_option.depth == facts.depth);
}

// The current mode when it matches, else the first matching usable mode.
uint32_t select_resolution(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, uint32_t current)
{
    if (matches_resolution_request(facts_of(gop->Mode->Info)))
        return current;
    uint32_t count = modes_to_scan(gop);
    for (uint32_t n = 0; n < count; n++) {
        mode_facts facts;
        if (n == current || !query_mode(gop, n, &facts))
            continue;
        if (facts.usable && matches_resolution_request(facts))
            return n;
    }
    console_printf(LOG_ERROR "ERROR: Couldn't find requested mode\n");
    return current;
}

// The largest area, then the largest depth; of equals the first met, the
// current mode before all others.
uint32_t select_largest(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, uint32_t current)
{
    mode_facts best_facts = facts_of(gop->Mode->Info);
    uint32_t best = current;
    uint32_t best_area = best_facts.width * best_facts.height;
    uint8_t best_depth = best_facts.depth;
    uint32_t count = modes_to_scan(gop);
    for (uint32_t n = 0; n < count; n++) {
        mode_facts facts;
        if (n == current || !query_mode(gop, n, &facts) || !facts.usable)
            continue;
        uint32_t area = facts.width * facts.height;
        if (area > best_area || (area == best_area && facts.depth > best_depth)) {
            best = n;
            best_area = area;
            best_depth = facts.depth;
        }
    }
    return best;
}

const char *format_text(uint32_t pixel_format)
{
    if (pixel_format == PixelRedGreenBlueReserved8BitPerColor)
        return "rgb";
    if (pixel_format == PixelBlueGreenRedReserved8BitPerColor)
        return "bgr";
    if (pixel_format == PixelBitMask)
        return "";
    if (pixel_format == PixelBltOnly)
        return "blt";
    return "xxx";
}

// Printed whatever the log level: the user asked for it.
void list_modes(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, uint32_t current)
{
    uint32_t count = modes_to_scan(gop);
    if (count == 0)
        console_printf("Available graphics modes are none\n");
    else
        console_printf("Available graphics modes are 0-%u\n", count - 1);
    console_write_utf8("  * = current mode\n  - = unusable mode\n");
    for (uint32_t n = 0; n < count; n++) {
        mode_facts facts;
        if (!query_mode(gop, n, &facts))
            continue;
        // A bit-mask mode shows its depth; the others their format's word.
        unsigned depth = facts.format == PixelBitMask ? facts.depth : 0;
        console_printf("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", n, n == current ? '*' : ' ',
                       facts.usable ? ' ' : '-', facts.width, facts.height, format_text(facts.format), depth);
    }

    console_write_utf8("\nPress any key to continue (or wait 10 seconds)\n");
    EFI_INPUT_KEY key;
    EFI_STATUS status = wait_for_key_or_timeout(KEY_WAIT_MICROSECONDS, &key);
    if (status != EFI_SUCCESS && status != EFI_TIMEOUT) {
        console_printf(LOG_ERROR "ERROR: Unable to read key, continuing in 10 seconds\n");
        system_table->BootServices->Stall(KEY_WAIT_MICROSECONDS);
    }
}

uint32_t select_target_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop)
{
    uint32_t current = gop->Mode->Mode;
    switch (video_option.kind) {
    case VIDEO_OPTION_MODE:
        return select_mode_number(gop, current);
    case VIDEO_OPTION_RESOLUTION:
        return select_resolution(gop, current);
    case VIDEO_OPTION_AUTO:
        return select_largest(gop, current);
    case VIDEO_OPTION_LIST:
        list_modes(gop, current);
        return current;
    default:
        return current;
    }
}

}  // namespace

EFI_STATUS setup_graphics(display_info_table *table, const EFI_GUID *gop_guid, UINTN handle_buffer_size)
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    EFI_HANDLE *handles;
    EFI_STATUS status = bs->AllocatePool(EfiLoaderData, handle_buffer_size, reinterpret_cast<VOID **>(&handles));
    if (EFI_ERROR(status))
        return status;

    UINTN size = handle_buffer_size;
    status = bs->LocateHandle(ByProtocol, gop_guid, nullptr, &size, handles);
    if (EFI_ERROR(status)) {
        bs->FreePool(handles);
        return status;
    }

    EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = choose_protocol(handles, size / sizeof(EFI_HANDLE), gop_guid);
    if (gop == nullptr) {
        bs->FreePool(handles);
        return EFI_NOT_FOUND;
    }

    uint32_t target = select_target_mode(gop);
    if (gop->Mode->Mode != target && EFI_ERROR(gop->SetMode(gop, target)))
        console_printf(LOG_ERROR "ERROR: Failed to set requested mode\n");

    // Read anew: whatever mode the device reports as current now, when it
    // still has a framebuffer to describe.
    bool described = has_usable_current_mode(gop);
    if (described)
        fill_display_info_table(table, gop->Mode);
    bs->FreePool(handles);
    return described ? EFI_SUCCESS : EFI_NOT_FOUND;
}
