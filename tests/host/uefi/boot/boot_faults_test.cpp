// The whole boot, uefi_image_entry on the fake firmware, with each firmware
// call of a good boot failing in turn: the status and messages the firmware
// gets, the tables left installed and nothing else left allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "boot_rig.h"
#include "boot/cpu_state_table.h"
#include "firmware/memory_map.h"
#include "boot/memreserve_table.h"

namespace {

constexpr EFI_STATUS INJECTED = EFI_DEVICE_ERROR;
const std::u16string LOAD_OPTIONS = u"console=ttyAMA0 root=/dev/vda";
const std::string COMMAND_LINE = "console=ttyAMA0 root=/dev/vda";

const std::string RELOCATE_FAILED = "EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\r\n"
                                    "EFI stub: ERROR: Failed to relocate kernel\r\n";
const std::string STAGE_FAILED = "EFI stub: ERROR: Failed to update FDT and exit boot services\r\n";
const std::string MAP_FAILED = "EFI stub: ERROR: Unable to retrieve UEFI memory map.\r\n" + STAGE_FAILED;
const std::string EXIT_FAILED = "EFI stub: ERROR: Exit boot services failed.\r\n" + STAGE_FAILED;

enum Table { CPU = 1, MEMRESERVE = 2, BOOT_MAP = 4 };

// What a failure of one call of the good boot leads to.
struct Outcome {
    enum Kind {
        ENDS,                // the entry returns status
        HANDS_OVER,          // the boot goes on to the hand-over
        HANDS_OVER_LEAKING,  // the same, but the firmware kept what it failed to free
    } kind;
    EFI_STATUS status;
    std::string messages;  // the console's last messages; on the way to the hand-over, one of them
    unsigned tables;       // the loader's tables left installed
    bool line_freed;
    unsigned pool_blocks;  // at the hand-over
};

Outcome ends(EFI_STATUS status, std::string tail, unsigned tables = 0, bool line_freed = false)
{
    return {Outcome::ENDS, status, std::move(tail), tables, line_freed, 0};
}

// The kernel gets the line, the runtime map and the tables.
Outcome hands_over(std::string message = "", unsigned tables = CPU | MEMRESERVE | BOOT_MAP, unsigned pool_blocks = 5)
{
    return {Outcome::HANDS_OVER, EFI_SUCCESS, std::move(message), tables, false, pool_blocks};
}

Outcome keeps_what_it_failed_to_free()
{
    return {Outcome::HANDS_OVER_LEAKING, EFI_SUCCESS, "", CPU | MEMRESERVE | BOOT_MAP, false, 0};
}

struct Step {
    Service service;
    const char *what;
    Outcome outcome;
};

// The good boot's firmware calls in order, each with what its failure does.
const std::vector<Step> &boot_steps()
{
    static const std::vector<Step> steps = {
        {Service::HandleProtocol, "loaded image",
         ends(INJECTED, "EFI stub: ERROR: Failed to get loaded image protocol\r\n")},
        {Service::LocateProtocol, "TPM: load options", hands_over()},
        {Service::AllocatePool, "command line",
         ends(EFI_OUT_OF_RESOURCES, "EFI stub: ERROR: getting command line via LOADED_IMAGE_PROTOCOL\r\n")},
        {Service::AllocatePool, "the parser's copy",
         ends(INJECTED, "EFI stub: ERROR: Failed to parse options\r\n", 0, true)},
        {Service::FreePool, "the parser's copy", keeps_what_it_failed_to_free()},
        {Service::OutputString, "prefix", hands_over()},
        {Service::OutputString, "Booting", hands_over()},
        {Service::GetMemoryMap, "placement: probe", ends(EFI_LOAD_ERROR, RELOCATE_FAILED)},
        {Service::AllocatePool, "placement: snapshot", ends(INJECTED, RELOCATE_FAILED)},
        {Service::GetMemoryMap, "placement: fill", ends(INJECTED, RELOCATE_FAILED)},
        {Service::AllocatePages, "placement: 34 MiB", ends(EFI_NOT_FOUND, RELOCATE_FAILED)},
        {Service::FreePool, "placement: snapshot", keeps_what_it_failed_to_free()},
        {Service::FreePages, "placement: head", keeps_what_it_failed_to_free()},
        {Service::FreePages, "placement: tail", keeps_what_it_failed_to_free()},
        {Service::OutputString, "prefix", hands_over()},
        {Service::OutputString, "mode report", hands_over()},
        {Service::AllocatePool, "CPU state table", ends(INJECTED, "EFI stub: ERROR: allocate_pool() failed\r\n")},
        {Service::InstallConfigurationTable, "CPU state table",
         ends(INJECTED, "EFI stub: ERROR: install_configuration_table() failed\r\n")},
        // Without graphics output the probe finds nothing; a failing one is no worse.
        {Service::LocateHandle, "graphics: probe", hands_over()},
        {Service::LocateProtocol, "TPM: event log", hands_over()},
        // No provider of a RAM disk: NOT_FOUND leads to "initrd=", which the
        // options lack; any other failure is only reported.
        {Service::LocateDevicePath, "initrd media path",
         hands_over("EFI stub: ERROR: Failed to load initrd: 0x80000007\r\n")},
        // Neither an RNG nor a "RandomSeed" variable: no seed table, quietly.
        {Service::LocateProtocol, "RNG", hands_over()},
        {Service::GetVariable, "RandomSeed: probe", hands_over()},
        {Service::AllocatePool, "memreserve",
         hands_over("EFI stub: ERROR: Failed to allocate memreserve entry!\r\n", CPU | BOOT_MAP, 4)},
        // The refused record is freed again.
        {Service::InstallConfigurationTable, "memreserve",
         hands_over("EFI stub: ERROR: Failed to install memreserve config table!\r\n", CPU | BOOT_MAP, 4)},
        {Service::GetMemoryMap, "runtime map: probe", ends(EFI_LOAD_ERROR, MAP_FAILED, CPU | MEMRESERVE)},
        {Service::AllocatePool, "runtime map", ends(INJECTED, MAP_FAILED, CPU | MEMRESERVE)},
        {Service::GetVariable, "SecureBoot",
         hands_over("EFI stub: ERROR: Could not determine UEFI Secure Boot status.\r\n")},
        {Service::OutputString, "prefix", hands_over()},
        {Service::OutputString, "Using DTB", hands_over()},
        {Service::OutputString, "prefix", hands_over()},
        {Service::OutputString, "Exiting", hands_over()},
        {Service::AllocatePages, "new tree",
         ends(EFI_LOAD_ERROR, "EFI stub: ERROR: Unable to allocate memory for new device tree.\r\n" + STAGE_FAILED,
              CPU | MEMRESERVE)},
        {Service::GetMemoryMap, "final map: probe", ends(EFI_LOAD_ERROR, EXIT_FAILED, CPU | MEMRESERVE)},
        {Service::AllocatePool, "final map", ends(EFI_LOAD_ERROR, EXIT_FAILED, CPU | MEMRESERVE)},
        {Service::InstallConfigurationTable, "final map", ends(EFI_LOAD_ERROR, EXIT_FAILED, CPU | MEMRESERVE)},
        {Service::GetMemoryMap, "final map: fill", ends(EFI_LOAD_ERROR, EXIT_FAILED, CPU | MEMRESERVE)},
        {Service::ExitBootServices, "exit", ends(EFI_LOAD_ERROR, EXIT_FAILED, CPU | MEMRESERVE | BOOT_MAP)},
        {Service::SetVirtualAddressMap, "virtual map", hands_over()},
    };
    return steps;
}

unsigned installed_tables(const FakeFirmware &fw)
{
    return (fw.table(CPU_STATE_TABLE_GUID) ? CPU : 0) | (fw.table(MEMRESERVE_TABLE_GUID) ? MEMRESERVE : 0) |
           (fw.table(BOOT_MEMORY_MAP_TABLE_GUID) ? BOOT_MAP : 0);
}

bool is_table(const FakeFirmware &fw, const void *block)
{
    for (const EFI_GUID &guid : {CPU_STATE_TABLE_GUID, MEMRESERVE_TABLE_GUID, BOOT_MEMORY_MAP_TABLE_GUID}) {
        if (fw.table(guid) == block)
            return true;
    }
    return false;
}

bool ends_with(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void prepare(BootRig &rig)
{
    rig.install_firmware_tree("uefi-firmware-tree");
    rig.set_load_options(LOAD_OPTIONS);
}

TEST(BootFaults, TheGoodBootCallsTheFirmwareInThisOrder)
{
    FakeFirmware fw;
    BootRig rig(fw);
    prepare(rig);
    ASSERT_TRUE(rig.boot().handed_over);
    std::vector<std::string> expected, actual;
    for (const Step &step : boot_steps())
        expected.push_back(std::string(service_name(step.service)) + " (" + step.what + ")");
    for (size_t i = 0; i < fw.calls().size(); i++)
        actual.push_back(std::string(service_name(fw.calls()[i])) + " (" +
                         (i < boot_steps().size() ? boot_steps()[i].what : "?") + ")");
    EXPECT_EQ(actual, expected);
}

TEST(BootFaults, EachCallFailingInTurn)
{
    for (size_t n = 1; n <= boot_steps().size(); n++) {
        const Step &step = boot_steps()[n - 1];
        SCOPED_TRACE(testing::Message() << "call " << n << ": " << service_name(step.service) << " (" << step.what
                                        << ")");
        FakeFirmware fw;
        BootRig rig(fw);
        prepare(rig);
        fw.fail_nth_call(static_cast<unsigned>(n), INJECTED);

        BootResult result = rig.boot();
        ASSERT_EQ(fw.calls()[n - 1], step.service) << "the good boot's order has changed";
        const Outcome &outcome = step.outcome;
        if (outcome.kind == Outcome::ENDS)
            EXPECT_TRUE(ends_with(fw.console_text(), outcome.messages)) << fw.console_text();
        else
            EXPECT_NE(fw.console_text().find(outcome.messages), std::string::npos) << fw.console_text();
        EXPECT_EQ(installed_tables(fw), outcome.tables);
        EXPECT_EQ(fw.table(EFI_DTB_TABLE_GUID), rig.firmware_tree.data());

        if (outcome.kind != Outcome::ENDS) {
            ASSERT_TRUE(result.handed_over) << std::hex << result.status;
            EXPECT_TRUE(fw.exited());
            if (outcome.kind == Outcome::HANDS_OVER_LEAKING)
                continue;
            // Reservation and tree.
            EXPECT_EQ(fw.live_pages().size(), 2u);
            EXPECT_EQ(fw.live_pool().size(), outcome.pool_blocks);
            continue;
        }

        ASSERT_FALSE(result.handed_over);
        EXPECT_EQ(result.status, outcome.status);
        EXPECT_FALSE(fw.exited());
        // The reservation, the new tree and the runtime map are given back;
        // what stays is the parsed line and the tables.
        EXPECT_TRUE(fw.live_pages().empty());
        unsigned lines = 0;
        for (const auto &[block, info] : fw.live_pool()) {
            if (is_table(fw, block))
                continue;
            EXPECT_EQ(std::strcmp(static_cast<const char *>(block), COMMAND_LINE.c_str()), 0)
                << "leaked: " << info.size << " bytes of type " << info.type;
            lines++;
        }
        bool line_made = n > 3;
        EXPECT_EQ(lines, line_made && !outcome.line_freed ? 1u : 0u);
        EXPECT_EQ(fw.bad_frees(), 0u);
    }
}

}  // namespace
