// Whole boots with files named in the load options, read by the loader's
// file loading from the image's volume: the RAM disk's table and a "dtb="
// tree in place of the firmware's; the limits the sequence gives the RAM
// disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot_rig.h"
#include "boot/boot_sequence.h"
#include "files/file_loading.h"
#include "files/initrd.h"

namespace {

class FileOptionsBoot : public ::testing::Test {
protected:
    FileOptionsBoot() : rig(fw)
    {
        device_path_from_text = nullptr;
        rig.loaded_image.DeviceHandle = fw.add_volume(u"VenHw(image)");
        fw.offer_device_path_from_text();
        // The firmware's tree has two address cells; the file's has one and
        // a /chosen "stdout-path".
        rig.install_firmware_tree("uefi-tree-without-chosen");
        fw.add_file(rig.loaded_image.DeviceHandle, u"tree.dtb", read_fixture("uefi-firmware-tree"));
        fw.add_file(rig.loaded_image.DeviceHandle, u"a.img", std::vector<uint8_t>(5000, 0xA1));
        fw.add_file(rig.loaded_image.DeviceHandle, u"b.img", std::vector<uint8_t>(3000, 0xB2));
    }
    ~FileOptionsBoot() override { device_path_from_text = nullptr; }

    FakeFirmware fw;
    BootRig rig;
};

TEST_F(FileOptionsBoot, InitrdFilesAndTheDtbFileReachTheKernel)
{
    const std::u16string options = u"root=/dev/vda initrd=\\a.img initrd=/b.img dtb=\\tree.dtb";
    rig.set_load_options(options);
    BootResult result = rig.boot();
    ASSERT_TRUE(result.handed_over) << fw.console_text();

    const auto *table = static_cast<const initrd_table *>(fw.table(VORNA_EFI_INITRD_MEDIA_GUID));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->size, 8000u);
    const auto *disk = static_cast<const uint8_t *>(pointer_to(table->base));
    std::vector<uint8_t> expected(5000, 0xA1);
    expected.insert(expected.end(), 3000, 0xB2);
    EXPECT_EQ(std::vector<uint8_t>(disk, disk + 8000), expected);
    EXPECT_LE(table->base + table->size, initrd_hard_limit(result.handover.kernel_destination));

    const void *tree = result.handover.device_tree;
    EXPECT_EQ(tree_property(tree, "/", "#address-cells"), be32_bytes(1)) << "the file's tree";
    EXPECT_TRUE(tree_property(tree, "/chosen", "stdout-path"));
    EXPECT_EQ(tree_property(tree, "/chosen", "bootargs"),
              string_bytes("root=/dev/vda initrd=\\a.img initrd=/b.img dtb=\\tree.dtb"));
    EXPECT_TRUE(tree_property(tree, "/chosen", "vorna,uefi-mmap-start"));
    std::string console = fw.console_text();
    EXPECT_NE(console.find("EFI stub: Loaded initrd from command line option\r\n"), std::string::npos);
    EXPECT_NE(console.find("EFI stub: Using DTB from command line\r\n"), std::string::npos);
    EXPECT_EQ(fw.open_file_handles(), 0u);
}

// The sequence passes the RAM disk the hard limit of the kernel's
// destination and the soft limit 0xFFFFFFFF, in that role: with free memory
// below the limit and above it, the disk ends at the limit; with too little
// below, it is not loaded at all, though memory above is free.
TEST(FileOptionsBootLimits, TheRamDiskLiesBelowTheKernelsHardLimit)
{
    struct Case {
        const char *name;
        uint32_t free_below;
        bool loaded;
    } cases[] = {
        {"room below the limit", 0x400000, true},
        {"one page below the limit", 0x1000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        BootRig rig(fw);
        device_path_from_text = nullptr;
        rig.loaded_image.DeviceHandle = fw.add_volume(u"VenHw(image)");
        fw.add_file(rig.loaded_image.DeviceHandle, u"a.img", std::vector<uint8_t>(5000, 0xA1));
        rig.set_load_options(u"initrd=a.img");

        // A 4 MiB boundary inside the arena, 512 MiB above the kernel's.
        const uint32_t base = static_cast<uint32_t>(fw.arena_base());
        const uint32_t limit = (base + 0x2000000 + 0x3FFFFF) & ~0x3FFFFFu;
        ASSERT_GT(limit, 0x20000000u);
        const uint32_t destination = limit - 0x20000000 + 0x8000;
        ASSERT_EQ(initrd_hard_limit(destination), limit);
        const uint32_t free_from = limit - c.free_below;
        std::vector<MemoryRegion> regions = {
            {base, (free_from - base) / EFI_PAGE_SIZE, EfiBootServicesData, EFI_MEMORY_WB},
            {free_from, (base + fw.arena_size() - free_from) / EFI_PAGE_SIZE, EfiConventionalMemory, EFI_MEMORY_WB}};
        for (const RuntimeRegion &r : RIG_RUNTIME_REGIONS)
            regions.push_back({r.start, r.pages, EfiRuntimeServicesData, EFI_MEMORY_RUNTIME | EFI_MEMORY_WB});
        fw.set_memory_map(regions);

        char command_line[] = "initrd=a.img";
        EFI_STATUS status = EFI_SUCCESS;
        ASSERT_TRUE(ends_in_handover(
            [&] { return run_boot_sequence(rig.image_handle, &rig.loaded_image, destination, command_line); },
            &status))
            << fw.console_text();
        const auto *table = static_cast<const initrd_table *>(fw.table(VORNA_EFI_INITRD_MEDIA_GUID));
        if (c.loaded) {
            ASSERT_NE(table, nullptr) << fw.console_text();
            EXPECT_EQ(table->base + 2 * EFI_PAGE_SIZE, limit);
        } else {
            EXPECT_EQ(table, nullptr);
            EXPECT_NE(fw.console_text().find("EFI stub: ERROR: Failed to allocate memory for files\r\n"
                                             "EFI stub: ERROR: Failed to load initrd: 0x80000009\r\n"),
                      std::string::npos);
        }
        device_path_from_text = nullptr;
    }
}

TEST_F(FileOptionsBoot, AMissingInitrdFileDoesNotStopTheBoot)
{
    rig.set_load_options(u"initrd=\\missing.img");
    BootResult result = rig.boot();
    ASSERT_TRUE(result.handed_over);
    EXPECT_EQ(fw.table(VORNA_EFI_INITRD_MEDIA_GUID), nullptr);
    EXPECT_NE(fw.console_text().find("EFI stub: ERROR: Failed to open file: missing.img\r\n"
                                     "EFI stub: ERROR: Failed to load initrd: 0x8000000e\r\n"),
              std::string::npos);
}

TEST_F(FileOptionsBoot, AMissingDtbFileEndsTheBoot)
{
    rig.set_load_options(u"dtb=\\missing.dtb");
    BootResult result = rig.boot();
    EXPECT_FALSE(result.handed_over);
    EXPECT_EQ(result.status, EFI_LOAD_ERROR);
    EXPECT_NE(fw.console_text().find("EFI stub: ERROR: Failed to load device tree!\r\n"), std::string::npos);
}

}  // namespace
