// Whole boots with files named in the load options, read by the loader's
// file loading from the image's volume: the RAM disk's table and a "dtb="
// tree in place of the firmware's; the limits the sequence gives the RAM
// disk; and two runs in one firmware session, where a RAM disk must not
// outlive the boot that loaded it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot_rig.h"
#include "boot/boot_sequence.h"
#include "files/file_loading.h"
#include "files/initrd.h"
#include "firmware/page_allocation.h"

namespace {

// The image's volume with its files, the firmware's tree without /chosen.
struct ImageVolumeBoot {
    ImageVolumeBoot() : rig(fw)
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
        fw.add_file(rig.loaded_image.DeviceHandle, u"garbage.dtb", std::vector<uint8_t>(4096, 0x6B));
        // Sized beyond the whole of memory.
        fw.add_file(rig.loaded_image.DeviceHandle, u"huge.img", {1, 2, 3}).reported_size = 80u << 20;
    }

    // The next run of the loader in the same firmware session.
    BootResult boot_again(const std::u16string &options)
    {
        reset_loader_state();
        rig.set_load_options(options);
        return rig.boot();
    }
    const void *initrd() const { return fw.table(VORNA_EFI_INITRD_MEDIA_GUID); }
    ~ImageVolumeBoot() { device_path_from_text = nullptr; }

    FakeFirmware fw;
    BootRig rig;
};

class FileOptionsBoot : public ::testing::Test, public ImageVolumeBoot {};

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
            [&] { return run_boot_sequence(rig.image_handle, &rig.loaded_image, destination, command_line); }, &status))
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

// A boot that fails after loading its RAM disk gives it back, table and
// pages; the next run that loads none hands its kernel none.
TEST(FileOptionsTwoRuns, AFailedBootsRamDiskDoesNotReachTheNextKernel)
{
    struct Case {
        const char *name;
        bool provider;  // a LoadFile2 provider that loads fewer pages than it announced
        std::u16string second;
    };
    const Case cases[] = {
        {"then noinitrd", false, u"noinitrd"},
        {"then a missing file", false, u"initrd=\\missing.img"},
        {"then a file beyond memory", false, u"initrd=\\huge.img"},
        {"a short provider, then noinitrd", true, u"noinitrd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImageVolumeBoot run;
        if (c.provider)
            run.fw.offer_initrd(std::vector<uint8_t>(5 * EFI_PAGE_SIZE, 0xC3)).loaded_size = 100;
        run.rig.set_load_options(u"initrd=\\a.img dtb=\\garbage.dtb");
        BootResult failed = run.rig.boot();
        ASSERT_FALSE(failed.handed_over);
        EXPECT_NE(run.fw.console_text().find(c.provider ? "Loaded initrd from VORNA_EFI_INITRD_MEDIA_GUID"
                                                        : "Loaded initrd from command line option"),
                  std::string::npos);
        EXPECT_EQ(run.initrd(), nullptr);
        EXPECT_TRUE(run.fw.live_pages().empty());
        // The line, the CPU state and memreserve tables.
        EXPECT_EQ(run.fw.live_pool().size(), 3u);
        EXPECT_EQ(run.fw.bad_frees(), 0u);

        ASSERT_TRUE(run.boot_again(c.second).handed_over) << run.fw.console_text();
        EXPECT_EQ(run.initrd(), nullptr);
    }
}

// A table that some earlier loader left describes pages this boot neither
// loaded nor owns: the table goes, the pages stay.
TEST(FileOptionsTwoRuns, AnEarlierTableIsRemovedButItsPagesKept)
{
    const std::u16string loading_none[] = {u"noinitrd", u"root=/dev/vda", u"initrd=\\missing.img",
                                           u"initrd=\\huge.img"};
    for (const std::u16string &options : loading_none) {
        SCOPED_TRACE(std::string(options.begin(), options.end()));
        ImageVolumeBoot run;
        uint32_t earlier_disk = 0;
        ASSERT_EQ(allocate_pages_below(8000, &earlier_disk, 0xFFFFFFFF), EFI_SUCCESS);
        initrd_table earlier = {earlier_disk, 8000};
        run.fw.install_table(VORNA_EFI_INITRD_MEDIA_GUID, &earlier);

        ASSERT_TRUE(run.boot_again(options).handed_over);
        EXPECT_EQ(run.initrd(), nullptr);
        EXPECT_EQ(run.fw.live_pages().count(earlier_disk), 1u);
        EXPECT_EQ(run.fw.bad_frees(), 0u);
    }
}

}  // namespace
