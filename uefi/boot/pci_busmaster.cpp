#include "boot/pci_busmaster.h"

#include "firmware/console.h"
#include "firmware/efi_pci_io.h"
#include "firmware/loader_globals.h"

namespace {

EFI_PCI_IO_PROTOCOL *pci_io_of(EFI_BOOT_SERVICES *bs, EFI_HANDLE handle)
{
    EFI_PCI_IO_PROTOCOL *pci_io = nullptr;
    EFI_STATUS status = bs->HandleProtocol(handle, &EFI_PCI_IO_PROTOCOL_GUID, reinterpret_cast<void **>(&pci_io));
    return EFI_ERROR(status) ? nullptr : pci_io;
}

bool read_config16(EFI_PCI_IO_PROTOCOL *pci_io, uint32_t offset, uint16_t *value)
{
    return !EFI_ERROR(pci_io->Pci.Read(pci_io, EfiPciIoWidthUint16, offset, 1, value));
}

// Drivers of devices behind bus 0 let go of them, so that none starts DMA on
// its own; a VGA-compatible display stays, the console may be on it.
void disconnect_devices(EFI_BOOT_SERVICES *bs, EFI_HANDLE *handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        EFI_PCI_IO_PROTOCOL *pci_io = pci_io_of(bs, handles[i]);
        if (pci_io == nullptr)
            continue;
        UINTN segment, bus, device, function;
        if (EFI_ERROR(pci_io->GetLocation(pci_io, &segment, &bus, &device, &function)) || bus == 0)
            continue;
        uint16_t class_code;
        if (!read_config16(pci_io, PCI_CLASS_OFFSET, &class_code) || class_code == PCI_CLASS_DISPLAY_VGA)
            continue;
        bs->DisconnectController(handles[i], nullptr, nullptr);
    }
}

// Bridges on every bus, bus 0 too, stop forwarding their devices' DMA.
void clear_bridge_bus_master(EFI_BOOT_SERVICES *bs, EFI_HANDLE *handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        EFI_PCI_IO_PROTOCOL *pci_io = pci_io_of(bs, handles[i]);
        if (pci_io == nullptr)
            continue;
        uint16_t class_code, command;
        if (!read_config16(pci_io, PCI_CLASS_OFFSET, &class_code) || class_code != PCI_CLASS_BRIDGE_PCI)
            continue;
        if (!read_config16(pci_io, PCI_COMMAND_OFFSET, &command) || !(command & PCI_COMMAND_BUS_MASTER))
            continue;
        command &= ~PCI_COMMAND_BUS_MASTER;
        if (EFI_ERROR(pci_io->Pci.Write(pci_io, EfiPciIoWidthUint16, PCI_COMMAND_OFFSET, 1, &command)))
            console_printf(LOG_ERROR "ERROR: Failed to disable PCI busmastering\n");
    }
}

}  // namespace

void disable_pci_busmastering()
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;

    UINTN size = 0;
    EFI_STATUS status = bs->LocateHandle(ByProtocol, &EFI_PCI_IO_PROTOCOL_GUID, nullptr, &size, nullptr);
    if (status == EFI_SUCCESS || status == EFI_NOT_FOUND)
        return;
    if (status != EFI_BUFFER_TOO_SMALL) {
        console_printf(LOG_ERROR "ERROR: Failed to locate PCI I/O handles'\n");
        return;
    }

    void *pci_handle;
    if (EFI_ERROR(bs->AllocatePool(EfiLoaderData, size, &pci_handle))) {
        console_printf(LOG_ERROR "ERROR: Failed to allocate memory for 'pci_handle'\n");
        return;
    }
    auto *handles = static_cast<EFI_HANDLE *>(pci_handle);
    if (EFI_ERROR(bs->LocateHandle(ByProtocol, &EFI_PCI_IO_PROTOCOL_GUID, nullptr, &size, handles))) {
        console_printf(LOG_ERROR "ERROR: Failed to locate PCI I/O handles'\n");
        bs->FreePool(pci_handle);
        return;
    }
    uint32_t count = size / sizeof(EFI_HANDLE);

    // Every driver is gone before the first bridge stops forwarding.
    disconnect_devices(bs, handles, count);
    clear_bridge_bus_master(bs, handles, count);
    bs->FreePool(pci_handle);
}
