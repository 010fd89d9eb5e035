// Sizes a misbehaving firmware reports for its memory map: a descriptor
// size below the descriptor's (0 would divide by zero in the page allocator
// and never move on in the map walks, one of them after ExitBootServices),
// and a map size whose growth room wraps 32 bits. Each fails the step that
// reads the map, with that step's message and status, and never hangs.
#include <gtest/gtest.h>

#include <string>

#include "boot_rig.h"
#include "boot/kernel_placement.h"
#include "firmware/memory_map.h"

namespace {

// In front of the fake's GetMemoryMap: from its n-th call on, the sizes it
// reports are replaced.
decltype(EFI_BOOT_SERVICES::GetMemoryMap) firmware_get_memory_map = nullptr;
unsigned calls_seen = 0;
unsigned lie_from = 0;  // 0: never
uint32_t lied_desc_size = 0;
uint32_t lied_probe_size = 0;  // 0: the true one

EFI_STATUS lying_get_memory_map(UINTN *size, EFI_MEMORY_DESCRIPTOR *map, UINTN *key, UINTN *desc_size,
                                UINT32 *desc_version)
{
    EFI_STATUS status = firmware_get_memory_map(size, map, key, desc_size, desc_version);
    if (lie_from == 0 || ++calls_seen < lie_from)
        return status;
    if (desc_size != nullptr)
        *desc_size = lied_desc_size;
    if (status == EFI_BUFFER_TOO_SMALL && lied_probe_size != 0)
        *size = lied_probe_size;
    return status;
}

struct Lie {
    unsigned from_call;
    uint32_t desc_size;
    uint32_t probe_size;
};

void install_lie(FakeFirmware &fw, Lie lie)
{
    firmware_get_memory_map = fw.boot_services()->GetMemoryMap;
    fw.boot_services()->GetMemoryMap = lying_get_memory_map;
    calls_seen = 0;
    lie_from = lie.from_call;
    lied_desc_size = lie.desc_size;
    lied_probe_size = lie.probe_size;
}

constexpr uint32_t TRUE_SIZE = FakeFirmware::DEFAULT_DESCRIPTOR_SIZE;

struct MapCase {
    const char *name;
    Lie lie;
};

const MapCase map_cases[] = {
    {"descriptor size 0 from the probe", {1, 0, 0}},
    {"descriptor size one byte short", {1, sizeof(EFI_MEMORY_DESCRIPTOR) - 1, 0}},
    {"descriptor size 0 from the fill", {2, 0, 0}},
    {"map size whose room wraps", {1, TRUE_SIZE, 0xFFFFFFF0}},
    {"room plus the header wraps", {1, TRUE_SIZE, 0xFFFFFFFF - 32 * TRUE_SIZE - 23}},
    {"descriptor size whose 32 spares wrap", {1, 0x08000000, 0}},
};

TEST(FirmwareSizes, BootMemoryMapIsRefusedAndNothingStays)
{
    for (const MapCase &c : map_cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        BootRig rig(fw);
        install_lie(fw, c.lie);
        boot_memory_map *map = nullptr;
        EXPECT_EQ(get_boot_memory_map(&map, true), EFI_LOAD_ERROR);
        EXPECT_EQ(map, nullptr);
        EXPECT_EQ(fw.table(BOOT_MEMORY_MAP_TABLE_GUID), nullptr);
        EXPECT_TRUE(fw.live_pool().empty());
    }
    // The smallest usable size still works.
    FakeFirmware fw;
    BootRig rig(fw);
    install_lie(fw, {1, sizeof(EFI_MEMORY_DESCRIPTOR), 0});
    boot_memory_map *map = nullptr;
    EXPECT_EQ(get_boot_memory_map(&map, false), EFI_SUCCESS);
}

TEST(FirmwareSizes, KernelPlacementFailsInsteadOfDividingByZero)
{
    for (const MapCase &c : map_cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        BootRig rig(fw);
        install_lie(fw, c.lie);
        uint32_t destination = 0, reserve = 0, size = 0;
        EXPECT_EQ(place_kernel_image(&destination, &reserve, &size), EFI_LOAD_ERROR);
        EXPECT_EQ(fw.console_text(), "EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\r\n");
        EXPECT_TRUE(fw.live_pages().empty());
        EXPECT_TRUE(fw.live_pool().empty());
    }
}

const std::string SOURCE_MESSAGES =
    "EFI stub: Using DTB from configuration table\r\nEFI stub: Exiting boot services...\r\n";
const std::string EXIT_FAILED = "EFI stub: ERROR: Exit boot services failed.\r\n";
const std::string STAGE_FAILED = "EFI stub: ERROR: Failed to update FDT and exit boot services\r\n";

// GetMemoryMap calls on the way out: 1 the runtime map's probe, 2 and 3 the
// final map's probe and fill, 4 the retry's fill.
TEST(FirmwareSizes, ExitFailsInsteadOfWalkingForEver)
{
    struct ExitCase {
        const char *name;
        Lie lie;
        bool stale_key_once;
        std::string messages;
    };
    const ExitCase cases[] = {
        {"runtime map probe",
         {1, 0, 0},
         false,
         "EFI stub: ERROR: Unable to retrieve UEFI memory map.\r\n" + STAGE_FAILED},
        {"final map", {2, 0, 0}, false, SOURCE_MESSAGES + EXIT_FAILED + STAGE_FAILED},
        {"final map's room wraps", {2, TRUE_SIZE, 0xFFFFFFF0}, false, SOURCE_MESSAGES + EXIT_FAILED + STAGE_FAILED},
        {"the retry's map, after the first ExitBootServices",
         {4, 0, 0},
         true,
         SOURCE_MESSAGES + EXIT_FAILED + STAGE_FAILED},
    };
    for (const ExitCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        BootRig rig(fw);
        rig.install_firmware_tree("uefi-firmware-tree");
        if (c.stale_key_once)
            fw.fail_call(Service::ExitBootServices, 1, EFI_INVALID_PARAMETER);
        install_lie(fw, c.lie);
        BootResult result = rig.install_and_exit("root=/dev/vda");
        ASSERT_FALSE(result.handed_over);
        EXPECT_EQ(result.status, EFI_LOAD_ERROR);
        EXPECT_EQ(fw.console_text(), c.messages);
        EXPECT_FALSE(fw.exited());
        EXPECT_TRUE(fw.live_pages().empty());
        // After an ExitBootServices call the final map stays installed.
        EXPECT_EQ(fw.live_pool().size(), c.stale_key_once ? 1u : 0u);
    }
}

}  // namespace
