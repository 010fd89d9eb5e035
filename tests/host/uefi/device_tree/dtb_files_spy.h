// Stands in for the "dtb=" file loader: answers what a test sets, loading
// the given files back to back into firmware pages as the loader would.
#ifndef VORNA_TESTS_UEFI_DTB_FILES_SPY_H
#define VORNA_TESTS_UEFI_DTB_FILES_SPY_H

#include <cstdint>
#include <vector>

#include "firmware/efi_api.h"

struct DtbFilesAnswer {
    EFI_STATUS status = EFI_NOT_READY;
    std::vector<std::vector<uint8_t>> files;  // loaded on EFI_SUCCESS
};

extern DtbFilesAnswer dtb_files_answer;
extern unsigned dtb_files_calls;

#endif
