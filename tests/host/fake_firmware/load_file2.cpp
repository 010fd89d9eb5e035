// A firmware component that offers an initial RAM disk through LoadFile2 on
// the initrd media device path.
#include <cstring>

#include "fake_firmware.h"

namespace {

// The vendor GUID of the initrd media path, 5568e427-68fc-4f3d-ac74-ca555231cc68.
// clang-format off
const std::vector<uint8_t> INITRD_MEDIA_PATH = {
    MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, 20, 0,
    0x27, 0xe4, 0x68, 0x55, 0xfc, 0x68, 0x3d, 0x4f, 0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68,
    END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
// clang-format on

}  // namespace

// Clears the settings of an earlier offer, then installs the path and the protocol on one handle,
// so that a search by device path leads to load_file. Through the returned reference a test can
// still set probe_status or loaded_size and read paths_passed.
InitrdProvider &FakeFirmware::offer_initrd(std::vector<uint8_t> data)
{
    initrd_ = {};
    initrd_.data = std::move(data);
    initrd_path_ = INITRD_MEDIA_PATH;
    load_file2_.LoadFile = load_file;
    EFI_HANDLE handle = new_handle();
    install_protocol(handle, EFI_DEVICE_PATH_PROTOCOL_GUID, initrd_path_.data());
    install_protocol(handle, EFI_LOAD_FILE2_PROTOCOL_GUID, &load_file2_);
    return initrd_;
}

EFI_STATUS FakeFirmware::load_file(EFI_LOAD_FILE2_PROTOCOL *, EFI_DEVICE_PATH_PROTOCOL *path, BOOLEAN boot_policy,
                                   UINTN *size, VOID *buffer)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::LoadFile))
        return *status;
    if (size == nullptr || path == nullptr || boot_policy)
        return EFI_INVALID_PARAMETER;
    // The remaining path, up to and with its end node.
    const auto *node = reinterpret_cast<const uint8_t *>(path);
    std::vector<uint8_t> passed;
    for (;;) {
        // The length is little-endian and includes the 4-byte header: bytes 20, 0 give 20 and 4, 1
        // give 260. Less than 4 is malformed, and 0 would keep the loop on the same node.
        uint16_t length = static_cast<uint16_t>(node[2] | node[3] << 8);
        if (length < 4)
            return EFI_INVALID_PARAMETER;
        // Copied before the test for the end node, so that node is part of the record; a path that
        // is only an end node yields 4 bytes.
        passed.insert(passed.end(), node, node + length);
        if (node[0] == END_DEVICE_PATH_TYPE)
            break;
        node += length;
    }
    InitrdProvider &initrd = fw.initrd_;
    // Both the size probe and the load that follows get here, so a normal two-call load leaves two
    // entries.
    initrd.paths_passed.push_back(passed);
    UINTN needed = static_cast<UINTN>(initrd.data.size());
    if (buffer == nullptr || *size < needed) {
        // probe_status can replace the usual answer. The needed size is written only with
        // EFI_BUFFER_TOO_SMALL; with another status the caller's size stays untouched.
        EFI_STATUS status = initrd.probe_status.value_or(EFI_BUFFER_TOO_SMALL);
        if (status == EFI_BUFFER_TOO_SMALL)
            *size = needed;
        return status;
    }
    // All the data is copied whatever loaded_size says; that setting changes only the size
    // reported back.
    std::memcpy(buffer, initrd.data.data(), initrd.data.size());
    *size = initrd.loaded_size.value_or(needed);
    return EFI_SUCCESS;
}
