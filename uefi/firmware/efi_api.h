// The firmware interfaces the loader uses, written from the UEFI
// specification's layouts for a 32-bit ARM platform: pointers, handles and
// UINTN are 32 bits, 64-bit fields are 8-byte aligned, enumerations are 32
// bits. Service entries use the platform's normal calling convention.
//
// IN-only pointer arguments are declared const here; the layouts and the
// calling convention are those of the specification.
#ifndef VORNA_UEFI_EFI_API_H
#define VORNA_UEFI_EFI_API_H

#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------------------
// Basic types

typedef uint8_t BOOLEAN;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
// The ARM procedure-call standard aligns 64-bit integers to 8 bytes; say so
// explicitly, so that a 32-bit x86 host build lays the structures out alike.
typedef int64_t INT64 __attribute__((aligned(8)));
typedef uint64_t UINT64 __attribute__((aligned(8)));
typedef int32_t INTN;
typedef uint32_t UINTN;
typedef char CHAR8;
typedef char16_t CHAR16;
typedef void VOID;

typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_LBA;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

static_assert(sizeof(UINTN) == 4 && sizeof(VOID *) == 4, "32-bit platform");
static_assert(sizeof(CHAR16) == 2 && alignof(UINT64) == 8);

struct EFI_GUID {
    UINT32 Data1;
    UINT16 Data2;
    UINT16 Data3;
    UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

// ---------------------------------------------------------------------------
// Status codes: errors have the top bit of UINTN set, warnings do not.

constexpr EFI_STATUS EFI_ERROR_BIT = 0x80000000u;

constexpr EFI_STATUS efi_error_code(UINT32 code)
{
    return EFI_ERROR_BIT | code;
}

constexpr bool EFI_ERROR(EFI_STATUS status)
{
    return (status & EFI_ERROR_BIT) != 0;
}

constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = efi_error_code(1);
constexpr EFI_STATUS EFI_INVALID_PARAMETER = efi_error_code(2);
constexpr EFI_STATUS EFI_UNSUPPORTED = efi_error_code(3);
constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = efi_error_code(4);
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = efi_error_code(5);
constexpr EFI_STATUS EFI_NOT_READY = efi_error_code(6);
constexpr EFI_STATUS EFI_DEVICE_ERROR = efi_error_code(7);
constexpr EFI_STATUS EFI_WRITE_PROTECTED = efi_error_code(8);
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = efi_error_code(9);
constexpr EFI_STATUS EFI_VOLUME_CORRUPTED = efi_error_code(10);
constexpr EFI_STATUS EFI_VOLUME_FULL = efi_error_code(11);
constexpr EFI_STATUS EFI_NO_MEDIA = efi_error_code(12);
constexpr EFI_STATUS EFI_MEDIA_CHANGED = efi_error_code(13);
constexpr EFI_STATUS EFI_NOT_FOUND = efi_error_code(14);
constexpr EFI_STATUS EFI_ACCESS_DENIED = efi_error_code(15);
constexpr EFI_STATUS EFI_NO_RESPONSE = efi_error_code(16);
constexpr EFI_STATUS EFI_NO_MAPPING = efi_error_code(17);
constexpr EFI_STATUS EFI_TIMEOUT = efi_error_code(18);
constexpr EFI_STATUS EFI_NOT_STARTED = efi_error_code(19);
constexpr EFI_STATUS EFI_ALREADY_STARTED = efi_error_code(20);
constexpr EFI_STATUS EFI_ABORTED = efi_error_code(21);
constexpr EFI_STATUS EFI_ICMP_ERROR = efi_error_code(22);
constexpr EFI_STATUS EFI_TFTP_ERROR = efi_error_code(23);
constexpr EFI_STATUS EFI_PROTOCOL_ERROR = efi_error_code(24);
constexpr EFI_STATUS EFI_INCOMPATIBLE_VERSION = efi_error_code(25);
constexpr EFI_STATUS EFI_SECURITY_VIOLATION = efi_error_code(26);
constexpr EFI_STATUS EFI_CRC_ERROR = efi_error_code(27);
constexpr EFI_STATUS EFI_END_OF_MEDIA = efi_error_code(28);
constexpr EFI_STATUS EFI_END_OF_FILE = efi_error_code(31);
constexpr EFI_STATUS EFI_INVALID_LANGUAGE = efi_error_code(32);
constexpr EFI_STATUS EFI_COMPROMISED_DATA = efi_error_code(33);

constexpr EFI_STATUS EFI_WARN_UNKNOWN_GLYPH = 1;
constexpr EFI_STATUS EFI_WARN_DELETE_FAILURE = 2;
constexpr EFI_STATUS EFI_WARN_WRITE_FAILURE = 3;
constexpr EFI_STATUS EFI_WARN_BUFFER_TOO_SMALL = 4;
constexpr EFI_STATUS EFI_WARN_STALE_DATA = 5;

static_assert(EFI_TIMEOUT == 0x80000012u && EFI_UNSUPPORTED == 0x80000003u);

// ---------------------------------------------------------------------------
// Table header, memory, events

struct EFI_TABLE_HEADER {
    UINT64 Signature;
    UINT32 Revision;
    UINT32 HeaderSize;
    UINT32 CRC32;
    UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

constexpr UINT64 EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249ull;
constexpr UINT64 EFI_BOOT_SERVICES_SIGNATURE = 0x56524553544f4f42ull;
constexpr UINT64 EFI_RUNTIME_SERVICES_SIGNATURE = 0x56524553544e5552ull;

enum EFI_MEMORY_TYPE : UINT32 {
    EfiReservedMemoryType = 0,
    EfiLoaderCode = 1,
    EfiLoaderData = 2,
    EfiBootServicesCode = 3,
    EfiBootServicesData = 4,
    EfiRuntimeServicesCode = 5,
    EfiRuntimeServicesData = 6,
    EfiConventionalMemory = 7,
    EfiUnusableMemory = 8,
    EfiACPIReclaimMemory = 9,
    EfiACPIMemoryNVS = 10,
    EfiMemoryMappedIO = 11,
    EfiMemoryMappedIOPortSpace = 12,
    EfiPalCode = 13,
    EfiPersistentMemory = 14,
    EfiUnacceptedMemoryType = 15,
    EfiMaxMemoryType = 16,
};

enum EFI_ALLOCATE_TYPE : UINT32 {
    AllocateAnyPages = 0,
    AllocateMaxAddress = 1,
    AllocateAddress = 2,
    MaxAllocateType = 3,
};

constexpr UINT32 EFI_PAGE_SIZE = 4096;
constexpr UINT32 EFI_PAGE_SHIFT = 12;

struct EFI_MEMORY_DESCRIPTOR {
    UINT32 Type;
    EFI_PHYSICAL_ADDRESS PhysicalStart;
    EFI_VIRTUAL_ADDRESS VirtualStart;
    UINT64 NumberOfPages;
    UINT64 Attribute;
};
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, Type) == 0);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, PhysicalStart) == 8);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, VirtualStart) == 16);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, NumberOfPages) == 24);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, Attribute) == 32);
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == 40);

constexpr UINT32 EFI_MEMORY_DESCRIPTOR_VERSION = 1;

constexpr UINT64 EFI_MEMORY_UC = 0x1;
constexpr UINT64 EFI_MEMORY_WC = 0x2;
constexpr UINT64 EFI_MEMORY_WT = 0x4;
constexpr UINT64 EFI_MEMORY_WB = 0x8;
constexpr UINT64 EFI_MEMORY_UCE = 0x10;
constexpr UINT64 EFI_MEMORY_WP = 0x1000;
constexpr UINT64 EFI_MEMORY_RP = 0x2000;
constexpr UINT64 EFI_MEMORY_XP = 0x4000;
constexpr UINT64 EFI_MEMORY_NV = 0x8000;
constexpr UINT64 EFI_MEMORY_MORE_RELIABLE = 0x10000;
constexpr UINT64 EFI_MEMORY_RO = 0x20000;
constexpr UINT64 EFI_MEMORY_SP = 0x40000;
constexpr UINT64 EFI_MEMORY_CPU_CRYPTO = 0x80000;
constexpr UINT64 EFI_MEMORY_HOT_PLUGGABLE = 0x100000;
constexpr UINT64 EFI_MEMORY_RUNTIME = 0x8000000000000000ull;

constexpr UINT32 EVT_TIMER = 0x80000000u;
constexpr UINT32 EVT_RUNTIME = 0x40000000u;
constexpr UINT32 EVT_NOTIFY_WAIT = 0x00000100u;
constexpr UINT32 EVT_NOTIFY_SIGNAL = 0x00000200u;
constexpr UINT32 EVT_SIGNAL_EXIT_BOOT_SERVICES = 0x00000201u;
constexpr UINT32 EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE = 0x60000202u;

constexpr EFI_TPL TPL_APPLICATION = 4;
constexpr EFI_TPL TPL_CALLBACK = 8;
constexpr EFI_TPL TPL_NOTIFY = 16;
constexpr EFI_TPL TPL_HIGH_LEVEL = 31;

typedef VOID (*EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID *Context);

enum EFI_TIMER_DELAY : UINT32 {
    TimerCancel = 0,
    TimerPeriodic = 1,
    TimerRelative = 2,
};

enum EFI_INTERFACE_TYPE : UINT32 {
    EFI_NATIVE_INTERFACE = 0,
};

enum EFI_LOCATE_SEARCH_TYPE : UINT32 {
    AllHandles = 0,
    ByRegisterNotify = 1,
    ByProtocol = 2,
};

constexpr UINT32 EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL = 0x01;
constexpr UINT32 EFI_OPEN_PROTOCOL_GET_PROTOCOL = 0x02;
constexpr UINT32 EFI_OPEN_PROTOCOL_TEST_PROTOCOL = 0x04;
constexpr UINT32 EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER = 0x08;
constexpr UINT32 EFI_OPEN_PROTOCOL_BY_DRIVER = 0x10;
constexpr UINT32 EFI_OPEN_PROTOCOL_EXCLUSIVE = 0x20;

struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY {
    EFI_HANDLE AgentHandle;
    EFI_HANDLE ControllerHandle;
    UINT32 Attributes;
    UINT32 OpenCount;
};

// ---------------------------------------------------------------------------
// Device paths

struct EFI_DEVICE_PATH_PROTOCOL {
    UINT8 Type;
    UINT8 SubType;
    UINT8 Length[2];
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4 && alignof(EFI_DEVICE_PATH_PROTOCOL) == 1);

constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
constexpr UINT8 MEDIA_VENDOR_DP = 0x03;
constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7f;
constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xff;

// ---------------------------------------------------------------------------
// Time and capsules (runtime services)

struct EFI_TIME {
    UINT16 Year;
    UINT8 Month;
    UINT8 Day;
    UINT8 Hour;
    UINT8 Minute;
    UINT8 Second;
    UINT8 Pad1;
    UINT32 Nanosecond;
    INT16 TimeZone;
    UINT8 Daylight;
    UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16);

struct EFI_TIME_CAPABILITIES {
    UINT32 Resolution;
    UINT32 Accuracy;
    BOOLEAN SetsToZero;
};

enum EFI_RESET_TYPE : UINT32 {
    EfiResetCold = 0,
    EfiResetWarm = 1,
    EfiResetShutdown = 2,
    EfiResetPlatformSpecific = 3,
};

struct EFI_CAPSULE_HEADER {
    EFI_GUID CapsuleGuid;
    UINT32 HeaderSize;
    UINT32 Flags;
    UINT32 CapsuleImageSize;
};

constexpr UINT32 EFI_VARIABLE_NON_VOLATILE = 0x01;
constexpr UINT32 EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x02;
constexpr UINT32 EFI_VARIABLE_RUNTIME_ACCESS = 0x04;
constexpr UINT32 EFI_VARIABLE_HARDWARE_ERROR_RECORD = 0x08;
constexpr UINT32 EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS = 0x10;
constexpr UINT32 EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS = 0x20;
constexpr UINT32 EFI_VARIABLE_APPEND_WRITE = 0x40;

// ---------------------------------------------------------------------------
// Console protocols

struct EFI_INPUT_KEY {
    UINT16 ScanCode;
    CHAR16 UnicodeChar;
};

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
    EFI_STATUS (*Reset)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN ExtendedVerification);
    EFI_STATUS (*ReadKeyStroke)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key);
    EFI_EVENT WaitForKey;
};

struct SIMPLE_TEXT_OUTPUT_MODE {
    INT32 MaxMode;
    INT32 Mode;
    INT32 Attribute;
    INT32 CursorColumn;
    INT32 CursorRow;
    BOOLEAN CursorVisible;
};

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
    EFI_STATUS (*Reset)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN ExtendedVerification);
    EFI_STATUS (*OutputString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String);
    EFI_STATUS (*TestString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String);
    EFI_STATUS (*QueryMode)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber, UINTN *Columns, UINTN *Rows);
    EFI_STATUS (*SetMode)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber);
    EFI_STATUS (*SetAttribute)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute);
    EFI_STATUS (*ClearScreen)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
    EFI_STATUS (*SetCursorPosition)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row);
    EFI_STATUS (*EnableCursor)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible);
    SIMPLE_TEXT_OUTPUT_MODE *Mode;
};
static_assert(offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, OutputString) == 4);

// ---------------------------------------------------------------------------
// Boot services

struct EFI_BOOT_SERVICES {
    EFI_TABLE_HEADER Hdr;

    EFI_TPL (*RaiseTPL)(EFI_TPL NewTpl);
    VOID (*RestoreTPL)(EFI_TPL OldTpl);

    EFI_STATUS (*AllocatePages)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                EFI_PHYSICAL_ADDRESS *Memory);
    EFI_STATUS (*FreePages)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
    EFI_STATUS (*GetMemoryMap)(UINTN *MemoryMapSize, EFI_MEMORY_DESCRIPTOR *MemoryMap, UINTN *MapKey,
                               UINTN *DescriptorSize, UINT32 *DescriptorVersion);
    EFI_STATUS (*AllocatePool)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
    EFI_STATUS (*FreePool)(VOID *Buffer);

    EFI_STATUS (*CreateEvent)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                              EFI_EVENT *Event);
    EFI_STATUS (*SetTimer)(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
    EFI_STATUS (*WaitForEvent)(UINTN NumberOfEvents, EFI_EVENT *Event, UINTN *Index);
    EFI_STATUS (*SignalEvent)(EFI_EVENT Event);
    EFI_STATUS (*CloseEvent)(EFI_EVENT Event);
    EFI_STATUS (*CheckEvent)(EFI_EVENT Event);

    EFI_STATUS (*InstallProtocolInterface)(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                           EFI_INTERFACE_TYPE InterfaceType, VOID *Interface);
    EFI_STATUS (*ReinstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *OldInterface,
                                             VOID *NewInterface);
    EFI_STATUS (*UninstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Interface);
    EFI_STATUS (*HandleProtocol)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface);
    VOID *Reserved;
    EFI_STATUS (*RegisterProtocolNotify)(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration);
    EFI_STATUS (*LocateHandle)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, VOID *SearchKey,
                               UINTN *BufferSize, EFI_HANDLE *Buffer);
    EFI_STATUS (*LocateDevicePath)(const EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **DevicePath, EFI_HANDLE *Device);
    EFI_STATUS (*InstallConfigurationTable)(const EFI_GUID *Guid, VOID *Table);

    EFI_STATUS (*LoadImage)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle, EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                            VOID *SourceBuffer, UINTN SourceSize, EFI_HANDLE *ImageHandle);
    EFI_STATUS (*StartImage)(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData);
    EFI_STATUS (*Exit)(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16 *ExitData);
    EFI_STATUS (*UnloadImage)(EFI_HANDLE ImageHandle);
    EFI_STATUS (*ExitBootServices)(EFI_HANDLE ImageHandle, UINTN MapKey);

    EFI_STATUS (*GetNextMonotonicCount)(UINT64 *Count);
    EFI_STATUS (*Stall)(UINTN Microseconds);
    EFI_STATUS (*SetWatchdogTimer)(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize, CHAR16 *WatchdogData);

    EFI_STATUS (*ConnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE *DriverImageHandle,
                                    EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath, BOOLEAN Recursive);
    EFI_STATUS (*DisconnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE DriverImageHandle,
                                       EFI_HANDLE ChildHandle);

    EFI_STATUS (*OpenProtocol)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE AgentHandle,
                               EFI_HANDLE ControllerHandle, UINT32 Attributes);
    EFI_STATUS (*CloseProtocol)(EFI_HANDLE Handle, const EFI_GUID *Protocol, EFI_HANDLE AgentHandle,
                                EFI_HANDLE ControllerHandle);
    EFI_STATUS (*OpenProtocolInformation)(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **EntryBuffer, UINTN *EntryCount);

    EFI_STATUS (*ProtocolsPerHandle)(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer, UINTN *ProtocolBufferCount);
    EFI_STATUS (*LocateHandleBuffer)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, VOID *SearchKey,
                                     UINTN *NoHandles, EFI_HANDLE **Buffer);
    EFI_STATUS (*LocateProtocol)(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
    EFI_STATUS (*InstallMultipleProtocolInterfaces)(EFI_HANDLE *Handle, ...);
    EFI_STATUS (*UninstallMultipleProtocolInterfaces)(EFI_HANDLE Handle, ...);

    EFI_STATUS (*CalculateCrc32)(const VOID *Data, UINTN DataSize, UINT32 *Crc32);

    VOID (*CopyMem)(VOID *Destination, const VOID *Source, UINTN Length);
    VOID (*SetMem)(VOID *Buffer, UINTN Size, UINT8 Value);
    EFI_STATUS (*CreateEventEx)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                const VOID *NotifyContext, const EFI_GUID *EventGroup, EFI_EVENT *Event);
};
static_assert(offsetof(EFI_BOOT_SERVICES, RaiseTPL) == 0x18);
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePages) == 0x20);
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEvent) == 0x34);
static_assert(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 0x58);
static_assert(offsetof(EFI_BOOT_SERVICES, InstallConfigurationTable) == 0x6c);
static_assert(offsetof(EFI_BOOT_SERVICES, ExitBootServices) == 0x80);
static_assert(offsetof(EFI_BOOT_SERVICES, Stall) == 0x88);
static_assert(offsetof(EFI_BOOT_SERVICES, DisconnectController) == 0x94);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0xac);
static_assert(sizeof(EFI_BOOT_SERVICES) == 0xc8);

// ---------------------------------------------------------------------------
// Runtime services

struct EFI_RUNTIME_SERVICES {
    EFI_TABLE_HEADER Hdr;

    EFI_STATUS (*GetTime)(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities);
    EFI_STATUS (*SetTime)(EFI_TIME *Time);
    EFI_STATUS (*GetWakeupTime)(BOOLEAN *Enabled, BOOLEAN *Pending, EFI_TIME *Time);
    EFI_STATUS (*SetWakeupTime)(BOOLEAN Enable, EFI_TIME *Time);

    EFI_STATUS (*SetVirtualAddressMap)(UINTN MemoryMapSize, UINTN DescriptorSize, UINT32 DescriptorVersion,
                                       EFI_MEMORY_DESCRIPTOR *VirtualMap);
    EFI_STATUS (*ConvertPointer)(UINTN DebugDisposition, VOID **Address);

    EFI_STATUS (*GetVariable)(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 *Attributes,
                              UINTN *DataSize, VOID *Data);
    EFI_STATUS (*GetNextVariableName)(UINTN *VariableNameSize, CHAR16 *VariableName, EFI_GUID *VendorGuid);
    EFI_STATUS (*SetVariable)(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 Attributes, UINTN DataSize,
                              const VOID *Data);

    EFI_STATUS (*GetNextHighMonotonicCount)(UINT32 *HighCount);
    VOID (*ResetSystem)(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, VOID *ResetData);

    EFI_STATUS (*UpdateCapsule)(EFI_CAPSULE_HEADER **CapsuleHeaderArray, UINTN CapsuleCount,
                                EFI_PHYSICAL_ADDRESS ScatterGatherList);
    EFI_STATUS (*QueryCapsuleCapabilities)(EFI_CAPSULE_HEADER **CapsuleHeaderArray, UINTN CapsuleCount,
                                           UINT64 *MaximumCapsuleSize, EFI_RESET_TYPE *ResetType);
    EFI_STATUS (*QueryVariableInfo)(UINT32 Attributes, UINT64 *MaximumVariableStorageSize,
                                    UINT64 *RemainingVariableStorageSize, UINT64 *MaximumVariableSize);
};
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVirtualAddressMap) == 0x28);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 0x30);
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 0x38);
static_assert(sizeof(EFI_RUNTIME_SERVICES) == 0x50);

// ---------------------------------------------------------------------------
// System table and configuration tables

struct EFI_CONFIGURATION_TABLE {
    EFI_GUID VendorGuid;
    VOID *VendorTable;
};
static_assert(offsetof(EFI_CONFIGURATION_TABLE, VendorTable) == 16);
static_assert(sizeof(EFI_CONFIGURATION_TABLE) == 20);

struct EFI_SYSTEM_TABLE {
    EFI_TABLE_HEADER Hdr;
    CHAR16 *FirmwareVendor;
    UINT32 FirmwareRevision;
    EFI_HANDLE ConsoleInHandle;
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL *ConIn;
    EFI_HANDLE ConsoleOutHandle;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
    EFI_HANDLE StandardErrorHandle;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StdErr;
    EFI_RUNTIME_SERVICES *RuntimeServices;
    EFI_BOOT_SERVICES *BootServices;
    UINTN NumberOfTableEntries;
    EFI_CONFIGURATION_TABLE *ConfigurationTable;
};
static_assert(offsetof(EFI_SYSTEM_TABLE, Hdr) == 0);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConIn) == 0x24);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConOut) == 0x2c);
static_assert(offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 0x38);
static_assert(offsetof(EFI_SYSTEM_TABLE, BootServices) == 0x3c);
static_assert(offsetof(EFI_SYSTEM_TABLE, NumberOfTableEntries) == 0x40);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 0x44);
static_assert(sizeof(EFI_SYSTEM_TABLE) == 0x48);

struct EFI_RT_PROPERTIES_TABLE {
    UINT16 Version;
    UINT16 Length;
    UINT32 RuntimeServicesSupported;
};
static_assert(offsetof(EFI_RT_PROPERTIES_TABLE, RuntimeServicesSupported) == 4);

constexpr UINT32 EFI_RT_SUPPORTED_GET_TIME = 0x0001;
constexpr UINT32 EFI_RT_SUPPORTED_SET_TIME = 0x0002;
constexpr UINT32 EFI_RT_SUPPORTED_GET_WAKEUP_TIME = 0x0004;
constexpr UINT32 EFI_RT_SUPPORTED_SET_WAKEUP_TIME = 0x0008;
constexpr UINT32 EFI_RT_SUPPORTED_GET_VARIABLE = 0x0010;
constexpr UINT32 EFI_RT_SUPPORTED_GET_NEXT_VARIABLE_NAME = 0x0020;
constexpr UINT32 EFI_RT_SUPPORTED_SET_VARIABLE = 0x0040;
constexpr UINT32 EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP = 0x0080;
constexpr UINT32 EFI_RT_SUPPORTED_CONVERT_POINTER = 0x0100;
constexpr UINT32 EFI_RT_SUPPORTED_GET_NEXT_HIGH_MONOTONIC_COUNT = 0x0200;
constexpr UINT32 EFI_RT_SUPPORTED_RESET_SYSTEM = 0x0400;
constexpr UINT32 EFI_RT_SUPPORTED_UPDATE_CAPSULE = 0x0800;
constexpr UINT32 EFI_RT_SUPPORTED_QUERY_CAPSULE_CAPABILITIES = 0x1000;
constexpr UINT32 EFI_RT_SUPPORTED_QUERY_VARIABLE_INFO = 0x2000;

// ---------------------------------------------------------------------------
// Loaded image

struct EFI_LOADED_IMAGE_PROTOCOL {
    UINT32 Revision;
    EFI_HANDLE ParentHandle;
    EFI_SYSTEM_TABLE *SystemTable;
    EFI_HANDLE DeviceHandle;
    EFI_DEVICE_PATH_PROTOCOL *FilePath;
    VOID *Reserved;
    UINT32 LoadOptionsSize;
    VOID *LoadOptions;
    VOID *ImageBase;
    UINT64 ImageSize;
    EFI_MEMORY_TYPE ImageCodeType;
    EFI_MEMORY_TYPE ImageDataType;
    EFI_STATUS (*Unload)(EFI_HANDLE ImageHandle);
};
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 12);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptionsSize) == 24);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptions) == 28);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageSize) == 40);

// ---------------------------------------------------------------------------
// GUIDs defined by the UEFI and TCG specifications

constexpr EFI_GUID EFI_GLOBAL_VARIABLE = {0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};
constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID = {
    0x5b1b31a1, 0x9562, 0x11d2, {0x8e, 0x3f, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
constexpr EFI_GUID EFI_DEVICE_PATH_PROTOCOL_GUID = {
    0x09576e91, 0x6d3f, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
constexpr EFI_GUID EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID = {
    0x387477c1, 0x69c7, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
constexpr EFI_GUID EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID = {
    0x387477c2, 0x69c7, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
constexpr EFI_GUID EFI_DTB_TABLE_GUID = {0xb1b621d5, 0xf19c, 0x41a5, {0x83, 0x0b, 0xd9, 0x15, 0x2c, 0x69, 0xaa, 0xe0}};
constexpr EFI_GUID EFI_RT_PROPERTIES_TABLE_GUID = {
    0xeb66918a, 0x7eef, 0x402a, {0x84, 0x2e, 0x93, 0x1d, 0x21, 0xc3, 0x8a, 0xe9}};

#endif
