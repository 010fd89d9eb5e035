// install_fdt_and_exit_boot_services from the runtime map to the hand-over:
// the exit with its retry, the callback's map facts in the tree, the
// runtime virtual map, and what each failure releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "options/boot_option_flags.h"
#include "boot_rig.h"
#include "device_tree/device_tree.h"
#include "device_tree/fdt32_ld.h"
#include "libfdt.h"
#include "firmware/memory_map.h"

namespace {

const std::string EXIT_FAILED = "EFI stub: ERROR: Exit boot services failed.\r\n";
const std::string STAGE_FAILED = "EFI stub: ERROR: Failed to update FDT and exit boot services\r\n";
const std::string SOURCE_MESSAGES =
    "EFI stub: Using DTB from configuration table\r\nEFI stub: Exiting boot services...\r\n";

// Stand-ins in front of the fake's entries, for the firmware's own changes
// to the memory map at awkward moments.
FakeFirmware *firmware = nullptr;
decltype(EFI_BOOT_SERVICES::ExitBootServices) firmware_exit = nullptr;
decltype(EFI_BOOT_SERVICES::AllocatePages) firmware_allocate_pages = nullptr;
unsigned stale_exits = 0;    // exits that find the map changed under them
unsigned added_runtime = 0;  // runtime regions that appear after the probe

// The firmware allocates a page of its own just before it checks the key,
// so the key the loader hands over is stale, truly.
EFI_STATUS exit_after_map_change(EFI_HANDLE image, UINTN key)
{
    if (stale_exits > 0) {
        stale_exits--;
        EFI_PHYSICAL_ADDRESS page = 0xFFFFFFFF;
        firmware_allocate_pages(AllocateMaxAddress, EfiBootServicesData, 1, &page);
    }
    return firmware_exit(image, key);
}

// Runtime regions that the firmware adds while the loader allocates its tree.
EFI_STATUS allocate_and_grow_runtime(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                     EFI_PHYSICAL_ADDRESS *memory)
{
    if (added_runtime > 0) {
        std::vector<MemoryRegion> regions = {
            {firmware->arena_base(), firmware->arena_size() / EFI_PAGE_SIZE, EfiConventionalMemory, EFI_MEMORY_WB}};
        for (unsigned i = 0; i < added_runtime; i++)
            regions.push_back({0x90000000ull + i * 0x10000, 1, EfiRuntimeServicesData, EFI_MEMORY_RUNTIME});
        firmware->set_memory_map(regions);
        added_runtime = 0;
    }
    return firmware_allocate_pages(type, memory_type, pages, memory);
}

// A boot rig whose firmware changes its map when a case asks it to.
struct ExitRig {
    ExitRig() : rig(fw)
    {
        firmware = &fw;
        firmware_exit = fw.boot_services()->ExitBootServices;
        firmware_allocate_pages = fw.boot_services()->AllocatePages;
        fw.boot_services()->ExitBootServices = exit_after_map_change;
        fw.boot_services()->AllocatePages = allocate_and_grow_runtime;
        stale_exits = 0;
        added_runtime = 0;
        rig.install_firmware_tree("uefi-firmware-tree");
    }
    ~ExitRig() { firmware = nullptr; }

    FakeFirmware fw;
    BootRig rig;
};

std::vector<Service> calls_after_exit(const FakeFirmware &fw)
{
    const std::vector<Service> &calls = fw.calls();
    auto last = std::find(calls.rbegin(), calls.rend(), Service::ExitBootServices);
    return {last.base(), calls.end()};
}

// The tree's memory-map properties against the installed final map.
void expect_tree_describes_map(const void *tree, const boot_memory_map *map)
{
    EXPECT_EQ(tree_property(tree, "/chosen", "vorna,uefi-mmap-start"), be64_bytes(address_of(map->descriptors)));
    EXPECT_EQ(tree_property(tree, "/chosen", "vorna,uefi-mmap-size"), be32_bytes(map->map_size));
    EXPECT_EQ(tree_property(tree, "/chosen", "vorna,uefi-mmap-desc-size"), be32_bytes(map->desc_size));
    EXPECT_EQ(tree_property(tree, "/chosen", "vorna,uefi-mmap-desc-ver"), be32_bytes(map->desc_ver));
}

struct ExitCase {
    const char *name;
    unsigned stale_exits;
    unsigned added_runtime;
    bool handed_over;
    unsigned exit_calls;
    bool map_stays_installed;
    std::string failure_messages;
    bool removal_refused = false;  // the firmware keeps the map it was asked to remove
};

TEST(Exit, StaleKeyIsRetriedOnce)
{
    const ExitCase cases[] = {
        {"key current", 0, 0, true, 1, true, ""},
        {"stale once: the retry decides", 1, 0, true, 2, true, ""},
        {"stale twice", 2, 0, false, 2, true, EXIT_FAILED + STAGE_FAILED},
        {"runtime map outgrown before the first exit", 0, 8, false, 0, false, EXIT_FAILED + STAGE_FAILED},
        // Still listed, so still allocated: freed, it would be read as freed memory.
        {"the same, the map's removal refused", 0, 8, false, 0, true, EXIT_FAILED + STAGE_FAILED, true},
    };
    for (const ExitCase &c : cases) {
        SCOPED_TRACE(c.name);
        ExitRig exit_rig;
        FakeFirmware &fw = exit_rig.fw;
        BootRig &rig = exit_rig.rig;
        const std::vector<uint8_t> firmware_tree = rig.firmware_tree;
        stale_exits = c.stale_exits;
        added_runtime = c.added_runtime;
        if (c.removal_refused)  // the first installs the map, the second removes it
            fw.fail_call(Service::InstallConfigurationTable, 2, EFI_NOT_FOUND);

        BootResult result = rig.install_and_exit("console=ttyAMA0");
        ASSERT_EQ(result.handed_over, c.handed_over);
        EXPECT_EQ(fw.call_count(Service::ExitBootServices), c.exit_calls);
        auto *map = static_cast<boot_memory_map *>(fw.table(BOOT_MEMORY_MAP_TABLE_GUID));
        EXPECT_EQ(map != nullptr, c.map_stays_installed);
        // The firmware's tree is only ever read.
        EXPECT_EQ(rig.firmware_tree, firmware_tree);
        EXPECT_EQ(fw.table(EFI_DTB_TABLE_GUID), rig.firmware_tree.data());

        if (c.handed_over) {
            EXPECT_EQ(fw.console_text(), SOURCE_MESSAGES);
            EXPECT_TRUE(fw.exited());
            EXPECT_EQ(calls_after_exit(fw), std::vector<Service>{Service::SetVirtualAddressMap});
            // The last callback run describes the map that the exit took.
            EXPECT_EQ(map->map_size, fw.memory_map().size() * fw.descriptor_size());
            expect_tree_describes_map(result.handover.device_tree, map);
            EXPECT_EQ(result.handover.tree_size, fdt_header_totalsize(result.handover.device_tree));
            EXPECT_LT(result.handover.tree_size, DEVICE_TREE_BUFFER_SIZE);
            EXPECT_EQ(result.handover.kernel_destination, 0x48008000u);
            // Tree and runtime map go to the kernel with the final map.
            EXPECT_EQ(fw.live_pages().count(address_of(result.handover.device_tree)), 1u);
            EXPECT_EQ(fw.live_pool().size(), 2u);
            continue;
        }
        EXPECT_EQ(result.status, EFI_LOAD_ERROR);
        EXPECT_FALSE(fw.exited());
        EXPECT_EQ(fw.console_text(), SOURCE_MESSAGES + c.failure_messages);
        // The new tree and the runtime map are given back; a map that an
        // exit has seen stays.
        for (const auto &[start, run] : fw.live_pages())
            EXPECT_EQ(run.type, EfiBootServicesData) << "only the firmware's own pages";
        EXPECT_EQ(fw.live_pool().size(), c.map_stays_installed ? 1u : 0u);
        if (map != nullptr) {
            EXPECT_EQ(fw.live_pool().count(map), 1u) << "a listed map stays allocated";
        }
    }
}

struct VirtualMapCase {
    const char *name;
    bool novamap;
    bool runtime_regions;
    bool refused;               // SetVirtualAddressMap fails
    unsigned pool_allocations;  // runtime map and boot memory map
};

TEST(Exit, RuntimeVirtualMap)
{
    const VirtualMapCase cases[] = {
        {"runtime regions", false, true, false, 2},
        {"no runtime region: an empty map is still handed over", false, false, false, 2},
        {"the firmware refuses the map", false, true, true, 2},
        {"novamap", true, true, false, 1},
    };
    for (const VirtualMapCase &c : cases) {
        SCOPED_TRACE(c.name);
        ExitRig exit_rig;
        FakeFirmware &fw = exit_rig.fw;
        BootRig &rig = exit_rig.rig;
        if (!c.runtime_regions)
            fw.set_memory_map({{fw.arena_base(), fw.arena_size() / EFI_PAGE_SIZE, EfiConventionalMemory, 0}});
        if (c.refused)
            fw.fail_call(Service::SetVirtualAddressMap, 1, EFI_UNSUPPORTED);
        novamap_flag = c.novamap;

        BootResult result = rig.install_and_exit("");
        ASSERT_TRUE(result.handed_over);
        EXPECT_EQ(fw.call_count(Service::AllocatePool), c.pool_allocations);
        auto *map = static_cast<boot_memory_map *>(fw.table(BOOT_MEMORY_MAP_TABLE_GUID));
        ASSERT_NE(map, nullptr);

        std::vector<uint64_t> expected;  // of the final map's runtime descriptors
        if (c.runtime_regions) {
            for (size_t i = 0; i < RIG_RUNTIME_REGIONS.size(); i++)
                expected.push_back(c.novamap   ? RIG_RUNTIME_REGIONS[i].start
                                   : c.refused ? 0xFFFFFFFFFFFFFFFFull
                                               : RIG_RUNTIME_VIRTUAL[i]);
        }
        std::vector<uint64_t> found;
        for (const EFI_MEMORY_DESCRIPTOR &d : map_descriptors(map)) {
            if (d.Attribute & EFI_MEMORY_RUNTIME)
                found.push_back(d.VirtualStart);
            else
                EXPECT_EQ(d.VirtualStart, 0u) << "untouched";
        }
        EXPECT_EQ(found, expected);

        if (c.novamap) {
            EXPECT_TRUE(rig.virtual_map_calls.empty());
            continue;
        }
        ASSERT_EQ(rig.virtual_map_calls.size(), 1u);
        const VirtualMapCall &call = rig.virtual_map_calls[0];
        EXPECT_EQ(call.desc_size, fw.descriptor_size());
        EXPECT_EQ(call.version, EFI_MEMORY_DESCRIPTOR_VERSION);
        const uint32_t count = c.runtime_regions ? RIG_RUNTIME_REGIONS.size() : 0;
        ASSERT_EQ(call.size, count * fw.descriptor_size());
        for (uint32_t i = 0; i < count; i++) {
            EFI_MEMORY_DESCRIPTOR d;
            std::memcpy(&d, &call.descriptors[i * call.desc_size], sizeof(d));
            EXPECT_EQ(d.PhysicalStart, RIG_RUNTIME_REGIONS[i].start);
            EXPECT_EQ(d.VirtualStart, RIG_RUNTIME_VIRTUAL[i]);
        }
    }
}

}  // namespace
