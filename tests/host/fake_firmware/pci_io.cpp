// The fake's PCI I/O handles: one per function, with its location and a
// 256-byte configuration space; Pci.Write calls are recorded.
#include <cstring>

#include "fake_firmware.h"

namespace {

// Size of one unit in bytes. The 0 for other widths makes access_bytes refuse the access, which
// callers see as EFI_INVALID_PARAMETER.
uint32_t width_bytes(EFI_PCI_IO_PROTOCOL_WIDTH width)
{
    switch (width) {
    case EfiPciIoWidthUint8:
        return 1;
    case EfiPciIoWidthUint16:
        return 2;
    case EfiPciIoWidthUint32:
        return 4;
    default:
        return 0;  // the wider and the FIFO or fill forms are not modelled
    }
}

// The bytes an access of count units covers, 0 when it is not a valid one.
uint32_t access_bytes(EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count, const VOID *buffer)
{
    uint32_t unit = width_bytes(width);
    // unit == 0 is tested before the modulo, which would otherwise divide by zero. An access must
    // be aligned to its unit and end within the 256 bytes: one 32-bit unit at 0xFC ends at 256 and
    // passes, two end at 260 and do not.
    if (buffer == nullptr || unit == 0 || count == 0 || offset % unit != 0 || offset + unit * count > 256)
        return 0;
    return unit * count;
}

}  // namespace

// The installed interface points into the list element, so pci_devices_ must not move its elements
// when another function is added.
EFI_HANDLE FakeFirmware::add_pci_function(const PciFunction &function)
{
    PciDevice &device = pci_devices_.emplace_back();
    device.protocol.GetLocation = get_location;
    device.protocol.Pci.Read = pci_read;
    device.protocol.Pci.Write = pci_write;
    device.handle = new_handle();
    device.location = function;
    // Filled first, then the two known fields are written over it; registers that were not set up
    // read as all ones.
    std::memset(device.config, 0xFF, sizeof(device.config));
    std::memcpy(device.config + 0x04, &function.command, 2);
    // Two bytes, subclass at 0x0a and base class at 0x0b. On a little-endian host 0x0300 puts 0x00
    // and then 0x03 there.
    std::memcpy(device.config + 0x0a, &function.class_code, 2);
    install_protocol(device.handle, EFI_PCI_IO_PROTOCOL_GUID, &device.protocol);
    return device.handle;
}

// Reads the configuration space and not the PciFunction given at the start, so it shows what
// pci_write has changed. An unknown handle gives 0xFFFF.
uint16_t FakeFirmware::pci_command(EFI_HANDLE handle) const
{
    for (const PciDevice &device : pci_devices_) {
        if (device.handle == handle) {
            uint16_t command;
            std::memcpy(&command, device.config + 0x04, 2);
            return command;
        }
    }
    return 0xFFFF;
}

EFI_STATUS FakeFirmware::get_location(EFI_PCI_IO_PROTOCOL *self, UINTN *segment, UINTN *bus, UINTN *device,
                                      UINTN *function)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::GetLocation))
        return *status;
    if (segment == nullptr || bus == nullptr || device == nullptr || function == nullptr)
        return EFI_INVALID_PARAMETER;
    // The cast from the protocol to its PciDevice, here and in pci_read and pci_write, needs
    // protocol to be the first member.
    const PciFunction &location = reinterpret_cast<const PciDevice *>(self)->location;
    *segment = location.segment;
    *bus = location.bus;
    *device = location.device;
    *function = location.function;
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::pci_read(EFI_PCI_IO_PROTOCOL *self, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                  UINTN count, VOID *buffer)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::PciRead))
        return *status;
    uint32_t bytes = access_bytes(width, offset, count, buffer);
    if (bytes == 0)
        return EFI_INVALID_PARAMETER;
    std::memcpy(buffer, reinterpret_cast<const PciDevice *>(self)->config + offset, bytes);
    return EFI_SUCCESS;
}

// Stores the bytes as they come, with no read-only registers, so a later pci_read returns exactly
// what was written. Intercepted and invalid writes change nothing and are not recorded.
EFI_STATUS FakeFirmware::pci_write(EFI_PCI_IO_PROTOCOL *self, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                   UINTN count, VOID *buffer)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::PciWrite))
        return *status;
    uint32_t bytes = access_bytes(width, offset, count, buffer);
    if (bytes == 0)
        return EFI_INVALID_PARAMETER;
    auto *device = reinterpret_cast<PciDevice *>(self);
    std::memcpy(device->config + offset, buffer, bytes);
    // The record holds at most the first four bytes, and the zero start clears the upper part for
    // narrow writes: a 16-bit write of 6 is recorded as 6. A longer write still reaches config in
    // full.
    uint32_t value = 0;
    std::memcpy(&value, buffer, bytes < 4 ? bytes : 4);
    fw.pci_writes_.push_back({device->handle, offset, width, value});
    return EFI_SUCCESS;
}
