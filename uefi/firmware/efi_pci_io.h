// PCI I/O, written from the UEFI specification's layouts with the base types
// of efi_api.h.
#ifndef VORNA_UEFI_EFI_PCI_IO_H
#define VORNA_UEFI_EFI_PCI_IO_H

#include "firmware/efi_api.h"

enum EFI_PCI_IO_PROTOCOL_WIDTH : UINT32 {
    EfiPciIoWidthUint8 = 0,
    EfiPciIoWidthUint16 = 1,
    EfiPciIoWidthUint32 = 2,
    EfiPciIoWidthUint64 = 3,
    EfiPciIoWidthFifoUint8 = 4,
    EfiPciIoWidthFifoUint16 = 5,
    EfiPciIoWidthFifoUint32 = 6,
    EfiPciIoWidthFifoUint64 = 7,
    EfiPciIoWidthFillUint8 = 8,
    EfiPciIoWidthFillUint16 = 9,
    EfiPciIoWidthFillUint32 = 10,
    EfiPciIoWidthFillUint64 = 11,
    EfiPciIoWidthMaximum = 12,
};

enum EFI_PCI_IO_PROTOCOL_OPERATION : UINT32 {
    EfiPciIoOperationBusMasterRead = 0,
    EfiPciIoOperationBusMasterWrite = 1,
    EfiPciIoOperationBusMasterCommonBuffer = 2,
    EfiPciIoOperationMaximum = 3,
};

enum EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION : UINT32 {
    EfiPciIoAttributeOperationGet = 0,
    EfiPciIoAttributeOperationSet = 1,
    EfiPciIoAttributeOperationEnable = 2,
    EfiPciIoAttributeOperationDisable = 3,
    EfiPciIoAttributeOperationSupported = 4,
    EfiPciIoAttributeOperationMaximum = 5,
};

constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_IO = 0x0100;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_MEMORY = 0x0200;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_BUS_MASTER = 0x0400;

struct EFI_PCI_IO_PROTOCOL;

struct EFI_PCI_IO_PROTOCOL_ACCESS {
    EFI_STATUS (*Read)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex, UINT64 Offset,
                       UINTN Count, VOID *Buffer);
    EFI_STATUS (*Write)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex, UINT64 Offset,
                        UINTN Count, VOID *Buffer);
};

struct EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS {
    EFI_STATUS (*Read)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count,
                       VOID *Buffer);
    EFI_STATUS (*Write)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count,
                        VOID *Buffer);
};

struct EFI_PCI_IO_PROTOCOL {
    EFI_STATUS (*PollMem)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex, UINT64 Offset,
                          UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result);
    EFI_STATUS (*PollIo)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex, UINT64 Offset,
                         UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result);
    EFI_PCI_IO_PROTOCOL_ACCESS Mem;
    EFI_PCI_IO_PROTOCOL_ACCESS Io;
    EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS Pci;
    EFI_STATUS (*CopyMem)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 DestBarIndex,
                          UINT64 DestOffset, UINT8 SrcBarIndex, UINT64 SrcOffset, UINTN Count);
    EFI_STATUS (*Map)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_OPERATION Operation, VOID *HostAddress,
                      UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress, VOID **Mapping);
    EFI_STATUS (*Unmap)(EFI_PCI_IO_PROTOCOL *This, VOID *Mapping);
    EFI_STATUS (*AllocateBuffer)(EFI_PCI_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
                                 UINTN Pages, VOID **HostAddress, UINT64 Attributes);
    EFI_STATUS (*FreeBuffer)(EFI_PCI_IO_PROTOCOL *This, UINTN Pages, VOID *HostAddress);
    EFI_STATUS (*Flush)(EFI_PCI_IO_PROTOCOL *This);
    EFI_STATUS (*GetLocation)(EFI_PCI_IO_PROTOCOL *This, UINTN *SegmentNumber, UINTN *BusNumber, UINTN *DeviceNumber,
                              UINTN *FunctionNumber);
    EFI_STATUS (*Attributes)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                             UINT64 Attributes, UINT64 *Result);
    EFI_STATUS (*GetBarAttributes)(EFI_PCI_IO_PROTOCOL *This, UINT8 BarIndex, UINT64 *Supports, VOID **Resources);
    EFI_STATUS (*SetBarAttributes)(EFI_PCI_IO_PROTOCOL *This, UINT64 Attributes, UINT8 BarIndex, UINT64 *Offset,
                                   UINT64 *Length);
    UINT64 RomSize;
    VOID *RomImage;
};
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Pci) == 0x18);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 0x38);

constexpr EFI_GUID EFI_PCI_IO_PROTOCOL_GUID = {
    0x4cf5b200, 0x68b8, 0x4ca5, {0x9e, 0xec, 0xb2, 0x3e, 0x3f, 0x50, 0x02, 0x9a}};

#endif
