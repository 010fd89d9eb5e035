#include <optional>
#include <vector>

#include "loader_test.h"
#include "firmware/page_allocation.h"

namespace {

using PageAllocationTest = LoaderTest;

constexpr uint32_t UNTOUCHED = 0x5a5a5a5a;

MemoryRegion conventional(uint64_t start, uint64_t pages, uint64_t attribute = EFI_MEMORY_WB)
{
    return {start, pages, EfiConventionalMemory, attribute};
}

void expect_one_run(const FakeFirmware &fw, uint64_t start, uint64_t pages)
{
    ASSERT_EQ(fw.live_pages().size(), 1u);
    const PageRun &run = fw.live_pages().begin()->second;
    EXPECT_EQ(run.start, start);
    EXPECT_EQ(run.pages, pages);
    EXPECT_EQ(run.type, EfiLoaderData);
}

TEST_F(PageAllocationTest, BelowStaysUnderTheLastWholePageAtOrBelowMax)
{
    // The fake allocates top-down, so the result shows the limit it was given.
    const uint32_t base = static_cast<uint32_t>(fw.arena_base());
    const uint32_t arena_end = base + fw.arena_size();
    struct Case {
        uint32_t max, size, expected;
    } cases[] = {
        {0xFFFFFFFFu, 0x1000, arena_end - 0x1000},
        {base + 0x100FFF, 0x1000, base + 0x100000},  // ends in FFF: the limit itself
        {base + 0x100FFE, 0x1000, base + 0xFF000},   // one byte short: the page before
        {base + 0x100FFF, 0x1001, base + 0xFF000},   // 0x1001 bytes are two pages
        {base + 0x100FFF, 1, base + 0x100000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "max 0x" << c.max << ", size 0x" << c.size);
        uint32_t address = UNTOUCHED;
        ASSERT_EQ(allocate_pages_below(c.size, &address, c.max), EFI_SUCCESS);
        EXPECT_EQ(address, c.expected);
        EXPECT_EQ(fw.boot_services()->FreePages(address, pages_for_size(c.size)), EFI_SUCCESS);
    }
}

TEST_F(PageAllocationTest, BelowFailureLeavesTheAddressAlone)
{
    uint32_t address = UNTOUCHED;
    EXPECT_EQ(allocate_pages_below(0x1000, &address, static_cast<uint32_t>(fw.arena_base()) - 1), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(address, UNTOUCHED);
    EXPECT_TRUE(fw.live_pages().empty());
}

struct AboveCase {
    const char *name;
    std::vector<MemoryRegion> map;
    uint32_t alignment;
    uint32_t minimum;
    std::optional<unsigned> failing_allocation;  // which AllocatePages fails
    EFI_STATUS status;
    uint64_t expected;
};

// Nothing is written into these blocks, so they need no host memory.
constexpr uint64_t A = 0x40000000;
constexpr uint64_t B = 0x50000000;
constexpr uint32_t SIZE = 0x10000;  // 16 pages

TEST(PageAllocationAbove, FirstFitInMapOrder)
{
    // clang-format off
    const std::vector<AboveCase> cases = {
        {"takes the first block", {conventional(A, 64), conventional(B, 64)}, 0x1000, 0, {}, EFI_SUCCESS, A},
        {"map order, not address order", {conventional(B, 64), conventional(A, 64)}, 0x1000, 0, {}, EFI_SUCCESS, B},
        {"skips other types", {{A, 64, EfiBootServicesData, 0}, conventional(B, 64)}, 0x1000, 0, {}, EFI_SUCCESS, B},
        {"skips hot-pluggable memory", {conventional(A, 1u << 20, EFI_MEMORY_HOT_PLUGGABLE), conventional(B, 64)},
         0x1000, 0, {}, EFI_SUCCESS, B},
        {"skips a block too small", {conventional(A, 15), conventional(B, 16)}, 0x1000, 0, {}, EFI_SUCCESS, B},
        {"skips a block above 4 GiB", {conventional(0x100000000ull, 1u << 20), conventional(B, 64)}, 0x1000, 0, {},
         EFI_SUCCESS, B},
        {"a block straddling 4 GiB that fits below it", {conventional(0xFFFF0000u, 32), conventional(B, 64)}, 0x1000,
         0, {}, EFI_SUCCESS, 0xFFFF0000u},
        {"a block straddling 4 GiB that does not", {conventional(0xFFFF8000u, 32), conventional(B, 64)}, 0x1000, 0,
         {}, EFI_SUCCESS, B},
        {"a minimum moves up inside the block", {conventional(A, 64)}, 0x1000, A + 0x5000, {}, EFI_SUCCESS,
         A + 0x5000},
        {"a minimum leaving too little", {conventional(A, 20), conventional(B, 64)}, 0x1000, A + 0x8000, {},
         EFI_SUCCESS, B},
        {"aligned up", {conventional(A + 0x1000, 1024)}, 0x200000, 0, {}, EFI_SUCCESS, A + 0x200000},
        {"aligned up past the block", {conventional(A + 0x1000, 0x200), conventional(B, 64)}, 0x200000, 0, {},
         EFI_SUCCESS, B},
        {"an alignment below a page is a page", {conventional(A + 0x3000, 64)}, 16, 0, {}, EFI_SUCCESS, A + 0x3000},
        {"a failing allocation moves on", {conventional(A, 64), conventional(B, 64)}, 0x1000, 0, 1u, EFI_SUCCESS, B},
        {"the last candidate failing", {conventional(A, 64)}, 0x1000, 0, 1u, EFI_NOT_FOUND, 0},
        {"nothing fits", {{A, 64, EfiLoaderCode, 0}, conventional(B, 8)}, 0x1000, 0, {}, EFI_NOT_FOUND, 0},
    };
    // clang-format on
    for (const AboveCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        system_table = fw.system_table();
        fw.set_memory_map(c.map);
        if (c.failing_allocation)
            fw.fail_call(Service::AllocatePages, *c.failing_allocation, EFI_NOT_FOUND);
        uint32_t address = UNTOUCHED;
        EXPECT_EQ(allocate_pages_above(SIZE, c.alignment, &address, c.minimum), c.status);
        if (c.status == EFI_SUCCESS) {
            EXPECT_EQ(address, c.expected);
            expect_one_run(fw, c.expected, SIZE / 4096);
        } else {
            EXPECT_EQ(address, UNTOUCHED);
            EXPECT_TRUE(fw.live_pages().empty());
        }
        EXPECT_TRUE(fw.live_pool().empty()) << "the snapshot was not freed";
    }
    system_table = nullptr;
}

TEST_F(PageAllocationTest, AboveWithAnEmptyMapFindsNothing)
{
    fw.set_memory_map({});
    // An empty map still answers the probe with "too small" here.
    fw.fail_call(Service::GetMemoryMap, 1, EFI_BUFFER_TOO_SMALL);
    uint32_t address = UNTOUCHED;
    EXPECT_EQ(allocate_pages_above(SIZE, 0x1000, &address, 0), EFI_NOT_FOUND);
    EXPECT_EQ(address, UNTOUCHED);
    EXPECT_TRUE(fw.live_pool().empty());
}

TEST_F(PageAllocationTest, AboveWithoutASnapshotPassesTheFailureOn)
{
    fw.fail_call(Service::AllocatePool, 1, EFI_OUT_OF_RESOURCES);
    uint32_t address = UNTOUCHED;
    EXPECT_EQ(allocate_pages_above(SIZE, 0x1000, &address, 0), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(address, UNTOUCHED);
    EXPECT_EQ(fw.call_count(Service::AllocatePages), 0u);
}

TEST_F(PageAllocationTest, FreeBySizeInWholePages)
{
    struct Case {
        uint32_t size;
        uint64_t freed_pages;
    } cases[] = {{1, 1}, {0x1000, 1}, {0x1001, 2}, {0x3000, 3}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        EFI_PHYSICAL_ADDRESS start = fw.arena_base();
        ASSERT_EQ(fw.boot_services()->AllocatePages(AllocateAddress, EfiLoaderData, 4, &start), EFI_SUCCESS);
        unsigned frees = fw.call_count(Service::FreePages);
        free_pages_sized(c.size, static_cast<uint32_t>(start));
        EXPECT_EQ(fw.call_count(Service::FreePages), frees + (c.size != 0 ? 1 : 0));
        uint64_t live = 0;
        for (const auto &[first, run] : fw.live_pages())
            live += run.pages;
        EXPECT_EQ(live, 4 - c.freed_pages);
        if (c.freed_pages != 0) {
            EXPECT_EQ(fw.live_pages().begin()->first, start + c.freed_pages * 4096);
        }
        fw.boot_services()->FreePages(start + c.freed_pages * 4096, 4 - c.freed_pages);
    }
}

}  // namespace
