/*
 * Builds a fake firmware's surroundings for one boot, runs either the whole entry or only its last
 * stage, and reports how the run ended. The rig owns the loaded image, the options, the tree and
 * the properties table, and the firmware and loader get pointers into it, so it must outlive the
 * boot. SetVirtualAddressMap is routed through a recorder that finds the rig by a file-wide
 * pointer. The loader's globals are reset at both ends of a rig's life, so that one test's state
 * doesn't reach the next. The remaining helpers convert between bytes, trees, maps and 32-bit
 * addresses.
 */
#include "boot_rig.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "firmware/cpu_registers.h"
#include "boot/cpu_state_table.h"
#include "boot/install_fdt_and_exit.h"
#include "libfdt.h"
#include "firmware/loader_globals.h"
#include "firmware/memory_map.h"
#include "option_globals_reset.h"
#include "boot/uefi_image_entry.h"

// Region i of the first list goes with address i of the second. The first region's 16 pages end at
// 0x20010000; the second follows at 0x20011000, keeping the 0x1000 by which 0x8F201000 lies above
// a 64 KiB boundary. The third, 2 MiB long, starts on a 2 MiB boundary in both lists.
const std::vector<RuntimeRegion> RIG_RUNTIME_REGIONS = {{0x8F000000, 16}, {0x8F201000, 3}, {0x8F400000, 512}};
const std::vector<uint64_t> RIG_RUNTIME_VIRTUAL = {0x20000000, 0x20011000, 0x20200000};

namespace {

// The service is a plain function pointer without a context argument, so the recorder reaches its
// rig through this. A second live rig would take over the recordings, and its destructor would
// leave the first with null.
BootRig *live_rig = nullptr;
decltype(EFI_RUNTIME_SERVICES::SetVirtualAddressMap) firmware_set_virtual_address_map = nullptr;

EFI_STATUS record_virtual_address_map(UINTN size, UINTN desc_size, UINT32 version, EFI_MEMORY_DESCRIPTOR *map)
{
    // The descriptors are copied, so tests can read them after the loader's buffer is gone.
    // Recording comes before the forwarding, so a call that the firmware fails is recorded too.
    const auto *bytes = reinterpret_cast<const uint8_t *>(map);
    live_rig->virtual_map_calls.push_back({size, desc_size, version, {bytes, bytes + size}});
    return firmware_set_virtual_address_map(size, desc_size, version, map);
}

}  // namespace

BootRig::BootRig(FakeFirmware &firmware) : fw(firmware)
{
    reset_loader_state();
    system_table = fw.system_table();
    live_rig = this;

    // The arena is the map's only conventional memory; the runtime regions and the device page are
    // there for the loader to read from the map, not to allocate from.
    std::vector<MemoryRegion> regions = {
        {fw.arena_base(), fw.arena_size() / EFI_PAGE_SIZE, EfiConventionalMemory, EFI_MEMORY_WB}};
    for (const RuntimeRegion &r : RIG_RUNTIME_REGIONS)
        regions.push_back({r.start, r.pages, EfiRuntimeServicesData, EFI_MEMORY_RUNTIME | EFI_MEMORY_WB});
    regions.push_back({0x09000000, 1, EfiMemoryMappedIO, EFI_MEMORY_UC});
    fw.set_memory_map(regions);

    // The original must be saved before it is replaced; in the other order the recorder would call
    // itself without end.
    firmware_set_virtual_address_map = fw.runtime_services()->SetVirtualAddressMap;
    fw.runtime_services()->SetVirtualAddressMap = record_virtual_address_map;

    image_handle = fw.new_handle();
    loaded_image.Revision = 0x1000;
    loaded_image.SystemTable = fw.system_table();
    loaded_image.DeviceHandle = fw.new_handle();
    fw.install_protocol(image_handle, EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded_image);
    set_load_options(u"");
}

BootRig::~BootRig()
{
    live_rig = nullptr;
    reset_loader_state();
}

void BootRig::set_load_options(const std::u16string &text)
{
    // LoadOptions must point into the member, not into the argument, which may be a temporary. The
    // size is in bytes: the 29 characters of "console=ttyAMA0 root=/dev/vda" give 60, and an empty
    // text gives 2.
    load_options = text;
    loaded_image.LoadOptions = load_options.data();
    // As firmware passes a typed line: with its NUL.
    loaded_image.LoadOptionsSize = static_cast<uint32_t>((text.size() + 1) * 2);
}

void BootRig::install_firmware_tree(const char *name)
{
    install_firmware_tree_bytes(read_fixture(name));
}

void BootRig::install_firmware_tree_bytes(std::vector<uint8_t> blob)
{
    firmware_tree = std::move(blob);
    fw.install_table(EFI_DTB_TABLE_GUID, firmware_tree.data());
}

void BootRig::install_rt_properties(uint32_t supported)
{
    rt_properties = {1, sizeof(EFI_RT_PROPERTIES_TABLE), supported};
    fw.install_table(EFI_RT_PROPERTIES_TABLE_GUID, &rt_properties);
}

void BootRig::enable_secure_boot()
{
    constexpr uint32_t attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
    // Secure Boot counts as enabled only with both: SecureBoot at 1 and SetupMode at 0.
    fw.set_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, attributes, {1});
    fw.set_variable(u"SetupMode", EFI_GLOBAL_VARIABLE, attributes, {0});
}

BootResult BootRig::boot()
{
    BootResult result{};
    result.handed_over = ends_in_handover([&] { return uefi_image_entry(image_handle, fw.system_table()); },
                                          &result.status);
    result.handover = last_handover;
    return result;
}

BootResult BootRig::install_and_exit(const char *command_line, uint32_t kernel_destination)
{
    // The sequence's first step has made the CPU-state table by now.
    static cpu_state_table table;
    // Static, because cpu_state goes on pointing at the table after this call, until the next
    // reset. A table that the caller has already set is kept.
    if (cpu_state == nullptr)
        cpu_state = &table;
    BootResult result{};
    result.handed_over = ends_in_handover(
        [&] {
            return install_fdt_and_exit_boot_services(image_handle, &loaded_image, kernel_destination, command_line);
        },
        &result.status);
    result.handover = last_handover;
    return result;
}

void reset_loader_state()
{
    reset_option_globals();
    cpu_state = nullptr;
    // In order: CPSR, SCTLR, HSCTLR and ID_MMFR0. This is SVC mode (0x13) with the MMU on (bit 0
    // of SCTLR), and a low digit of 5 in ID_MMFR0, which passes the long-descriptor check.
    host_cpu_registers = {0x000001d3, 0x00c5187d, 0x30c50838, 0x10201105};
    last_handover = {};
    set_payload_unpacked_size(STAND_IN_UNPACKED_SIZE);
}

std::vector<uint8_t> read_fixture(const char *name)
{
    std::string path = std::string(FIXTURE_BLOB_DIR) + "/" + name + ".dtb";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing blob ends the whole test program, not just the current test.
        std::fprintf(stderr, "fixture missing: %s\n", path.c_str());
        std::abort();
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::vector<uint8_t>> tree_property(const void *tree, const char *path, const char *name)
{
    int node = fdt_path_offset(tree, path);
    if (node < 0)
        return std::nullopt;
    int length;
    const auto *value = static_cast<const uint8_t *>(fdt_getprop(tree, node, name, &length));
    if (value == nullptr)
        return std::nullopt;
    // A property without a value gives an empty vector, which differs from the nullopt of a
    // missing one.
    return std::vector<uint8_t>(value, value + length);
}

std::vector<uint8_t> be32_bytes(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

std::vector<uint8_t> be64_bytes(uint64_t value)
{
    std::vector<uint8_t> bytes = be32_bytes(static_cast<uint32_t>(value >> 32));
    std::vector<uint8_t> low = be32_bytes(static_cast<uint32_t>(value));
    bytes.insert(bytes.end(), low.begin(), low.end());
    return bytes;
}

std::vector<uint8_t> string_bytes(const std::string &text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

std::vector<EFI_MEMORY_DESCRIPTOR> map_descriptors(const void *record)
{
    const auto *map = static_cast<const boot_memory_map *>(record);
    std::vector<EFI_MEMORY_DESCRIPTOR> out;
    // The step is the map's own desc_size, since firmware may use descriptors longer than the
    // struct: with 48 and a 40-byte struct, the offsets are 0, 48, 96. A desc_size of zero would
    // never end the loop.
    for (uint32_t offset = 0; offset < map->map_size; offset += map->desc_size) {
        EFI_MEMORY_DESCRIPTOR d;
        std::memcpy(&d, map->descriptors + offset, sizeof(d));
        out.push_back(d);
    }
    return out;
}

uint32_t address_of(const void *p)
{
    // Keeps the low 32 bits only, so pointer_to gives the same pointer back only for memory below
    // 4 GiB.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

void *pointer_to(uint32_t address)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(address));
}
