/*
 * Runs the processor check against made-up register values and compares the console text, the
 * installed table and the memory left behind. The check prints the mode report, allocates and
 * installs the table, and only then refuses a processor without long descriptors, taking the table
 * back. A separate call fills in the state after the exit. The registers are a global that the
 * fixture saves and restores, while each Scenario brings its own firmware and clears the loader's
 * globals when it ends.
 */
#include <cstring>
#include <string>
#include <vector>

#include "firmware/cpu_registers.h"
#include "boot/cpu_state_table.h"
#include "loader_test.h"

namespace {

// Values of the CPSR's mode field, its low five bits.
constexpr uint32_t SVC = 0x13;
constexpr uint32_t SYS = 0x1f;
constexpr uint32_t HYP = 0x1a;
constexpr uint32_t MASKS = 0x1c0;  // A, I and F

// Control register values that tell the two registers apart.
constexpr uint32_t SCTLR_ON = 0x00c5187d;
// The on and off values differ in bits 0 and 2; bit 0 is the MMU enable that the report goes by.
constexpr uint32_t SCTLR_OFF = 0x00c51878;
constexpr uint32_t HSCTLR_ON = 0x30c5187d;
constexpr uint32_t HSCTLR_OFF = 0x30c51878;

// Other fields of ID_MMFR0 set, so that only bits [3:0] may count.
constexpr uint32_t ID_MMFR0_OTHER = 0x10201100;
constexpr uint32_t LPAE = ID_MMFR0_OTHER | 5;
constexpr uint32_t NO_LPAE = ID_MMFR0_OTHER | 4;

const std::string LPAE_MESSAGE = "EFI stub: ERROR: This LPAE kernel is not supported by your CPU\r\n";
const std::string ALLOCATE_MESSAGE = "EFI stub: ERROR: allocate_pool() failed\r\n";
const std::string INSTALL_MESSAGE = "EFI stub: ERROR: install_configuration_table() failed\r\n";

std::string report(const char *mode, const char *mmu)
{
    // The second argument is only the start of the word: "dis" gives "disabled" and "en" gives
    // "enabled".
    return std::string("EFI stub: Entering in ") + mode + " mode with MMU " + mmu + "abled\r\n";
}

// One fake firmware with the loader's globals pointing at it; one per
// scenario, since only one may live at a time.
struct Scenario {
    Scenario()
    {
        system_table = fw.system_table();
        log_level = LOG_LEVEL_DEFAULT;
    }
    ~Scenario()
    {
        // This body runs before the firmware member is destroyed, so no global is left pointing at
        // its system table or at a table in its pool.
        system_table = nullptr;
        log_level = LOG_LEVEL_DEFAULT;
        cpu_state = nullptr;
    }

    const cpu_state_table *installed() const
    {
        return static_cast<const cpu_state_table *>(fw.table(CPU_STATE_TABLE_GUID));
    }

    FakeFirmware fw;
};

// A processor in SVC with the MMU on and long descriptors, unless a test
// says otherwise.
class CpuStateTest : public ::testing::Test {
protected:
    // The initializer saves the registers before the body overwrites them. The values are CPSR,
    // SCTLR, HSCTLR and ID_MMFR0, in that order.
    CpuStateTest() : saved_(host_cpu_registers) { host_cpu_registers = {SVC | MASKS, SCTLR_ON, HSCTLR_ON, LPAE}; }
    ~CpuStateTest() override { host_cpu_registers = saved_; }

    host_cpu_registers_t saved_;
};

TEST_F(CpuStateTest, TheGuidIsStoredLittleEndian)
{
    // The raw bytes are compared because a GUID's first three fields are integers, stored low byte
    // first, while its last eight bytes stand in written order.
    const uint8_t expected[16] = {0xaa, 0xe4, 0x79, 0xef, 0x3d, 0x3c, 0x89, 0x49,
                                  0xb9, 0x02, 0x07, 0xa9, 0x43, 0xe5, 0x50, 0xd2};
    EXPECT_EQ(std::memcmp(&CPU_STATE_TABLE_GUID, expected, sizeof(expected)), 0);
}

// control_at_entry is the value expected in sctlr_at_entry: HSCTLR's when the mode is HYP,
// otherwise SCTLR's.
struct ModeCase {
    const char *name;
    uint32_t cpsr, sctlr, hsctlr;
    std::string report;
    uint32_t control_at_entry;
};

TEST_F(CpuStateTest, ModeReportAndEntryState)
{
    // In each row the two control registers disagree about the MMU, so reading the wrong one
    // changes the report as well as the table. Mode 0x1b has all the bits of HYP's 0x1a plus bit
    // 0; a test of (cpsr & 0x1a) == 0x1a would take it for HYP, so the whole field has to be
    // compared.
    const std::vector<ModeCase> cases = {
        {"HYP, HYP MMU on", HYP | MASKS, SCTLR_OFF, HSCTLR_ON, report("HYP", "en"), HSCTLR_ON},
        {"HYP, HYP MMU off", HYP, SCTLR_ON, HSCTLR_OFF, report("HYP", "dis"), HSCTLR_OFF},
        {"SVC, MMU off", SVC | MASKS, SCTLR_OFF, HSCTLR_ON, report("SVC", "dis"), SCTLR_OFF},
        {"SVC, MMU on", SVC, SCTLR_ON, HSCTLR_OFF, report("SVC", "en"), SCTLR_ON},
        {"system mode counts as SVC", SYS | MASKS, SCTLR_ON, HSCTLR_OFF, report("SVC", "en"), SCTLR_ON},
        {"HYP's low bits in another mode field", 0x1b, SCTLR_OFF, HSCTLR_ON, report("SVC", "dis"), SCTLR_OFF},
    };
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Scenario own;
        host_cpu_registers = {c.cpsr, c.sctlr, c.hsctlr, LPAE};

        EXPECT_EQ(check_cpu_and_install_cpu_state_table(), EFI_SUCCESS);
        EXPECT_EQ(own.fw.console_text(), c.report);
        const cpu_state_table *table = own.installed();
        ASSERT_NE(table, nullptr);
        // The global and the firmware's entry must be the same block, since the state after the
        // exit is written later through the global and read by way of the installed table.
        EXPECT_EQ(table, cpu_state);
        EXPECT_EQ(table->cpsr_at_entry, c.cpsr);
        EXPECT_EQ(table->sctlr_at_entry, c.control_at_entry);
        ASSERT_EQ(own.fw.live_pool().count(table), 1u);
        EXPECT_EQ(own.fw.live_pool().at(table).type, EfiLoaderData);
        EXPECT_EQ(own.fw.live_pool().at(table).size, 16u);
    }
}

TEST_F(CpuStateTest, OnlyVmsaFields5To7PassTheLpaeCheck)
{
    // All 16 values of the field are tried, so both edges are covered: 4 and 8 are refused, 5 and
    // 7 accepted.
    for (uint32_t vmsa = 0; vmsa < 16; vmsa++) {
        SCOPED_TRACE(testing::Message() << "ID_MMFR0[3:0] = " << vmsa);
        Scenario own;
        host_cpu_registers.id_mmfr0 = ID_MMFR0_OTHER | vmsa;
        bool accepted = vmsa >= 5 && vmsa <= 7;

        EXPECT_EQ(check_cpu_and_install_cpu_state_table(), accepted ? EFI_SUCCESS : EFI_UNSUPPORTED);
        EXPECT_EQ(own.fw.console_text(), report("SVC", "en") + (accepted ? "" : LPAE_MESSAGE));
        EXPECT_EQ(own.fw.table(CPU_STATE_TABLE_GUID) != nullptr, accepted);
        EXPECT_EQ(own.fw.live_pool().size(), accepted ? 1u : 0u);
        // Refused only after the table was installed, then removed.
        EXPECT_EQ(own.fw.call_count(Service::InstallConfigurationTable), accepted ? 1u : 2u);
        EXPECT_EQ(own.fw.bad_frees(), 0u);
    }
}

TEST_F(CpuStateTest, QuietHidesTheReportButNotTheErrors)
{
    Scenario one;
    FakeFirmware &fw = one.fw;
    // Low enough to drop the mode report, while error messages still get through.
    log_level = 4;
    host_cpu_registers.id_mmfr0 = NO_LPAE;
    EXPECT_EQ(check_cpu_and_install_cpu_state_table(), EFI_UNSUPPORTED);
    EXPECT_EQ(fw.console_text(), LPAE_MESSAGE);

    fw.clear_console();
    // Calls are counted over the firmware's whole life. The run above made the first AllocatePool
    // call, so this run's is the second.
    fw.fail_call(Service::AllocatePool, 2, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(check_cpu_and_install_cpu_state_table(), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(fw.console_text(), ALLOCATE_MESSAGE);

    fw.clear_console();
    // The first run made two of these calls, the installation and the removal, and the second run
    // failed before reaching any. This run's installation is therefore the third. The processor is
    // still one without long descriptors, but the check fails before it gets to that.
    fw.fail_call(Service::InstallConfigurationTable, 3, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(check_cpu_and_install_cpu_state_table(), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(fw.console_text(), INSTALL_MESSAGE);
}

// errors is the text expected after the mode report; live_blocks is the number of pool blocks left
// at the end.
struct FaultCase {
    const char *name;
    uint32_t id_mmfr0;
    Service service;
    unsigned nth;  // call of that service, from 1
    EFI_STATUS expected;
    std::string errors;
    bool installed;
    size_t live_blocks;
};

// The firmware calls of the check in turn: AllocatePool,
// InstallConfigurationTable and, when refused, the removal and FreePool.
TEST_F(CpuStateTest, EachFirmwareCallFailingInTurn)
{
    const EFI_STATUS injected = EFI_DEVICE_ERROR;
    // A failed allocation or installation returns the firmware's own status. Once the processor is
    // refused, EFI_UNSUPPORTED stands even if the clean-up fails too. A failed removal leaves the
    // table listed and its block allocated; a failed FreePool leaves one block that is no longer
    // listed.
    const std::vector<FaultCase> cases = {
        {"allocation", LPAE, Service::AllocatePool, 1, injected, ALLOCATE_MESSAGE, false, 0},
        {"installation", LPAE, Service::InstallConfigurationTable, 1, injected, INSTALL_MESSAGE, false, 0},
        {"allocation, no LPAE", NO_LPAE, Service::AllocatePool, 1, injected, ALLOCATE_MESSAGE, false, 0},
        {"installation, no LPAE", NO_LPAE, Service::InstallConfigurationTable, 1, injected, INSTALL_MESSAGE, false, 0},
        // A table the firmware still lists keeps its memory.
        {"removal", NO_LPAE, Service::InstallConfigurationTable, 2, EFI_UNSUPPORTED, LPAE_MESSAGE, true, 1},
        {"freeing", NO_LPAE, Service::FreePool, 1, EFI_UNSUPPORTED, LPAE_MESSAGE, false, 1},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        Scenario own;
        host_cpu_registers.id_mmfr0 = c.id_mmfr0;
        own.fw.fail_call(c.service, c.nth, injected);

        EXPECT_EQ(check_cpu_and_install_cpu_state_table(), c.expected);
        // The report is expected in every case, even when the allocation fails, because it is
        // printed first.
        EXPECT_EQ(own.fw.console_text(), report("SVC", "en") + c.errors);
        EXPECT_EQ(own.fw.table(CPU_STATE_TABLE_GUID) != nullptr, c.installed);
        if (c.installed) {
            EXPECT_EQ(own.fw.live_pool().count(own.installed()), 1u);
        }
        EXPECT_EQ(own.fw.live_pool().size(), c.live_blocks);
        EXPECT_EQ(own.fw.bad_frees(), 0u);
    }
}

TEST_F(CpuStateTest, StateAfterTheExitIsReadAfresh)
{
    Scenario one;
    FakeFirmware &fw = one.fw;
    ASSERT_EQ(check_cpu_and_install_cpu_state_table(), EFI_SUCCESS);
    const cpu_state_table *table = one.installed();
    ASSERT_NE(table, nullptr);
    fw.clear_console();
    // Taken after the installation, so that any firmware call made by the loop below would show.
    unsigned calls = fw.call_count();

    struct Case {
        uint32_t cpsr, control;
    } cases[] = {{HYP | MASKS, HSCTLR_OFF}, {SVC, SCTLR_OFF}, {SYS | MASKS, SCTLR_OFF}};
    for (const Case &c : cases) {
        // The registers change in every round, so a value kept from the entry or from the round
        // before would be noticed. Both MMUs are off here, but the two control values still differ
        // in their top byte, which tells which register was read. NO_LPAE must make no difference
        // at this point.
        host_cpu_registers = {c.cpsr, SCTLR_OFF, HSCTLR_OFF, NO_LPAE};
        record_exit_cpu_state();
        EXPECT_EQ(table->cpsr_after_exit, c.cpsr);
        EXPECT_EQ(table->sctlr_after_exit, c.control);
        // The entry half of the table must keep its first values through all the rounds.
        EXPECT_EQ(table->cpsr_at_entry, SVC | MASKS);
        EXPECT_EQ(table->sctlr_at_entry, SCTLR_ON);
    }
    // No firmware service after the exit, and nothing printed.
    EXPECT_EQ(fw.call_count(), calls);
    EXPECT_EQ(fw.console_text(), "");
}

}  // namespace
