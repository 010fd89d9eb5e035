// uefi_image_entry on the fake firmware: the system table check, a good
// boot to the hand-over with what the kernel gets, the runtime-properties
// check, the sequence's failures and the initial RAM disk's limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "options/boot_option_flags.h"
#include "boot_rig.h"
#include "boot/boot_sequence.h"
#include "firmware/cpu_registers.h"
#include "boot/cpu_state_table.h"
#include "libfdt.h"
#include "firmware/loader_globals.h"
#include "firmware/memory_map.h"
#include "boot/memreserve_table.h"

namespace {

TEST(Boot, WrongSignatureIsRefusedSilently)
{
    FakeFirmware fw;
    BootRig rig(fw);
    // Cleared after the rig has set it, so that the check below shows the entry stored the table
    // itself, even though it refuses it.
    system_table = nullptr;
    fw.system_table()->Hdr.Signature ^= 1ull << 63;  // all 64 bits count
    BootResult result = rig.boot();
    ASSERT_FALSE(result.handed_over);
    EXPECT_EQ(result.status, EFI_INVALID_PARAMETER);
    EXPECT_EQ(system_table, fw.system_table());
    EXPECT_EQ(fw.call_count(), 0u);
}

TEST(Boot, GoodBootHandsTheKernelItsMemoryTreeAndTables)
{
    FakeFirmware fw;
    BootRig rig(fw);
    rig.install_firmware_tree("uefi-firmware-tree");
    rig.set_load_options(u"console=ttyAMA0 root=/dev/vda");
    // Differs from the rig's default 0x1d3 only in flag bits 29 and 30. The mode is still SVC, and
    // the table must show the whole register, flags included.
    host_cpu_registers.cpsr = 0x600001d3;

    BootResult result = rig.boot();
    ASSERT_TRUE(result.handed_over);
    EXPECT_EQ(fw.console_text(), "EFI stub: Booting Vorna Kernel...\r\n"
                                 "EFI stub: Entering in SVC mode with MMU enabled\r\n"
                                 "EFI stub: Using DTB from configuration table\r\n"
                                 "EFI stub: Exiting boot services...\r\n");

    // r0: base + 0x8000, with the 32 MiB from base + 0x3000 still reserved.
    const uint32_t destination = result.handover.kernel_destination;
    // The kernel goes 0x8000 above a 2 MiB boundary. With a base of 0x40200000, the destination is
    // 0x40208000 and the reservation starts at 0x40203000, which is the destination less 0x5000.
    // Its 32 MiB are 8192 pages.
    EXPECT_EQ(destination % 0x200000, 0x8000u);
    const uint32_t reserve_addr = destination - 0x5000;
    ASSERT_EQ(fw.live_pages().count(reserve_addr), 1u);
    EXPECT_EQ(fw.live_pages().at(reserve_addr).pages, 0x2000000u / EFI_PAGE_SIZE);

    // r1, r2: the packed tree with the line, in 2 MiB of its own.
    const void *tree = result.handover.device_tree;
    EXPECT_EQ(tree_property(tree, "/chosen", "bootargs"), string_bytes("console=ttyAMA0 root=/dev/vda"));
    EXPECT_EQ(fw.live_pages().at(address_of(tree)).pages, 0x200000u / EFI_PAGE_SIZE);
    // The size handed over is that of the packed tree, not of the 2 MiB allocated for it.
    EXPECT_EQ(result.handover.tree_size, fdt_totalsize(tree));

    const auto *memreserve = static_cast<const uint8_t *>(fw.table(MEMRESERVE_TABLE_GUID));
    ASSERT_NE(memreserve, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(memreserve, memreserve + 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(fw.live_pool().at(memreserve).type, EfiLoaderData);
    EXPECT_EQ(fw.live_pool().at(memreserve).size, 16u);
    EXPECT_EQ(fw.live_pool().at(fw.table(BOOT_MEMORY_MAP_TABLE_GUID)).type, EfiACPIReclaimMemory);
    const auto *cpu = static_cast<const cpu_state_table *>(fw.table(CPU_STATE_TABLE_GUID));
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->cpsr_after_exit, 0x600001d3u);
    // Line, CPU state, memreserve, final map, runtime map.
    EXPECT_EQ(fw.live_pool().size(), 5u);
    EXPECT_EQ(rig.virtual_map_calls.size(), 1u);
}

TEST(Boot, EmptyLoadOptionsGiveNoBootargs)
{
    FakeFirmware fw;
    BootRig rig(fw);
    // The rig has no firmware tree here either, so the loader makes one from nothing. The property
    // must be missing altogether; an empty string would come back as one zero byte.
    BootResult result = rig.boot();
    ASSERT_TRUE(result.handed_over);
    EXPECT_EQ(tree_property(result.handover.device_tree, "/chosen", "bootargs"), std::nullopt);
    EXPECT_NE(fw.console_text().find("EFI stub: Generating empty DTB\r\n"), std::string::npos);
}

// supported matters only where table is true; virtual_map is whether SetVirtualAddressMap is
// expected to be called.
struct PropertiesCase {
    const char *name;
    std::u16string options;
    bool table;
    uint32_t supported;
    bool virtual_map;
};

TEST(Boot, RuntimePropertiesDecideTheVirtualMap)
{
    // The bit that decides is 0x80: 0x3FFF has it, and 0x3F7F is 0x3FFF without it. The last case
    // shows that a table allowing the call doesn't undo the option.
    const PropertiesCase cases[] = {
        {"no table", u"", false, 0, true},
        {"SetVirtualAddressMap supported", u"", true, 0x3FFF, true},
        {"only SetVirtualAddressMap", u"", true, 0x80, true},
        {"without SetVirtualAddressMap", u"", true, 0x3F7F, false},
        {"novamap stays in force", u"efi=novamap", true, 0x3FFF, false},
    };
    for (const PropertiesCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new rig, whose reset clears the options that the case before it left
        // in the globals. The rig is declared after the firmware it refers to, so it is destroyed
        // first.
        FakeFirmware fw;
        BootRig rig(fw);
        rig.set_load_options(c.options);
        if (c.table)
            rig.install_rt_properties(c.supported);
        ASSERT_TRUE(rig.boot().handed_over);
        EXPECT_EQ(rig.virtual_map_calls.size(), c.virtual_map ? 1u : 0u);
        // The flag also ends up set when no option asked for it: the loader sets it itself when
        // the table lacks the bit.
        EXPECT_EQ(novamap_flag, c.virtual_map ? 0 : 1);
        // Without the map there is no runtime map to allocate: four blocks.
        EXPECT_EQ(fw.live_pool().size(), c.virtual_map ? 5u : 4u);
    }
}

TEST(Boot, RefusedProcessorEndsTheBootBeforeAnyTable)
{
    FakeFirmware fw;
    BootRig rig(fw);
    host_cpu_registers.id_mmfr0 = 0x10201104;  // no long descriptors
    BootResult result = rig.boot();
    ASSERT_FALSE(result.handed_over);
    EXPECT_EQ(result.status, EFI_UNSUPPORTED);
    // The CPU-state table is installed before the refusal and removed again, so the count is back
    // at zero. The rig adds no tree here, which would count as well.
    EXPECT_EQ(fw.table_count(), 0u);
    EXPECT_TRUE(fw.live_pages().empty()) << "the kernel reservation is given back";
    EXPECT_EQ(fw.call_count(Service::ExitBootServices), 0u);
}

TEST(Boot, InitrdHardLimitIsTheFourMiBBoundaryPlus512MiB)
{
    // The destination is rounded down to 4 MiB, then 0x20000000 is added: 0x80208000 gives
    // 0x80000000 and so 0xA0000000. 0xDFE08000 rounds to 0xDFC00000, the last boundary whose sum,
    // 0xFFC00000, still fits in 32 bits. From 0xE0000000 on, the sum would be 0x100000000 or more,
    // so the limit is the highest address instead.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x80208000, 0xA0000000},
        {0x80008000, 0xA0000000},
        {0x40408000, 0x60400000},
        {0xDFE08000, 0xFFC00000},
        // Beyond 0xE0000000 the sum would wrap below the kernel.
        {0xE0008000, 0xFFFFFFFF},
        {0xF0208000, 0xFFFFFFFF},
        {0xFFE08000, 0xFFFFFFFF},
    };
    for (auto [destination, limit] : cases)
        EXPECT_EQ(initrd_hard_limit(destination), limit) << std::hex << destination;
}

}  // namespace
