// The initial RAM disk: which route it comes by (the LoadFile2 provider on
// the media path, else "initrd=" files), its table, and what each failure
// leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "options/boot_option_flags.h"
#include "file_rig.h"
#include "files/initrd.h"
#include "firmware/loader_globals.h"
#include "firmware/page_allocation.h"

namespace {

const std::string FROM_PATH = "EFI stub: Loaded initrd from VORNA_EFI_INITRD_MEDIA_GUID device path\r\n";
const std::string FROM_OPTION = "EFI stub: Loaded initrd from command line option\r\n";
const std::string MEASURED = "Measured initrd data into PCR 9";

// The caller passes the status as it is printed, in 32-bit form with the error bit set:
// EFI_NOT_FOUND is "0x8000000e".
std::string failed(const char *status)
{
    return std::string("EFI stub: ERROR: Failed to load initrd: ") + status + "\r\n";
}

const std::vector<uint8_t> END_NODE = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};

// Adds the RAM disk step to the file rig. noinitrd_flag is a global the base does not touch, so it
// is cleared at both ends to keep one case's setting out of the next.
class InitrdRig : public FileRig {
public:
    InitrdRig() { noinitrd_flag = 0; }
    ~InitrdRig() { noinitrd_flag = 0; }

    // Hides FileRig::load and goes through load_initrd instead. The soft limit stays at its
    // maximum; with_image = false passes a null image.
    EFI_STATUS load(uint32_t hard_limit = 0xFFFFFFFF, bool with_image = true)
    {
        return load_initrd(with_image ? &image : nullptr, 0xFFFFFFFF, hard_limit, &table);
    }
    const initrd_table *installed() const
    {
        return static_cast<const initrd_table *>(fw.table(VORNA_EFI_INITRD_MEDIA_GUID));
    }
    // Needs an installed table, since installed() is dereferenced unchecked; expect_table asserts
    // that before it calls this.
    std::vector<uint8_t> disk_bytes() const
    {
        const auto *p = static_cast<const uint8_t *>(pointer_of(installed()->base));
        return {p, p + installed()->size};
    }
    // Nothing of the step left: no table, no pages, no pool, no handles.
    void expect_nothing_left() const
    {
        EXPECT_EQ(installed(), nullptr);
        EXPECT_EQ(table, nullptr);
        EXPECT_TRUE(fw.live_pages().empty());
        EXPECT_TRUE(fw.live_pool().empty());
        EXPECT_EQ(fw.open_file_handles(), 0u);
    }
    // The table and the disk's pages, and nothing else.
    void expect_table(const std::vector<uint8_t> &bytes, uint32_t pages) const
    {
        ASSERT_NE(installed(), nullptr);
        // Compares pointers, not contents: the caller must be handed the very table the firmware
        // holds.
        EXPECT_EQ(table, installed());
        EXPECT_EQ(installed()->base % EFI_PAGE_SIZE, 0u);
        EXPECT_EQ(disk_bytes(), bytes);
        ASSERT_EQ(fw.live_pages().size(), 1u);
        EXPECT_EQ(fw.live_pages().begin()->second.start, installed()->base);
        // The page count is a separate argument because it cannot be worked out from bytes: a
        // provider may deliver less than the size the pages were allocated for.
        EXPECT_EQ(fw.live_pages().begin()->second.pages, pages);
        ASSERT_EQ(fw.live_pool().size(), 1u);
        // The single pool block has to be the table itself, so a leaked buffer cannot pass in its
        // place.
        EXPECT_EQ(fw.live_pool().begin()->first, installed());
        EXPECT_EQ(fw.live_pool().begin()->second.type, EfiLoaderData);
        EXPECT_EQ(fw.open_file_handles(), 0u);
    }

    initrd_table *table = nullptr;
};

TEST(Initrd, FromTheProviderOnTheMediaPath)
{
    InitrdRig rig;
    std::vector<uint8_t> disk = pattern(10000, 3);
    InitrdProvider &provider = rig.fw.offer_initrd(disk);
    // The file really exists, so the FileOpen count of 0 below shows that the route was not tried,
    // not that it failed.
    rig.add_file(rig.image_volume, u"a.img", 10);
    rig.set_options(u"initrd=a.img");  // ignored while the provider answers
    // A hard limit 16 MiB above the start of the fake's memory leaves room for the disk while
    // still being a bound that can be checked.
    const uint32_t limit = static_cast<uint32_t>(rig.fw.arena_base()) + 0x1000000;
    EXPECT_EQ(rig.load(limit), EFI_SUCCESS);
    // 10000 bytes need three 4096-byte pages, as two hold only 8192.
    rig.expect_table(disk, 3);
    // The end of the last page has to respect the limit, not just the base address.
    EXPECT_LE(rig.installed()->base + 3 * EFI_PAGE_SIZE, limit);
    EXPECT_EQ(rig.fw.console_text(), FROM_PATH);  // no TPM: nothing measured
    EXPECT_EQ(rig.fw.call_count(Service::FileOpen), 0u);
    // Both LoadFile calls get what follows the matched path: its end node.
    EXPECT_EQ(provider.paths_passed, (std::vector<std::vector<uint8_t>>{END_NODE, END_NODE}));
}

TEST(Initrd, FromInitrdFiles)
{
    InitrdRig rig;
    std::vector<uint8_t> a = rig.add_file(rig.image_volume, u"a.img", 5000);
    std::vector<uint8_t> b = rig.add_file(rig.image_volume, u"b.img", 3000);
    rig.set_options(u"root=/dev/vda initrd=a.img initrd=b.img");
    EXPECT_EQ(rig.load(), EFI_SUCCESS);
    // The files are joined in command line order with no padding: 5000 + 3000 = 8000 bytes fit in
    // 2 pages, where page-aligned files would take 3.
    rig.expect_table(concat(a, b), 2);
    EXPECT_EQ(rig.fw.console_text(), FROM_OPTION);
}

// One run of load_initrd. injected is what the firmware service answers, status what the loader
// must make of it; the two often differ. opened counts attempts, so it is true for a missing file
// as well.
struct RouteCase {
    const char *name;
    bool noinitrd;
    bool provider;
    std::u16string options;
    Service service;  // failing on its nth call with injected, when nth is not 0
    unsigned nth;
    EFI_STATUS injected;
    EFI_STATUS status;
    std::string console;
    bool opened;  // a file was opened
};

TEST(Initrd, RoutesAndFailures)
{
    // With a provider, EFI_NOT_FOUND from LocateDevicePath, HandleProtocol or AllocatePages falls
    // back to the initrd= files, while the other errors injected there end the step and are
    // returned. LoadFile is called twice, first as a probe for the size and then for the data; a
    // probe that answers success or not found, or a failing second call, becomes EFI_LOAD_ERROR
    // with no fallback. HandleProtocol call 1 concerns the provider's handle when there is one,
    // otherwise the image's volume. When the table fails, the "Loaded initrd" line has already
    // been printed.
    const RouteCase cases[] = {
        {"noinitrd with a provider", true, true, u"initrd=a.img", Service::Count, 0, 0, EFI_SUCCESS, "", false},
        {"no provider, no initrd=", false, false, u"root=/dev/vda", Service::Count, 0, 0, EFI_SUCCESS, "", false},
        {"no provider, a missing initrd= file", false, false, u"initrd=none.img", Service::Count, 0, 0, EFI_NOT_FOUND,
         "EFI stub: ERROR: Failed to open file: none.img\r\n" + failed("0x8000000e"), true},
        {"no file system on the image's device", false, false, u"initrd=a.img", Service::HandleProtocol, 1,
         EFI_UNSUPPORTED, EFI_SUCCESS, "EFI stub: ERROR: Failed to handle fs_proto\r\n", false},
        {"the probe answers success", false, true, u"initrd=a.img", Service::LoadFile, 1, EFI_SUCCESS, EFI_LOAD_ERROR,
         failed("0x80000001"), false},
        {"the probe answers not found", false, true, u"initrd=a.img", Service::LoadFile, 1, EFI_NOT_FOUND,
         EFI_LOAD_ERROR, failed("0x80000001"), false},
        {"no media path other than not found", false, true, u"initrd=a.img", Service::LocateDevicePath, 1,
         EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, failed("0x80000007"), false},
        {"no interface on the handle", false, true, u"initrd=a.img", Service::HandleProtocol, 1, EFI_NOT_FOUND,
         EFI_SUCCESS, FROM_OPTION, true},
        {"no pages: not found tries initrd=", false, true, u"initrd=a.img", Service::AllocatePages, 1, EFI_NOT_FOUND,
         EFI_SUCCESS, FROM_OPTION, true},
        {"no pages: out of resources fails", false, true, u"initrd=a.img", Service::AllocatePages, 1,
         EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES, failed("0x80000009"), false},
        {"the load fails", false, true, u"", Service::LoadFile, 2, EFI_DEVICE_ERROR, EFI_LOAD_ERROR,
         failed("0x80000001"), false},
        {"the table is not allocated", false, true, u"", Service::AllocatePool, 1, EFI_OUT_OF_RESOURCES,
         EFI_OUT_OF_RESOURCES, FROM_PATH + failed("0x80000009"), false},
        {"the table is refused", false, true, u"", Service::InstallConfigurationTable, 1, EFI_DEVICE_ERROR,
         EFI_DEVICE_ERROR, FROM_PATH + failed("0x80000007"), false},
        {"initrd= table refused", false, false, u"initrd=a.img", Service::InstallConfigurationTable, 1,
         EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, FROM_OPTION + failed("0x80000007"), true},
    };
    for (const RouteCase &c : cases) {
        SCOPED_TRACE(c.name);
        InitrdRig rig;
        std::vector<uint8_t> file = rig.add_file(rig.image_volume, u"a.img", 700);
        if (c.provider)
            rig.fw.offer_initrd(pattern(9000, 5));
        // Has to follow the rig's construction, which clears the flag.
        noinitrd_flag = c.noinitrd;
        rig.set_options(c.options);
        // Rows with nth 0 inject nothing, so their Service::Count is a filler that does not reach
        // fail_call.
        if (c.nth != 0)
            rig.fw.fail_call(c.service, c.nth, c.injected);
        EXPECT_EQ(rig.load(), c.status);
        EXPECT_EQ(rig.fw.console_text(), c.console);
        EXPECT_EQ(rig.fw.call_count(Service::FileOpen) != 0, c.opened);
        // Both conditions are needed. Some rows return EFI_SUCCESS without a disk, such as
        // noinitrd or no initrd= option, and the refused initrd= table prints the line but fails.
        // The 700-byte file takes one page.
        if (c.console.find("Loaded initrd from command line") != std::string::npos && c.status == EFI_SUCCESS)
            rig.expect_table(file, 1);
        else
            rig.expect_nothing_left();
        // The flag must end the step before the firmware is asked anything, even though a provider
        // and an initrd= file are both ready.
        if (c.noinitrd) {
            EXPECT_EQ(rig.fw.call_count(), 0u);
        }
    }
}

// At the "quiet" level errors print and nothing else: the information
// lines of the RAM disk and the file loading's warning stay silent.
TEST(Initrd, QuietPrintsOnlyTheErrors)
{
    struct Case {
        const char *name;
        bool provider;
        std::u16string options;
        EFI_STATUS status;
        std::string console;
    } cases[] = {
        {"from the provider", true, u"", EFI_SUCCESS, ""},
        {"from initrd= files", false, u"initrd=a.img", EFI_SUCCESS, ""},
        {"a missing file", false, u"initrd=none.img", EFI_NOT_FOUND,
         "EFI stub: ERROR: Failed to open file: none.img\r\n" + failed("0x8000000e")},
        {"a device path without a file", false, u"initrd=VenHw(data)", EFI_LOAD_ERROR, failed("0x80000001")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InitrdRig rig;
        // Set after the rig is built, because FileRig's constructor puts log_level back to its
        // default; its destructor does so again for the next case.
        log_level = 4;
        rig.add_file(rig.image_volume, u"a.img", 700);
        if (c.provider)
            rig.fw.offer_initrd(pattern(900, 5));
        rig.set_options(c.options);
        EXPECT_EQ(rig.load(), c.status);
        EXPECT_EQ(rig.fw.console_text(), c.console);
    }
}

TEST(Initrd, WithoutAnImageOnlyTheProviderCounts)
{
    InitrdRig rig;
    rig.set_options(u"initrd=a.img");
    rig.add_file(rig.image_volume, u"a.img", 10);
    // With neither a provider nor an image there is no source to try. That counts as success
    // without a disk, although a matching option and file are set up.
    EXPECT_EQ(rig.load(0xFFFFFFFF, false), EFI_SUCCESS);
    rig.expect_nothing_left();
    EXPECT_EQ(rig.fw.console_text(), "");
}

// A provider that delivers nothing, or more than its probe announced.
TEST(Initrd, ProviderLoadedSizes)
{
    {
        // The inner block destroys this rig before the second one is built, since two fake
        // firmwares must not overlap.
        InitrdRig rig;
        rig.fw.offer_initrd(pattern(5000, 1)).loaded_size = 0;
        EXPECT_EQ(rig.load(), EFI_SUCCESS);
        // The pages follow the probe's 5000 bytes, hence 2, while the table's size follows the 0
        // bytes reported by the load. An empty disk still gets its table.
        rig.expect_table({}, 2);
        EXPECT_EQ(rig.installed()->size, 0u);
        EXPECT_EQ(rig.fw.console_text().find(MEASURED), std::string::npos);
    }
    // The table would describe bytes beyond the pages.
    InitrdRig rig;
    // The probe announces 5000 bytes, so 2 pages or 8192 bytes are allocated, and a reported 9000
    // runs past them. The load must fail and release the pages.
    rig.fw.offer_initrd(pattern(5000, 1)).loaded_size = 9000;
    EXPECT_EQ(rig.load(), EFI_LOAD_ERROR);
    EXPECT_EQ(rig.fw.console_text(), failed("0x80000001"));
    rig.expect_nothing_left();
}

TEST(Initrd, TheMediaPathAsTheFirmwareReadsIt)
{
    const uint8_t expected[24] = {0x04, 0x03, 0x14, 0x00, 0x27, 0xe4, 0x68, 0x55, 0xfc, 0x68, 0x3d, 0x4f,
                                  0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68, 0x7f, 0xff, 0x04, 0x00};
    // Compares raw memory, so padding between the nodes or a changed field order fails here even
    // if the field values are right.
    EXPECT_EQ(std::memcmp(&initrd_media_device_path, expected, sizeof(expected)), 0);
}

}  // namespace
