#include "files/file_loading.h"

#include <stddef.h>
#include <string.h>

#include "firmware/console.h"
#include "firmware/loader_globals.h"
#include "firmware/page_allocation.h"

EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL *device_path_from_text = nullptr;

namespace {

constexpr uint32_t NAME_MAX_UNITS = 255;
// Byte totals whose page count still fits 32-bit byte arithmetic.
constexpr uint32_t TOTAL_MAX = 0xFFFFF000;
constexpr uint32_t DEVICE_PATH_HEADER_SIZE = 4;

// EFI_FILE_INFO with room for a 255-unit name and its NUL. The name part is
// also where the name is built for Open; GetInfo then overwrites it.
struct file_info_record {
    UINT64 Size;
    UINT64 FileSize;
    UINT64 PhysicalSize;
    EFI_TIME CreateTime;
    EFI_TIME LastAccessTime;
    EFI_TIME ModificationTime;
    UINT64 Attribute;
    CHAR16 FileName[NAME_MAX_UNITS + 1];
};
static_assert(offsetof(file_info_record, FileSize) == offsetof(EFI_FILE_INFO, FileSize));
static_assert(offsetof(file_info_record, FileName) == offsetof(EFI_FILE_INFO, FileName));
static_assert(sizeof(file_info_record) == 0x250);

struct option_scan {
    const CHAR16 *units;
    uint32_t left;
};

// The loaded files so far: the block holds pages(held) pages, of which
// total bytes are file data.
struct file_buffer {
    uint32_t address;
    uint32_t held;
    uint32_t total;
};

EFI_BOOT_SERVICES *boot_services()
{
    return system_table->BootServices;
}

bool ends_name(CHAR16 unit)
{
    return unit == 0 || unit == u' ' || unit == u'\n';
}

// The next name behind the key into name; false when the key does not
// occur again. The scan moves past everything consumed.
bool next_file_name(option_scan &scan, const CHAR16 *key, int32_t key_length, CHAR16 *name)
{
    uint32_t key_units = static_cast<uint32_t>(key_length) / 2;
    uint32_t p = 0;
    // A key counts only with at least one unit behind it.
    for (;; p++) {
        if (key_units >= scan.left || p >= scan.left - key_units)
            return false;
        if (memcmp(scan.units + p, key, static_cast<uint32_t>(key_length)) == 0)
            break;
    }
    uint32_t at = p + key_units;
    while (at < scan.left && (scan.units[at] == u'\\' || scan.units[at] == u'/'))
        at++;
    uint32_t length = 0;
    while (at < scan.left && length < NAME_MAX_UNITS) {
        CHAR16 unit = scan.units[at++];
        if (ends_name(unit))
            break;
        name[length++] = unit;
    }
    name[length] = 0;
    scan.units += at;
    scan.left -= at;
    return true;
}

void close_file(EFI_FILE_PROTOCOL *file)
{
    file->Close(file);
}

uint16_t node_length(const EFI_DEVICE_PATH_PROTOCOL *node)
{
    return static_cast<uint16_t>(node->Length[0] | node->Length[1] << 8);
}

// The file part of a device path that names a file-system device and a
// file on it, as name. EFI_SUCCESS with the volume's root directory;
// EFI_NOT_FOUND or EFI_UNSUPPORTED when the name is no such path (the
// image's own volume is then tried); any other status ends the load.
EFI_STATUS open_by_device_path(CHAR16 *name, EFI_FILE_PROTOCOL **root)
{
    EFI_BOOT_SERVICES *bs = boot_services();
    if (device_path_from_text == nullptr) {
        EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL *found = nullptr;
        EFI_STATUS status = bs->LocateProtocol(&EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, nullptr,
                                               reinterpret_cast<VOID **>(&found));
        if (EFI_ERROR(status) || found == nullptr)
            return EFI_UNSUPPORTED;
        device_path_from_text = found;
    }

    // The converted path is pool memory that becomes ours.
    EFI_DEVICE_PATH_PROTOCOL *converted = device_path_from_text->ConvertTextToDevicePath(name);
    if (converted == nullptr)
        return EFI_NOT_FOUND;
    EFI_DEVICE_PATH_PROTOCOL *remaining = converted;
    EFI_HANDLE handle = nullptr;
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fs = nullptr;
    EFI_STATUS status = bs->LocateDevicePath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &remaining, &handle);
    if (!EFI_ERROR(status))
        status = bs->HandleProtocol(handle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, reinterpret_cast<VOID **>(&fs));
    if (EFI_ERROR(status)) {
        bs->FreePool(converted);
        return EFI_NOT_FOUND;
    }

    // A node shorter than its own header has no path text to take.
    uint16_t length = node_length(remaining);
    if (remaining->Type != MEDIA_DEVICE_PATH || remaining->SubType != MEDIA_FILEPATH_DP ||
        length < DEVICE_PATH_HEADER_SIZE) {
        console_printf(LOG_WARNING "WARNING: Unexpected device path node type: (%x, %x)\n", remaining->Type,
                       remaining->SubType);
        bs->FreePool(converted);
        return EFI_LOAD_ERROR;
    }
    uint32_t units = (length - DEVICE_PATH_HEADER_SIZE) / 2;
    if (units > NAME_MAX_UNITS)
        units = NAME_MAX_UNITS;
    memcpy(name, reinterpret_cast<const uint8_t *>(remaining) + DEVICE_PATH_HEADER_SIZE, units * 2);
    name[units] = 0;
    bs->FreePool(converted);

    status = fs->OpenVolume(fs, root);
    if (EFI_ERROR(status))
        console_printf(LOG_ERROR "ERROR: Failed to open volume\n");
    return status;
}

EFI_STATUS open_image_volume(EFI_LOADED_IMAGE_PROTOCOL *image, EFI_FILE_PROTOCOL **root)
{
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fs_proto = nullptr;
    EFI_STATUS status = boot_services()->HandleProtocol(image->DeviceHandle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                                       reinterpret_cast<VOID **>(&fs_proto));
    if (EFI_ERROR(status)) {
        console_printf(LOG_ERROR "ERROR: Failed to handle fs_proto\n");
        return status;
    }
    status = fs_proto->OpenVolume(fs_proto, root);
    if (EFI_ERROR(status))
        console_printf(LOG_ERROR "ERROR: Failed to open volume\n");
    return status;
}

EFI_STATUS allocate_below_limits(uint32_t size, uint32_t *address, uint32_t soft_limit, uint32_t hard_limit)
{
    if (soft_limit < hard_limit) {
        EFI_STATUS status = allocate_pages_below(size, address, soft_limit);
        if (status != EFI_OUT_OF_RESOURCES)
            return status;
    }
    return allocate_pages_below(size, address, hard_limit);
}

// Room for new_total bytes: a bigger block when the page count grows, the
// bytes loaded so far moved into it.
EFI_STATUS grow_buffer(file_buffer &buffer, uint32_t new_total, uint32_t soft_limit, uint32_t hard_limit)
{
    if (pages_for_size(new_total) <= pages_for_size(buffer.held))
        return EFI_SUCCESS;
    uint32_t block = 0;
    EFI_STATUS status = allocate_below_limits(new_total, &block, soft_limit, hard_limit);
    if (EFI_ERROR(status)) {
        console_printf(LOG_ERROR "ERROR: Failed to allocate memory for files\n");
        return status;
    }
    if (buffer.address != 0) {
        memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(block)),
               reinterpret_cast<const void *>(static_cast<uintptr_t>(buffer.address)), buffer.total);
        free_pages_sized(buffer.held, buffer.address);
    }
    buffer.address = block;
    buffer.held = new_total;
    return EFI_SUCCESS;
}

// Reads size bytes of the file to the end of the loaded data. A file that
// ends early leaves zeros where its missing bytes would be; a Read that
// reports more than it was asked for counts as the bytes asked for.
EFI_STATUS read_file(EFI_FILE_PROTOCOL *file, const file_buffer &buffer, uint32_t size)
{
    auto *cursor = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(buffer.address)) + buffer.total;
    uint32_t missing = size;
    while (missing > 0) {
        UINTN got = missing;
        EFI_STATUS status = file->Read(file, &got, cursor);
        if (EFI_ERROR(status)) {
            console_printf(LOG_ERROR "ERROR: Failed to read file\n");
            return status;
        }
        if (got == 0) {
            // Only a file of size 0 leaves the buffer unallocated, and then this loop never runs.
            memset(cursor, 0, missing);  // NOLINT(clang-analyzer-unix.cstring.NullArg): see above
            break;
        }
        if (got > missing)
            got = missing;
        cursor += got;
        missing -= got;
    }
    return EFI_SUCCESS;
}

// Opens, sizes and reads one file from the root directory, growing the
// buffer for it; the file is closed on every way out.
EFI_STATUS load_one_file(EFI_FILE_PROTOCOL *root, file_info_record &info, file_buffer &buffer, uint32_t soft_limit,
                         uint32_t hard_limit)
{
    CHAR16 *name = info.FileName;
    for (CHAR16 *unit = name; *unit != 0; unit++) {
        if (*unit == u'/')
            *unit = u'\\';
    }
    EFI_FILE_PROTOCOL *file = nullptr;
    EFI_STATUS status = root->Open(root, &file, name, EFI_FILE_MODE_READ, 0);
    if (EFI_ERROR(status)) {
        console_printf(LOG_ERROR "ERROR: Failed to open file: %ls\n", name);
        return status;
    }

    UINTN info_size = sizeof(info);
    status = file->GetInfo(file, &EFI_FILE_INFO_ID, &info_size, &info);
    uint32_t size = 0;
    uint32_t new_total = 0;
    if (!EFI_ERROR(status)) {
        // A size beyond 32 bits, or a total past what whole pages can hold,
        // cannot be loaded: a bad size rather than the low bits of it.
        size = static_cast<uint32_t>(info.FileSize);
        new_total = buffer.total + size;
        if ((info.FileSize >> 32) != 0 || new_total < buffer.total || new_total > TOTAL_MAX)
            status = EFI_BAD_BUFFER_SIZE;
    }
    if (EFI_ERROR(status)) {
        console_printf(LOG_ERROR "ERROR: Failed to get file info\n");
        close_file(file);
        return status;
    }

    status = grow_buffer(buffer, new_total, soft_limit, hard_limit);
    if (!EFI_ERROR(status))
        status = read_file(file, buffer, size);
    close_file(file);
    if (!EFI_ERROR(status))
        buffer.total = new_total;
    return status;
}

}  // namespace

void adjust_load_options(const CHAR16 **, uint32_t *) {}

EFI_STATUS load_files_from_option(EFI_LOADED_IMAGE_PROTOCOL *image, const CHAR16 *key, int32_t key_length,
                                  uint32_t soft_limit, uint32_t hard_limit, uint32_t *address, uint32_t *size)
{
    if (address == nullptr || size == nullptr)
        return EFI_INVALID_PARAMETER;

    const CHAR16 *options = static_cast<const CHAR16 *>(image->LoadOptions);
    uint32_t options_size = options != nullptr ? image->LoadOptionsSize : 0;
    adjust_load_options(&options, &options_size);
    option_scan scan = {options, options_size / 2};

    file_buffer buffer = {0, 0, 0};
    file_info_record info;
    EFI_STATUS status = EFI_SUCCESS;
    while (next_file_name(scan, key, key_length, info.FileName)) {
        EFI_FILE_PROTOCOL *root = nullptr;
        status = open_by_device_path(info.FileName, &root);
        if (status == EFI_NOT_FOUND || status == EFI_UNSUPPORTED)
            status = open_image_volume(image, &root);
        if (EFI_ERROR(status))
            break;
        status = load_one_file(root, info, buffer, soft_limit, hard_limit);
        // Each file opens its volume anew.
        close_file(root);
        if (EFI_ERROR(status))
            break;
    }
    if (EFI_ERROR(status)) {
        free_pages_sized(buffer.held, buffer.address);
        return status;
    }
    *address = buffer.address;
    *size = buffer.total;
    return buffer.total > 0 ? EFI_SUCCESS : EFI_NOT_READY;
}
