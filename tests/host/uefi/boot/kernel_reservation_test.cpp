// The kernel reservation against the payload's unpacked length: a kernel
// that fits in 32 MiB changes nothing, a larger one gets a reservation that
// reaches over all of it.
#include <gtest/gtest.h>

#include "image_stand_ins.h"
#include "boot/kernel_placement.h"
#include "loader_test.h"

namespace {

class KernelReservationTest : public LoaderTest {
protected:
    ~KernelReservationTest() override { set_payload_unpacked_size(STAND_IN_UNPACKED_SIZE); }
};

struct ReservationCase {
    uint32_t unpacked_size;
    uint32_t reserve_size;
};

TEST_F(KernelReservationTest, ReachesOverTheWholeUnpackedKernel)
{
    // The kernel starts 0x5000 bytes into the reservation.
    const ReservationCase cases[] = {
        {0x400000, 0x2000000},
        {0x2000000 - 0x5000, 0x2000000},
        {0x2000000 - 0x5000 + 1, 0x2001000},
        {0x2800000, 0x2805000},
    };
    for (const ReservationCase &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "unpacked 0x" << c.unpacked_size);
        set_payload_unpacked_size(c.unpacked_size);
        unsigned allocations = fw.call_count(Service::AllocatePages);

        uint32_t destination, reserve_addr, reserve_size;
        ASSERT_EQ(place_kernel_image(&destination, &reserve_addr, &reserve_size), EFI_SUCCESS);
        EXPECT_EQ(reserve_size, c.reserve_size);
        EXPECT_EQ(fw.call_count(Service::AllocatePages) - allocations, 1u);
        ASSERT_EQ(fw.live_pages().size(), 1u);
        const PageRun &run = fw.live_pages().begin()->second;
        EXPECT_EQ(run.start, reserve_addr);
        EXPECT_EQ(run.pages * EFI_PAGE_SIZE, reserve_size);
        EXPECT_GE(uint64_t{reserve_addr} + reserve_size, uint64_t{destination} + c.unpacked_size);

        fw.boot_services()->FreePages(reserve_addr, reserve_size / EFI_PAGE_SIZE);
    }
}

TEST_F(KernelReservationTest, KernelLargerThanAnyBlockIsNotPlaced)
{
    // The arena is 64 MiB: a 62 MiB kernel needs 64 MiB + 0x5000 with its
    // alignment room; one of 4 GiB - 1 would wrap a 32-bit size.
    for (uint32_t unpacked : {62u << 20, 0xFFFFFFFFu}) {
        SCOPED_TRACE(unpacked);
        fw.clear_console();
        set_payload_unpacked_size(unpacked);
        uint32_t destination = 0, reserve_addr = 0, reserve_size = 0;
        EXPECT_EQ(place_kernel_image(&destination, &reserve_addr, &reserve_size), EFI_NOT_FOUND);
        EXPECT_EQ(reserve_size, 0u);
        EXPECT_TRUE(fw.live_pages().empty());
        EXPECT_TRUE(fw.live_pool().empty());
        EXPECT_EQ(fw.console_text(), "EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\r\n");
    }
}

}  // namespace
