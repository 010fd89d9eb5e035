// A boot with a TPM: the load options are measured before the event log is
// copied, so the kernel's copy ends with their event; the initial RAM disk
// after it, so its event is among the final events past the copy. The table
// stays installed for the kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "boot_rig.h"
#include "files/initrd.h"
#include "tpm/tagged_event.h"
#include "tpm/tpm_event_log_table.h"

namespace {

class TpmBoot : public ::testing::Test {
protected:
    TpmBoot() : rig(fw), tpm(fw.install_tcg2()) { rig.install_firmware_tree("uefi-firmware-tree"); }

    FakeFirmware fw;
    BootRig rig;
    FakeTcg2 &tpm;
};

// The TCG_PCClientTaggedEvent the loader logs for this kind of input.
std::vector<uint8_t> tagged_event(uint32_t event)
{
    const tagged_event_row &row = tagged_event_table[event];
    std::vector<uint8_t> bytes(8 + row.tagged_event_data_size);
    std::memcpy(bytes.data(), &row.tagged_event_id, 4);
    std::memcpy(bytes.data() + 4, &row.tagged_event_data_size, 4);
    std::memcpy(bytes.data() + 8, row.tagged_event_data, row.tagged_event_data_size);
    return bytes;
}

TEST_F(TpmBoot, TheCopyEndsWithTheLoadOptionsEvent)
{
    rig.set_load_options(u"root=/dev/vda2 quiet");
    const std::vector<uint8_t> firmware_event = {'f', 'w'};
    tpm.log_event(4, 0x80000003, firmware_event);

    BootResult result = rig.boot();
    ASSERT_TRUE(result.handed_over);

    // Measured first, copied after.
    const std::vector<Service> &calls = fw.calls();
    auto extend = std::find(calls.begin(), calls.end(), Service::HashLogExtendEvent);
    auto get_log = std::find(calls.begin(), calls.end(), Service::GetEventLog);
    ASSERT_NE(extend, calls.end());
    ASSERT_NE(get_log, calls.end());
    EXPECT_LT(extend, get_log);

    // Every byte of the load options, terminator included.
    ASSERT_EQ(tpm.extend_calls().size(), 1u);
    const auto *options = reinterpret_cast<const uint8_t *>(rig.load_options.c_str());
    const std::vector<uint8_t> raw(options, options + rig.loaded_image.LoadOptionsSize);
    EXPECT_EQ(tpm.extend_calls()[0].data, raw);

    const auto *table = static_cast<const tpm_event_log_table *>(fw.table(TPM_EVENT_LOG_TABLE_GUID));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->version, 2);
    EXPECT_EQ(table->final_events_size, 0u);
    ASSERT_EQ(table->size, tpm.log(EFI_TCG2_EVENT_LOG_FORMAT_TCG_2).used);
    EXPECT_EQ(std::memcmp(table->log, tpm.log(EFI_TCG2_EVENT_LOG_FORMAT_TCG_2).base, table->size), 0);

    // Its last entry: PCR 9, EV_EVENT_TAG, the tagged event of the options.
    std::vector<uint8_t> entry = tpm.agile_entry(9, EV_EVENT_TAG, raw, tagged_event(TAGGED_EVENT_LOAD_OPTIONS));
    ASSERT_GE(table->size, entry.size());
    EXPECT_EQ(std::memcmp(table->log + table->size - entry.size(), entry.data(), entry.size()), 0);
    EXPECT_EQ(fw.live_pool().at(table).type, EfiACPIReclaimMemory);
}

TEST_F(TpmBoot, TheInitrdEventFollowsTheCopyInTheFinalEvents)
{
    rig.set_load_options(u"root=/dev/vda2");
    const std::vector<uint8_t> disk(6000, 0x3c);
    fw.offer_initrd(disk);

    BootResult result = rig.boot();
    ASSERT_TRUE(result.handed_over) << fw.console_text();
    EXPECT_NE(fw.console_text().find("EFI stub: Measured initrd data into PCR 9\r\n"), std::string::npos);

    // The RAM disk's bytes where the loader put them, under its own tag.
    const auto *initrd = static_cast<const initrd_table *>(fw.table(VORNA_EFI_INITRD_MEDIA_GUID));
    ASSERT_NE(initrd, nullptr);
    ASSERT_EQ(tpm.extend_calls().size(), 2u);
    const HashLogExtendCall &call = tpm.extend_calls()[1];
    EXPECT_EQ(call.data_address, initrd->base);
    EXPECT_EQ(call.data, disk);
    std::vector<uint8_t> entry = tpm.agile_entry(9, EV_EVENT_TAG, disk, tagged_event(TAGGED_EVENT_INITRD));

    // Not in the copy; the only final event, past final_events_size.
    const auto *table = static_cast<const tpm_event_log_table *>(fw.table(TPM_EVENT_LOG_TABLE_GUID));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size + entry.size(), tpm.log(EFI_TCG2_EVENT_LOG_FORMAT_TCG_2).used);
    EXPECT_EQ(table->final_events_size, 0u);
    const EFI_TCG2_FINAL_EVENTS_TABLE *final = tpm.final_events();
    ASSERT_EQ(final->NumberOfEvents, 1u);
    ASSERT_EQ(tpm.final_events_bytes(), entry.size());
    EXPECT_EQ(std::memcmp(final->Event, entry.data(), entry.size()), 0);
}

}  // namespace
