// protect_image_memory against the fake firmware's per-page attributes:
// what the code and data pages end with, the calls made, the warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader_test.h"
#include "boot/memory_attribute_protection.h"

namespace {

constexpr uint32_t BASE = 0x40200000;
// 16 pages, of which CODE takes the first 6 and the data the other 10.
constexpr uint32_t SIZE = 0x10000;
constexpr uint32_t CODE = 0x6000;
// The UEFI specification's values, not the loader's constants: a wrong one
// there shows in the calls. WB is a cacheability bit a region also carries.
constexpr uint64_t XP = 0x4000, RO = 0x20000, WB = 0x8;

// Stops at "0x" because the case that expects it appends the status in hex.
const std::string GET_FAILED = "EFI stub: WARNING: Failed to retrieve memory attributes for image region: 0x";
const std::string RO_FAILED = "EFI stub: WARNING: Failed to remap code region read-only\r\n";
const std::string EXEC_FAILED = "EFI stub: WARNING: Failed to remap code region executable\r\n";
const std::string NX_FAILED = "EFI stub: WARNING: Failed to remap data region non-executable\r\n";

// The defaulted comparison covers service, range and attributes, so comparing two vectors of these
// checks the order and number of calls as well.
struct Call {
    Service service;
    uint64_t base, length, attributes;
    bool operator==(const Call &) const = default;
};

struct AttributeCase {
    const char *name;
    bool protocol;
    uint32_t code_size;
    uint64_t initial;           // of every page of the region
    // That page has XP flipped against the rest, so the region has no single set of attributes to
    // report.
    bool mixed;                 // the last data page differs
    std::vector<Service> fail;  // each service's first call fails
    // Looked at when the protocol is present; without it the pages must still have their initial
    // attributes.
    uint64_t code_after, data_after;
    std::vector<Call> calls;
    std::string messages;
};

// The attributes are an output of this call, hence the 0 in the record.
const Call GET = {Service::GetMemoryAttributes, BASE, SIZE, 0};
const Call SET_RO = {Service::SetMemoryAttributes, BASE, CODE, RO};
// Covers the code alone: in a region that starts out non-executable the data already has XP and
// needs no call of its own.
const Call CLEAR_XP = {Service::ClearMemoryAttributes, BASE, CODE, XP};
const Call SET_XP = {Service::SetMemoryAttributes, BASE + CODE, SIZE - CODE, XP};

TEST(MemoryAttributeProtection, Table)
{
    // clang-format off
    const std::vector<AttributeCase> cases = {
        {"no protocol: nothing", false, CODE, 0, false, {}, 0, 0, {}, ""},
        {"wholly non-executable: code read-only, then executable", true, CODE, XP, false, {}, RO, XP,
         {GET, SET_RO, CLEAR_XP}, ""},
        {"executable: code read-only, data non-executable", true, CODE, 0, false, {}, RO, XP, {GET, SET_RO, SET_XP}, ""},
        // Only XP is looked at: a read-only region is still an executable one.
        {"read-only but executable: treated by XP alone", true, CODE, RO | WB, false, {}, RO | WB, RO | WB | XP,
         {GET, SET_RO, SET_XP}, ""},
        {"code is all of it, non-executable", true, SIZE, XP, false, {}, RO, RO,
         {GET, {Service::SetMemoryAttributes, BASE, SIZE, RO}, {Service::ClearMemoryAttributes, BASE, SIZE, XP}}, ""},
        {"code is all of it, executable: an empty data part refused", true, SIZE, 0, false, {}, RO, RO,
         {GET, {Service::SetMemoryAttributes, BASE, SIZE, RO}, {Service::SetMemoryAttributes, BASE + SIZE, 0, XP}},
         NX_FAILED},
        {"attributes differ within the region: nothing changed", true, CODE, 0, true, {}, 0, 0, {GET},
         GET_FAILED + "80000011\r\n"},
        {"read-only refused", true, CODE, 0, false, {Service::SetMemoryAttributes}, 0, 0, {GET, SET_RO}, RO_FAILED},
        {"executable refused: code read-only and still non-executable", true, CODE, XP, false,
         {Service::ClearMemoryAttributes}, RO | XP, XP, {GET, SET_RO, CLEAR_XP}, EXEC_FAILED},
    };
    // clang-format on
    for (const AttributeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so page attributes, recorded calls and armed failures do not
        // carry over.
        FakeFirmware fw;
        system_table = fw.system_table();
        log_level = LOG_LEVEL_DEFAULT;
        if (c.protocol)
            fw.add_memory_attribute_protocol();
        fw.set_page_attributes(BASE, SIZE / EFI_PAGE_SIZE, c.initial);
        if (c.mixed)
            fw.set_page_attributes(BASE + SIZE - EFI_PAGE_SIZE, 1, c.initial ^ XP);
        // Failures count per service. With SetMemoryAttributes listed, it is the read-only call on
        // the code that fails, and the expected calls end there.
        for (Service s : c.fail)
            fw.fail_call(s, 1, EFI_DEVICE_ERROR);

        protect_image_memory(BASE, SIZE, c.code_size);

        EXPECT_EQ(fw.console_text(), c.messages);
        std::vector<Call> calls;
        for (const MemoryAttributeCall &m : fw.memory_attribute_calls())
            calls.push_back({m.service, m.base, m.length, m.attributes});
        EXPECT_EQ(calls, c.calls);
        // Leaves out the differing last page, which never had the initial value: 10 data pages
        // normally, 9 when mixed. When the code fills the region this is 0 and the data loop does
        // not run.
        uint64_t data_pages = c.mixed ? (SIZE - c.code_size) / EFI_PAGE_SIZE - 1 : (SIZE - c.code_size) / EFI_PAGE_SIZE;
        for (uint64_t address = BASE; address < BASE + c.code_size; address += EFI_PAGE_SIZE)
            EXPECT_EQ(fw.page_attributes(address), c.protocol ? c.code_after : c.initial);
        for (uint64_t page = 0; page < data_pages; page++)
            EXPECT_EQ(fw.page_attributes(BASE + c.code_size + page * EFI_PAGE_SIZE),
                      c.protocol ? c.data_after : c.initial);
        // The global points into a fake that dies at the end of this round, so it must not outlast
        // it.
        system_table = nullptr;
    }
}

// Found with success but without an interface: as if it were absent.
TEST(MemoryAttributeProtection, NullInterfaceIsNoProtocol)
{
    FakeFirmware fw;
    system_table = fw.system_table();
    // The lookup succeeds but yields a null pointer, so the status alone cannot tell the loader
    // whether the protocol is usable.
    fw.install_protocol(fw.new_handle(), EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID, nullptr);
    protect_image_memory(BASE, SIZE, CODE);
    EXPECT_EQ(fw.console_text(), "");
    EXPECT_EQ(fw.page_attributes(BASE), 0u);
    system_table = nullptr;
}

TEST(MemoryAttributeProtection, DataRefusalLeavesCodeReadOnlyAndExecutable)
{
    FakeFirmware fw;
    system_table = fw.system_table();
    fw.add_memory_attribute_protocol();
    // The first SetMemoryAttributes call makes the code read-only and the second is for the data,
    // so 2 hits the data.
    fw.fail_call(Service::SetMemoryAttributes, 2, EFI_DEVICE_ERROR);
    protect_image_memory(BASE, SIZE, CODE);
    EXPECT_EQ(fw.console_text(), NX_FAILED);
    // The earlier step is not rolled back: the code keeps RO although the data stays without XP.
    EXPECT_EQ(fw.page_attributes(BASE), RO);
    EXPECT_EQ(fw.page_attributes(BASE + CODE), 0u);
    system_table = nullptr;
}

}  // namespace
