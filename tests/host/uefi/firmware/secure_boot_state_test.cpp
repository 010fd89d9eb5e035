#include <optional>
#include <string>
#include <vector>

#include "loader_test.h"
#include "firmware/secure_boot_state.h"

namespace {

constexpr EFI_GUID MOK = {0x605dab50, 0xe046, 0x4300, {0xab, 0xb6, 0x3d, 0xd8, 0x10, 0xdd, 0x8b, 0x23}};
constexpr EFI_GUID GLOBAL = EFI_GLOBAL_VARIABLE;
constexpr uint32_t VOLATILE = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr uint32_t NON_VOLATILE = VOLATILE | EFI_VARIABLE_NON_VOLATILE;

const std::string ERROR_MESSAGE = "EFI stub: ERROR: Could not determine UEFI Secure Boot status.\r\n";
const std::string ENABLED_MESSAGE = "EFI stub: UEFI Secure Boot is enabled.\r\n";

struct StoredVariable {
    std::u16string name;
    EFI_GUID guid;
    uint32_t attributes;
    std::vector<uint8_t> data;
};

struct StateCase {
    const char *name;
    std::vector<StoredVariable> variables;
    std::optional<EFI_STATUS> secure_boot_read_fails;
    secure_boot_state expected;
    std::string message;
    size_t reads;  // variables read
};

// A fresh firmware per scenario.
TEST(SecureBootState, Scenarios)
{
    // clang-format off
    const std::vector<StateCase> cases = {
        {"no SecureBoot variable", {}, {}, SECURE_BOOT_DISABLED, "", 1},
        {"SecureBoot of two bytes", {{u"SecureBoot", GLOBAL, VOLATILE, {1, 0}}}, {},
         SECURE_BOOT_UNKNOWN, ERROR_MESSAGE, 1},
        {"SecureBoot unreadable", {{u"SecureBoot", GLOBAL, VOLATILE, {1}}}, EFI_DEVICE_ERROR,
         SECURE_BOOT_UNKNOWN, ERROR_MESSAGE, 0},
        {"SecureBoot 0", {{u"SecureBoot", GLOBAL, VOLATILE, {0}}}, {}, SECURE_BOOT_DISABLED, "", 2},
        {"setup mode", {{u"SecureBoot", GLOBAL, VOLATILE, {1}}, {u"SetupMode", GLOBAL, VOLATILE, {1}}}, {},
         SECURE_BOOT_DISABLED, "", 2},
        {"SetupMode 2 is no setup mode",
         {{u"SecureBoot", GLOBAL, VOLATILE, {1}}, {u"SetupMode", GLOBAL, VOLATILE, {2}}}, {},
         SECURE_BOOT_ENABLED, ENABLED_MESSAGE, 3},
        {"SetupMode of two bytes counts as 0",
         {{u"SecureBoot", GLOBAL, VOLATILE, {1}}, {u"SetupMode", GLOBAL, VOLATILE, {1, 1}}}, {},
         SECURE_BOOT_ENABLED, ENABLED_MESSAGE, 3},
        {"SecureBoot 2, no MokSBStateRT",
         {{u"SecureBoot", GLOBAL, VOLATILE, {2}}, {u"SetupMode", GLOBAL, VOLATILE, {0}}}, {},
         SECURE_BOOT_ENABLED, ENABLED_MESSAGE, 3},
        {"volatile MokSBStateRT 1",
         {{u"SecureBoot", GLOBAL, VOLATILE, {1}}, {u"MokSBStateRT", MOK, VOLATILE, {1}}}, {},
         SECURE_BOOT_DISABLED, "", 3},
        {"non-volatile MokSBStateRT 1",
         {{u"SecureBoot", GLOBAL, VOLATILE, {1}}, {u"MokSBStateRT", MOK, NON_VOLATILE, {1}}}, {},
         SECURE_BOOT_ENABLED, ENABLED_MESSAGE, 3},
        {"volatile MokSBStateRT 0",
         {{u"SecureBoot", GLOBAL, VOLATILE, {1}}, {u"MokSBStateRT", MOK, VOLATILE, {0}}}, {},
         SECURE_BOOT_ENABLED, ENABLED_MESSAGE, 3},
        {"volatile MokSBStateRT 2",
         {{u"SecureBoot", GLOBAL, VOLATILE, {1}}, {u"MokSBStateRT", MOK, VOLATILE, {2}}}, {},
         SECURE_BOOT_ENABLED, ENABLED_MESSAGE, 3},
        {"MokSBStateRT of two bytes",
         {{u"SecureBoot", GLOBAL, VOLATILE, {1}}, {u"MokSBStateRT", MOK, VOLATILE, {1, 0}}}, {},
         SECURE_BOOT_ENABLED, ENABLED_MESSAGE, 3},
        {"MokSBStateRT under another vendor",
         {{u"SecureBoot", GLOBAL, VOLATILE, {1}}, {u"MokSBStateRT", GLOBAL, VOLATILE, {1}}}, {},
         SECURE_BOOT_ENABLED, ENABLED_MESSAGE, 3},
    };
    // clang-format on
    log_level = LOG_LEVEL_DEFAULT;
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware scenario;
        system_table = scenario.system_table();
        for (const StoredVariable &v : c.variables)
            scenario.set_variable(v.name, v.guid, v.attributes, v.data);
        if (c.secure_boot_read_fails)
            scenario.fail_call(Service::GetVariable, 1, *c.secure_boot_read_fails);
        EXPECT_EQ(get_secure_boot_state(), c.expected);
        EXPECT_EQ(scenario.console_text(), c.message);
        EXPECT_EQ(scenario.variable_reads().size(), c.reads);
    }
    system_table = nullptr;
}

}  // namespace
