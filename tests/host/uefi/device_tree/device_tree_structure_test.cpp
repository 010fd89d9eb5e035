// Damaged trees that pass the header check: the loader refuses them before
// the library copies or rewrites anything, from the firmware's table and
// from "dtb=" files alike, and never writes the source.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "boot_rig.h"
#include "device_tree/device_tree.h"
#include "dtb_files_spy.h"
#include "libfdt.h"
#include "tree_edits.h"

namespace {

const std::string BAD_TABLE = "EFI stub: ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\r\n";
const std::string EMPTY = "EFI stub: Generating empty DTB\r\n";
const std::string EXITING = "EFI stub: Exiting boot services...\r\n";
const std::string FROM_FILES = "EFI stub: Using DTB from command line\r\n";
const std::string HEADER_NOT_VALID = "EFI stub: ERROR: Device Tree header not valid!\r\n";
const std::string CONSTRUCTION_FAILED = "EFI stub: ERROR: Unable to construct new device tree.\r\n";
const std::string STAGE_FAILED = "EFI stub: ERROR: Failed to update FDT and exit boot services\r\n";

std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    uint32_t at = 0;
    for (uint32_t value : values) {
        tree_set_be32(bytes, at, value);
        at += 4;
    }
    return bytes;
}

// The fixture as a version-16 tree (whose names the library checks against
// its totalsize only), its strings block said to be size bytes long.
std::vector<uint8_t> version_16(std::vector<uint8_t> tree, std::optional<uint32_t> strings_size = std::nullopt)
{
    constexpr uint32_t VERSION = 20, LAST_COMPATIBLE = 24, SIZE_STRINGS = 32;
    tree_set_be32(tree, VERSION, 16);
    tree_set_be32(tree, LAST_COMPATIBLE, 16);
    if (strings_size)
        tree_set_be32(tree, SIZE_STRINGS, *strings_size);
    return tree;
}

struct DamagedTree {
    const char *name;
    std::vector<uint8_t> tree;
};

std::vector<DamagedTree> damaged_trees()
{
    std::vector<uint8_t> good = read_fixture("uefi-firmware-tree");
    return {
        // Its reservation block has no terminating entry: the library's count
        // is a negative error, which opening the tree would use as a size.
        {"reservations without an end",
         words({0xd00dfeed, 0x48, 0x38, 0x48, 0x28, 0x11, 0x10, 0, 0, 0x10, 0, 0, 0, 1, 1, 0, 2, 9})},
        {"reservation block not on 8 bytes", tree_with_gap_before(good, tree_block::reservations, 4)},
        {"structure block not on 4 bytes", tree_with_gap_before(good, tree_block::structure, 2)},
        // A copy would keep no strings, or lose the last name's end, and
        // the loader's own names would then stand where those were.
        {"version 16, a strings block of 0 bytes", version_16(good, 0)},
        {"version 16, the last name's NUL beyond the strings block", version_16(good, tree_be32(good, 32) - 1)},
    };
}

class DeviceTreeStructureTest : public ::testing::Test {
protected:
    DeviceTreeStructureTest()
    {
        dtb_files_answer = {};
        dtb_files_calls = 0;
    }
};

TEST_F(DeviceTreeStructureTest, FirmwareTreeIsIgnoredForAnEmptyOne)
{
    for (const DamagedTree &c : damaged_trees()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(fdt_check_header(c.tree.data()), 0) << "the case must pass the header check";
        FakeFirmware fw;
        BootRig rig(fw);
        rig.install_firmware_tree_bytes(c.tree);

        BootResult result = rig.install_and_exit("root=/dev/vda");
        EXPECT_EQ(fw.console_text(), BAD_TABLE + EMPTY + EXITING);
        ASSERT_TRUE(result.handed_over);
        const void *tree = result.handover.device_tree;
        EXPECT_EQ(fdt_check_full(tree, result.handover.tree_size), 0);
        EXPECT_EQ(tree_property(tree, "/", "#address-cells"), be32_bytes(2)) << "made empty";
        EXPECT_EQ(rig.firmware_tree, c.tree) << "the firmware's tree is never written";
    }
}

TEST_F(DeviceTreeStructureTest, DtbFileFailsTheBootLikeAnInvalidHeader)
{
    for (const DamagedTree &c : damaged_trees()) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        BootRig rig(fw);
        dtb_files_answer = {EFI_SUCCESS, {c.tree}};

        BootResult result = rig.install_and_exit("dtb=board.dtb");
        EXPECT_EQ(fw.console_text(), FROM_FILES + EXITING + HEADER_NOT_VALID + CONSTRUCTION_FAILED + STAGE_FAILED);
        ASSERT_FALSE(result.handed_over);
        EXPECT_EQ(result.status, EFI_LOAD_ERROR);
        EXPECT_TRUE(fw.live_pages().empty());
        EXPECT_TRUE(fw.live_pool().empty());
    }
}

// A version-16 tree whose names lie in its strings block is copied, every
// name as it was.
TEST_F(DeviceTreeStructureTest, SoundVersion16TreeIsCopiedWithItsNames)
{
    FakeFirmware fw;
    BootRig rig(fw);
    rig.install_firmware_tree_bytes(version_16(read_fixture("uefi-firmware-tree")));
    BootResult result = rig.install_and_exit("root=/dev/vda");
    ASSERT_TRUE(result.handed_over);
    const void *tree = result.handover.device_tree;
    EXPECT_EQ(tree_property(tree, "/", "#address-cells"), be32_bytes(1));
    EXPECT_EQ(tree_property(tree, "/", "#size-cells"), be32_bytes(1));
    EXPECT_EQ(tree_property(tree, "/memory@40000000", "device_type"),
              std::vector<uint8_t>({'m', 'e', 'm', 'o', 'r', 'y', 0}));
    const char path[] = "/pl011@9000000";
    EXPECT_EQ(tree_property(tree, "/chosen", "stdout-path"), std::vector<uint8_t>(path, path + sizeof(path)));
}

// Blocks that overlap and together claim more than an int holds: opening
// such a tree would make the library's size sum wrap and move gigabytes.
TEST_F(DeviceTreeStructureTest, SourceLargerThanTheBufferIsNeverOpened)
{
    constexpr uint32_t TOTAL = 0x7FFFFFF0, BLOCK = 0x7FFFFF00;
    std::vector<uint8_t> tree = words({0xd00dfeed, TOTAL, 0x38, 0x40, 0x28, 0x11, 0x10, 0, BLOCK, BLOCK, 0, 0, 0,
                                       0,  // the reservation block's end
                                       FDT_BEGIN_NODE, 0, FDT_END_NODE, FDT_END});
    tree.resize(0x1000);
    FakeFirmware fw;
    BootRig rig(fw);
    const fdt_source source = {address_of(tree.data()), TOTAL, false};
    uint32_t new_fdt = 0;
    EXPECT_EQ(construct_device_tree(&source, "root=/dev/vda", &new_fdt), EFI_LOAD_ERROR);
    EXPECT_EQ(fw.console_text(), CONSTRUCTION_FAILED);
    EXPECT_TRUE(fw.live_pages().empty());
}

}  // namespace
