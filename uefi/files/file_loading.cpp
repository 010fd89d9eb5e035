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

// The files are sized first, then read into one block of pages(total)
// pages at address, each behind the last: placed bytes so far.
struct file_buffer {
    bool reading;
    uint32_t address;
    uint32_t total;
    uint32_t placed;
};

enum class name_scan { none, found, too_long };

EFI_BOOT_SERVICES *boot_services()
{
    return system_table->BootServices;
}

bool ends_name(CHAR16 unit)
{
    return unit == 0 || unit == u' ' || unit == u'\n';
}

EFI_STATUS name_too_long()
{
    console_printf(LOG_ERROR "ERROR: File name too long\n");
    return EFI_INVALID_PARAMETER;
}

// The next name behind the key into name. The scan moves past everything
// consumed.
name_scan next_file_name(option_scan &scan, const CHAR16 *key, int32_t key_length, CHAR16 *name)
{
    uint32_t key_units = static_cast<uint32_t>(key_length) / 2;
    uint32_t p = 0;
    // A key counts only with at least one unit behind it.
    for (;; p++) {
        if (key_units >= scan.left || p >= scan.left - key_units)
            return name_scan::none;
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
    // Cut short, the name would open another file.
    bool too_long = length == NAME_MAX_UNITS && at < scan.left && !ends_name(scan.units[at]);
    scan.units += at;
    scan.left -= at;
    return too_long ? name_scan::too_long : name_scan::found;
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
EFI_STATUS open_by_device_path(CHAR16 *name, EFI_FILE_PROTOCOL **root, bool reading)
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
    // The text ends at its NUL or with the node; one unit more than a name
    // holds is copied to tell a name that is too long.
    uint32_t units = (length - DEVICE_PATH_HEADER_SIZE) / 2;
    if (units > NAME_MAX_UNITS + 1)
        units = NAME_MAX_UNITS + 1;
    memcpy(name, reinterpret_cast<const uint8_t *>(remaining) + DEVICE_PATH_HEADER_SIZE, units * 2);
    bs->FreePool(converted);
    uint32_t name_length = 0;
    while (name_length < units && name[name_length] != 0)
        name_length++;
    if (name_length > NAME_MAX_UNITS)
        return name_too_long();
    name[name_length] = 0;

    status = fs->OpenVolume(fs, root);
    // The reading pass takes the sizing pass's way again: a fallback to the
    // image's volume is told once.
    bool falls_back = status == EFI_NOT_FOUND || status == EFI_UNSUPPORTED;
    if (EFI_ERROR(status) && !(falls_back && reading))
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

// Reads size bytes of the file to the end of the loaded data. A file that
// ends early leaves zeros where its missing bytes would be; a Read that
// reports more than it was asked for counts as the bytes asked for.
EFI_STATUS read_file(EFI_FILE_PROTOCOL *file, const file_buffer &buffer, uint32_t size)
{
    auto *cursor = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(buffer.address)) + buffer.placed;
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

// Opens and sizes one file from the root directory, and reads it in the
// reading pass; the file is closed on every way out.
EFI_STATUS visit_one_file(EFI_FILE_PROTOCOL *root, file_info_record &info, file_buffer &buffer)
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
    if (!EFI_ERROR(status) && (info.Attribute & EFI_FILE_DIRECTORY) != 0) {
        // Its entries are no file data.
        console_printf(LOG_ERROR "ERROR: Failed to read file\n");
        close_file(file);
        return EFI_ACCESS_DENIED;
    }
    uint32_t size = 0;
    if (!EFI_ERROR(status)) {
        // A size beyond 32 bits, or a total past what whole pages can hold,
        // cannot be loaded: a bad size rather than the low bits of it. When
        // reading, a file must still fit what the sizing counted.
        size = static_cast<uint32_t>(info.FileSize);
        uint32_t end = buffer.placed + size;
        uint32_t room = buffer.reading ? buffer.total : TOTAL_MAX;
        if ((info.FileSize >> 32) != 0 || end < buffer.placed || end > room)
            status = EFI_BAD_BUFFER_SIZE;
    }
    if (EFI_ERROR(status)) {
        console_printf(LOG_ERROR "ERROR: Failed to get file info\n");
        close_file(file);
        return status;
    }

    if (buffer.reading)
        status = read_file(file, buffer, size);
    close_file(file);
    if (!EFI_ERROR(status))
        buffer.placed += size;
    return status;
}

// One pass over every file the options name: sizing or reading.
EFI_STATUS visit_files(EFI_LOADED_IMAGE_PROTOCOL *image, option_scan scan, const CHAR16 *key, int32_t key_length,
                       file_buffer &buffer)
{
    file_info_record info;
    for (;;) {
        name_scan found = next_file_name(scan, key, key_length, info.FileName);
        if (found == name_scan::none)
            return EFI_SUCCESS;
        if (found == name_scan::too_long)
            return name_too_long();
        EFI_FILE_PROTOCOL *root = nullptr;
        EFI_STATUS status = open_by_device_path(info.FileName, &root, buffer.reading);
        if (status == EFI_NOT_FOUND || status == EFI_UNSUPPORTED)
            status = open_image_volume(image, &root);
        if (EFI_ERROR(status))
            return status;
        status = visit_one_file(root, info, buffer);
        // Each file opens its volume anew.
        close_file(root);
        if (EFI_ERROR(status))
            return status;
    }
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

    // Sized first, the files need one block and no copy.
    file_buffer buffer = {false, 0, 0, 0};
    EFI_STATUS status = visit_files(image, scan, key, key_length, buffer);
    if (EFI_ERROR(status))
        return status;
    buffer.total = buffer.placed;
    if (buffer.total > 0) {
        status = allocate_below_limits(buffer.total, &buffer.address, soft_limit, hard_limit);
        if (EFI_ERROR(status)) {
            console_printf(LOG_ERROR "ERROR: Failed to allocate memory for files\n");
            return status;
        }
        buffer.reading = true;
        buffer.placed = 0;
        status = visit_files(image, scan, key, key_length, buffer);
        // Files that shrank since the sizing would leave a gap.
        if (!EFI_ERROR(status) && buffer.placed != buffer.total) {
            console_printf(LOG_ERROR "ERROR: Failed to get file info\n");
            status = EFI_BAD_BUFFER_SIZE;
        }
        if (EFI_ERROR(status)) {
            free_pages_sized(buffer.total, buffer.address);
            return status;
        }
    }
    *address = buffer.address;
    *size = buffer.total;
    return buffer.total > 0 ? EFI_SUCCESS : EFI_NOT_READY;
}
