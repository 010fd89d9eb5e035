// Graphics output devices of the fake firmware: a mode list per device,
// QueryMode answering from it in pool memory of the ledger, SetMode
// switching the current mode.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fake_firmware.h"

namespace {

// Written here on its own, so that a wrong GUID in the loader shows.
constexpr EFI_GUID CONSOLE_OUT_MARKER = {0xd3b36f2c, 0xd551, 0x11d4, {0x9a, 0x46, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
// Gives the marker protocol a non-null interface pointer; only the address is used here.
char console_out_marker_interface;

// Four bytes per pixel, counted over PixelsPerScanLine because a scan line can be longer than the
// visible width. 1024 pixels per line and 768 lines give 3145728 bytes.
uint32_t framebuffer_bytes(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info)
{
    return info.PixelsPerScanLine * info.VerticalResolution * 4;
}

}  // namespace

// Mode, Info and the installed interface all point into the device itself, and the caller gets a
// reference to it, so graphics_devices_ has to keep its elements in place as it grows.
FakeGraphicsDevice &FakeFirmware::add_graphics_device(std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes,
                                                      uint32_t current, bool console_out, uint64_t framebuffer_base)
{
    FakeGraphicsDevice &device = graphics_devices_.emplace_back();
    device.handle = new_handle();
    device.modes = std::move(modes);
    device.protocol.QueryMode = query_mode;
    device.protocol.SetMode = set_mode;
    device.protocol.Mode = &device.mode;
    device.mode.MaxMode = static_cast<UINT32>(device.modes.size());
    device.mode.Mode = current;
    // An index past the list is accepted: mode.Mode keeps that number while current_info stays as
    // a new device has it, and the framebuffer size below follows from that.
    if (current < device.modes.size())
        device.current_info = device.modes[current];
    // Points at the device's own copy and not into modes, so set_mode changes what Info shows
    // without changing the pointer.
    device.mode.Info = &device.current_info;
    device.mode.SizeOfInfo = sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);
    device.mode.FrameBufferBase = framebuffer_base;
    device.mode.FrameBufferSize = framebuffer_bytes(device.current_info);
    install_protocol(device.handle, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &device.protocol);
    if (console_out)
        install_protocol(device.handle, CONSOLE_OUT_MARKER, &console_out_marker_interface);
    return device;
}

// Finds the device by the address of its protocol. An unknown pointer ends the test run, since
// there is no device to record the call on.
FakeGraphicsDevice &FakeFirmware::graphics_device(EFI_GRAPHICS_OUTPUT_PROTOCOL *self)
{
    for (FakeGraphicsDevice &device : graphics_devices_) {
        if (&device.protocol == self)
            return device;
    }
    std::fprintf(stderr, "FakeFirmware: a graphics output call for a protocol it does not know\n");
    std::abort();
}

EFI_STATUS FakeFirmware::query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *self, UINT32 mode_number, UINTN *size,
                                    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **info)
{
    FakeFirmware &fw = current();
    FakeGraphicsDevice &device = fw.graphics_device(self);
    // Recorded ahead of the intercept and the argument checks, so failed queries are in the list
    // too.
    device.queried.push_back(mode_number);
    if (auto status = fw.intercept(Service::QueryMode))
        return *status;
    if (size == nullptr || info == nullptr || mode_number >= device.modes.size())
        return EFI_INVALID_PARAMETER;
    // The caller frees the block with FreePool.
    uint32_t bytes = device.info_size.value_or(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION));
    // info_size replaces the real size of the block. A smaller one cuts the mode information
    // short, a larger one leaves the bytes past the structure unfilled by this copy, and 0 answers
    // success with a null pointer.
    void *block = nullptr;
    if (bytes != 0) {
        block = fw.firmware_pool(bytes);
        std::memcpy(block, &device.modes[mode_number],
                    std::min<size_t>(bytes, sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION)));
    }
    *size = bytes;
    *info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(block);
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::set_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *self, UINT32 mode_number)
{
    FakeFirmware &fw = current();
    FakeGraphicsDevice &device = fw.graphics_device(self);
    // Lists every attempt on a known device, including those that fail below.
    device.set_mode.push_back(mode_number);
    if (auto status = fw.intercept(Service::SetMode))
        return *status;
    // Refused before a field changes, so the old mode stays in force.
    if (mode_number >= device.modes.size())
        return EFI_UNSUPPORTED;
    // Mode number, information and framebuffer size change together so that they describe one
    // mode; FrameBufferBase stays the same for all modes.
    device.mode.Mode = mode_number;
    device.current_info = device.modes[mode_number];
    device.mode.FrameBufferSize = framebuffer_bytes(device.current_info);
    return EFI_SUCCESS;
}
