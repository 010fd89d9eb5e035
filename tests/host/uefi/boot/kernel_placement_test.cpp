/*
 * Runs place_kernel_image and relocate_image against a fake UEFI firmware whose memory map and
 * page bookkeeping the tests control. The placement tests lay out free memory, make the call, then
 * compare the three outputs, the pages still live and the console text. The relocation tests start
 * from a fixture that has put a patterned image into two allocated pages, so that a copy can be
 * compared byte by byte. Call counts and live pages build up in the fake within a test, so the
 * loop over cases takes a baseline and frees what was placed before the next round.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boot/kernel_placement.h"
#include "loader_test.h"
#include "firmware/page_allocation.h"

namespace {

using KernelPlacementTest = LoaderTest;

// Not page-aligned, so it cannot be mistaken for a reservation address that was really written.
constexpr uint32_t UNTOUCHED = 0x5a5a5a5a;
constexpr uint32_t TWO_MIB = 0x200000;
constexpr uint32_t RESERVE_PAGES = 0x2000000 / 4096;
// 10240 pages, 6 MiB more than the 34 MiB allocation, so running out of room plays no part in the
// placement cases.
constexpr uint64_t BLOCK_PAGES = (40u << 20) / 4096;

std::string format_message(const char *format, uint32_t a, uint32_t b)
{
    char text[160];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

// At offset 0x4000 the block begins past boundary + 0x3000, so the base moves up by 2 MiB. The
// reservation then starts at 0x203000, which leaves 0x1ff000 bytes of head and a single page of
// tail to free. At offset 0x3000 the reservation starts with the block itself: the head is empty
// and one call frees the tail.
struct PlacementCase {
    uint32_t offset;       // of the first free block above a 2 MiB boundary
    uint32_t base_offset;  // of kernel_base above that boundary
    unsigned free_calls;   // head and tail, or the tail alone
};

TEST_F(KernelPlacementTest, Reserves32MiBFromBasePlus0x3000AndFreesTheRest)
{
    const PlacementCase cases[] = {
        {0x0, 0, 2}, {0x1000, 0, 2}, {0x3000, 0, 1}, {0x4000, TWO_MIB, 2}, {0x1ff000, TWO_MIB, 2},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "block at 2 MiB + 0x" << c.offset);
        const uint32_t boundary = static_cast<uint32_t>(fw.arena_base());
        fw.set_memory_map({{boundary + c.offset, BLOCK_PAGES, EfiConventionalMemory, EFI_MEMORY_WB}});
        fw.clear_console();
        // The counter runs on from case to case, so the difference taken later is what this
        // placement freed.
        unsigned frees = fw.call_count(Service::FreePages);

        uint32_t destination = UNTOUCHED, reserve_addr = UNTOUCHED, reserve_size = UNTOUCHED;
        ASSERT_EQ(place_kernel_image(&destination, &reserve_addr, &reserve_size), EFI_SUCCESS);

        const uint32_t alloc = boundary + c.offset;
        const uint32_t kernel_base = boundary + c.base_offset;
        EXPECT_EQ(destination, kernel_base + 0x8000);
        EXPECT_EQ(reserve_addr, kernel_base + 0x3000);
        EXPECT_EQ(reserve_size, 0x2000000u);
        // Exactly the reservation stays allocated, inside the 34 MiB block.
        ASSERT_EQ(fw.live_pages().size(), 1u);
        const PageRun &run = fw.live_pages().begin()->second;
        EXPECT_EQ(run.start, reserve_addr);
        EXPECT_EQ(run.pages, RESERVE_PAGES);
        EXPECT_EQ(run.type, EfiLoaderData);
        EXPECT_GE(run.start, alloc);
        EXPECT_LE(run.start + 0x2000000, alloc + 0x2200000ull);
        EXPECT_EQ(fw.call_count(Service::FreePages) - frees, c.free_calls);
        EXPECT_TRUE(fw.live_pool().empty());
        // At the default log level a move up is told; the debug line is not.
        std::string moved = format_message("EFI stub: Free memory starts at 0x%x, setting kernel_base to 0x%x\r\n",
                                           alloc, kernel_base);
        EXPECT_EQ(fw.console_text(), c.base_offset == 0 ? "" : moved);

        // The next case expects exactly one live run, so this one has to go first.
        fw.boot_services()->FreePages(reserve_addr, RESERVE_PAGES);
    }
}

TEST_F(KernelPlacementTest, DebugLevelTellsTheDestination)
{
    log_level = 10;
    uint32_t destination, reserve_addr, reserve_size;
    ASSERT_EQ(place_kernel_image(&destination, &reserve_addr, &reserve_size), EFI_SUCCESS);
    // Exact equality also rules out the message about a moved base: the fake's default map needs
    // no move.
    EXPECT_EQ(fw.console_text(), format_message("EFI stub: DEBUG: image addr == 0x%x, reserve_addr == 0x%x\r\n",
                                                destination, reserve_addr));
}

TEST_F(KernelPlacementTest, NoRoomIsReportedAndLeavesNothing)
{
    // 8703 pages, one short of the 8704 that 32 MiB plus 2 MiB of alignment room take.
    fw.set_memory_map({{fw.arena_base(), (34u << 20) / 4096 - 1, EfiConventionalMemory, EFI_MEMORY_WB}});
    uint32_t destination = UNTOUCHED, reserve_addr = UNTOUCHED, reserve_size = UNTOUCHED;
    EXPECT_EQ(place_kernel_image(&destination, &reserve_addr, &reserve_size), EFI_NOT_FOUND);
    EXPECT_EQ(destination, UNTOUCHED);
    EXPECT_EQ(reserve_addr, UNTOUCHED);
    EXPECT_EQ(reserve_size, UNTOUCHED);
    EXPECT_TRUE(fw.live_pages().empty());
    EXPECT_TRUE(fw.live_pool().empty());
    EXPECT_EQ(fw.console_text(), "EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\r\n");
}

class RelocateImageTest : public LoaderTest {
protected:
    // One and a half pages: it fits the two pages allocated below, and its end is not
    // page-aligned.
    static constexpr uint32_t IMAGE_SIZE = 0x1800;

    RelocateImageTest()
    {
        EFI_PHYSICAL_ADDRESS start = fw.arena_base();
        fw.boot_services()->AllocatePages(AllocateAddress, EfiLoaderData, 2, &start);
        image = static_cast<uint32_t>(start);
        // Seven is odd, so 256 neighbouring bytes all differ and a copy that is off by a few bytes
        // fails the comparison.
        for (uint32_t i = 0; i < IMAGE_SIZE; i++)
            bytes(image)[i] = static_cast<uint8_t>(i * 7);
    }

    static uint8_t *bytes(uint32_t address) { return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(address)); }

    uint32_t image;
};

TEST_F(RelocateImageTest, MovesToThePreferredPlace)
{
    uint32_t address = image;
    const uint32_t preferred = image + 0x100000;
    ASSERT_EQ(relocate_image(&address, IMAGE_SIZE, 0x3000, preferred, 0x1000, 0), EFI_SUCCESS);
    EXPECT_EQ(address, preferred);
    EXPECT_EQ(std::memcmp(bytes(preferred), bytes(image), IMAGE_SIZE), 0);
    EXPECT_EQ(fw.live_pages().at(preferred).pages, 3u);
    EXPECT_EQ(fw.live_pages().count(image), 1u) << "the old copy stays";
}

TEST_F(RelocateImageTest, FallsBackToTheFirstFit)
{
    // One occupied page at the preferred address is enough to make the three-page request there
    // fail.
    EFI_PHYSICAL_ADDRESS taken = image + 0x100000;
    fw.boot_services()->AllocatePages(AllocateAddress, EfiLoaderData, 1, &taken);
    uint32_t address = image;
    ASSERT_EQ(relocate_image(&address, IMAGE_SIZE, 0x3000, image + 0x100000, 0x1000, 0), EFI_SUCCESS);
    EXPECT_EQ(address, image + 0x2000);  // right behind the image
    EXPECT_EQ(std::memcmp(bytes(address), bytes(image), IMAGE_SIZE), 0);
}

TEST_F(RelocateImageTest, NoPlaceAnywhereLeavesTheImage)
{
    uint32_t address = image;
    // The preferred place is held by the image itself, and from the minimum address 0xFFFFF000 one
    // page is left below 4 GiB where three are needed.
    EXPECT_EQ(relocate_image(&address, IMAGE_SIZE, 0x3000, image, 0x1000, 0xFFFFF000u), EFI_NOT_FOUND);
    EXPECT_EQ(address, image);
    EXPECT_EQ(fw.console_text(), "EFI stub: ERROR: Failed to allocate usable memory for kernel.\r\n");
}

TEST_F(RelocateImageTest, RejectsBadArguments)
{
    uint32_t address = image;
    EXPECT_EQ(relocate_image(nullptr, IMAGE_SIZE, 0x3000, image, 0x1000, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(relocate_image(&address, 0, 0x3000, image, 0x1000, 0), EFI_INVALID_PARAMETER);
    // One byte more than the allocation could hold.
    EXPECT_EQ(relocate_image(&address, 0x3001, 0x3000, image, 0x1000, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(address, image);
    // The arguments are checked before any memory is asked for, so the count stays at one.
    EXPECT_EQ(fw.call_count(Service::AllocatePages), 1u);  // the fixture's own
}

}  // namespace
