// Files named by "initrd=" and "dtb=" in the raw load options: the key
// search and name rules, the device-path route and its fallback to the
// image's volume, the one block sized for all files, and what every failure
// gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "file_rig.h"
#include "firmware/page_allocation.h"

namespace {

const std::string OPEN_FAILED = "EFI stub: ERROR: Failed to open file: ";
const std::string INFO_FAILED = "EFI stub: ERROR: Failed to get file info\r\n";
const std::string READ_FAILED = "EFI stub: ERROR: Failed to read file\r\n";
const std::string ALLOC_FAILED = "EFI stub: ERROR: Failed to allocate memory for files\r\n";
const std::string VOLUME_FAILED = "EFI stub: ERROR: Failed to open volume\r\n";
const std::string FS_FAILED = "EFI stub: ERROR: Failed to handle fs_proto\r\n";
const std::string TOO_LONG = "EFI stub: ERROR: File name too long\r\n";

std::string warning_node(const char *type_subtype)
{
    return std::string("EFI stub: WARNING: Unexpected device path node type: ") + type_subtype + "\r\n";
}

// The data volume's node (the fake's second volume), then these nodes and
// the end node.
std::vector<uint8_t> data_volume_path(const std::vector<uint8_t> &nodes)
{
    std::vector<uint8_t> path = {1, 4, 20, 0, 0x56, 0x4f, 0x4c, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    path.insert(path.end(), nodes.begin(), nodes.end());
    path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    return path;
}

std::vector<uint8_t> file_path_node(const std::u16string &text)
{
    size_t length = 4 + (text.size() + 1) * 2;
    std::vector<uint8_t> node = {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, static_cast<uint8_t>(length),
                                 static_cast<uint8_t>(length >> 8)};
    for (char16_t unit : text)
        node.insert(node.end(), {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)});
    node.insert(node.end(), {0, 0});
    return node;
}

// Each name is opened when sizing and again when reading.
std::vector<std::u16string> both_passes(std::vector<std::u16string> names)
{
    std::vector<std::u16string> twice = names;
    twice.insert(twice.end(), names.begin(), names.end());
    return twice;
}

struct NameCase {
    const char *name;
    std::u16string options;
    bool with_nul;
    std::vector<std::u16string> opened;  // the names Open gets, each a file of the image's volume
};

TEST(FileLoading, KeySearchAndNameRules)
{
    const std::u16string long_name(255, u'n');
    const NameCase cases[] = {
        {"two values in order", u"initrd=a.img root=/dev/vda initrd=b.img", true, {u"a.img", u"b.img"}},
        {"two leading '/' skipped, the third turned", u"initrd=//dir/sub.img", true, {u"dir\\sub.img"}},
        {"'\\' separators skipped too", u"initrd=\\\\a.img", true, {u"a.img"}},
        {"inside a longer word", u"xinitrd=a.img", true, {u"a.img"}},
        {"behind -- and inside quotes", u"-- \"initrd=a.img\"", true, {u"a.img\""}},
        {"a quote is a unit, a space ends", u"initrd=\"my file.img\"", true, {u"\"my"}},
        {"tab and CR do not end a name", u"initrd=a\tb\r.img x", true, {u"a\tb\r.img"}},
        {"LF ends a name", u"initrd=a.img\ninitrd=b.img", true, {u"a.img", u"b.img"}},
        {"no NUL: the end of the options ends it", u"initrd=a.img", false, {u"a.img"}},
        {"255 units, then a space", u"initrd=" + long_name + u" initrd=b.img", true, {long_name, u"b.img"}},
        {"255 units, then the end", u"initrd=" + long_name, false, {long_name}},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        FileRig rig;
        rig.set_options(c.options, c.with_nul);
        std::vector<uint8_t> expected;
        for (size_t i = 0; i < c.opened.size(); i++)
            expected = concat(expected, rig.add_file(rig.image_volume, c.opened[i], 100 + 37 * i));
        FileRig::Load result = rig.load();
        ASSERT_EQ(result.status, EFI_SUCCESS) << rig.fw.console_text();
        EXPECT_EQ(result.bytes, expected);
        EXPECT_EQ(rig.fw.opened_names(), both_passes(c.opened));
        rig.expect_clean(result);
    }
}

// A name cut to what the buffer holds would open another file: the file
// named by the first 255 units is there, and is not loaded.
TEST(FileLoading, ANameLongerThan255UnitsIsAnError)
{
    const std::u16string long_name(255, u'n');
    for (const std::u16string &options : {u"initrd=" + long_name + u"x", u"initrd=a initrd=" + long_name + u"x y"}) {
        FileRig rig;
        rig.add_file(rig.image_volume, u"a", 10);
        rig.add_file(rig.image_volume, long_name, 10);
        rig.set_options(options);
        FileRig::Load result = rig.load();
        EXPECT_EQ(result.status, EFI_INVALID_PARAMETER);
        EXPECT_EQ(result.address, UNTOUCHED);
        EXPECT_EQ(rig.fw.console_text(), TOO_LONG);
        EXPECT_EQ(std::count(rig.fw.opened_names().begin(), rig.fw.opened_names().end(), long_name), 0);
        EXPECT_EQ(rig.fw.call_count(Service::FileRead), 0u);
        rig.expect_clean(result);
    }
}

TEST(FileLoading, NothingNamedIsNotReadyWithoutAProtocolLookup)
{
    struct Case {
        const char *name;
        std::u16string options;
        bool with_nul;
        std::u16string key;
    } cases[] = {
        {"no key", u"root=/dev/vda console=ttyAMA0", true, u"initrd="},
        {"empty options", u"", true, u"initrd="},
        {"no options at all", u"", false, u"initrd="},
        {"the key as the last units", u"quiet initrd=", false, u"initrd="},
        {"another key", u"initrd=a.img", true, u"dtb="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileRig rig;
        rig.add_file(rig.image_volume, u"a.img", 10);
        rig.set_options(c.options, c.with_nul);
        FileRig::Load result = rig.load(c.key);
        EXPECT_EQ(result.status, EFI_NOT_READY);
        EXPECT_EQ(result.address, 0u);
        EXPECT_EQ(result.size, 0u);
        EXPECT_EQ(rig.fw.call_count(Service::LocateProtocol), 0u);
        EXPECT_EQ(rig.fw.console_text(), "");
        rig.expect_clean(result);
    }
}

TEST(FileLoading, EmptyFilesNeitherAllocateNorRead)
{
    {
        FileRig rig;
        rig.add_file(rig.image_volume, u"empty", 0);
        rig.set_options(u"initrd=empty initrd=empty");
        FileRig::Load result = rig.load();
        EXPECT_EQ(result.status, EFI_NOT_READY);
        EXPECT_EQ(result.address, 0u);
        EXPECT_EQ(result.size, 0u);
        EXPECT_EQ(rig.fw.call_count(Service::AllocatePages), 0u);
        EXPECT_EQ(rig.fw.call_count(Service::FileRead), 0u);
        rig.expect_clean(result);
    }
    // An empty file between two others adds nothing.
    FileRig rig;
    std::vector<uint8_t> a = rig.add_file(rig.image_volume, u"a", 10);
    rig.add_file(rig.image_volume, u"empty", 0);
    std::vector<uint8_t> b = rig.add_file(rig.image_volume, u"b", 20);
    rig.set_options(u"initrd=a initrd=empty initrd=b");
    FileRig::Load both = rig.load();
    ASSERT_EQ(both.status, EFI_SUCCESS);
    EXPECT_EQ(both.bytes, concat(a, b));
    rig.expect_clean(both);
}

TEST(FileLoading, AnEmptyNameGoesToOpenLikeAnyOther)
{
    for (const std::u16string options : {u"initrd=", u"initrd= root=/dev/vda"}) {
        FileRig rig;
        rig.set_options(options);
        FileRig::Load result = rig.load();
        EXPECT_EQ(result.status, EFI_NOT_FOUND);
        EXPECT_EQ(rig.fw.opened_names(), std::vector<std::u16string>{u""});
        EXPECT_EQ(rig.fw.call_count(Service::ConvertTextToDevicePath), 1u);
        EXPECT_EQ(rig.fw.console_text(), OPEN_FAILED + "\r\n");
        rig.expect_clean(result);
    }
}

// Every file is sized before any is read: one block of pages(total),
// allocated once and never copied, so the files need their size in memory
// and no more (4000 + 96 bytes: one page; 4000 + 97: two).
TEST(FileLoading, AllFilesGoIntoOneBlockAllocatedOnce)
{
    for (uint32_t second : {96u, 97u}) {
        SCOPED_TRACE(second);
        FileRig rig;
        std::vector<uint8_t> a = rig.add_file(rig.image_volume, u"a", 4000);
        std::vector<uint8_t> b = rig.add_file(rig.image_volume, u"b", second);
        rig.set_options(u"initrd=a initrd=b");
        FileRig::Load result = rig.load();
        ASSERT_EQ(result.status, EFI_SUCCESS);
        EXPECT_EQ(result.size, 4000 + second);
        EXPECT_EQ(result.bytes, concat(a, b));
        EXPECT_EQ(rig.fw.call_count(Service::AllocatePages), 1u);
        EXPECT_EQ(rig.fw.call_count(Service::FreePages), 0u);
        rig.expect_clean(result);
    }
    // Two files that fit the free memory once: a block per file, or a copy,
    // would not.
    FileRig rig;
    const uint64_t base = rig.fw.arena_base();
    rig.fw.set_memory_map({{base, 16, EfiConventionalMemory, EFI_MEMORY_WB}});
    std::vector<uint8_t> a = rig.add_file(rig.image_volume, u"a", 8 * 4096);
    std::vector<uint8_t> b = rig.add_file(rig.image_volume, u"b", 8 * 4096);
    rig.set_options(u"initrd=a initrd=b");
    FileRig::Load result = rig.load();
    ASSERT_EQ(result.status, EFI_SUCCESS) << rig.fw.console_text();
    EXPECT_EQ(result.address, base);
    EXPECT_EQ(result.bytes, concat(a, b));
    rig.expect_clean(result);
}

// A folder's entries are no file data: refused as a file that cannot be
// read, wherever it stands among the names.
TEST(FileLoading, AFolderIsRefused)
{
    struct Case {
        const char *name;
        std::u16string options;
        std::vector<uint8_t> entries;
    } cases[] = {
        {"a folder with entries", u"initrd=dir", pattern(300, 9)},
        {"an empty folder", u"initrd=dir", {}},
        {"a folder behind a file", u"initrd=a initrd=dir", pattern(300, 9)},
        {"a folder before a file", u"dtb=dir dtb=a", pattern(300, 9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileRig rig;
        rig.add_file(rig.image_volume, u"a", 5000);
        rig.fw.add_file(rig.image_volume, u"dir", c.entries).directory = true;
        rig.set_options(c.options);
        FileRig::Load result = rig.load(c.options.substr(0, c.options.find(u'=') + 1));
        EXPECT_EQ(result.status, EFI_ACCESS_DENIED);
        EXPECT_EQ(result.address, UNTOUCHED);
        EXPECT_EQ(result.size, UNTOUCHED);
        EXPECT_EQ(rig.fw.console_text(), READ_FAILED);
        EXPECT_EQ(rig.fw.call_count(Service::FileRead), 0u);
        EXPECT_EQ(rig.fw.call_count(Service::AllocatePages), 0u);
        rig.expect_clean(result);
    }
}

TEST(FileLoading, BlocksLieBelowTheLimitUsed)
{
    FileRig rig;
    const uint32_t base = static_cast<uint32_t>(rig.fw.arena_base());
    rig.add_file(rig.image_volume, u"a", 5000);
    rig.set_options(u"initrd=a");

    // Soft below hard: the soft limit first.
    FileRig::Load soft = rig.load(u"initrd=", base + 0x100FFF, base + 0x200FFF);
    ASSERT_EQ(soft.status, EFI_SUCCESS);
    EXPECT_EQ(soft.address, base + 0x100000 - 0x1000);
    rig.fw.boot_services()->FreePages(soft.address, 2);

    // Soft out of resources: the hard limit.
    FileRig::Load hard = rig.load(u"initrd=", base - 1, base + 0x200FFF);
    ASSERT_EQ(hard.status, EFI_SUCCESS);
    EXPECT_EQ(hard.address, base + 0x200000 - 0x1000);
    rig.fw.boot_services()->FreePages(hard.address, 2);

    // Any other failure of the soft attempt ends the call.
    rig.fw.fail_call(Service::AllocatePages, rig.fw.call_count(Service::AllocatePages) + 1, EFI_DEVICE_ERROR);
    rig.fw.clear_console();
    FileRig::Load failed = rig.load(u"initrd=", base + 0x100FFF, base + 0x200FFF);
    EXPECT_EQ(failed.status, EFI_DEVICE_ERROR);
    EXPECT_EQ(rig.fw.console_text(), ALLOC_FAILED);
    rig.expect_clean(failed);

    // A soft limit at or above the hard one is not tried.
    unsigned before = rig.fw.call_count(Service::AllocatePages);
    FileRig::Load same = rig.load(u"initrd=", base + 0x100FFF, base + 0x100FFF);
    ASSERT_EQ(same.status, EFI_SUCCESS);
    EXPECT_EQ(rig.fw.call_count(Service::AllocatePages), before + 1);
    EXPECT_LE(same.address + same.size, base + 0x101000);
}

struct RouteCase {
    const char *name;
    std::u16string value;
    EFI_STATUS status;
    bool from_data_volume;
    std::u16string opened;
    std::string console;
};

// "VenHw(data)" names the second volume's device; any other text is a
// file path alone, which no file-system handle matches.
TEST(FileLoading, DevicePathRouteAndItsFallback)
{
    const RouteCase cases[] = {
        {"a file on a volume by its device path", u"VenHw(data)/\\a.img", EFI_SUCCESS, true, u"\\a.img", ""},
        {"'/' in the node's text turned", u"VenHw(data)/dir/a.img", EFI_SUCCESS, true, u"dir\\a.img", ""},
        {"a plain path on the image's volume", u"a.img", EFI_SUCCESS, false, u"a.img", ""},
        {"the device alone: the end node", u"VenHw(data)", EFI_LOAD_ERROR, false, u"", warning_node("(7f, ff)")},
        {"a node text of 255 units", u"longest", EFI_SUCCESS, true, std::u16string(255, u'q'), ""},
        {"a node text of 256 units: too long", u"long", EFI_INVALID_PARAMETER, false, u"", TOO_LONG},
    };
    for (const RouteCase &c : cases) {
        SCOPED_TRACE(c.name);
        FileRig rig;
        EFI_HANDLE volume = c.from_data_volume ? rig.data_volume : rig.image_volume;
        std::u16string stored = c.opened[0] == u'\\' ? c.opened.substr(1) : c.opened;
        std::vector<uint8_t> bytes = rig.add_file(volume, stored.empty() ? u"x" : stored, 321);
        rig.fw.set_text_device_path(u"longest", data_volume_path(file_path_node(std::u16string(255, u'q'))));
        rig.fw.set_text_device_path(u"long", data_volume_path(file_path_node(std::u16string(256, u'p'))));
        rig.set_options(u"initrd=" + c.value);
        FileRig::Load result = rig.load();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(rig.fw.console_text(), c.console);
        if (c.status == EFI_SUCCESS) {
            EXPECT_EQ(result.bytes, bytes);
            EXPECT_EQ(rig.fw.opened_names(), both_passes({c.opened}));
        } else {
            EXPECT_EQ(result.address, UNTOUCHED);
            EXPECT_EQ(rig.fw.call_count(Service::FileOpen), 0u);
        }
        rig.expect_clean(result);  // the converted paths freed as well
    }
}

TEST(FileLoading, TheTextProtocolIsLocatedUntilFoundThenKept)
{
    FileRig rig;
    rig.add_file(rig.image_volume, u"a", 10);
    rig.set_options(u"initrd=a initrd=a initrd=a");
    rig.fw.fail_call(Service::LocateProtocol, 1, EFI_NOT_FOUND);
    FileRig::Load result = rig.load();
    ASSERT_EQ(result.status, EFI_SUCCESS);
    EXPECT_EQ(result.size, 30u);
    // The first file fell back to the image's volume; the second found the
    // protocol, which the third, the reading pass and any later call reuse.
    EXPECT_EQ(rig.fw.call_count(Service::LocateProtocol), 2u);
    EXPECT_EQ(rig.fw.call_count(Service::ConvertTextToDevicePath), 2u + 3u);
    EXPECT_NE(device_path_from_text, nullptr);
    rig.fw.boot_services()->FreePages(result.address, 1);
    FileRig::Load again = rig.load();
    ASSERT_EQ(again.status, EFI_SUCCESS);
    EXPECT_EQ(rig.fw.call_count(Service::LocateProtocol), 2u);
    rig.expect_clean(again);
}

// Failures of the located volume: NOT_FOUND and UNSUPPORTED fall back to
// the image's volume with the node's text as the name; others end the call.
// The volume fails in the sizing pass and again in the reading pass (the
// calls given), and the fallback is told once.
TEST(FileLoading, LocatedVolumeFailures)
{
    struct Case {
        Service service;
        std::vector<unsigned> calls;
        EFI_STATUS injected;
        EFI_STATUS status;
        std::string console;
    } cases[] = {
        {Service::LocateDevicePath, {1, 2}, EFI_DEVICE_ERROR, EFI_SUCCESS, ""},
        {Service::HandleProtocol, {1, 3}, EFI_DEVICE_ERROR, EFI_SUCCESS, ""},
        {Service::OpenVolume, {1, 3}, EFI_NOT_FOUND, EFI_SUCCESS, VOLUME_FAILED},
        {Service::OpenVolume, {1, 3}, EFI_UNSUPPORTED, EFI_SUCCESS, VOLUME_FAILED},
        {Service::OpenVolume, {1}, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, VOLUME_FAILED},
        {Service::ConvertTextToDevicePath, {1, 2}, EFI_OUT_OF_RESOURCES, EFI_SUCCESS, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << service_name(c.service) << " 0x" << std::hex << c.injected);
        FileRig rig;
        std::vector<uint8_t> by_node = rig.add_file(rig.image_volume, u"a.img", 50);
        std::vector<uint8_t> by_value = rig.add_file(rig.image_volume, u"VenHw(data)\\a.img", 40);
        rig.add_file(rig.data_volume, u"a.img", 60);
        rig.set_options(u"initrd=VenHw(data)/a.img");
        for (unsigned nth : c.calls)
            rig.fw.fail_call(c.service, nth, c.injected);
        FileRig::Load result = rig.load();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(rig.fw.console_text(), c.console);
        if (c.status == EFI_SUCCESS) {
            // Past the node, the name is its text; before, the option's.
            bool past_node = c.service == Service::OpenVolume;
            EXPECT_EQ(result.bytes, past_node ? by_node : by_value);
            std::u16string name = past_node ? u"a.img" : u"VenHw(data)\\a.img";
            EXPECT_EQ(rig.fw.opened_names(), both_passes({name}));
        }
        rig.expect_clean(result);
    }
}

// A file found on the located volume while sizing and on the image's volume
// while reading (the located one failed once) no longer fits what the
// sizing counted, bigger or smaller: the load fails.
TEST(FileLoading, AFileThatChangesBetweenThePassesFails)
{
    for (uint32_t read_size : {60u, 40u}) {
        SCOPED_TRACE(read_size);
        FileRig rig;
        rig.add_file(rig.image_volume, u"a.img", 50);
        rig.add_file(rig.data_volume, u"a.img", read_size);
        rig.set_options(u"initrd=VenHw(data)/a.img");
        rig.fw.fail_call(Service::OpenVolume, 1, EFI_NOT_FOUND);
        FileRig::Load result = rig.load();
        EXPECT_EQ(result.status, EFI_BAD_BUFFER_SIZE);
        EXPECT_EQ(result.address, UNTOUCHED);
        EXPECT_EQ(rig.fw.console_text(), VOLUME_FAILED + INFO_FAILED);
        rig.expect_clean(result);
    }
}

// Failures of the read path, each on the second of two files (which also
// gives up the first), or on the image's volume.
TEST(FileLoading, FailuresReleaseEverything)
{
    struct Case {
        const char *name;
        Service service;
        unsigned nth;
        EFI_STATUS injected;
        std::string console;
    } cases[] = {
        {"image volume has no file system", Service::HandleProtocol, 2, EFI_UNSUPPORTED, FS_FAILED},
        {"image volume does not open", Service::OpenVolume, 2, EFI_DEVICE_ERROR, VOLUME_FAILED},
        {"Open", Service::FileOpen, 2, EFI_NOT_FOUND, OPEN_FAILED + "b.img\r\n"},
        {"GetInfo", Service::FileGetInfo, 2, EFI_DEVICE_ERROR, INFO_FAILED},
        {"GetInfo too small", Service::FileGetInfo, 2, EFI_BUFFER_TOO_SMALL, INFO_FAILED},
        {"Read", Service::FileRead, 2, EFI_DEVICE_ERROR, READ_FAILED},
        {"the block", Service::AllocatePages, 1, EFI_OUT_OF_RESOURCES, ALLOC_FAILED},
        // The reading pass opens and sizes each file again.
        {"Open when reading", Service::FileOpen, 4, EFI_NOT_FOUND, OPEN_FAILED + "b.img\r\n"},
        {"GetInfo when reading", Service::FileGetInfo, 3, EFI_DEVICE_ERROR, INFO_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileRig rig;
        rig.add_file(rig.image_volume, u"a.img", 5000);
        rig.add_file(rig.image_volume, u"b.img", 5000);
        rig.set_options(u"initrd=a.img initrd=b.img");
        // No text protocol: each file goes to the image's volume at once.
        rig.fw.fail_call(Service::LocateProtocol, 1, EFI_NOT_FOUND);
        rig.fw.fail_call(Service::LocateProtocol, 2, EFI_NOT_FOUND);
        rig.fw.fail_call(c.service, c.nth, c.injected);
        FileRig::Load result = rig.load();
        EXPECT_EQ(result.status, c.injected);
        EXPECT_EQ(result.address, UNTOUCHED);
        EXPECT_EQ(result.size, UNTOUCHED);
        EXPECT_EQ(rig.fw.console_text(), c.console);
        rig.expect_clean(result);
    }
}

TEST(FileLoading, OutputsMustBeGiven)
{
    FileRig rig;
    rig.add_file(rig.image_volume, u"a", 10);
    rig.set_options(u"initrd=a");
    uint32_t out = UNTOUCHED;
    EXPECT_EQ(load_files_from_option(&rig.image, u"initrd=", 14, ~0u, ~0u, nullptr, &out), EFI_INVALID_PARAMETER);
    EXPECT_EQ(load_files_from_option(&rig.image, u"initrd=", 14, ~0u, ~0u, &out, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(out, UNTOUCHED);
    EXPECT_EQ(rig.fw.call_count(), 0u);
}

// --- what the firmware can get wrong ---------------------------------------

TEST(FileLoading, ReadsInPiecesAndReadsThatClaimTooMuch)
{
    struct Case {
        const char *name;
        uint32_t limit, over_report;
        unsigned reads;
        std::vector<uint64_t> asked;
    } cases[] = {
        {"pieces of 1000", 1000, 0, 5, {4500, 3500, 2500, 1500, 500, 100}},
        // Each piece counts as no more than was missing.
        {"pieces that claim 3000 bytes more", 1000, 3000, 2, {4500, 500, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileRig rig;
        std::vector<uint8_t> a = rig.add_file(rig.image_volume, u"a", 4500);
        std::vector<uint8_t> b = rig.add_file(rig.image_volume, u"b", 100);
        FakeFile &file = rig.fw.add_file(rig.image_volume, u"a", a);
        file.read_limit = c.limit;
        file.over_report = c.over_report;
        rig.set_options(u"initrd=a initrd=b");
        FileRig::Load result = rig.load();
        ASSERT_EQ(result.status, EFI_SUCCESS);
        EXPECT_EQ(result.size, 4600u);
        EXPECT_EQ(std::vector<uint8_t>(result.bytes.begin() + 4500, result.bytes.end()), b) << "b at 4500";
        if (c.over_report == 0) {
            EXPECT_EQ(result.bytes, concat(a, b));
        }
        EXPECT_EQ(rig.fw.call_count(Service::FileRead), c.reads + 1);
        // Each Read asks for every byte still missing.
        EXPECT_EQ(rig.fw.read_requests(), c.asked);
        rig.expect_clean(result);
    }
}

// A file that ends before its reported size: the rest of its place is
// zeroed, and the next file starts at the full reported size.
TEST(FileLoading, AFileThatEndsEarlyLeavesZerosNotStaleBytes)
{
    FileRig rig;
    std::vector<uint8_t> a = rig.add_file(rig.image_volume, u"a", 3000);
    rig.fw.add_file(rig.image_volume, u"a", a).reported_size = 5000;
    std::vector<uint8_t> b = rig.add_file(rig.image_volume, u"b", 100);
    rig.set_options(u"initrd=a initrd=b");
    // Stale bytes where the fake allocates (top-down from the arena's end).
    auto *top = static_cast<uint8_t *>(pointer_of(static_cast<uint32_t>(rig.fw.arena_base() + rig.fw.arena_size())));
    std::memset(top - 0x4000, 0xA5, 0x4000);
    FileRig::Load result = rig.load();
    ASSERT_EQ(result.status, EFI_SUCCESS);
    ASSERT_EQ(result.size, 5100u);
    std::vector<uint8_t> expected = concat(concat(a, std::vector<uint8_t>(2000, 0)), b);
    EXPECT_EQ(result.bytes, expected);
    rig.expect_clean(result);
}

TEST(FileLoading, SizesBeyondThirtyTwoBitsAreBadSizes)
{
    struct Case {
        const char *name;
        uint64_t second_reported;
    } cases[] = {
        {"FileSize above 4 GiB", 0x100000010ull},
        {"total wraps past 0xFFFFFFFF", 0xFFFFFFF8ull},
        {"total above the last whole page", 0xFFFFF000ull - 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileRig rig;
        rig.add_file(rig.image_volume, u"a", 10);
        rig.fw.add_file(rig.image_volume, u"b", pattern(16, 1)).reported_size = c.second_reported;
        rig.set_options(u"initrd=a initrd=b");
        FileRig::Load result = rig.load();
        EXPECT_EQ(result.status, EFI_BAD_BUFFER_SIZE);
        EXPECT_EQ(rig.fw.console_text(), INFO_FAILED);
        EXPECT_EQ(rig.fw.call_count(Service::AllocatePages), 0u) << "sized before any block";
        rig.expect_clean(result);
    }
}

TEST(FileLoading, ANodeShorterThanItsHeaderIsUnexpected)
{
    for (uint8_t length : {0, 2, 3}) {
        SCOPED_TRACE(static_cast<int>(length));
        FileRig rig;
        std::vector<uint8_t> path = data_volume_path({MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, length, 0, 'a', 0, 0, 0});
        rig.fw.set_text_device_path(u"short", path);
        rig.add_file(rig.image_volume, u"short", 10);
        rig.set_options(u"initrd=short");
        FileRig::Load result = rig.load();
        EXPECT_EQ(result.status, EFI_LOAD_ERROR);
        EXPECT_EQ(rig.fw.console_text(), warning_node("(4, 4)"));
        rig.expect_clean(result);
    }
}

}  // namespace
