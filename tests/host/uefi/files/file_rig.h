// A fake firmware with an image loaded from a volume of in-memory files, the
// text-to-device-path protocol and a second volume reachable by its device
// path text; what each test checks after a load: every handle closed,
// nothing of the loader's left in the pool, the pages as the result says.
#ifndef VORNA_TESTS_UEFI_FILE_RIG_H
#define VORNA_TESTS_UEFI_FILE_RIG_H

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_loading.h"
#include "fake_firmware.h"

// What load_files_from_option left in its outputs.
constexpr uint32_t UNTOUCHED = 0x5a5a5a5a;

// One per case: only one fake firmware may live at a time.
class FileRig {
public:
    FileRig();
    ~FileRig();
    FileRig(const FileRig &) = delete;
    FileRig &operator=(const FileRig &) = delete;

    void set_options(const std::u16string &text, bool with_nul = true);
    std::vector<uint8_t> add_file(EFI_HANDLE volume, const std::u16string &name, uint32_t size);

    struct Load {
        EFI_STATUS status;
        uint32_t address;
        uint32_t size;
        std::vector<uint8_t> bytes;  // the block's first size bytes on success
    };
    Load load(const std::u16string &key = u"initrd=", uint32_t soft_limit = 0xFFFFFFFF,
              uint32_t hard_limit = 0xFFFFFFFF);

    // No handle open, no pool block left, one run of pages(size) for a
    // success and none otherwise.
    void expect_clean(const Load &result) const;

    FakeFirmware fw;
    EFI_LOADED_IMAGE_PROTOCOL image{};
    EFI_HANDLE image_volume;
    EFI_HANDLE data_volume;  // reachable as "VenHw(data)"
    std::u16string options;
};

inline void *pointer_of(uint32_t address)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(address));
}

std::vector<uint8_t> pattern(uint32_t size, uint8_t seed);
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b);

#endif
