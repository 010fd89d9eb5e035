/*
 * Runs load_files_from_option against a fake firmware holding in-memory files, and checks what the
 * call left behind. The constructor points the loader's globals at the fake and the destructor
 * takes them back, so the rig must stay alive during a load. A test adds files, sets the options,
 * calls load and hands the result to expect_clean.
 */
#include "file_rig.h"

#include <gtest/gtest.h>

#include "firmware/loader_globals.h"
#include "firmware/page_allocation.h"

FileRig::FileRig()
{
    system_table = fw.system_table();
    log_level = LOG_LEVEL_DEFAULT;
    device_path_from_text = nullptr;
    image_volume = fw.add_volume(u"VenHw(image)");
    data_volume = fw.add_volume(u"VenHw(data)");
    fw.offer_device_path_from_text();
    image.Revision = 0x1000;
    image.SystemTable = fw.system_table();
    image.DeviceHandle = image_volume;
    set_options(u"");
}

FileRig::~FileRig()
{
    device_path_from_text = nullptr;
    system_table = nullptr;
    log_level = LOG_LEVEL_DEFAULT;
}

void FileRig::set_options(const std::u16string &text, bool with_nul)
{
    options = text;
    image.LoadOptions = options.data();
    // The size is in bytes, two per character: "initrd=a.img" gives 26 with its NUL and 24
    // without.
    image.LoadOptionsSize = static_cast<uint32_t>((text.size() + (with_nul ? 1 : 0)) * 2);
}

std::vector<uint8_t> FileRig::add_file(EFI_HANDLE volume, const std::u16string &name, uint32_t size)
{
    // The seed wraps to 8 bits and depends only on name length and size, so a.img and b.img of
    // equal size would hold the same bytes.
    std::vector<uint8_t> bytes = pattern(size, static_cast<uint8_t>(name.size() * 7 + size));
    fw.add_file(volume, name, bytes);
    return bytes;
}

FileRig::Load FileRig::load(const std::u16string &key, uint32_t soft_limit, uint32_t hard_limit)
{
    Load result{0, UNTOUCHED, UNTOUCHED, {}};
    result.status = load_files_from_option(&image, key.data(), static_cast<int32_t>(key.size() * 2), soft_limit,
                                           hard_limit, &result.address, &result.size);
    if (result.status == EFI_SUCCESS) {
        const auto *block = static_cast<const uint8_t *>(pointer_of(result.address));
        result.bytes.assign(block, block + result.size);
    }
    return result;
}

void FileRig::expect_clean(const Load &result) const
{
    EXPECT_EQ(fw.open_file_handles(), 0u) << "handles left open";
    EXPECT_EQ(fw.bad_closes(), 0u);
    EXPECT_TRUE(fw.live_pool().empty()) << "pool left allocated";
    EXPECT_EQ(fw.bad_frees(), 0u);
    if (result.status != EFI_SUCCESS) {
        EXPECT_TRUE(fw.live_pages().empty()) << "pages left allocated";
        return;
    }
    // ASSERT returns here on a wrong count, so begin() below is not read from an empty map.
    ASSERT_EQ(fw.live_pages().size(), 1u);
    const PageRun &run = fw.live_pages().begin()->second;
    EXPECT_EQ(run.start, result.address);
    EXPECT_EQ(run.pages, pages_for_size(result.size));
    EXPECT_EQ(run.type, EfiLoaderData);
}

std::vector<uint8_t> pattern(uint32_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    // Adding i >> 8 keeps the bytes from repeating every 256: byte 256 is seed + 1, not seed.
    for (uint32_t i = 0; i < size; i++)
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
    return bytes;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
