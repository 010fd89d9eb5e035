// TPM 2.0, written from the TCG EFI Protocol Specification's layouts with the
// base types of efi_api.h.
#ifndef VORNA_UEFI_EFI_TCG2_H
#define VORNA_UEFI_EFI_TCG2_H

#include "firmware/efi_api.h"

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

// TCG PC Client event types.
constexpr UINT32 EV_NO_ACTION = 0x00000003;
constexpr UINT32 EV_EVENT_TAG = 0x00000006;

// TCG_PCClientTaggedEvent, the event data of an EV_EVENT_TAG event.
struct __attribute__((packed)) TCG_PCClientTaggedEvent {
    UINT32 taggedEventID;
    UINT32 taggedEventDataSize;
    UINT8 taggedEventData[1];
};
static_assert(offsetof(TCG_PCClientTaggedEvent, taggedEventData) == 8);

// Event log records, by byte offset: their entries are not word aligned,
// so they are read byte-wise rather than through structures.
// TCG_PCR_EVENT: the SHA-1 entry of the 1.2 format and the first entry of a
// crypto-agile log.
constexpr uint32_t TCG_PCR_EVENT_PCR_INDEX = 0;
constexpr uint32_t TCG_PCR_EVENT_EVENT_TYPE = 4;
constexpr uint32_t TCG_PCR_EVENT_DIGEST = 8;
constexpr uint32_t TCG_PCR_EVENT_DIGEST_SIZE = 20;
constexpr uint32_t TCG_PCR_EVENT_EVENT_SIZE = 28;
constexpr uint32_t TCG_PCR_EVENT_EVENT = 32;
// TCG_EfiSpecIdEventStruct, the event of that first entry (offsets from the
// entry): signature, then after 8 bytes not read the algorithm count and
// the digest size table of u16 algorithmId, u16 digestSize rows.
constexpr uint32_t SPEC_ID_SIGNATURE = 32;
constexpr uint32_t SPEC_ID_SIGNATURE_SIZE = 16;
constexpr uint32_t SPEC_ID_NUMBER_OF_ALGORITHMS = 56;
constexpr uint32_t SPEC_ID_DIGEST_SIZES = 60;
constexpr uint32_t SPEC_ID_DIGEST_SIZE_ROW = 4;
constexpr char SPEC_ID_EVENT03_SIGNATURE[SPEC_ID_SIGNATURE_SIZE] = "Spec ID Event03";
// TCG_PCR_EVENT2: PCRIndex and EventType as above, the digest count, the
// digests (u16 hashAlg and its bytes), then EventSize and the event.
constexpr uint32_t TCG_PCR_EVENT2_DIGEST_COUNT = 8;
constexpr uint32_t TCG_PCR_EVENT2_DIGESTS = 12;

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
    EFI_STATUS (*SubmitCommand)(EFI_TCG2_PROTOCOL *This, UINT32 InputParameterBlockSize, UINT8 *InputParameterBlock,
                                UINT32 OutputParameterBlockSize, UINT8 *OutputParameterBlock);
    EFI_STATUS (*GetActivePcrBanks)(EFI_TCG2_PROTOCOL *This, UINT32 *ActivePcrBanks);
    EFI_STATUS (*SetActivePcrBanks)(EFI_TCG2_PROTOCOL *This, UINT32 ActivePcrBanks);
    EFI_STATUS (*GetResultOfSetActivePcrBanks)(EFI_TCG2_PROTOCOL *This, UINT32 *OperationPresent, UINT32 *Response);
};

// Defined once, in efi_tcg2.cpp: two files take its address, and a header
// constant would give each its own copy.
#pragma GCC visibility push(hidden)
extern const EFI_GUID EFI_TCG2_PROTOCOL_GUID;
#pragma GCC visibility pop
constexpr EFI_GUID EFI_TCG2_FINAL_EVENTS_TABLE_GUID = {
    0x1e2ed096, 0x30e2, 0x4254, {0xbd, 0x89, 0x86, 0x3b, 0xbe, 0xf8, 0x23, 0x25}};

#endif
