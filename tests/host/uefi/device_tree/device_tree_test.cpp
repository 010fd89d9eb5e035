// The tree the kernel gets, read back with the host build of libfdt: its
// source by Secure Boot state, firmware table and command line; what
// /chosen carries; what construction failures give back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot_rig.h"
#include "device_tree/device_tree.h"
#include "dtb_files_spy.h"
#include "device_tree/fdt32_ld.h"
#include "libfdt.h"
#include "firmware/memory_map.h"

namespace {

// The tests compare the whole console output with these texts joined in the order the loader
// prints them, so a changed word, a missing line end or an extra message fails them.
const std::string SECURE_BOOT_ENABLED_MESSAGE = "EFI stub: UEFI Secure Boot is enabled.\r\n";
const std::string SECURE_BOOT_UNKNOWN_MESSAGE = "EFI stub: ERROR: Could not determine UEFI Secure Boot status.\r\n";
const std::string IGNORING = "EFI stub: ERROR: Ignoring DTB from command line.\r\n";
const std::string FROM_TABLE = "EFI stub: Using DTB from configuration table\r\n";
const std::string FROM_FILES = "EFI stub: Using DTB from command line\r\n";
const std::string BAD_TABLE = "EFI stub: ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\r\n";
const std::string EMPTY = "EFI stub: Generating empty DTB\r\n";
const std::string EXITING = "EFI stub: Exiting boot services...\r\n";
const std::string CONSTRUCTION_FAILED = "EFI stub: ERROR: Unable to construct new device tree.\r\n";
const std::string STAGE_FAILED = "EFI stub: ERROR: Failed to update FDT and exit boot services\r\n";

// Unknown is a state of its own: the loader reports that it cannot tell, then refuses "dtb=" just
// as it does for Enabled.
enum class SecureBoot { Disabled, Enabled, Unknown };
enum class Source { None, Firmware, BadFirmware };

class DeviceTreeTest : public ::testing::Test {
protected:
    // The spy's answer and counter are globals that outlive a test. The default answer is
    // EFI_NOT_READY, the status for a command line that names no file.
    DeviceTreeTest()
    {
        dtb_files_answer = {};
        dtb_files_calls = 0;
    }
};

// Disabled changes nothing and relies on the state a new rig starts in.
void set_secure_boot(BootRig &rig, SecureBoot state)
{
    if (state == SecureBoot::Enabled)
        rig.enable_secure_boot();
    if (state == SecureBoot::Unknown)  // unreadable: larger than its one byte
        rig.fw.set_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, EFI_VARIABLE_BOOTSERVICE_ACCESS, {1, 0});
}

void set_source(BootRig &rig, Source source)
{
    if (source == Source::None)
        return;
    std::vector<uint8_t> blob = read_fixture("uefi-firmware-tree");
    // Flipping every bit of the first byte turns 0xd0 into 0x2f, so the header check fails while
    // the rest of the tree stays as it was.
    if (source == Source::BadFirmware)
        blob[0] ^= 0xFF;  // the magic
    rig.install_firmware_tree_bytes(blob);
}

// Properties every handed-over tree has, whatever its source.
void expect_loader_properties(const BootRig &rig, const BootResult &result)
{
    const void *tree = result.handover.device_tree;
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // checks still run.
    ASSERT_EQ(fdt_check_header(tree), 0);
    EXPECT_EQ(result.handover.tree_size, fdt_header_totalsize(tree));
    EXPECT_LT(result.handover.tree_size, DEVICE_TREE_BUFFER_SIZE) << "packed";
    EXPECT_EQ(fdt_num_mem_rsv(tree), 0);
    EXPECT_EQ(tree_property(tree, "/chosen", "vorna,uefi-system-table"), be64_bytes(address_of(rig.fw.system_table())));
    auto *map = static_cast<const boot_memory_map *>(rig.fw.table(BOOT_MEMORY_MAP_TABLE_GUID));
    ASSERT_NE(map, nullptr);
    // construct_device_tree() writes these four as placeholders of 0xFF bytes. After the exit they
    // must describe the map in the configuration table: the address in eight bytes, the others in
    // four. These are the placeholders' own widths, so filling them in does not change the size of
    // the packed tree.
    EXPECT_EQ(tree_property(tree, "/chosen", "vorna,uefi-mmap-start"), be64_bytes(address_of(map->descriptors)));
    EXPECT_EQ(tree_property(tree, "/chosen", "vorna,uefi-mmap-size"), be32_bytes(map->map_size));
    EXPECT_EQ(tree_property(tree, "/chosen", "vorna,uefi-mmap-desc-size"), be32_bytes(map->desc_size));
    EXPECT_EQ(tree_property(tree, "/chosen", "vorna,uefi-mmap-desc-ver"), be32_bytes(map->desc_ver));
}

TEST_F(DeviceTreeTest, SourceAndChosenBySecureBootTableAndCommandLine)
{
    // The three lines are: no arguments, arguments without a file, and one that names a file. The
    // spy keeps answering EFI_NOT_READY even for the last, so with Secure Boot off the tree still
    // comes from the table or starts empty.
    const std::string lines[] = {"", "console=ttyAMA0 root=/dev/vda", "console=ttyAMA0 dtb=board.dtb"};
    for (SecureBoot secure : {SecureBoot::Disabled, SecureBoot::Enabled, SecureBoot::Unknown}) {
        for (Source source : {Source::None, Source::Firmware, Source::BadFirmware}) {
            for (const std::string &line : lines) {
                SCOPED_TRACE(testing::Message() << "secure boot " << static_cast<int>(secure) << ", source "
                                                << static_cast<int>(source) << ", line \"" << line << "\"");
                // A new firmware for each of the 27 combinations keeps console text and installed
                // tables from carrying over. It is declared before the rig, which refers to it.
                FakeFirmware fw;
                BootRig rig(fw);
                set_secure_boot(rig, secure);
                set_source(rig, source);
                const std::vector<uint8_t> firmware_tree = rig.firmware_tree;
                // The fixture's constructor runs once for the test and not for each combination,
                // so the count has to restart here.
                dtb_files_calls = 0;

                BootResult result = rig.install_and_exit(line.c_str());
                ASSERT_TRUE(result.handed_over);
                // Files are read only with Secure Boot off; with nothing
                // named the loader says so silently.
                EXPECT_EQ(dtb_files_calls, secure == SecureBoot::Disabled ? 1u : 0u);

                // Built in the order the loader prints. For Unknown, BadFirmware and the "dtb="
                // line it is the unknown-status error, the ignored file, the invalid table, the
                // empty tree and the exit.
                std::string expected;
                if (secure == SecureBoot::Enabled)
                    expected += SECURE_BOOT_ENABLED_MESSAGE;
                if (secure == SecureBoot::Unknown)
                    expected += SECURE_BOOT_UNKNOWN_MESSAGE;
                if (secure != SecureBoot::Disabled && line.find("dtb=") != std::string::npos)
                    expected += IGNORING;
                if (source == Source::Firmware)
                    expected += FROM_TABLE;
                if (source == Source::BadFirmware)
                    expected += BAD_TABLE;
                // A damaged table is not fatal: its error is followed by the same message as when
                // there is no table.
                if (source != Source::Firmware)
                    expected += EMPTY;
                expected += EXITING;
                EXPECT_EQ(fw.console_text(), expected);

                expect_loader_properties(rig, result);
                const void *tree = result.handover.device_tree;
                const bool firmware = source == Source::Firmware;
                // Left without a value, this expects no bootargs property at all. An empty command
                // line neither adds one to an empty tree nor replaces the firmware's; any other
                // line takes its place.
                std::optional<std::vector<uint8_t>> bootargs;
                if (!line.empty())
                    bootargs = string_bytes(line);
                else if (firmware)
                    bootargs = string_bytes("firmware arguments");
                EXPECT_EQ(tree_property(tree, "/chosen", "bootargs"), bootargs);
                // A source keeps its own root; an empty tree gets two cells.
                EXPECT_EQ(tree_property(tree, "/", "#address-cells"), be32_bytes(firmware ? 1 : 2));
                EXPECT_EQ(tree_property(tree, "/", "#size-cells"), be32_bytes(firmware ? 1 : 2));
                if (firmware) {
                    EXPECT_EQ(tree_property(tree, "/", "compatible"), string_bytes("vorna,test-board"));
                    EXPECT_EQ(tree_property(tree, "/chosen", "stdout-path"), string_bytes("/pl011@9000000"));
                    // Four bytes of address and four of size, as the root's one cell each
                    // requires. A root rewritten to two cells would make the kernel misread them.
                    EXPECT_EQ(tree_property(tree, "/memory@40000000", "reg"),
                              std::vector<uint8_t>({0x40, 0, 0, 0, 0x20, 0, 0, 0}));
                }
                EXPECT_EQ(rig.firmware_tree, firmware_tree) << "the firmware's tree is only read";
            }
        }
    }
}

TEST_F(DeviceTreeTest, ChosenIsAddedWhereTheSourceHasNone)
{
    FakeFirmware fw;
    BootRig rig(fw);
    rig.install_firmware_tree("uefi-tree-without-chosen");
    BootResult result = rig.install_and_exit("root=/dev/vda");
    ASSERT_TRUE(result.handed_over);
    const void *tree = result.handover.device_tree;
    // One check covers both facts: a missing /chosen gives a negative offset, whose parent lookup
    // is an error too, and only a direct child of the root has parent offset 0.
    EXPECT_EQ(fdt_parent_offset(tree, fdt_path_offset(tree, "/chosen")), 0);
    EXPECT_EQ(tree_property(tree, "/chosen", "bootargs"), string_bytes("root=/dev/vda"));
    expect_loader_properties(rig, result);
}

TEST_F(DeviceTreeTest, FilesFromTheCommandLine)
{
    const std::vector<uint8_t> file = read_fixture("uefi-tree-without-chosen");
    const std::vector<uint8_t> short_file(file.begin(), file.end() - 1);
    // The first tree's missing last byte opens the second file, so that the
    // two together hold it whole.
    std::vector<uint8_t> second_file(64, 0xA5);
    second_file[0] = file.back();

    struct FilesCase {
        const char *name;
        DtbFilesAnswer answer;
        bool handed_over;
        std::string messages;
    };
    // The place of EXITING shows when a failure is noticed. A file that cannot be opened ends the
    // boot before that message, while a truncated tree is found only afterwards, when the new tree
    // is constructed.
    const std::vector<FilesCase> cases = {
        {"one file", {EFI_SUCCESS, {file}}, true, FROM_FILES + EXITING},
        {"the second file's bytes count for the first tree's size",
         {EFI_SUCCESS, {short_file, second_file}},
         true,
         FROM_FILES + EXITING},
        {"one byte short",
         {EFI_SUCCESS, {short_file}},
         false,
         FROM_FILES + EXITING + "EFI stub: ERROR: Truncated device tree! foo!\r\n" + CONSTRUCTION_FAILED +
             STAGE_FAILED},
        {"a file that cannot be opened: the firmware's tree is not tried",
         {EFI_NOT_FOUND, {}},
         false,
         "EFI stub: ERROR: Failed to load device tree!\r\n" + STAGE_FAILED},
    };
    for (const FilesCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        BootRig rig(fw);
        // Installed in every case, so that a fallback to it would be possible and would show in
        // the messages and in the root's cells.
        rig.install_firmware_tree("uefi-firmware-tree");
        dtb_files_answer = c.answer;

        BootResult result = rig.install_and_exit("dtb=board.dtb");
        EXPECT_EQ(fw.console_text(), c.messages);
        ASSERT_EQ(result.handed_over, c.handed_over);
        if (!c.handed_over) {
            // The status is the same for every failure: the spy's EFI_NOT_FOUND is not passed on
            // to the caller.
            EXPECT_EQ(result.status, EFI_LOAD_ERROR);
            // The files' pages, the new tree and the runtime map are gone.
            EXPECT_TRUE(fw.live_pages().empty());
            EXPECT_TRUE(fw.live_pool().empty());
            continue;
        }
        const void *tree = result.handover.device_tree;
        // The firmware's tree has one cell here, so two rule it out. An empty tree would have two
        // as well, but would have printed its own message.
        EXPECT_EQ(tree_property(tree, "/", "#address-cells"), be32_bytes(2));
        EXPECT_EQ(tree_property(tree, "/chosen", "bootargs"), string_bytes("dtb=board.dtb"));
        expect_loader_properties(rig, result);
        // The files stay allocated for the kernel, beside the new tree.
        EXPECT_EQ(fw.live_pages().size(), 2u);
    }
}

// Without a source the tree starts as the library's empty tree: byte for
// byte what fdt_create_empty_tree() and the same writes make.
TEST_F(DeviceTreeTest, EmptySourceGivesTheLibrarysEmptyTree)
{
    FakeFirmware fw;
    BootRig rig(fw);
    const fdt_source none = {0, 0, false};
    uint32_t new_fdt = 0;
    // Called directly, without the exit from boot services, so the memory map properties still
    // hold their placeholders.
    ASSERT_EQ(construct_device_tree(&none, "root=/dev/vda", &new_fdt), EFI_SUCCESS);
    const auto *built = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(new_fdt));

    std::vector<uint8_t> expected(DEVICE_TREE_BUFFER_SIZE);
    void *tree = expected.data();
    ASSERT_EQ(fdt_create_empty_tree(tree, static_cast<int>(expected.size())), 0);
    const uint8_t two_cells[4] = {0, 0, 0, 2};
    // The order of these writes is part of the expected bytes: libfdt appends each new name to the
    // strings block and puts a new property ahead of the node's earlier ones. Swapping two calls
    // here, or in the loader, breaks the comparison.
    fdt_setprop(tree, 0, "#address-cells", two_cells, 4);
    fdt_setprop(tree, 0, "#size-cells", two_cells, 4);
    // The result is an offset into the tree. A root property added after this point would move the
    // node and leave the offset stale.
    int chosen = fdt_add_subnode(tree, 0, "chosen");
    fdt_setprop_string(tree, chosen, "bootargs", "root=/dev/vda");
    fdt_setprop_u64(tree, chosen, "vorna,uefi-system-table", address_of(fw.system_table()));
    const uint8_t placeholder[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    fdt_setprop(tree, chosen, "vorna,uefi-mmap-start", placeholder, 8);
    fdt_setprop(tree, chosen, "vorna,uefi-mmap-size", placeholder, 4);
    fdt_setprop(tree, chosen, "vorna,uefi-mmap-desc-size", placeholder, 4);
    fdt_setprop(tree, chosen, "vorna,uefi-mmap-desc-ver", placeholder, 4);
    ASSERT_EQ(fdt_pack(tree), 0);

    // Equal sizes come first because the comparison below covers each tree up to its own totalsize
    // and ignores the slack behind it.
    ASSERT_EQ(fdt_header_totalsize(built), fdt_header_totalsize(tree));
    EXPECT_EQ(std::vector<uint8_t>(built, built + fdt_header_totalsize(built)),
              std::vector<uint8_t>(expected.begin(), expected.begin() + fdt_header_totalsize(tree)));
}

// A valid tree of more than 2 MiB, made with the host's libfdt.
std::vector<uint8_t> tree_larger_than_buffer()
{
    // The filler alone is 2 MiB, so header and names push the tree past the buffer; the extra 64
    // KiB gives them room. The vector is not cut after packing, so its size still covers the
    // totalsize and the truncation check is passed.
    std::vector<uint8_t> tree(DEVICE_TREE_BUFFER_SIZE + 0x10000);
    fdt_create_empty_tree(tree.data(), static_cast<int>(tree.size()));
    std::vector<uint8_t> filler(DEVICE_TREE_BUFFER_SIZE, 0x5A);
    fdt_setprop(tree.data(), 0, "filler", filler.data(), static_cast<int>(filler.size()));
    fdt_pack(tree.data());
    return tree;
}

TEST_F(DeviceTreeTest, ConstructionFailuresGiveTheTwoMiBBack)
{
    std::vector<uint8_t> good = read_fixture("uefi-firmware-tree");
    std::vector<uint8_t> bad = good;
    bad[0] ^= 0xFF;
    std::vector<uint8_t> large = tree_larger_than_buffer();

    struct FailureCase {
        const char *name;
        const std::vector<uint8_t> *tree;
        // Bytes taken off the size given to the loader; the tree itself stays whole.
        uint32_t size_short_by;
        bool allocation_fails;
        std::string messages;
    };
    // A failed allocation has a message of its own and nothing after it. The other failures end
    // with the general one, which stands alone when the tree is merely too large.
    const FailureCase cases[] = {
        {"no 2 MiB below 4 GiB", &good, 0, true, "EFI stub: ERROR: Unable to allocate memory for new device tree.\r\n"},
        {"invalid header", &bad, 0, false, "EFI stub: ERROR: Device Tree header not valid!\r\n" + CONSTRUCTION_FAILED},
        {"shorter than its totalsize", &good, 1, false,
         "EFI stub: ERROR: Truncated device tree! foo!\r\n" + CONSTRUCTION_FAILED},
        {"larger than the new tree's buffer", &large, 0, false, CONSTRUCTION_FAILED},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        BootRig rig(fw);
        if (c.allocation_fails)
            fw.fail_call(Service::AllocatePages, 1, EFI_OUT_OF_RESOURCES);
        const fdt_source source = {address_of(c.tree->data()), static_cast<uint32_t>(c.tree->size()) - c.size_short_by,
                                   true};
        // A recognisable value, to show that a failed call leaves the output unwritten.
        uint32_t new_fdt = 0x5a5a5a5a;
        EXPECT_EQ(construct_device_tree(&source, "root=/dev/vda", &new_fdt), EFI_LOAD_ERROR);
        EXPECT_EQ(new_fdt, 0x5a5a5a5au);
        EXPECT_EQ(fw.console_text(), c.messages);
        // One allocation even for an invalid header: the buffer is obtained before the source is
        // checked, so each later failure has to free it.
        EXPECT_EQ(fw.call_count(Service::AllocatePages), 1u);
        EXPECT_TRUE(fw.live_pages().empty());
    }
}

}  // namespace
