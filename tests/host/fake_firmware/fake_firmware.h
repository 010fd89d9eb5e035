// A fake UEFI firmware for host tests of the loader: real EFI_SYSTEM_TABLE,
// EFI_BOOT_SERVICES and EFI_RUNTIME_SERVICES structures (the loader's own
// definitions) whose entries forward to the one live FakeFirmware object.
//
// What it models:
// - memory: a base map of regions (by default one conventional region over a
//   host arena, so the loader can use what it allocates); page allocations
//   carve the map and are kept in a ledger; pool memory is host memory with
//   a ledger of its own; every change moves the map key on;
// - configuration tables, variables, protocols on handles;
// - graphics output devices with mode lists (graphics.cpp);
// - a recorded console and a queue of keys with arrival times;
// - volumes of in-memory files, device paths on handles with the
//   text-to-device-path protocol, and a LoadFile2 provider of an initial
//   RAM disk on the initrd media path (file_system.cpp, device_paths.cpp,
//   load_file2.cpp);
// - virtual time for timer events, WaitForEvent and Stall;
// - fault injection: the n-th call of a service, or the n-th call of any
//   service, returns a chosen status without doing anything;
// - protocol families, each in its own source file: RNG (rng.cpp), PCI I/O
//   devices (pci_io.cpp), memory attributes per page (memory_attribute.cpp).
//
// The entries find the object through a global: only one may live at a time.
// Extending it: add a Service, an entry that begins with intercept(), and
// the state behind it.
#ifndef VORNA_TESTS_FAKE_FIRMWARE_H
#define VORNA_TESTS_FAKE_FIRMWARE_H

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "firmware/efi_api.h"
#include "firmware/efi_memory_attribute.h"
#include "firmware/efi_pci_io.h"
#include "firmware/efi_rng.h"
#include "tcg2.h"
#include "firmware/efi_file_protocols.h"
#include "firmware/efi_graphics.h"

enum class Service {
    AllocatePages,
    FreePages,
    GetMemoryMap,
    AllocatePool,
    FreePool,
    CreateEvent,
    SetTimer,
    WaitForEvent,
    SignalEvent,
    CloseEvent,
    CheckEvent,
    HandleProtocol,
    LocateHandle,
    LocateDevicePath,
    InstallConfigurationTable,
    ExitBootServices,
    Stall,
    DisconnectController,
    LocateProtocol,
    GetVariable,
    SetVariable,
    SetVirtualAddressMap,
    OutputString,
    ReadKeyStroke,
    GetRNG,
    GetLocation,
    PciRead,
    PciWrite,
    GetMemoryAttributes,
    SetMemoryAttributes,
    ClearMemoryAttributes,
    GetEventLog,
    HashLogExtendEvent,
    OpenVolume,
    FileOpen,
    FileClose,
    FileRead,
    FileGetInfo,
    ConvertTextToDevicePath,
    LoadFile,
    QueryMode,
    SetMode,
    Count
};

const char *service_name(Service service);

struct MemoryRegion {
    uint64_t start;
    uint64_t pages;
    EFI_MEMORY_TYPE type;
    uint64_t attribute;
};

struct PageRun {
    uint64_t start;
    uint64_t pages;
    EFI_MEMORY_TYPE type;
};

struct PoolBlock {
    uint32_t size;
    EFI_MEMORY_TYPE type;
};

// A pool block as it was when it was freed.
struct FreedPoolBlock {
    const void *address;
    EFI_MEMORY_TYPE type;
    std::vector<uint8_t> bytes;
};

struct RngCall {
    std::optional<EFI_GUID> algorithm;  // none: the default one
    uint32_t length;
};

struct PciFunction {
    uint32_t segment, bus, device, function;
    uint16_t class_code;  // base class in the high byte
    uint16_t command;
};

struct PciConfigWrite {
    EFI_HANDLE handle;
    uint32_t offset;
    EFI_PCI_IO_PROTOCOL_WIDTH width;
    uint32_t value;
};

struct MemoryAttributeCall {
    Service service;
    uint64_t base;
    uint64_t length;
    uint64_t attributes;  // what was asked to be set or cleared
};

// A file of a fake volume. A reported size above the data's makes the file
// end early; read_limit caps each Read; over_report makes Read claim that
// many bytes more than it delivered. A directory reads its data as its
// entries.
struct FakeFile {
    std::vector<uint8_t> data;
    std::optional<uint64_t> reported_size;
    uint32_t read_limit = 0;
    uint32_t over_report = 0;
    bool directory = false;
};

// The RAM disk offered through LoadFile2. The probe answers probe_status
// (EFI_BUFFER_TOO_SMALL with the data's size by default); the load writes
// the data and reports loaded_size (the data's size by default).
struct InitrdProvider {
    std::vector<uint8_t> data;
    std::optional<EFI_STATUS> probe_status;
    std::optional<uint32_t> loaded_size;
    std::vector<std::vector<uint8_t>> paths_passed;  // the FilePath of each LoadFile call
};

// What one SetVariable call was handed (recorded before any injected
// failure).
struct SetVariableCall {
    std::u16string name;
    uint32_t attributes;
    uint32_t size;
};

struct Variable {
    std::u16string name;
    EFI_GUID guid;
    uint32_t attributes;
    std::vector<uint8_t> data;
};

// A graphics output protocol on a handle of its own. Mode->Info points at
// current_info, a copy of modes[mode.Mode]; tests may change any of it, or
// point protocol.Mode or mode.Info elsewhere.
struct FakeGraphicsDevice {
    EFI_HANDLE handle;
    EFI_GRAPHICS_OUTPUT_PROTOCOL protocol;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION current_info;
    std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes;
    std::vector<uint32_t> queried;   // QueryMode's mode numbers, in order
    std::vector<uint32_t> set_mode;  // SetMode's mode numbers, in order
    // QueryMode's block and SizeOfInfo of this many bytes instead of the
    // structure's (its start copied); 0: success with a NULL block.
    std::optional<uint32_t> info_size;
};

class FakeFirmware {
public:
    static constexpr uint32_t DEFAULT_ARENA_SIZE = 64u << 20;
    // What the common firmware reports: the structure plus 8 bytes.
    static constexpr uint32_t DEFAULT_DESCRIPTOR_SIZE = 48;
    // Pool memory is handed out filled with this, never zeroed.
    static constexpr uint8_t POOL_FILL = 0xAF;
    // Freed pages of the arena become this, so that a read after free shows.
    static constexpr uint8_t FREED_PAGE_FILL = 0xDF;

    explicit FakeFirmware(uint32_t arena_size = DEFAULT_ARENA_SIZE);
    ~FakeFirmware();
    FakeFirmware(const FakeFirmware &) = delete;
    FakeFirmware &operator=(const FakeFirmware &) = delete;

    EFI_SYSTEM_TABLE *system_table() { return &system_table_; }
    EFI_BOOT_SERVICES *boot_services() { return &boot_services_; }
    EFI_RUNTIME_SERVICES *runtime_services() { return &runtime_services_; }

    // --- fault injection and the call record
    void fail_call(Service service, unsigned nth, EFI_STATUS status);  // nth from 1
    void fail_nth_call(unsigned nth, EFI_STATUS status);               // of any service
    unsigned call_count(Service service) const;
    unsigned call_count() const { return static_cast<unsigned>(calls_.size()); }
    const std::vector<Service> &calls() const { return calls_; }

    // --- memory
    // The arena is 2 MiB-aligned host memory; the default map is one
    // conventional region over all of it.
    uint64_t arena_base() const { return arena_base_; }
    uint32_t arena_size() const { return arena_size_; }
    void set_memory_map(std::vector<MemoryRegion> regions);
    void set_descriptor_size(uint32_t size) { descriptor_size_ = size; }
    uint32_t descriptor_size() const { return descriptor_size_; }
    UINTN map_key() const { return map_key_; }
    std::vector<EFI_MEMORY_DESCRIPTOR> memory_map() const;
    const std::map<uint64_t, PageRun> &live_pages() const { return pages_; }
    const std::map<const void *, PoolBlock> &live_pool() const { return pool_; }
    unsigned bad_frees() const { return bad_frees_; }
    const std::vector<FreedPoolBlock> &freed_pool() const { return freed_pool_; }

    // --- configuration tables
    void install_table(const EFI_GUID &guid, void *table);
    // Entries exactly as given, duplicates included.
    void set_raw_tables(std::vector<EFI_CONFIGURATION_TABLE> entries);
    void *table(const EFI_GUID &guid) const;
    size_t table_count() const { return tables_.size(); }

    // --- variables
    void set_variable(const std::u16string &name, const EFI_GUID &guid, uint32_t attributes, std::vector<uint8_t> data);
    const Variable *variable(const std::u16string &name, const EFI_GUID &guid) const;
    const std::vector<std::u16string> &variable_reads() const { return variable_reads_; }
    const std::vector<SetVariableCall> &variable_writes() const { return variable_writes_; }

    // --- protocols
    EFI_HANDLE new_handle();
    void install_protocol(EFI_HANDLE handle, const EFI_GUID &guid, void *interface);
    const std::vector<EFI_HANDLE> &disconnected() const { return disconnected_; }

    // --- RNG (rng.cpp): bytes 0x01, 0x02, ... counting on across calls
    EFI_RNG_PROTOCOL *add_rng(bool raw_supported = true);
    const std::vector<RngCall> &rng_calls() const { return rng_calls_; }

    // --- PCI I/O (pci_io.cpp): one handle per function, its config space
    // holding the command and class registers
    EFI_HANDLE add_pci_function(const PciFunction &function);
    uint16_t pci_command(EFI_HANDLE handle) const;
    const std::vector<PciConfigWrite> &pci_writes() const { return pci_writes_; }

    // --- memory attributes (memory_attribute.cpp): per page, 0 by default
    EFI_MEMORY_ATTRIBUTE_PROTOCOL *add_memory_attribute_protocol();
    void set_page_attributes(uint64_t base, uint64_t pages, uint64_t attributes);
    uint64_t page_attributes(uint64_t address) const;
    const std::vector<MemoryAttributeCall> &memory_attribute_calls() const { return memory_attribute_calls_; }
    // --- files, device paths and LoadFile2
    // A handle with a simple file system and a device path, whose text is
    // path_text for ConvertTextToDevicePath.
    EFI_HANDLE add_volume(const std::u16string &path_text);
    // name as Open sees it, without leading '\'.
    FakeFile &add_file(EFI_HANDLE volume, const std::u16string &name, std::vector<uint8_t> data);
    // Installs EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL.
    void offer_device_path_from_text();
    // What ConvertTextToDevicePath gives for exactly this text (a copy in
    // pool memory), instead of what it makes of it.
    void set_text_device_path(const std::u16string &text, std::vector<uint8_t> path);
    // A handle with LoadFile2 on the initrd media device path.
    InitrdProvider &offer_initrd(std::vector<uint8_t> data);
    unsigned open_file_handles() const { return static_cast<unsigned>(open_files_.size()); }
    const std::vector<std::u16string> &opened_names() const { return opened_names_; }
    const std::vector<uint64_t> &read_requests() const { return read_requests_; }  // each Read's size asked
    unsigned bad_closes() const { return bad_closes_; }
    // --- graphics output (graphics.cpp)
    // A device whose current mode is modes[current], its framebuffer at
    // framebuffer_base; with console_out its handle also carries the
    // firmware's console-out marker. Lives as long as the firmware.
    FakeGraphicsDevice &add_graphics_device(std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes, uint32_t current,
                                            bool console_out = false, uint64_t framebuffer_base = 0x80000000u);

    // --- console
    const std::vector<std::u16string> &output_calls() const { return output_calls_; }
    std::u16string console_units() const;
    std::string console_text() const;  // the units as UTF-8
    void clear_console() { output_calls_.clear(); }
    void remove_console_input() { system_table_.ConIn = nullptr; }
    void queue_key(EFI_INPUT_KEY key, uint64_t at_microseconds = 0);

    // --- time and events
    uint64_t now_100ns() const { return now_; }
    size_t live_events() const { return events_.size(); }
    bool exited() const { return exited_; }

    // --- TPM (tcg2.cpp): the protocol on a handle of its own, and the
    // final-events table when the setup has one
    FakeTcg2 &install_tcg2(const Tcg2Setup &setup = {});
    FakeTcg2 *tcg2() { return tcg2_.get(); }

private:
    struct Event {
        uint32_t type;
        bool timer_armed;
        uint64_t deadline;
        uint64_t period;
        bool signalled;
    };
    struct PendingKey {
        uint64_t at;
        EFI_INPUT_KEY key;
    };
    struct Protocol {
        EFI_HANDLE handle;
        EFI_GUID guid;
        void *interface;
    };
    struct FaultRule {
        bool any_service;
        Service service;
        unsigned nth;
        EFI_STATUS status;
    };

    static FakeFirmware &current();
    std::optional<EFI_STATUS> intercept(Service service);
    void map_changed() { map_key_++; }
    void *firmware_pool(uint32_t size);
    void sync_tables();
    bool pages_free(uint64_t start, uint64_t pages) const;
    std::optional<uint64_t> highest_free(uint64_t pages, uint64_t limit) const;
    bool key_ready() const;
    bool event_ready(EFI_EVENT event) const;

    // Entries of the tables.
    static EFI_STATUS allocate_pages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                     EFI_PHYSICAL_ADDRESS *memory);
    static EFI_STATUS free_pages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);
    static EFI_STATUS get_memory_map(UINTN *size, EFI_MEMORY_DESCRIPTOR *map, UINTN *key, UINTN *desc_size,
                                     UINT32 *desc_version);
    static EFI_STATUS allocate_pool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer);
    static EFI_STATUS free_pool(VOID *buffer);
    static EFI_STATUS create_event(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, VOID *context, EFI_EVENT *event);
    static EFI_STATUS set_timer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger);
    static EFI_STATUS wait_for_event(UINTN count, EFI_EVENT *events, UINTN *index);
    static EFI_STATUS signal_event(EFI_EVENT event);
    static EFI_STATUS close_event(EFI_EVENT event);
    static EFI_STATUS check_event(EFI_EVENT event);
    static EFI_STATUS handle_protocol(EFI_HANDLE handle, const EFI_GUID *guid, VOID **interface);
    static EFI_STATUS locate_handle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *guid, VOID *key, UINTN *size,
                                    EFI_HANDLE *buffer);
    static EFI_STATUS locate_device_path(const EFI_GUID *guid, EFI_DEVICE_PATH_PROTOCOL **path, EFI_HANDLE *device);
    static EFI_STATUS install_configuration_table(const EFI_GUID *guid, VOID *table);
    static EFI_STATUS exit_boot_services(EFI_HANDLE image, UINTN key);
    static EFI_STATUS stall(UINTN microseconds);
    static EFI_STATUS disconnect_controller(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child);
    static EFI_STATUS locate_protocol(const EFI_GUID *guid, VOID *registration, VOID **interface);
    static EFI_STATUS get_variable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size,
                                   VOID *data);
    static EFI_STATUS set_variable_entry(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                                         const VOID *data);
    static EFI_STATUS set_virtual_address_map(UINTN size, UINTN desc_size, UINT32 version, EFI_MEMORY_DESCRIPTOR *map);
    static EFI_STATUS get_rng(EFI_RNG_PROTOCOL *self, const EFI_RNG_ALGORITHM *algorithm, UINTN length, UINT8 *value);
    static EFI_STATUS get_location(EFI_PCI_IO_PROTOCOL *self, UINTN *segment, UINTN *bus, UINTN *device,
                                   UINTN *function);
    static EFI_STATUS pci_read(EFI_PCI_IO_PROTOCOL *self, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count,
                               VOID *buffer);
    static EFI_STATUS pci_write(EFI_PCI_IO_PROTOCOL *self, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count,
                                VOID *buffer);
    static EFI_STATUS get_memory_attributes(EFI_MEMORY_ATTRIBUTE_PROTOCOL *self, EFI_PHYSICAL_ADDRESS base,
                                            UINT64 length, UINT64 *attributes);
    static EFI_STATUS set_memory_attributes(EFI_MEMORY_ATTRIBUTE_PROTOCOL *self, EFI_PHYSICAL_ADDRESS base,
                                            UINT64 length, UINT64 attributes);
    static EFI_STATUS clear_memory_attributes(EFI_MEMORY_ATTRIBUTE_PROTOCOL *self, EFI_PHYSICAL_ADDRESS base,
                                              UINT64 length, UINT64 attributes);
    EFI_STATUS change_memory_attributes(Service service, uint64_t base, uint64_t length, uint64_t attributes);
    struct Volume {
        EFI_SIMPLE_FILE_SYSTEM_PROTOCOL protocol;  // first: the entries find the volume by it
        EFI_HANDLE handle;
        std::u16string path_text;
        std::vector<uint8_t> device_path;
        std::map<std::u16string, FakeFile> files;
    };
    struct OpenFile {
        EFI_FILE_PROTOCOL protocol;  // first, as for volumes
        Volume *volume;
        const FakeFile *file;  // nullptr for the root directory
        std::u16string name;
        uint64_t position;
    };
    const uint8_t *device_path_of(EFI_HANDLE handle) const;
    static EFI_STATUS open_volume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *self, EFI_FILE_PROTOCOL **root);
    static EFI_STATUS file_open(EFI_FILE_PROTOCOL *self, EFI_FILE_PROTOCOL **file, const CHAR16 *name, UINT64 mode,
                                UINT64 attributes);
    static EFI_STATUS file_close(EFI_FILE_PROTOCOL *self);
    static EFI_STATUS file_read(EFI_FILE_PROTOCOL *self, UINTN *size, VOID *buffer);
    static EFI_STATUS file_get_info(EFI_FILE_PROTOCOL *self, const EFI_GUID *type, UINTN *size, VOID *buffer);
    EFI_FILE_PROTOCOL *new_open_file(Volume *volume, const FakeFile *file, std::u16string name);
    static EFI_DEVICE_PATH_PROTOCOL *convert_text_to_device_path(const CHAR16 *text);
    static EFI_STATUS load_file(EFI_LOAD_FILE2_PROTOCOL *self, EFI_DEVICE_PATH_PROTOCOL *path, BOOLEAN boot_policy,
                                UINTN *size, VOID *buffer);

    static EFI_STATUS output_string(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *self, const CHAR16 *text);
    static EFI_STATUS read_key_stroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *self, EFI_INPUT_KEY *key);
    static EFI_STATUS tcg2_get_event_log(EFI_TCG2_PROTOCOL *self, EFI_TCG2_EVENT_LOG_FORMAT format,
                                         EFI_PHYSICAL_ADDRESS *location, EFI_PHYSICAL_ADDRESS *last,
                                         BOOLEAN *truncated);
    static EFI_STATUS tcg2_hash_log_extend_event(EFI_TCG2_PROTOCOL *self, UINT64 flags, EFI_PHYSICAL_ADDRESS data,
                                                 UINT64 length, EFI_TCG2_EVENT *event);
    static EFI_STATUS query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *self, UINT32 mode_number, UINTN *size,
                                 EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **info);
    static EFI_STATUS set_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *self, UINT32 mode_number);
    FakeGraphicsDevice &graphics_device(EFI_GRAPHICS_OUTPUT_PROTOCOL *self);

    EFI_SYSTEM_TABLE system_table_{};
    EFI_BOOT_SERVICES boot_services_{};
    EFI_RUNTIME_SERVICES runtime_services_{};
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL con_out_{};
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL con_in_{};
    SIMPLE_TEXT_OUTPUT_MODE con_out_mode_{};

    std::vector<Service> calls_;
    unsigned per_service_[static_cast<int>(Service::Count)] = {};
    std::vector<FaultRule> faults_;

    void *arena_mapping_ = nullptr;
    uint32_t arena_mapping_size_ = 0;
    uint64_t arena_base_ = 0;
    uint32_t arena_size_ = 0;
    std::vector<MemoryRegion> regions_;
    std::map<uint64_t, PageRun> pages_;
    std::map<const void *, PoolBlock> pool_;
    unsigned bad_frees_ = 0;
    std::vector<FreedPoolBlock> freed_pool_;
    uint32_t descriptor_size_ = DEFAULT_DESCRIPTOR_SIZE;
    UINTN map_key_ = 1;

    std::vector<EFI_CONFIGURATION_TABLE> tables_;
    std::vector<Variable> variables_;
    std::vector<std::u16string> variable_reads_;
    std::vector<SetVariableCall> variable_writes_;
    std::vector<Protocol> protocols_;
    std::vector<EFI_HANDLE> disconnected_;
    uintptr_t next_handle_ = 0x1000;
    std::list<FakeGraphicsDevice> graphics_devices_;

    // The protocol structures lead their records, so an entry finds its
    // record from This; deques keep them in place.
    struct Rng {
        EFI_RNG_PROTOCOL protocol;
        bool raw_supported;
    };
    struct PciDevice {
        EFI_PCI_IO_PROTOCOL protocol;
        EFI_HANDLE handle;
        PciFunction location;
        uint8_t config[256];
    };
    std::deque<Rng> rngs_;
    std::vector<RngCall> rng_calls_;
    uint8_t next_rng_byte_ = 1;
    std::deque<PciDevice> pci_devices_;
    std::vector<PciConfigWrite> pci_writes_;
    EFI_MEMORY_ATTRIBUTE_PROTOCOL memory_attribute_{};
    std::map<uint64_t, uint64_t> page_attributes_;
    std::vector<MemoryAttributeCall> memory_attribute_calls_;
    std::vector<std::unique_ptr<Volume>> volumes_;
    std::map<EFI_FILE_PROTOCOL *, std::unique_ptr<OpenFile>> open_files_;
    std::vector<std::u16string> opened_names_;
    std::vector<uint64_t> read_requests_;
    unsigned bad_closes_ = 0;
    EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL device_path_from_text_{};
    std::vector<std::pair<std::u16string, std::vector<uint8_t>>> text_paths_;
    EFI_LOAD_FILE2_PROTOCOL load_file2_{};
    std::vector<uint8_t> initrd_path_;
    InitrdProvider initrd_;

    std::vector<std::u16string> output_calls_;
    std::deque<PendingKey> keys_;
    Event key_event_{};
    std::map<EFI_EVENT, Event> events_;
    uintptr_t next_event_ = 0x10000;
    uint64_t now_ = 0;
    bool exited_ = false;
    std::unique_ptr<FakeTcg2> tcg2_;
};

bool operator==(const EFI_GUID &a, const EFI_GUID &b);

#endif
