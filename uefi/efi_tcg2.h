// TPM 2.0, written from the TCG EFI Protocol Specification's layouts with the
// base types of efi_api.h.
#ifndef VORNA_UEFI_EFI_TCG2_H
#define VORNA_UEFI_EFI_TCG2_H

#include "efi_api.h"

typedef UINT32 EFI_TCG2_EVENT_LOG_BITMAP;
typedef UINT32 EFI_TCG2_EVENT_LOG_FORMAT;
typedef UINT32 EFI_TCG2_EVENT_ALGORITHM_BITMAP;

constexpr EFI_TCG2_EVENT_LOG_FORMAT EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 0x00000001;
constexpr EFI_TCG2_EVENT_LOG_FORMAT EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 0x00000002;

constexpr UINT64 EFI_TCG2_EXTEND_ONLY = 0x0000000000000001ull;
constexpr UINT64 PE_COFF_IMAGE = 0x0000000000000010ull;

struct EFI_TCG2_VERSION {
    UINT8 Major;
    UINT8 Minor;
};

struct EFI_TCG2_BOOT_SERVICE_CAPABILITY {
    UINT8 Size;
    EFI_TCG2_VERSION StructureVersion;
    EFI_TCG2_VERSION ProtocolVersion;
    EFI_TCG2_EVENT_ALGORITHM_BITMAP HashAlgorithmBitmap;
    EFI_TCG2_EVENT_LOG_BITMAP SupportedEventLogs;
    BOOLEAN TPMPresentFlag;
    UINT16 MaxCommandSize;
    UINT16 MaxResponseSize;
    UINT32 ManufacturerID;
    UINT32 NumberOfPCRBanks;
    EFI_TCG2_EVENT_ALGORITHM_BITMAP ActivePcrBanks;
};

constexpr UINT16 EFI_TCG2_EVENT_HEADER_VERSION = 1;

struct __attribute__((packed)) EFI_TCG2_EVENT_HEADER {
    UINT32 HeaderSize;
    UINT16 HeaderVersion;
    UINT32 PCRIndex;
    UINT32 EventType;
};
static_assert(sizeof(EFI_TCG2_EVENT_HEADER) == 14);

struct __attribute__((packed)) EFI_TCG2_EVENT {
    UINT32 Size;
    EFI_TCG2_EVENT_HEADER Header;
    UINT8 Event[1];
};
static_assert(offsetof(EFI_TCG2_EVENT, Header) == 4);
static_assert(offsetof(EFI_TCG2_EVENT, Event) == 18);

struct EFI_TCG2_FINAL_EVENTS_TABLE {
    UINT64 Version;
    UINT64 NumberOfEvents;
    UINT8 Event[1];
};
static_assert(offsetof(EFI_TCG2_FINAL_EVENTS_TABLE, NumberOfEvents) == 8);
static_assert(offsetof(EFI_TCG2_FINAL_EVENTS_TABLE, Event) == 16);

struct EFI_TCG2_PROTOCOL {
    EFI_STATUS (*GetCapability)(EFI_TCG2_PROTOCOL *This, EFI_TCG2_BOOT_SERVICE_CAPABILITY *ProtocolCapability);
    EFI_STATUS (*GetEventLog)(EFI_TCG2_PROTOCOL *This, EFI_TCG2_EVENT_LOG_FORMAT EventLogFormat,
                              EFI_PHYSICAL_ADDRESS *EventLogLocation, EFI_PHYSICAL_ADDRESS *EventLogLastEntry,
                              BOOLEAN *EventLogTruncated);
    EFI_STATUS (*HashLogExtendEvent)(EFI_TCG2_PROTOCOL *This, UINT64 Flags, EFI_PHYSICAL_ADDRESS DataToHash,
                                     UINT64 DataToHashLen, EFI_TCG2_EVENT *EfiTcgEvent);
    EFI_STATUS (*SubmitCommand)(EFI_TCG2_PROTOCOL *This, UINT32 InputParameterBlockSize,
                                UINT8 *InputParameterBlock, UINT32 OutputParameterBlockSize,
                                UINT8 *OutputParameterBlock);
    EFI_STATUS (*GetActivePcrBanks)(EFI_TCG2_PROTOCOL *This, UINT32 *ActivePcrBanks);
    EFI_STATUS (*SetActivePcrBanks)(EFI_TCG2_PROTOCOL *This, UINT32 ActivePcrBanks);
    EFI_STATUS (*GetResultOfSetActivePcrBanks)(EFI_TCG2_PROTOCOL *This, UINT32 *OperationPresent,
                                               UINT32 *Response);
};

constexpr EFI_GUID EFI_TCG2_PROTOCOL_GUID =
    {0x607f766c, 0x7455, 0x42be, {0x93, 0x0b, 0xe4, 0xd7, 0x6d, 0xb2, 0x72, 0x0f}};
constexpr EFI_GUID EFI_TCG2_FINAL_EVENTS_TABLE_GUID =
    {0x1e2ed096, 0x30e2, 0x4254, {0xbd, 0x89, 0x86, 0x3b, 0xbe, 0xf8, 0x23, 0x25}};

#endif
