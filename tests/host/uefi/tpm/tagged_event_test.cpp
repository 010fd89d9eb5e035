// measure_tagged_event on the fake firmware's TPM: the record it hands to
// HashLogExtendEvent byte for byte, a firmware without the protocol, and
// failures reported as warnings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/console.h"
#include "loader_test.h"
#include "tpm/tagged_event.h"

namespace {

struct PoolRequest {
    EFI_MEMORY_TYPE type;
    UINTN size;
};
std::vector<PoolRequest> pool_requests;
decltype(EFI_BOOT_SERVICES::AllocatePool) firmware_allocate_pool = nullptr;

EFI_STATUS record_allocate_pool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer)
{
    pool_requests.push_back({type, size});
    return firmware_allocate_pool(type, size, buffer);
}

class TaggedEventTest : public LoaderTest {
protected:
    TaggedEventTest()
    {
        pool_requests.clear();
        firmware_allocate_pool = fw.boot_services()->AllocatePool;
        fw.boot_services()->AllocatePool = record_allocate_pool;
    }

    uint32_t address(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
};

std::vector<uint8_t> le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> text_with_nul(const char *text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text) + 1);
}

TEST_F(TaggedEventTest, HandsTheFirmwareTheTaggedEventRecordByteForByte)
{
    struct Case {
        uint32_t event;
        uint32_t size;  // of the whole record
        uint32_t id;
        const char *text;
    };
    const std::vector<Case> cases = {
        {TAGGED_EVENT_INITRD, 39, 0x8F3B22EC, "Vorna initrd"},
        {TAGGED_EVENT_LOAD_OPTIONS, 52, 0x8F3B22ED, "LOADED_IMAGE::LoadOptions"},
    };
    FakeTcg2 &tpm = fw.install_tcg2();
    // Odd length, odd address: measured as given.
    const std::vector<uint8_t> data = {'x', 0, 'y', 0, 0, 0, 0x5a};
    for (size_t i = 0; i < cases.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.text);
        pool_requests.clear();
        ASSERT_EQ(measure_tagged_event(address(data.data() + 1), 6, c.event), EFI_SUCCESS);

        ASSERT_EQ(tpm.extend_calls().size(), i + 1);
        const HashLogExtendCall &call = tpm.extend_calls().back();
        EXPECT_EQ(call.flags, 0u);
        EXPECT_EQ(call.data_address, address(data.data() + 1));
        EXPECT_EQ(call.data_length, 6u);
        std::vector<uint8_t> header = {14, 0, 0, 0, 1, 0};
        std::vector<uint8_t> text = text_with_nul(c.text);
        std::vector<uint8_t> expected = le32(c.size) + header + le32(9) + le32(EV_EVENT_TAG) + le32(c.id) +
                                        le32(static_cast<uint32_t>(text.size())) + text;
        EXPECT_EQ(expected.size(), c.size);
        EXPECT_EQ(call.event, expected);

        ASSERT_EQ(pool_requests.size(), 1u);
        EXPECT_EQ(pool_requests[0].type, EfiLoaderData);
        EXPECT_EQ(pool_requests[0].size, c.size);
    }
    // Each record was given back, nothing was printed.
    EXPECT_TRUE(fw.live_pool().empty());
    EXPECT_EQ(fw.console_text(), "");
}

TEST_F(TaggedEventTest, WithoutTheProtocolNothingIsMeasuredOrPrinted)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    // Missing, or found with no interface behind it.
    for (bool null_interface : {false, true}) {
        SCOPED_TRACE(null_interface ? "NULL interface" : "no protocol");
        if (null_interface)
            fw.install_protocol(fw.new_handle(), EFI_TCG2_PROTOCOL_GUID, nullptr);
        EXPECT_EQ(measure_tagged_event(address(data), sizeof(data), TAGGED_EVENT_INITRD), EFI_UNSUPPORTED);
        EXPECT_TRUE(pool_requests.empty());
        EXPECT_EQ(fw.console_text(), "");
    }
}

TEST(TaggedEventFailures, AreWarnedAboutAndReturned)
{
    struct Case {
        const char *name;
        Service service;
        EFI_STATUS status;
        uint32_t event;
        uint32_t level;
        std::string message;
        size_t extend_calls;
    };
    const std::vector<Case> cases = {
        {"pool exhausted", Service::AllocatePool, EFI_OUT_OF_RESOURCES, TAGGED_EVENT_LOAD_OPTIONS, LOG_LEVEL_DEFAULT,
         "EFI stub: WARNING: Failed to measure data for event 1: 0x80000009\r\n", 0},
        {"device error", Service::HashLogExtendEvent, EFI_DEVICE_ERROR, TAGGED_EVENT_INITRD, LOG_LEVEL_DEFAULT,
         "EFI stub: WARNING: Failed to measure data for event 0: 0x80000007\r\n", 0},
        {"device error, quiet", Service::HashLogExtendEvent, EFI_DEVICE_ERROR, TAGGED_EVENT_INITRD, 4, "", 0},
    };
    const uint8_t data[4] = {1, 2, 3, 4};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware case_fw;
        system_table = case_fw.system_table();
        log_level = c.level;
        const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
        FakeTcg2 &tpm = case_fw.install_tcg2();
        case_fw.fail_call(c.service, 1, c.status);
        EXPECT_EQ(measure_tagged_event(address, sizeof(data), c.event), c.status);
        EXPECT_EQ(case_fw.console_text(), c.message);
        EXPECT_EQ(tpm.extend_calls().size(), c.extend_calls);
        EXPECT_TRUE(case_fw.live_pool().empty());
        EXPECT_EQ(case_fw.bad_frees(), 0u);
    }
    system_table = nullptr;
    log_level = LOG_LEVEL_DEFAULT;
}

}  // namespace
