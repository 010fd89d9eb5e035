/*
 * Counts each call, refuses any key but "dtb=", then acts out the status in dtb_files_answer. On
 * success the joined files are left in firmware pages for the caller to free. Outputs become zero
 * on EFI_NOT_READY and stay untouched on other failures.
 */
#include "dtb_files_spy.h"

#include <cstring>

#include "files/file_loading.h"
#include "firmware/loader_globals.h"
#include "firmware/page_allocation.h"

DtbFilesAnswer dtb_files_answer;
unsigned dtb_files_calls = 0;

EFI_STATUS load_files_from_option(EFI_LOADED_IMAGE_PROTOCOL *, const CHAR16 *key, int32_t key_length, uint32_t,
                                  uint32_t hard_limit, uint32_t *address, uint32_t *size)
{
    dtb_files_calls++;
    // The length is in bytes: four CHAR16 units make 8.
    if (key_length != 8 || std::memcmp(key, u"dtb=", 8) != 0)
        return EFI_INVALID_PARAMETER;
    if (dtb_files_answer.status == EFI_NOT_READY) {
        *address = 0;
        *size = 0;
    }
    if (dtb_files_answer.status != EFI_SUCCESS)
        return dtb_files_answer.status;

    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t> &file : dtb_files_answer.files)
        bytes.insert(bytes.end(), file.begin(), file.end());
    // In and out: AllocatePages reads the highest allowed address here and replaces it with the
    // block's start.
    EFI_PHYSICAL_ADDRESS block = hard_limit;
    EFI_STATUS status = system_table->BootServices->AllocatePages(AllocateMaxAddress, EfiLoaderData,
                                                                  pages_for_size(bytes.size()), &block);
    if (EFI_ERROR(status))
        return status;
    std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(block)), bytes.data(), bytes.size());
    *address = static_cast<uint32_t>(block);
    *size = static_cast<uint32_t>(bytes.size());
    return EFI_SUCCESS;
}
