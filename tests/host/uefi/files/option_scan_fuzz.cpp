// libFuzzer target: load_files_from_option on arbitrary UTF-16 load options
// and keys, against a fake volume whose files misbehave in the known ways
// (early end, reads that claim too much, sizes beyond 32 bits, a folder),
// with one firmware call failing when the input says so. Whatever happens,
// no handle stays open, no pool block stays allocated, and the pages held
// are the result's block or none.
//
// Input: a flags byte (bit 0: offer the text-to-device-path protocol; bit
// 1: the key from the input, else "initrd=" or "dtb=" by bit 2), the n-th
// call to fail (0: none), the key's length in bytes when it comes from the
// input, the key, then the load options.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fake_firmware.h"
#include "files/file_loading.h"
#include "firmware/loader_globals.h"
#include "firmware/page_allocation.h"

namespace {

constexpr uint32_t ARENA_SIZE = 8u << 20;
constexpr uint32_t MAX_KEY_BYTES = 32;

void check(bool holds)
{
    if (!holds)
        abort();
}

void add_files(FakeFirmware &fw, EFI_HANDLE volume)
{
    fw.add_file(volume, u"a", std::vector<uint8_t>(100, 0xA1));
    fw.add_file(volume, u"b", std::vector<uint8_t>(5000, 0xB2));
    fw.add_file(volume, u"dir\\c", {});
    fw.add_file(volume, u"dir", std::vector<uint8_t>(200, 0xD1)).directory = true;
    fw.add_file(volume, u"e", std::vector<uint8_t>(300, 0xE5)).reported_size = 4097;
    FakeFile &f = fw.add_file(volume, u"f", std::vector<uint8_t>(2000, 0xF6));
    f.read_limit = 700;
    f.over_report = 5000;
    fw.add_file(volume, u"g", std::vector<uint8_t>(10, 0x67)).reported_size = 0x100000001ull;
    fw.add_file(volume, u"h", std::vector<uint8_t>(10, 0x68)).reported_size = 0xFFFFFFF0ull;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    uint8_t flags = data[0];
    uint8_t fail_nth = data[1];
    uint32_t key_bytes = data[2] % (MAX_KEY_BYTES + 1);
    data += 3;
    size -= 3;

    const CHAR16 *fixed_key = (flags & 4) ? u"dtb=" : u"initrd=";
    uint32_t fixed_bytes = (flags & 4) ? 8 : 14;
    if (!(flags & 2))
        key_bytes = fixed_bytes;
    else if (key_bytes > size)
        return 0;
    // Exactly sized copies, so that the sanitizer sees any read past them.
    auto *key = static_cast<uint8_t *>(malloc(key_bytes ? key_bytes : 1));
    memcpy(key, (flags & 2) ? data : reinterpret_cast<const uint8_t *>(fixed_key), key_bytes);
    if (flags & 2) {
        data += key_bytes;
        size -= key_bytes;
    }
    auto *options = static_cast<uint8_t *>(malloc(size ? size : 1));
    memcpy(options, data, size);

    {
        FakeFirmware fw(ARENA_SIZE);
        system_table = fw.system_table();
        log_level = LOG_LEVEL_DEFAULT;
        device_path_from_text = nullptr;
        EFI_HANDLE image_volume = fw.add_volume(u"VenHw(image)");
        EFI_HANDLE data_volume = fw.add_volume(u"VenHw(data)");
        add_files(fw, image_volume);
        add_files(fw, data_volume);
        if (flags & 1)
            fw.offer_device_path_from_text();
        if (fail_nth != 0)
            fw.fail_nth_call(fail_nth, (flags & 8) ? EFI_NOT_FOUND : EFI_DEVICE_ERROR);

        EFI_LOADED_IMAGE_PROTOCOL image{};
        image.DeviceHandle = image_volume;
        image.LoadOptions = options;
        image.LoadOptionsSize = static_cast<uint32_t>(size);
        uint32_t address = 0x5a5a5a5a, loaded = 0x5a5a5a5a;
        EFI_STATUS status = load_files_from_option(&image, reinterpret_cast<const CHAR16 *>(key),
                                                   static_cast<int32_t>(key_bytes), 0xFFFFFFFF, 0xFFFFFFFF, &address,
                                                   &loaded);

        // A firmware that failed to close or free keeps what it was given.
        Service failed = fail_nth != 0 && fail_nth <= fw.call_count() ? fw.calls()[fail_nth - 1] : Service::Count;
        bool kept = failed == Service::FileClose || failed == Service::FreePool || failed == Service::FreePages;
        check(fw.bad_closes() == 0 && fw.bad_frees() == 0);
        if (!kept) {
            check(fw.open_file_handles() == 0 && fw.live_pool().empty());
            if (status == EFI_SUCCESS) {
                check(loaded > 0 && fw.live_pages().size() == 1);
                const PageRun &run = fw.live_pages().begin()->second;
                check(run.start == address && run.pages == pages_for_size(loaded));
            } else {
                check(fw.live_pages().empty());
            }
        }
        if (status == EFI_NOT_READY)
            check(address == 0 && loaded == 0);
        else if (status != EFI_SUCCESS)
            check(address == 0x5a5a5a5a && loaded == 0x5a5a5a5a);
        device_path_from_text = nullptr;
        system_table = nullptr;
    }
    free(options);
    free(key);
    return 0;
}
