// The random seed and PCI bus-master steps in a whole boot: the seed table
// reaches the kernel and the variable is gone; under
// "efi=disable_early_pci_dma" the bridges lose Bus Master Enable before the
// final map is taken, once per exit, also when the exit is retried.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boot_rig.h"
#include "seed/random_seed_table.h"

namespace {

constexpr uint16_t BRIDGE = 0x0604;

FakeFirmware *firmware = nullptr;
decltype(EFI_BOOT_SERVICES::ExitBootServices) firmware_exit = nullptr;
unsigned stale_exits = 0;

// The firmware changes its map just before it checks the key.
EFI_STATUS exit_with_stale_key(EFI_HANDLE image, UINTN key)
{
    if (stale_exits > 0) {
        stale_exits--;
        EFI_PHYSICAL_ADDRESS page = 0xFFFFFFFF;
        firmware->boot_services()->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &page);
    }
    return firmware_exit(image, key);
}

TEST(SeedAndPciBoot, TheKernelGetsTheSeedTableAndTheVariableIsGone)
{
    FakeFirmware fw;
    BootRig rig(fw);
    rig.install_firmware_tree("uefi-firmware-tree");
    fw.add_rng();
    fw.set_variable(u"RandomSeed", RANDOM_SEED_TABLE_GUID, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                    std::vector<uint8_t>(64, 0x5A));
    ASSERT_TRUE(rig.boot().handed_over);
    auto *table = static_cast<random_seed_table *>(fw.table(RANDOM_SEED_TABLE_GUID));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size, 96u);
    EXPECT_EQ(table->seed[32], 0x5A);
    EXPECT_EQ(fw.variable(u"RandomSeed", RANDOM_SEED_TABLE_GUID), nullptr);
    EXPECT_EQ(fw.console_text().find("WARNING"), std::string::npos);
}

struct ExitCase {
    const char *name;
    const char16_t *options;
    unsigned stale;
    bool cleared;
};

TEST(SeedAndPciBoot, BridgesLoseBusMasterOnceBeforeTheFinalMap)
{
    const ExitCase cases[] = {
        {"without the option", u"console=ttyAMA0", 0, false},
        {"with the option", u"efi=disable_early_pci_dma", 0, true},
        {"with the option and a retried exit", u"efi=disable_early_pci_dma", 1, true},
        {"the option taken back", u"efi=disable_early_pci_dma,no_disable_early_pci_dma", 0, false},
    };
    for (const ExitCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        BootRig rig(fw);
        firmware = &fw;
        firmware_exit = fw.boot_services()->ExitBootServices;
        fw.boot_services()->ExitBootServices = exit_with_stale_key;
        stale_exits = c.stale;
        rig.install_firmware_tree("uefi-firmware-tree");
        rig.set_load_options(c.options);
        EFI_HANDLE root_port = fw.add_pci_function({0, 0, 1, 0, BRIDGE, 0x0107});
        EFI_HANDLE device = fw.add_pci_function({0, 1, 0, 0, 0x00ff, 0x0107});

        ASSERT_TRUE(rig.boot().handed_over);
        EXPECT_EQ(fw.pci_command(root_port), c.cleared ? 0x0103 : 0x0107);
        EXPECT_EQ(fw.disconnected(), c.cleared ? std::vector<EFI_HANDLE>{device} : std::vector<EFI_HANDLE>{});
        EXPECT_EQ(fw.call_count(Service::ExitBootServices), 1 + c.stale);
        // Without the page that the stale exit's firmware takes for itself.
        std::vector<Service> calls = fw.calls();
        calls.erase(std::remove(calls.begin(), calls.end(), Service::AllocatePages), calls.end());
        // The graphics step's size probe, then the PCI step's size probe and list.
        EXPECT_EQ(fw.call_count(Service::LocateHandle), 1 + (c.cleared ? 2u : 0u));
        if (c.cleared) {
            // The handle buffer given back, then the exit's own calls: the
            // final map is taken after the PCI step.
            auto exit = std::find(calls.begin(), calls.end(), Service::ExitBootServices);
            ASSERT_GE(exit - calls.begin(), 5);
            EXPECT_EQ(std::vector<Service>(exit - 5, exit),
                      (std::vector<Service>{Service::FreePool, Service::GetMemoryMap, Service::AllocatePool,
                                            Service::InstallConfigurationTable, Service::GetMemoryMap}));
            EXPECT_EQ(std::count(exit - 5, calls.end(), Service::PciWrite), 0);
        }
        firmware = nullptr;
    }
}

}  // namespace
