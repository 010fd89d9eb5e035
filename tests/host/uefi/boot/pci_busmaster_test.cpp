// disable_pci_busmastering against the fake firmware's PCI I/O functions:
// which drivers are disconnected, which Command registers are written, the
// messages, and that the handle buffer is given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/efi_pci_io.h"
#include "loader_test.h"
#include "boot/pci_busmaster.h"

namespace {

const std::string LOCATE_FAILED = "EFI stub: ERROR: Failed to locate PCI I/O handles'\r\n";
const std::string ALLOCATION_FAILED = "EFI stub: ERROR: Failed to allocate memory for 'pci_handle'\r\n";
const std::string WRITE_FAILED = "EFI stub: ERROR: Failed to disable PCI busmastering\r\n";

// Base class in the high byte, sub-class in the low one. VGA and OTHER_DISPLAY share base class
// 0x03, so a test of the base class alone could not spare just one of them.
constexpr uint16_t NETWORK = 0x0200, VGA = 0x0300, OTHER_DISPLAY = 0x0380, BRIDGE = 0x0604, HOST_BRIDGE = 0x0600;

// One PCI function as it is set up, and what must have become of it. Clearing Bus Master Enable
// takes 0x0004 out of the Command register, for example 0x0547 becomes 0x0543.
struct Function {
    uint32_t bus;
    uint16_t class_code;
    uint16_t command;
    bool disconnected;  // expected
    uint16_t command_after;
};

// nth counts the calls of that one service from 1, over the life of the fake.
struct Fault {
    Service service;
    unsigned nth;
};

struct PciCase {
    const char *name;
    std::vector<Function> functions;
    std::vector<Fault> faults;  // each fails with EFI_DEVICE_ERROR
    std::string messages;
};

TEST(PciBusmaster, Table)
{
    // Two passes show in the expectations: the first disconnects drivers by bus and class, the
    // second clears the bit on bridges. A fault that hits a handle in the first pass leaves the
    // second to do its work, as where GetLocation fails: the bridge stays connected, yet its
    // 0x0004 becomes 0x0000. Failing to get the handle list stops both passes.
    const std::vector<PciCase> cases = {
        {"a network controller behind bus 0: disconnected, its Command untouched",
         {{2, NETWORK, 0x0007, true, 0x0007}},
         {},
         ""},
        {"VGA spared, another display controller disconnected",
         {{1, VGA, 0x0007, false, 0x0007}, {1, OTHER_DISPLAY, 0x0007, true, 0x0007}},
         {},
         ""},
        {"bus 0 never disconnected; its bridge loses Bus Master Enable alone",
         {{0, HOST_BRIDGE, 0x0006, false, 0x0006},
          {0, BRIDGE, 0x0547, false, 0x0543},
          {0, NETWORK, 0x0006, false, 0x0006}},
         {},
         ""},
        {"a bridge with the bit already clear is not written", {{0, BRIDGE, 0x0003, false, 0x0003}}, {}, ""},
        {"a bridge behind bus 0: disconnected, then its bit cleared", {{3, BRIDGE, 0x0107, true, 0x0103}}, {}, ""},
        {"two failing writes: two messages, the third bridge still cleared",
         {{0, BRIDGE, 0x0004, false, 0x0004}, {0, BRIDGE, 0x0004, false, 0x0004}, {1, BRIDGE, 0x0004, true, 0x0000}},
         {{Service::PciWrite, 1}, {Service::PciWrite, 2}},
         WRITE_FAILED + WRITE_FAILED},
        {"GetLocation fails: not disconnected, the bridge pass goes on",
         {{1, BRIDGE, 0x0004, false, 0x0000}, {2, NETWORK, 0x0004, true, 0x0004}},
         {{Service::GetLocation, 1}},
         ""},
        // Reads: class of 1 and 2 in the first pass, class of 1 in the second.
        {"class unreadable in the first pass only",
         {{1, BRIDGE, 0x0004, false, 0x0000}, {2, NETWORK, 0x0004, true, 0x0004}},
         {{Service::PciRead, 1}},
         ""},
        {"Command unreadable: no write", {{1, BRIDGE, 0x0004, true, 0x0004}}, {{Service::PciRead, 3}}, ""},
        {"HandleProtocol fails for a handle in the first pass",
         {{1, BRIDGE, 0x0004, false, 0x0000}, {2, NETWORK, 0x0004, true, 0x0004}},
         {{Service::HandleProtocol, 1}},
         ""},
        {"DisconnectController fails: ignored",
         {{2, NETWORK, 0x0004, true, 0x0004}, {2, BRIDGE, 0x0004, true, 0x0000}},
         {{Service::DisconnectController, 1}},
         ""},
        {"the probe fails", {{2, BRIDGE, 0x0004, false, 0x0004}}, {{Service::LocateHandle, 1}}, LOCATE_FAILED},
        {"the buffer cannot be had",
         {{2, BRIDGE, 0x0004, false, 0x0004}},
         {{Service::AllocatePool, 1}},
         ALLOCATION_FAILED},
        {"the second LocateHandle fails",
         {{2, BRIDGE, 0x0004, false, 0x0004}},
         {{Service::LocateHandle, 2}},
         LOCATE_FAILED},
    };
    for (const PciCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        system_table = fw.system_table();
        log_level = 4;  // errors print even after "quiet"
        std::vector<EFI_HANDLE> handles;
        // The index serves as the device number, which keeps functions on one bus at distinct
        // addresses. It also keeps handles[i] in step with c.functions[i] for the checks below.
        for (const Function &f : c.functions)
            handles.push_back(
                fw.add_pci_function({0, f.bus, static_cast<uint32_t>(handles.size()), 0, f.class_code, f.command}));
        for (const Fault &f : c.faults)
            fw.fail_call(f.service, f.nth, EFI_DEVICE_ERROR);

        disable_pci_busmastering();

        EXPECT_EQ(fw.console_text(), c.messages);
        for (size_t i = 0; i < handles.size(); i++) {
            SCOPED_TRACE(testing::Message() << "function " << i);
            bool disconnected = std::count(fw.disconnected().begin(), fw.disconnected().end(), handles[i]) != 0;
            // A failing DisconnectController is not recorded by the fake.
            bool injected = std::any_of(c.faults.begin(), c.faults.end(),
                                        [](const Fault &f) { return f.service == Service::DisconnectController; });
            // The injected failure hits the first call, which is for function 0. Later functions
            // are still checked, and they show that the pass went on.
            if (!(injected && i == 0)) {
                EXPECT_EQ(disconnected, c.functions[i].disconnected);
            }
            EXPECT_EQ(fw.pci_command(handles[i]), c.functions[i].command_after);
        }
        // Only a bit that was set is ever written, the rest as it was: a
        // bridge whose bit is already clear gets no write at all.
        for (const PciConfigWrite &w : fw.pci_writes()) {
            EXPECT_EQ(w.offset, PCI_COMMAND_OFFSET);
            // Command shares a dword with the Status register, where writing ones clears error
            // bits. A 16-bit write leaves Status alone.
            EXPECT_EQ(w.width, EfiPciIoWidthUint16);
            // An unknown handle gives i == handles.size(), which the assertion stops before i is
            // used as an index.
            size_t i = std::find(handles.begin(), handles.end(), w.handle) - handles.begin();
            ASSERT_LT(i, handles.size());
            EXPECT_NE(c.functions[i].command & 0x0004, 0) << "function " << i;
            EXPECT_EQ(w.value, c.functions[i].command & ~0x0004u) << "function " << i;
        }
        // Every disconnection comes before the first write.
        const std::vector<Service> &calls = fw.calls();
        auto first_write = std::find(calls.begin(), calls.end(), Service::PciWrite);
        // With no write at all, first_write is already the end, the range is empty and the check
        // holds.
        EXPECT_EQ(std::find(first_write, calls.end(), Service::DisconnectController), calls.end());
        EXPECT_TRUE(fw.live_pool().empty());
        for (const FreedPoolBlock &block : fw.freed_pool())
            EXPECT_EQ(block.type, EfiLoaderData);
        system_table = nullptr;
    }
}

class PciBusmasterTest : public LoaderTest {};

TEST_F(PciBusmasterTest, NoHandlesNoMessageNoAllocation)
{
    // No PCI function exists yet. Finding none is an ordinary result and stays silent, unlike the
    // device errors in the table.
    disable_pci_busmastering();
    EXPECT_EQ(fw.console_text(), "");
    EXPECT_EQ(fw.call_count(Service::LocateHandle), 1u);
    EXPECT_EQ(fw.call_count(Service::AllocatePool), 0u);

    fw.add_pci_function({0, 1, 0, 0, BRIDGE, 0x0004});
    // The first run used up call 1, so call 2 is the size probe of the run below. Success from a
    // probe without a buffer means that there is nothing to list, so no pool is allocated even
    // though a bridge exists.
    fw.fail_call(Service::LocateHandle, 2, EFI_SUCCESS);
    disable_pci_busmastering();
    EXPECT_EQ(fw.console_text(), "");
    EXPECT_EQ(fw.call_count(Service::AllocatePool), 0u);
}

// Only the bus number decides: bus 0 of another segment is spared too.
TEST_F(PciBusmasterTest, BusZeroOfEverySegmentIsSpared)
{
    // Segment 1, bus 0, device 3: a segment other than 0 does not make it a device behind a
    // bridge.
    EFI_HANDLE spared = fw.add_pci_function({1, 0, 3, 0, NETWORK, 0x0006});
    EFI_HANDLE behind = fw.add_pci_function({1, 4, 0, 0, NETWORK, 0x0006});
    disable_pci_busmastering();
    EXPECT_EQ(fw.disconnected(), std::vector<EFI_HANDLE>{behind});
    EXPECT_EQ(fw.pci_command(spared), 0x0006);
    // Both Commands have the bus-master bit set, but these are network controllers, and the write
    // is for bridges.
    EXPECT_TRUE(fw.pci_writes().empty());
}

// A firmware that hands out a NULL interface with success: the handle is
// skipped in both passes rather than called through.
TEST_F(PciBusmasterTest, NullInterfaceIsSkippedInBothPasses)
{
    EFI_HANDLE empty = fw.new_handle();
    fw.install_protocol(empty, EFI_PCI_IO_PROTOCOL_GUID, nullptr);
    // A working bridge next to the empty handle shows that skipping one handle ends neither pass.
    EFI_HANDLE bridge = fw.add_pci_function({0, 1, 0, 0, BRIDGE, 0x0004});

    disable_pci_busmastering();
    EXPECT_EQ(fw.disconnected(), std::vector<EFI_HANDLE>{bridge});
    EXPECT_EQ(fw.pci_command(bridge), 0u);
    EXPECT_EQ(fw.console_text(), "");
    EXPECT_TRUE(fw.live_pool().empty());
}

}  // namespace
