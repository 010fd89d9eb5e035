// build_runtime_map on descriptor arrays of the firmware's layout (48-byte
// descriptors, the structure plus 8 bytes of the firmware's own).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "options/boot_option_flags.h"
#include "boot_rig.h"
#include "boot/runtime_map.h"

namespace {

// The stride between descriptors. Stepping by sizeof(EFI_MEMORY_DESCRIPTOR), which is 40, would go
// wrong from the second entry on.
constexpr uint32_t DESC_SIZE = 48;
constexpr uint64_t FIRMWARE_VIRTUAL = 0x1234;  // what the firmware wrote
constexpr uint8_t CANARY = 0xC5;

struct Region {
    uint64_t start;
    uint64_t pages;
    bool runtime;
};

class RuntimeMapTest : public ::testing::Test {
protected:
    // Options such as novamap_flag are globals, so the state is reset on both sides of a test.
    RuntimeMapTest() { reset_loader_state(); }
    ~RuntimeMapTest() override { reset_loader_state(); }

    void set_map(const std::vector<Region> &regions)
    {
        // The structure overwrites the first 40 bytes of each entry; the 0xEE left in the last 8
        // plays the firmware's own data.
        map.assign(regions.size() * DESC_SIZE, 0xEE);
        for (size_t i = 0; i < regions.size(); i++) {
            EFI_MEMORY_DESCRIPTOR d = {regions[i].runtime ? EfiRuntimeServicesCode : EfiConventionalMemory,
                                       regions[i].start, FIRMWARE_VIRTUAL, regions[i].pages,
                                       EFI_MEMORY_WB | (regions[i].runtime ? EFI_MEMORY_RUNTIME : 0)};
            std::memcpy(&map[i * DESC_SIZE], &d, sizeof(d));
        }
    }

    EFI_MEMORY_DESCRIPTOR entry(const std::vector<uint8_t> &bytes, size_t i)
    {
        EFI_MEMORY_DESCRIPTOR d;
        // Copied out rather than cast, since a byte vector holds no descriptor objects to point
        // at.
        std::memcpy(&d, &bytes[i * DESC_SIZE], sizeof(d));
        return d;
    }

    // Builds into a buffer of capacity bytes followed by canaries.
    EFI_STATUS build(uint32_t capacity)
    {
        // The 64 spare bytes are not part of the capacity passed on, so a write past it lands on
        // canaries and not outside the vector.
        out.assign(capacity + 64, CANARY);
        // A value no case expects, so a count that is never written shows up.
        count = 0xdead;
        return build_runtime_map(map.data(), static_cast<uint32_t>(map.size()), DESC_SIZE, out.data(), capacity,
                                 &count);
    }

    std::vector<uint8_t> map;
    std::vector<uint8_t> out;
    uint32_t count = 0;
};

struct AssignmentCase {
    const char *name;
    std::vector<Region> regions;
    std::vector<uint64_t> virtual_starts;  // of the runtime regions, in order
};

TEST_F(RuntimeMapTest, AssignsVirtualAddressesUpwardsInMapOrder)
{
    // In the first case 16 pages fill 0x20000000 to 0x20010000. The next region lies 0x1000 into
    // its 64 KiB granule and keeps that offset, giving 0x20011000. It ends at 0x20014000, and the
    // 2 MiB region then goes up to the next 2 MiB boundary, 0x20200000.
    const std::vector<AssignmentCase> cases = {
        {"64 KiB granules, then a 2 MiB region on 2 MiB",
         {{0x8F000000, 16, true}, {0x40000000, 0x1000, false}, {0x8F201000, 3, true}, {0x8F400000, 512, true}},
         {0x20000000, 0x20011000, 0x20200000}},
        {"just under 2 MiB takes the 64 KiB granule",
         {{0x8F000000, 16, true}, {0x8F400000, 511, true}},
         {0x20000000, 0x20010000}},
        {"2 MiB not on a 2 MiB boundary takes the 64 KiB granule",
         {{0x8F000000, 16, true}, {0x8F410000, 512, true}},
         {0x20000000, 0x20010000}},
        {"a region widened down to its granule keeps its offset",
         {{0x8F00F000, 1, true}, {0x8F123000, 0x10, true}},
         {0x2000F000, 0x20013000}},
        {"no runtime region", {{0x40000000, 0x1000, false}}, {}},
    };
    for (const AssignmentCase &c : cases) {
        SCOPED_TRACE(c.name);
        set_map(c.regions);
        // The map is edited in place, so a copy is needed to show that other regions keep every
        // byte.
        std::vector<uint8_t> before = map;
        ASSERT_EQ(build(static_cast<uint32_t>(map.size())), EFI_SUCCESS);
        ASSERT_EQ(count, c.virtual_starts.size());

        size_t copied = 0;
        for (size_t i = 0; i < c.regions.size(); i++) {
            EFI_MEMORY_DESCRIPTOR d = entry(map, i);
            if (!c.regions[i].runtime) {
                EXPECT_EQ(std::memcmp(&map[i * DESC_SIZE], &before[i * DESC_SIZE], DESC_SIZE), 0) << i;
                continue;
            }
            EXPECT_EQ(d.VirtualStart, c.virtual_starts[copied]) << i;
            // The whole descriptor goes over, the firmware's bytes behind it
            // included.
            EXPECT_EQ(std::memcmp(&out[copied * DESC_SIZE], &map[i * DESC_SIZE], DESC_SIZE), 0) << i;
            copied++;
        }
        // The first byte after the last copied descriptor. The spare canaries keep this index
        // valid even when all regions are runtime ones.
        EXPECT_EQ(out[copied * DESC_SIZE], CANARY);
    }
}

TEST_F(RuntimeMapTest, NovamapKeepsPhysicalAddressesAndCopiesNothing)
{
    novamap_flag = 1;
    set_map({{0x8F000000, 16, true}, {0x40000000, 0x1000, false}, {0x8F400000, 512, true}});
    count = 0xdead;
    // With nothing to copy, a null buffer of capacity 0 is accepted.
    ASSERT_EQ(build_runtime_map(map.data(), static_cast<uint32_t>(map.size()), DESC_SIZE, nullptr, 0, &count),
              EFI_SUCCESS);
    EXPECT_EQ(count, 0u);
    // Virtual equals physical for runtime regions; the ordinary one below keeps what the firmware
    // wrote.
    EXPECT_EQ(entry(map, 0).VirtualStart, 0x8F000000u);
    EXPECT_EQ(entry(map, 1).VirtualStart, FIRMWARE_VIRTUAL);
    EXPECT_EQ(entry(map, 2).VirtualStart, 0x8F400000u);
}

TEST_F(RuntimeMapTest, NeverCopiesPastTheCapacity)
{
    set_map({{0x8F000000, 16, true}, {0x8F201000, 3, true}, {0x8F400000, 512, true}});
    // Room for exactly three descriptors is enough for three runtime regions.
    EXPECT_EQ(build(3 * DESC_SIZE), EFI_SUCCESS);
    EXPECT_EQ(count, 3u);

    // A map that has grown past what the probe reported.
    for (uint32_t capacity : {2 * DESC_SIZE, 3 * DESC_SIZE - 1, 0u}) {
        SCOPED_TRACE(capacity);
        EXPECT_EQ(build(capacity), EFI_LOAD_ERROR);
        // Whole descriptors that fit are still copied and counted: 96 bytes give 2, 143 bytes also
        // give 2, and 0 gives 0.
        EXPECT_EQ(count, capacity / DESC_SIZE);
        for (size_t i = capacity; i < out.size(); i++)
            ASSERT_EQ(out[i], CANARY) << "byte " << i << " written";
    }
}

}  // namespace
