/*
 * Plays the UEFI boot, runtime and console services in host memory, so that loader code can be
 * tested as an ordinary process. The service entries carry no instance argument: they find the
 * live object through current(), pass intercept(), which logs the call and may answer with an
 * injected status, and then work on that object's ledgers of pages, pool blocks, events,
 * protocols, tables and variables. Tests set up and inspect the same ledgers through the other
 * member functions. Time is virtual, counted in 100 ns units, and moves on in Stall and
 * WaitForEvent.
 */
#include "fake_firmware.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Set by the constructor and cleared by the destructor; this is how the service entries reach
// their object.
FakeFirmware *live_firmware = nullptr;

constexpr uint64_t PAGE = EFI_PAGE_SIZE;
constexpr uint64_t TWO_MIB = 2u << 20;
// The highest address a 32-bit platform's AllocateAnyPages hands out.
constexpr uint64_t ANY_PAGES_LIMIT = 0xFFFFFFFFu;

// Values from EfiMaxMemoryType up to 0x6fffffff are refused.
bool valid_memory_type(EFI_MEMORY_TYPE type)
{
    // OEM and OS-vendor types live in the top half of the range.
    return type < EfiMaxMemoryType || type >= 0x70000000u;
}

// Picks the length by the size of the code point and spreads its bits over 6-bit continuation
// bytes. U+20AC takes three bytes: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, that is E2 82 AC.
void append_utf8(std::string &out, uint32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

}  // namespace

// The structure's fields fill its 16 bytes without padding, so comparing bytes compares values.
bool operator==(const EFI_GUID &a, const EFI_GUID &b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points at a new
// service that lacks a name here.
const char *service_name(Service service)
{
    // clang-format off
    switch (service) {
    case Service::AllocatePages: return "AllocatePages";
    case Service::FreePages: return "FreePages";
    case Service::GetMemoryMap: return "GetMemoryMap";
    case Service::AllocatePool: return "AllocatePool";
    case Service::FreePool: return "FreePool";
    case Service::CreateEvent: return "CreateEvent";
    case Service::SetTimer: return "SetTimer";
    case Service::WaitForEvent: return "WaitForEvent";
    case Service::SignalEvent: return "SignalEvent";
    case Service::CloseEvent: return "CloseEvent";
    case Service::CheckEvent: return "CheckEvent";
    case Service::HandleProtocol: return "HandleProtocol";
    case Service::LocateHandle: return "LocateHandle";
    case Service::LocateDevicePath: return "LocateDevicePath";
    case Service::InstallConfigurationTable: return "InstallConfigurationTable";
    case Service::ExitBootServices: return "ExitBootServices";
    case Service::Stall: return "Stall";
    case Service::DisconnectController: return "DisconnectController";
    case Service::LocateProtocol: return "LocateProtocol";
    case Service::GetVariable: return "GetVariable";
    case Service::SetVariable: return "SetVariable";
    case Service::SetVirtualAddressMap: return "SetVirtualAddressMap";
    case Service::OutputString: return "OutputString";
    case Service::ReadKeyStroke: return "ReadKeyStroke";
    case Service::GetRNG: return "GetRNG";
    case Service::GetLocation: return "GetLocation";
    case Service::PciRead: return "PciRead";
    case Service::PciWrite: return "PciWrite";
    case Service::GetMemoryAttributes: return "GetMemoryAttributes";
    case Service::SetMemoryAttributes: return "SetMemoryAttributes";
    case Service::ClearMemoryAttributes: return "ClearMemoryAttributes";
    case Service::GetEventLog: return "GetEventLog";
    case Service::HashLogExtendEvent: return "HashLogExtendEvent";
    case Service::OpenVolume: return "OpenVolume";
    case Service::FileOpen: return "FileOpen";
    case Service::FileClose: return "FileClose";
    case Service::FileRead: return "FileRead";
    case Service::FileGetInfo: return "FileGetInfo";
    case Service::ConvertTextToDevicePath: return "ConvertTextToDevicePath";
    case Service::LoadFile: return "LoadFile";
    case Service::QueryMode: return "QueryMode";
    case Service::SetMode: return "SetMode";
    case Service::Count: break;
    }
    // clang-format on
    return "?";
}

// Maps the arena, describes it as one free region and wires the tables. The tables point at
// members of this object, so it must stay at its address while the loader holds the system table.
FakeFirmware::FakeFirmware(uint32_t arena_size)
{
    if (live_firmware != nullptr) {
        std::fprintf(stderr, "FakeFirmware: only one instance may live at a time\n");
        std::abort();
    }
    live_firmware = this;

    // 2 MiB-aligned, so that tests place blocks at known offsets within
    // 2 MiB. Pages are only touched when the loader uses them.
    arena_mapping_size_ = arena_size + TWO_MIB;
    arena_mapping_ = mmap(nullptr, arena_mapping_size_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (arena_mapping_ == MAP_FAILED) {
        std::perror("FakeFirmware: mmap");
        std::abort();
    }
    // Rounds up to the next 2 MiB boundary: a mapping at 0x40101000 gives a base of 0x40200000.
    // The extra 2 MiB in the mapping's size pay for the bytes skipped, so the whole arena still
    // fits behind the base.
    arena_base_ = (reinterpret_cast<uintptr_t>(arena_mapping_) + TWO_MIB - 1) & ~(TWO_MIB - 1);
    arena_size_ = arena_size;
    regions_ = {{arena_base_, arena_size / PAGE, EfiConventionalMemory, EFI_MEMORY_WB}};

    static const CHAR16 vendor[] = u"Vorna test firmware";
    // The revision has the major number in the upper half and the minor one in the lower: 2 and 70
    // stand for UEFI 2.7.
    system_table_.Hdr = {EFI_SYSTEM_TABLE_SIGNATURE, (2u << 16) | 70, sizeof(EFI_SYSTEM_TABLE), 0, 0};
    system_table_.FirmwareVendor = const_cast<CHAR16 *>(vendor);
    system_table_.FirmwareRevision = 0x10000;
    system_table_.ConsoleInHandle = new_handle();
    system_table_.ConIn = &con_in_;
    system_table_.ConsoleOutHandle = new_handle();
    system_table_.ConOut = &con_out_;
    // Standard error shares the console's handle and protocol, so both streams end up in the same
    // output log.
    system_table_.StandardErrorHandle = system_table_.ConsoleOutHandle;
    system_table_.StdErr = &con_out_;
    system_table_.RuntimeServices = &runtime_services_;
    system_table_.BootServices = &boot_services_;
    sync_tables();

    boot_services_.Hdr = {EFI_BOOT_SERVICES_SIGNATURE, (2u << 16) | 70, sizeof(EFI_BOOT_SERVICES), 0, 0};
    boot_services_.AllocatePages = allocate_pages;
    boot_services_.FreePages = free_pages;
    boot_services_.GetMemoryMap = get_memory_map;
    boot_services_.AllocatePool = allocate_pool;
    boot_services_.FreePool = free_pool;
    boot_services_.CreateEvent = create_event;
    boot_services_.SetTimer = set_timer;
    boot_services_.WaitForEvent = wait_for_event;
    boot_services_.SignalEvent = signal_event;
    boot_services_.CloseEvent = close_event;
    boot_services_.CheckEvent = check_event;
    boot_services_.HandleProtocol = handle_protocol;
    boot_services_.LocateHandle = locate_handle;
    boot_services_.LocateDevicePath = locate_device_path;
    boot_services_.InstallConfigurationTable = install_configuration_table;
    boot_services_.ExitBootServices = exit_boot_services;
    boot_services_.Stall = stall;
    boot_services_.DisconnectController = disconnect_controller;
    boot_services_.LocateProtocol = locate_protocol;

    runtime_services_.Hdr = {EFI_RUNTIME_SERVICES_SIGNATURE, (2u << 16) | 70, sizeof(EFI_RUNTIME_SERVICES), 0, 0};
    runtime_services_.GetVariable = get_variable;
    runtime_services_.SetVariable = set_variable_entry;
    runtime_services_.SetVirtualAddressMap = set_virtual_address_map;

    con_out_.OutputString = output_string;
    con_out_.Mode = &con_out_mode_;
    con_in_.ReadKeyStroke = read_key_stroke;
    con_in_.WaitForKey = &key_event_;
}

// Frees the pool blocks that were never given back, then unmaps the arena. Clearing the pointer
// comes last and lets the next test create its own instance.
FakeFirmware::~FakeFirmware()
{
    for (auto &[block, info] : pool_)
        std::free(const_cast<void *>(block));
    munmap(arena_mapping_, arena_mapping_size_);
    live_firmware = nullptr;
}

// Aborts rather than returning an error, since a call with no firmware alive means a table
// outlived its object.
FakeFirmware &FakeFirmware::current()
{
    if (live_firmware == nullptr) {
        std::fprintf(stderr, "FakeFirmware: a firmware service was called with no firmware alive\n");
        std::abort();
    }
    return *live_firmware;
}

// --- fault injection ---------------------------------------------------------

void FakeFirmware::fail_call(Service service, unsigned nth, EFI_STATUS status)
{
    // Here nth counts the calls of this one service, starting at 1; 0 never matches.
    faults_.push_back({false, service, nth, status});
}

void FakeFirmware::fail_nth_call(unsigned nth, EFI_STATUS status)
{
    // Here nth counts the calls of all services together. Count only fills the service field,
    // which such a rule does not look at.
    faults_.push_back({true, Service::Count, nth, status});
}

// Calls that were answered with an injected failure are included.
unsigned FakeFirmware::call_count(Service service) const
{
    return per_service_[static_cast<int>(service)];
}

// The call is logged and counted before the rules are searched, so a failed call still uses up its
// number. Rules stay in the list, but a counter passes a number once, so a rule does not fire
// again on a retry. If two rules fit the same call, the one added first decides.
std::optional<EFI_STATUS> FakeFirmware::intercept(Service service)
{
    calls_.push_back(service);
    unsigned overall = static_cast<unsigned>(calls_.size());
    unsigned nth = ++per_service_[static_cast<int>(service)];
    for (const FaultRule &rule : faults_) {
        // With rules for "second AllocatePool" and "fifth call overall", the first looks at nth
        // and the second at overall.
        if (rule.any_service ? rule.nth == overall : rule.service == service && rule.nth == nth)
            return rule.status;
    }
    return std::nullopt;
}

// --- memory ------------------------------------------------------------------

void FakeFirmware::set_memory_map(std::vector<MemoryRegion> regions)
{
    // Only the description changes: recorded page runs stay, and no memory is mapped behind the
    // new regions.
    regions_ = std::move(regions);
    map_changed();
}

// Computed afresh from the regions and the allocated runs. A conventional region of 16 pages at
// 0x100000 with a run of 4 pages at 0x104000 gives three descriptors: 4 free pages, the 4 of the
// run with its own type, and 8 free pages from 0x108000. Neighbouring runs are not merged.
std::vector<EFI_MEMORY_DESCRIPTOR> FakeFirmware::memory_map() const
{
    std::vector<EFI_MEMORY_DESCRIPTOR> map;
    auto emit = [&](uint64_t start, uint64_t end, uint32_t type, uint64_t attribute) {
        map.push_back({type, start, 0, (end - start) / PAGE, attribute});
    };
    for (const MemoryRegion &region : regions_) {
        uint64_t end = region.start + region.pages * PAGE;
        // Regions of other types are reported whole, since pages are handed out from conventional
        // memory alone.
        if (region.type != EfiConventionalMemory) {
            emit(region.start, end, region.type, region.attribute);
            continue;
        }
        // Allocated runs split the conventional region, in address order.
        uint64_t cursor = region.start;
        // pages_ is ordered by start address; the cursor relies on that to find the gaps between
        // runs in one pass.
        for (const auto &[start, run] : pages_) {
            uint64_t run_end = run.start + run.pages * PAGE;
            if (run_end <= region.start || run.start >= end)
                continue;
            // A run may reach beyond the region, for instance after the regions were replaced, so
            // it is clipped to it.
            uint64_t from = std::max(run.start, region.start);
            uint64_t to = std::min(run_end, end);
            if (from > cursor)
                emit(cursor, from, EfiConventionalMemory, region.attribute);
            emit(from, to, run.type, region.attribute);
            cursor = to;
        }
        if (cursor < end)
            emit(cursor, end, EfiConventionalMemory, region.attribute);
    }
    return map;
}

// The range must lie within a single conventional region; one that spans two adjoining regions
// counts as not free. Ends are exclusive, so a run that stops exactly at start does not collide.
bool FakeFirmware::pages_free(uint64_t start, uint64_t pages) const
{
    uint64_t end = start + pages * PAGE;
    bool inside = std::any_of(regions_.begin(), regions_.end(), [&](const MemoryRegion &region) {
        return region.type == EfiConventionalMemory && region.start <= start &&
               end <= region.start + region.pages * PAGE;
    });
    if (!inside)
        return false;
    for (const auto &[run_start, run] : pages_) {
        if (run.start < end && run.start + run.pages * PAGE > start)
            return false;
    }
    return true;
}

// Top-down, as common firmware allocates: the highest free place that ends
// at or below limit.
std::optional<uint64_t> FakeFirmware::highest_free(uint64_t pages, uint64_t limit) const
{
    uint64_t bytes = pages * PAGE;
    // The limit names the last usable byte, so adding 1 makes it an exclusive end, which is then
    // rounded down to a page: 0x12345678 gives 0x12345000. The min keeps the addition from
    // wrapping for a limit of UINT64_MAX.
    uint64_t top_limit = (std::min<uint64_t>(limit, UINT64_MAX - PAGE) + 1) & ~(PAGE - 1);
    std::optional<uint64_t> best;
    for (const MemoryRegion &region : regions_) {
        if (region.type != EfiConventionalMemory)
            continue;
        // The free spans of the region: between the allocated runs.
        uint64_t region_end = region.start + region.pages * PAGE;
        std::vector<std::pair<uint64_t, uint64_t>> spans;
        uint64_t cursor = region.start;
        for (const auto &[start, run] : pages_) {
            uint64_t run_end = run.start + run.pages * PAGE;
            if (run_end <= region.start || run.start >= region_end)
                continue;
            if (run.start > cursor)
                spans.push_back({cursor, run.start});
            // The max keeps the cursor from moving back if runs should overlap.
            cursor = std::max(cursor, run_end);
        }
        if (cursor < region_end)
            spans.push_back({cursor, region_end});
        for (auto [from, to] : spans) {
            uint64_t top = std::min(to, top_limit);
            // The first test must come before the subtraction, which is unsigned and would wrap to
            // a huge size for a span that starts above the limit.
            if (top < from || top - from < bytes)
                continue;
            // The block goes to the top end of the span. Regions need not be sorted, so every
            // candidate is compared with the best so far.
            uint64_t place = top - bytes;
            if (!best || place > *best)
                best = place;
        }
    }
    return best;
}

// The meaning of *memory on entry depends on the type: the exact address, the highest allowed
// address, or nothing for AllocateAnyPages. On success it receives the start of the block; on
// failure it is left as it was.
EFI_STATUS FakeFirmware::allocate_pages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                        EFI_PHYSICAL_ADDRESS *memory)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::AllocatePages))
        return *status;
    if (memory == nullptr || !valid_memory_type(memory_type) || pages == 0)
        return EFI_INVALID_PARAMETER;

    uint64_t start;
    switch (type) {
    case AllocateAddress:
        start = *memory;
        // An unaligned address gets the same answer as an occupied one.
        if ((start & (PAGE - 1)) != 0 || !fw.pages_free(start, pages))
            return EFI_NOT_FOUND;
        break;
    case AllocateMaxAddress:
    case AllocateAnyPages: {
        auto place = fw.highest_free(pages, type == AllocateMaxAddress ? *memory : ANY_PAGES_LIMIT);
        if (!place)
            return EFI_OUT_OF_RESOURCES;
        start = *place;
        break;
    }
    default:
        return EFI_INVALID_PARAMETER;
    }
    // The start address is the key. The range was just found free, so no existing run can have
    // this key.
    fw.pages_[start] = {start, pages, memory_type};
    *memory = start;
    fw.map_changed();
    return EFI_SUCCESS;
}

// The range need not match an earlier allocation: it may be part of a run or cover several
// adjoining ones. It is checked completely before anything is removed, so a refused call leaves
// the ledger unchanged.
EFI_STATUS FakeFirmware::free_pages(EFI_PHYSICAL_ADDRESS memory, UINTN pages)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::FreePages))
        return *status;
    if ((memory & (PAGE - 1)) != 0 || pages == 0)
        return EFI_INVALID_PARAMETER;
    uint64_t end = memory + uint64_t{pages} * PAGE;

    // Every page of the range must be allocated, by one call or several.
    for (uint64_t cursor = memory; cursor < end;) {
        // upper_bound finds the first run that starts after the cursor, so the run before it is
        // the only one that can contain the cursor.
        auto it = fw.pages_.upper_bound(cursor);
        if (it == fw.pages_.begin())
            return EFI_NOT_FOUND;
        --it;
        uint64_t run_end = it->second.start + it->second.pages * PAGE;
        // The nearest run ends before the cursor, so this page is not allocated.
        if (run_end <= cursor)
            return EFI_NOT_FOUND;
        cursor = run_end;
    }

    // Cut the range out of the runs, keeping what lies outside it.
    std::vector<PageRun> keep;
    for (auto it = fw.pages_.begin(); it != fw.pages_.end();) {
        PageRun run = it->second;
        uint64_t run_end = run.start + run.pages * PAGE;
        if (run_end <= memory || run.start >= end) {
            ++it;
            continue;
        }
        // Freeing 2 pages at 0x103000 out of a run of 8 at 0x100000 leaves two pieces: 3 pages at
        // 0x100000 and 3 at 0x105000. Both keep the memory type of the run.
        if (run.start < memory)
            keep.push_back({run.start, (memory - run.start) / PAGE, run.type});
        if (run_end > end)
            keep.push_back({end, (run_end - end) / PAGE, run.type});
        it = fw.pages_.erase(it);
    }
    for (const PageRun &run : keep)
        fw.pages_[run.start] = run;
    // Overwrites the freed pages so that a loader still reading them sees the fill and not its old
    // data. Ranges outside the arena are left alone, because a map set by a test may describe
    // addresses with no memory behind them.
    if (memory >= fw.arena_base_ && end <= fw.arena_base_ + fw.arena_size_)
        std::memset(reinterpret_cast<void *>(static_cast<uintptr_t>(memory)), FREED_PAGE_FILL, end - memory);
    fw.map_changed();
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::get_memory_map(UINTN *size, EFI_MEMORY_DESCRIPTOR *map, UINTN *key, UINTN *desc_size,
                                        UINT32 *desc_version)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::GetMemoryMap))
        return *status;
    if (size == nullptr)
        return EFI_INVALID_PARAMETER;
    std::vector<EFI_MEMORY_DESCRIPTOR> descriptors = fw.memory_map();
    // Counted with the firmware's own descriptor size, not sizeof, because callers must step
    // through the map by the size they are told.
    UINTN needed = static_cast<UINTN>(descriptors.size()) * fw.descriptor_size_;
    // Size and version are given before the buffer is checked, so a first call with too small a
    // buffer already learns them.
    if (desc_size != nullptr)
        *desc_size = fw.descriptor_size_;
    if (desc_version != nullptr)
        *desc_version = EFI_MEMORY_DESCRIPTOR_VERSION;
    if (*size < needed) {
        *size = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    // Checked after the size, so the usual first call with size 0 and no buffer gets
    // EFI_BUFFER_TOO_SMALL and the size needed. The key is delivered only together with a complete
    // map.
    if (map == nullptr || key == nullptr)
        return EFI_INVALID_PARAMETER;
    auto *out = reinterpret_cast<uint8_t *>(map);
    for (size_t i = 0; i < descriptors.size(); i++) {
        // The bytes behind the structure are the firmware's; fill them so
        // that a reader stepping by the wrong size sees garbage.
        std::memset(out + i * fw.descriptor_size_, 0xEE, fw.descriptor_size_);
        std::memcpy(out + i * fw.descriptor_size_, &descriptors[i], sizeof(EFI_MEMORY_DESCRIPTOR));
    }
    *size = needed;
    *key = fw.map_key_;
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::allocate_pool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::AllocatePool))
        return *status;
    if (buffer == nullptr || !valid_memory_type(type))
        return EFI_INVALID_PARAMETER;
    // A request for 0 bytes still gets a block of its own, whose address can be looked up when it
    // is freed.
    void *block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr)
        return EFI_OUT_OF_RESOURCES;
    // Filled with a pattern so that a loader relying on zeroed pool memory is noticed.
    std::memset(block, POOL_FILL, size);
    // The size and type are kept for FreePool, which is given nothing but the address.
    fw.pool_[block] = {size, type};
    *buffer = block;
    fw.map_changed();
    return EFI_SUCCESS;
}

// Pool memory the firmware hands out on its own account (a converted
// device path, a queried mode's information): in the ledger, but no
// AllocatePool call of the loader.
void *FakeFirmware::firmware_pool(uint32_t size)
{
    // The block comes from malloc like those of AllocatePool, so the loader can return it through
    // FreePool. Running out of host memory aborts, since the caller has no status to pass on.
    void *block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr)
        std::abort();
    pool_[block] = {size, EfiBootServicesData};
    return block;
}

EFI_STATUS FakeFirmware::free_pool(VOID *buffer)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::FreePool))
        return *status;
    auto it = fw.pool_.find(buffer);
    // An address that is not in the ledger, such as one already freed, is counted and refused;
    // handing it to free() would corrupt the host's heap.
    if (it == fw.pool_.end()) {
        fw.bad_frees_++;
        return EFI_INVALID_PARAMETER;
    }
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    // The contents are copied before the block goes, so that a test can look at what it held when
    // it was freed.
    fw.freed_pool_.push_back({buffer, it->second.type, std::vector<uint8_t>(bytes, bytes + it->second.size)});
    std::free(buffer);
    fw.pool_.erase(it);
    fw.map_changed();
    return EFI_SUCCESS;
}

// --- events and time ----------------------------------------------------------

bool FakeFirmware::key_ready() const
{
    // Only the front key is looked at, so a key due later holds back those queued behind it.
    return !keys_.empty() && keys_.front().at <= now_;
}

// A pure query that consumes nothing. The key event is recognised by its address and is not in
// events_; for other events at() throws if the handle is unknown, so callers check it first.
bool FakeFirmware::event_ready(EFI_EVENT event) const
{
    if (event == &key_event_)
        return key_ready();
    const Event &e = events_.at(event);
    return e.signalled || (e.timer_armed && e.deadline <= now_);
}

EFI_STATUS FakeFirmware::create_event(UINT32 type, EFI_TPL, EFI_EVENT_NOTIFY notify, VOID *, EFI_EVENT *event)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::CreateEvent))
        return *status;
    // A notify function is demanded for the notify types but not stored, so signalling such an
    // event runs no callback here.
    if (event == nullptr || ((type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) != 0 && notify == nullptr))
        return EFI_INVALID_PARAMETER;
    // The handle is a running number dressed as a pointer. Numbers are not reused, so a closed
    // event's handle stays unknown.
    EFI_EVENT handle = reinterpret_cast<EFI_EVENT>(fw.next_event_);
    fw.next_event_ += 0x10;
    fw.events_[handle] = {type, false, 0, 0, false};
    *event = handle;
    return EFI_SUCCESS;
}

// Arming again replaces the earlier deadline and period. Cancelling stops the timer but does not
// clear a signal already set.
EFI_STATUS FakeFirmware::set_timer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::SetTimer))
        return *status;
    auto it = fw.events_.find(event);
    if (it == fw.events_.end() || (it->second.type & EVT_TIMER) == 0)
        return EFI_INVALID_PARAMETER;
    Event &e = it->second;
    switch (type) {
    case TimerCancel:
        e.timer_armed = false;
        return EFI_SUCCESS;
    case TimerRelative:
    case TimerPeriodic:
        e.timer_armed = true;
        e.deadline = fw.now_ + trigger;
        // A period of 0 marks a one-shot timer, so a periodic timer with trigger 0 also fires just
        // once.
        e.period = type == TimerPeriodic ? trigger : 0;
        return EFI_SUCCESS;
    }
    return EFI_INVALID_PARAMETER;
}

// Virtual time jumps to the next moment at which one of the events can be
// signalled; a wait that nothing can ever end answers EFI_UNSUPPORTED.
EFI_STATUS FakeFirmware::wait_for_event(UINTN count, EFI_EVENT *events, UINTN *index)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::WaitForEvent))
        return *status;
    if (count == 0 || events == nullptr || index == nullptr)
        return EFI_INVALID_PARAMETER;
    // All handles are checked before the wait starts, so the lookups with at() below cannot fail.
    for (UINTN i = 0; i < count; i++) {
        if (events[i] != &fw.key_event_ && fw.events_.count(events[i]) == 0)
            return EFI_INVALID_PARAMETER;
    }
    for (;;) {
        // If several events are ready, the lowest index is reported and the others stay ready for
        // the next wait.
        for (UINTN i = 0; i < count; i++) {
            if (!fw.event_ready(events[i]))
                continue;
            *index = i;
            if (events[i] != &fw.key_event_) {
                Event &e = fw.events_.at(events[i]);
                // Reporting an event consumes its signal, and an expired timer with it. The key
                // event is not cleared here: it stays ready until the key is read.
                e.signalled = false;
                if (e.timer_armed && e.deadline <= fw.now_) {
                    // The next deadline follows from the last one, not from the current time, so
                    // missed periods are delivered one by one. With a period of 100, a deadline of
                    // 100 and the time at 350, the deadlines 200 and 300 are already due and 400
                    // is the first to wait for.
                    if (e.period != 0)
                        e.deadline += e.period;
                    else
                        e.timer_armed = false;
                }
            }
            return EFI_SUCCESS;
        }
        // Nothing is ready, so look for the earliest moment at which that changes: the arrival of
        // the front key or the deadline of an armed timer. An event that only SignalEvent could
        // set adds no moment.
        std::optional<uint64_t> next;
        for (UINTN i = 0; i < count; i++) {
            std::optional<uint64_t> when;
            if (events[i] == &fw.key_event_) {
                if (!fw.keys_.empty())
                    when = fw.keys_.front().at;
            } else if (const Event &e = fw.events_.at(events[i]); e.timer_armed) {
                when = e.deadline;
            }
            if (when && (!next || *when < *next))
                next = when;
        }
        if (!next)
            return EFI_UNSUPPORTED;
        // The moment found lies ahead, and once time has reached it the next pass finds the event
        // ready and returns.
        fw.now_ = std::max(fw.now_, *next);
    }
}

// The signal stays set until a wait reports the event; signalling twice before that counts once.
EFI_STATUS FakeFirmware::signal_event(EFI_EVENT event)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::SignalEvent))
        return *status;
    auto it = fw.events_.find(event);
    if (it == fw.events_.end())
        return EFI_INVALID_PARAMETER;
    it->second.signalled = true;
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::close_event(EFI_EVENT event)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::CloseEvent))
        return *status;
    // The key event is not in the ledger, so an attempt to close it is refused like an unknown
    // handle.
    if (fw.events_.erase(event) == 0)
        return EFI_INVALID_PARAMETER;
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::check_event(EFI_EVENT event)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::CheckEvent))
        return *status;
    // Refuses unknown handles before event_ready looks them up.
    if (event != &fw.key_event_ && fw.events_.count(event) == 0)
        return EFI_INVALID_PARAMETER;
    return fw.event_ready(event) ? EFI_SUCCESS : EFI_NOT_READY;
}

EFI_STATUS FakeFirmware::stall(UINTN microseconds)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::Stall))
        return *status;
    // Microseconds become 100 ns units: a stall of 50 adds 500. Widening first keeps the product
    // from overflowing a 32-bit UINTN. Timers and keys that fall due in the meantime are ready
    // afterwards.
    fw.now_ += uint64_t{microseconds} * 10;
    return EFI_SUCCESS;
}

// --- protocols and handles ----------------------------------------------------

EFI_HANDLE FakeFirmware::new_handle()
{
    // Handles are running numbers to be compared, not addresses to be read through.
    EFI_HANDLE handle = reinterpret_cast<EFI_HANDLE>(next_handle_);
    next_handle_ += 0x10;
    return handle;
}

// Stores the interface pointer as given, so the object behind it must live as long as it is in
// use. Duplicates are not refused; the lookups below return the entry installed first.
void FakeFirmware::install_protocol(EFI_HANDLE handle, const EFI_GUID &guid, void *interface)
{
    protocols_.push_back({handle, guid, interface});
}

EFI_STATUS FakeFirmware::handle_protocol(EFI_HANDLE handle, const EFI_GUID *guid, VOID **interface)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::HandleProtocol))
        return *status;
    if (guid == nullptr || interface == nullptr)
        return EFI_INVALID_PARAMETER;
    for (const Protocol &p : fw.protocols_) {
        if (p.handle == handle && p.guid == *guid) {
            *interface = p.interface;
            return EFI_SUCCESS;
        }
    }
    // An unknown handle and a known one without the protocol get the same answer.
    return EFI_UNSUPPORTED;
}

EFI_STATUS FakeFirmware::locate_protocol(const EFI_GUID *guid, VOID *, VOID **interface)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::LocateProtocol))
        return *status;
    if (guid == nullptr || interface == nullptr)
        return EFI_INVALID_PARAMETER;
    for (const Protocol &p : fw.protocols_) {
        if (p.guid == *guid) {
            *interface = p.interface;
            return EFI_SUCCESS;
        }
    }
    *interface = nullptr;
    return EFI_NOT_FOUND;
}

EFI_STATUS FakeFirmware::locate_handle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *guid, VOID *, UINTN *size,
                                       EFI_HANDLE *buffer)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::LocateHandle))
        return *status;
    if (size == nullptr || (type == ByProtocol && guid == nullptr))
        return EFI_INVALID_PARAMETER;
    if (type != AllHandles && type != ByProtocol)
        return EFI_UNSUPPORTED;
    // A handle with several protocols has several entries; the search keeps it once, in order of
    // installation.
    std::vector<EFI_HANDLE> handles;
    for (const Protocol &p : fw.protocols_) {
        if ((type == AllHandles || p.guid == *guid) &&
            std::find(handles.begin(), handles.end(), p.handle) == handles.end())
            handles.push_back(p.handle);
    }
    if (handles.empty())
        return EFI_NOT_FOUND;
    UINTN needed = static_cast<UINTN>(handles.size() * sizeof(EFI_HANDLE));
    // The size check comes before the buffer check, so a caller may ask for the size with 0 and no
    // buffer.
    if (*size < needed) {
        *size = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    if (buffer == nullptr)
        return EFI_INVALID_PARAMETER;
    std::copy(handles.begin(), handles.end(), buffer);
    *size = needed;
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::disconnect_controller(EFI_HANDLE controller, EFI_HANDLE, EFI_HANDLE)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::DisconnectController))
        return *status;
    // Only recorded, for a test to check; the controller's protocols stay installed.
    fw.disconnected_.push_back(controller);
    return EFI_SUCCESS;
}

// --- configuration tables -----------------------------------------------------

void FakeFirmware::sync_tables()
{
    // The system table points into the vector's storage, which can move when an entry is added.
    // Every change of tables_ must therefore be followed by this call.
    system_table_.NumberOfTableEntries = static_cast<UINTN>(tables_.size());
    system_table_.ConfigurationTable = tables_.empty() ? nullptr : tables_.data();
}

// The test's way in: it passes no fault rule and counts as no service call. A known GUID keeps its
// position, and a null table is stored as an entry, not taken as a removal.
void FakeFirmware::install_table(const EFI_GUID &guid, void *table)
{
    auto it = std::find_if(tables_.begin(), tables_.end(),
                           [&](const EFI_CONFIGURATION_TABLE &entry) { return entry.VendorGuid == guid; });
    if (it != tables_.end())
        it->VendorTable = table;
    else
        tables_.push_back({guid, table});
    sync_tables();
}

void FakeFirmware::set_raw_tables(std::vector<EFI_CONFIGURATION_TABLE> entries)
{
    // Taken as given, so a test can present duplicate GUIDs or null pointers.
    tables_ = std::move(entries);
    sync_tables();
}

void *FakeFirmware::table(const EFI_GUID &guid) const
{
    for (const EFI_CONFIGURATION_TABLE &entry : tables_) {
        if (entry.VendorGuid == guid)
            return entry.VendorTable;
    }
    return nullptr;
}

EFI_STATUS FakeFirmware::install_configuration_table(const EFI_GUID *guid, VOID *table)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::InstallConfigurationTable))
        return *status;
    if (guid == nullptr)
        return EFI_INVALID_PARAMETER;
    auto it = std::find_if(fw.tables_.begin(), fw.tables_.end(),
                           [&](const EFI_CONFIGURATION_TABLE &entry) { return entry.VendorGuid == *guid; });
    if (it != fw.tables_.end()) {
        // A null table removes the entry, and one for a GUID that is not there answers
        // EFI_NOT_FOUND.
        if (table != nullptr)
            it->VendorTable = table;
        else
            fw.tables_.erase(it);
    } else {
        if (table == nullptr)
            return EFI_NOT_FOUND;
        fw.tables_.push_back({*guid, table});
    }
    fw.sync_tables();
    fw.map_changed();
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::exit_boot_services(EFI_HANDLE, UINTN key)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::ExitBootServices))
        return *status;
    // The key must be the one of the current map; a refused call leaves exited_ unset, so the
    // loader can fetch the map again and retry.
    if (key != fw.map_key_)
        return EFI_INVALID_PARAMETER;
    fw.exited_ = true;
    return EFI_SUCCESS;
}

// --- variables ------------------------------------------------------------------

void FakeFirmware::set_variable(const std::u16string &name, const EFI_GUID &guid, uint32_t attributes,
                                std::vector<uint8_t> data)
{
    // Name and GUID together identify a variable. An existing one is replaced as a whole,
    // attributes included.
    for (Variable &v : variables_) {
        if (v.name == name && v.guid == guid) {
            v.attributes = attributes;
            v.data = std::move(data);
            return;
        }
    }
    variables_.push_back({name, guid, attributes, std::move(data)});
}

// The pointer refers into variables_ and holds only until a variable is added or removed.
const Variable *FakeFirmware::variable(const std::u16string &name, const EFI_GUID &guid) const
{
    for (const Variable &v : variables_) {
        if (v.name == name && v.guid == guid)
            return &v;
    }
    return nullptr;
}

EFI_STATUS FakeFirmware::get_variable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size,
                                      VOID *data)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::GetVariable))
        return *status;
    if (name == nullptr || guid == nullptr || size == nullptr)
        return EFI_INVALID_PARAMETER;
    // Logged before the lookup, so reads of variables that do not exist are visible to tests as
    // well.
    fw.variable_reads_.push_back(name);
    const Variable *v = fw.variable(name, *guid);
    if (v == nullptr)
        return EFI_NOT_FOUND;
    UINTN needed = static_cast<UINTN>(v->data.size());
    if (*size < needed) {
        *size = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    // A null buffer is accepted for an empty variable, which has nothing to copy.
    if (data == nullptr && needed != 0)
        return EFI_INVALID_PARAMETER;
    std::copy(v->data.begin(), v->data.end(), static_cast<uint8_t *>(data));
    *size = needed;
    if (attributes != nullptr)
        *attributes = v->attributes;
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::set_variable_entry(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                                            const VOID *data)
{
    FakeFirmware &fw = current();
    // Logged ahead of the fault rules and parameter checks, so attempts that fail are recorded
    // too. A null name is logged as an empty one.
    fw.variable_writes_.push_back({name != nullptr ? std::u16string(name) : u"", attributes, size});
    if (auto status = fw.intercept(Service::SetVariable))
        return *status;
    if (name == nullptr || guid == nullptr || (size != 0 && data == nullptr))
        return EFI_INVALID_PARAMETER;
    std::u16string key(name);
    // Size 0 or attributes 0 deletes the variable, and deleting one that does not exist answers
    // EFI_NOT_FOUND.
    if (size == 0 || attributes == 0) {
        auto it = std::find_if(fw.variables_.begin(), fw.variables_.end(),
                               [&](const Variable &v) { return v.name == key && v.guid == *guid; });
        if (it == fw.variables_.end())
            return EFI_NOT_FOUND;
        fw.variables_.erase(it);
        return EFI_SUCCESS;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    fw.set_variable(key, *guid, attributes, std::vector<uint8_t>(bytes, bytes + size));
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::set_virtual_address_map(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::SetVirtualAddressMap))
        return *status;
    // Accepts any map and relocates nothing; what a test can see is that the call was made.
    return EFI_SUCCESS;
}

// --- console ------------------------------------------------------------------

EFI_STATUS FakeFirmware::output_string(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *text)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::OutputString))
        return *status;
    if (text == nullptr)
        return EFI_INVALID_PARAMETER;
    // One entry per call, so that tests can tell how the text was divided.
    fw.output_calls_.push_back(text);
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::read_key_stroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, EFI_INPUT_KEY *key)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::ReadKeyStroke))
        return *status;
    if (key == nullptr)
        return EFI_INVALID_PARAMETER;
    // A key queued for a later time is not given out early, even though it is already in the
    // queue.
    if (!fw.key_ready())
        return EFI_NOT_READY;
    *key = fw.keys_.front().key;
    fw.keys_.pop_front();
    return EFI_SUCCESS;
}

void FakeFirmware::queue_key(EFI_INPUT_KEY key, uint64_t at_microseconds)
{
    // Converted to the clock's 100 ns units. Keys should be queued in order of time, since
    // readiness depends on the front one.
    keys_.push_back({at_microseconds * 10, key});
}

// Joins the calls before any decoding, so a surrogate pair split over two calls still comes
// together.
std::u16string FakeFirmware::console_units() const
{
    std::u16string all;
    for (const std::u16string &call : output_calls_)
        all += call;
    return all;
}

std::string FakeFirmware::console_text() const
{
    std::u16string units = console_units();
    std::string text;
    for (size_t i = 0; i < units.size(); i++) {
        uint32_t unit = units[i];
        // A high surrogate followed by a low one forms a single code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The bounds test comes first so that a high
        // surrogate at the very end does not read past the text.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            i++;
        } else {
            // A surrogate without its partner is encoded on its own as three bytes, so it stays
            // visible in the text.
            append_utf8(text, unit);
        }
    }
    return text;
}
