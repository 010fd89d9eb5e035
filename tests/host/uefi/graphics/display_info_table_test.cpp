// The display information table: its 64 bytes for the modes of the
// examples, pixel_bits, and the allocation, installation and removal.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "graphics/display_info_table.h"
#include "loader_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 64 bytes: zero but for the little-endian values placed at their offsets.
struct Field {
    uint32_t offset;
    uint32_t size;
    uint64_t value;
};

Bytes table_bytes(const std::vector<Field> &fields)
{
    Bytes bytes(64, 0);
    for (const Field &f : fields) {
        for (uint32_t i = 0; i < f.size; i++)
            bytes[f.offset + i] = static_cast<uint8_t>(f.value >> (8 * i));
    }
    return bytes;
}

// The fields every filled table has, and those of the mode.
std::vector<Field> described(uint16_t width, uint16_t height, uint16_t depth, uint16_t line_length,
                             std::vector<uint8_t> sizes_and_positions, uint64_t base)
{
    std::vector<Field> fields = {
        {0x0f, 1, 0x70},
        {0x12, 2, width},
        {0x14, 2, height},
        {0x16, 2, depth},
        {0x18, 4, base & 0xffffffff},
        {0x1c, 4, static_cast<uint32_t>(line_length) * height},
        {0x24, 2, line_length},
        {0x32, 1, 1},
        {0x36, 4, (base >> 32) != 0 ? 3u : 1u},
        {0x3a, 4, base >> 32},
    };
    for (uint32_t i = 0; i < 8; i++)
        fields.push_back({0x26 + i, 1, sizes_and_positions[i]});
    return fields;
}

EFI_GRAPHICS_OUTPUT_MODE_INFORMATION mode_info(uint32_t width, uint32_t height, uint32_t format,
                                               EFI_PIXEL_BITMASK masks = {}, uint32_t pixels_per_line = 0)
{
    return {0,      width,
            height, static_cast<EFI_GRAPHICS_PIXEL_FORMAT>(format),
            masks,  pixels_per_line != 0 ? pixels_per_line : width};
}

Bytes filled(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info, uint64_t base)
{
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION copy = info;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode = {1, 0, &copy, sizeof(copy), base, 0};
    display_info_table table;
    std::memset(&table, 0, sizeof(table));
    fill_display_info_table(&table, &mode);
    const auto *p = reinterpret_cast<const uint8_t *>(&table);
    return Bytes(p, p + sizeof(table));
}

constexpr uint64_t TWO_GIB = 0x80000000u;
constexpr uint64_t FOUR_GIB = 0x100000000ull;
constexpr EFI_PIXEL_BITMASK RGB565 = {0xf800, 0x07e0, 0x001f, 0};
constexpr EFI_PIXEL_BITMASK RGB444 = {0x0f00, 0x00f0, 0x000f, 0};
// Red 24-31, green 16-23, blue 0-7: a gap at 8-15.
constexpr EFI_PIXEL_BITMASK GAPPED = {0xff000000, 0x00ff0000, 0x000000ff, 0};

TEST(DisplayInfoTable, FilledByteForByte)
{
    const std::vector<uint8_t> rgb = {8, 0, 8, 8, 8, 16, 8, 24};
    const std::vector<uint8_t> bgr = {8, 16, 8, 8, 8, 0, 8, 24};
    struct Case {
        const char *what;
        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
        uint64_t base;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"RGB 1024x768 at 2 GiB", mode_info(1024, 768, PixelRedGreenBlueReserved8BitPerColor), TWO_GIB,
         table_bytes(described(1024, 768, 32, 4096, rgb, TWO_GIB))},
        {"BGR 1024x768 at 2 GiB", mode_info(1024, 768, PixelBlueGreenRedReserved8BitPerColor), TWO_GIB,
         table_bytes(described(1024, 768, 32, 4096, bgr, TWO_GIB))},
        {"framebuffer at 4 GiB", mode_info(1024, 768, PixelRedGreenBlueReserved8BitPerColor), FOUR_GIB,
         table_bytes(described(1024, 768, 32, 4096, rgb, FOUR_GIB))},
        {"bit mask 5-6-5", mode_info(800, 600, PixelBitMask, RGB565), TWO_GIB,
         table_bytes(described(800, 600, 16, 1600, {5, 11, 6, 5, 5, 0, 0, 0}, TWO_GIB))},
        {"bit mask with a gap: the sum of the sizes", mode_info(640, 480, PixelBitMask, GAPPED), TWO_GIB,
         table_bytes(described(640, 480, 24, 1920, {8, 24, 8, 16, 8, 0, 0, 0}, TWO_GIB))},
        {"bit mask with no bits", mode_info(640, 480, PixelBitMask), TWO_GIB,
         table_bytes(described(640, 480, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, TWO_GIB))},
        {"low 16 bits of width and line length",
         mode_info(70000, 768, PixelRedGreenBlueReserved8BitPerColor, {}, 16384), TWO_GIB,
         table_bytes(described(4464, 768, 32, 0, rgb, TWO_GIB))},
        // The size from the stored height, not the firmware's.
        {"low 16 bits of the height", mode_info(1024, 70000, PixelRedGreenBlueReserved8BitPerColor), TWO_GIB,
         table_bytes(described(1024, 4464, 32, 4096, rgb, TWO_GIB))},
        // 5 pixels of 12 bits: 60 bits, 7 whole bytes.
        {"bit mask line length from the bits of a line", mode_info(5, 4, PixelBitMask, RGB444), TWO_GIB,
         table_bytes(described(5, 4, 12, 7, {4, 8, 4, 4, 4, 0, 0, 0}, TWO_GIB))},
        {"a format the layout does not know: as BGR", mode_info(320, 200, PixelBltOnly), TWO_GIB,
         table_bytes(described(320, 200, 32, 1280, bgr, TWO_GIB))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(filled(c.info, c.base), c.expected);
    }
}

TEST(DisplayInfoTable, PixelBits)
{
    struct Case {
        uint32_t format;
        EFI_PIXEL_BITMASK masks;
        uint8_t bits;
    };
    const std::vector<Case> cases = {
        {PixelRedGreenBlueReserved8BitPerColor, RGB565, 32},
        {PixelBlueGreenRedReserved8BitPerColor, {}, 32},
        {PixelBltOnly, RGB565, 32},
        {PixelBitMask, RGB565, 16},
        {PixelBitMask, GAPPED, 32},
        {PixelBitMask, {}, 0},
        {PixelBitMask, {0, 0, 0, 0x80000000}, 1},
        {PixelBitMask, {0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000}, 32},
        {PixelBitMask, {0x0000ff00, 0, 0, 0}, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", masks " << std::hex << c.masks.RedMask << " "
                                        << c.masks.GreenMask << " " << c.masks.BlueMask << " " << c.masks.ReservedMask);
        EXPECT_EQ(pixel_bits(c.format, c.masks), c.bits);
    }
}

class DisplayInfoAllocation : public LoaderTest {};

TEST_F(DisplayInfoAllocation, InstalledZeroedInReclaimMemory)
{
    display_info_table *table = display_info_alloc_forward();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(fw.table(DISPLAY_INFO_TABLE_GUID), table);
    EXPECT_EQ(fw.live_pool().at(table).type, EfiACPIReclaimMemory);
    EXPECT_EQ(fw.live_pool().at(table).size, 64u);
    const auto *p = reinterpret_cast<const uint8_t *>(table);
    EXPECT_EQ(Bytes(p, p + 64), Bytes(64, 0));

    free_display_info_table(table);
    EXPECT_EQ(fw.table(DISPLAY_INFO_TABLE_GUID), nullptr);
    EXPECT_TRUE(fw.live_pool().empty());
    EXPECT_EQ(fw.bad_frees(), 0u);
}

TEST_F(DisplayInfoAllocation, FailuresLeaveNothingBehind)
{
    fw.fail_call(Service::AllocatePool, 1, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(alloc_display_info_table(), nullptr);
    EXPECT_EQ(fw.call_count(Service::InstallConfigurationTable), 0u);

    fw.fail_call(Service::InstallConfigurationTable, 1, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(alloc_display_info_table(), nullptr);
    EXPECT_TRUE(fw.live_pool().empty());
    EXPECT_EQ(fw.table_count(), 0u);
}

TEST_F(DisplayInfoAllocation, FreeingNothingCallsNoFirmware)
{
    free_display_info_table(nullptr);
    EXPECT_EQ(fw.call_count(), 0u);
}

TEST_F(DisplayInfoAllocation, FreeIgnoresTheFirmwareAnswers)
{
    display_info_table *table = alloc_display_info_table();
    ASSERT_NE(table, nullptr);
    fw.fail_call(Service::InstallConfigurationTable, 2, EFI_DEVICE_ERROR);
    free_display_info_table(table);
    EXPECT_EQ(fw.call_count(Service::FreePool), 1u);
    EXPECT_TRUE(fw.live_pool().empty());
}

}  // namespace
