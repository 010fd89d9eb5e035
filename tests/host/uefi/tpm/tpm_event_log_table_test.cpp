// install_tpm_event_log_table on the fake firmware's TPM: real logs of both
// formats copied whole, the final-events table counted at the copy, the
// sizing edge cases of damaged logs and final-events tables, and the
// failures that leave no table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loader_test.h"
#include "tpm/tpm_event_log_table.h"

namespace {

constexpr EFI_TCG2_EVENT_LOG_FORMAT AGILE = EFI_TCG2_EVENT_LOG_FORMAT_TCG_2;
constexpr EFI_TCG2_EVENT_LOG_FORMAT SHA1_LOG = EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2;

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> cat(std::vector<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<uint8_t> bytes(const char *text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// A crypto-agile entry with the digests (algorithm, size) as given.
std::vector<uint8_t> agile_entry(uint32_t type, std::vector<std::pair<uint16_t, uint16_t>> digests, uint32_t event_size,
                                 std::vector<uint8_t> event)
{
    std::vector<uint8_t> entry;
    put32(entry, 9);
    put32(entry, type);
    put32(entry, static_cast<uint32_t>(digests.size()));
    for (auto [alg, size] : digests) {
        entry.push_back(static_cast<uint8_t>(alg));
        entry.push_back(static_cast<uint8_t>(alg >> 8));
        entry.insert(entry.end(), size, 0xd1);
    }
    put32(entry, event_size);
    entry.insert(entry.end(), event.begin(), event.end());
    return entry;
}

// The digests of the fake's default header.
const std::vector<std::pair<uint16_t, uint16_t>> ALL = {{0x0004, 20}, {0x000B, 32}, {0x000C, 48}, {0x000D, 64}};

std::vector<uint8_t> good_entry(const char *text = "event")
{
    return agile_entry(13, ALL, static_cast<uint32_t>(std::strlen(text)), bytes(text));
}

std::vector<uint8_t> sha1_entry(uint32_t event_size, std::vector<uint8_t> event)
{
    std::vector<uint8_t> entry;
    put32(entry, 9);
    put32(entry, 13);
    entry.insert(entry.end(), 20, 0x5e);
    put32(entry, event_size);
    entry.insert(entry.end(), event.begin(), event.end());
    return entry;
}

const tpm_event_log_table *installed(const FakeFirmware &fw)
{
    return static_cast<const tpm_event_log_table *>(fw.table(TPM_EVENT_LOG_TABLE_GUID));
}

// The table's bytes are what the kernel reads: header, log, 3 zero bytes,
// in a block of EfiACPIReclaimMemory of exactly that size.
void expect_table(const FakeFirmware &fw, uint8_t version, const uint8_t *log, uint32_t size, uint32_t final_size)
{
    const tpm_event_log_table *table = installed(fw);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->version, version);
    EXPECT_EQ(table->size, size);
    EXPECT_EQ(table->final_events_size, final_size);
    ASSERT_EQ(fw.live_pool().count(table), 1u);
    EXPECT_EQ(fw.live_pool().at(table).type, EfiACPIReclaimMemory);
    ASSERT_EQ(fw.live_pool().at(table).size, size + 12);
    if (size != 0) {
        EXPECT_EQ(std::memcmp(table->log, log, size), 0);
    }
    const uint8_t tail[3] = {};
    EXPECT_EQ(std::memcmp(table->log + size, tail, 3), 0);
}

using TpmEventLogTableTest = LoaderTest;

TEST_F(TpmEventLogTableTest, CopiesARealCryptoAgileLogWithTheFinalEventsCountedAtTheCopy)
{
    FakeTcg2 &tpm = fw.install_tcg2();
    tpm.log_event(0, 8, bytes("firmware"));
    tpm.log_event(4, 0x80000003, bytes("application"));
    // A caller before the loader asked for the log: from then on the
    // final-events table gets every entry too.
    EFI_PHYSICAL_ADDRESS location, last;
    BOOLEAN truncated;
    ASSERT_EQ(tpm.protocol()->GetEventLog(tpm.protocol(), AGILE, &location, &last, &truncated), EFI_SUCCESS);
    tpm.log_event(5, 0x80000007, bytes("after the first GetEventLog"));
    const uint32_t final_before = tpm.final_events_bytes();
    ASSERT_GT(final_before, 0u);

    install_tpm_event_log_table();
    expect_table(fw, 2, tpm.log(AGILE).base, tpm.log(AGILE).used, final_before);
    EXPECT_EQ(fw.console_text(), "");

    // Later entries are the kernel's to find past final_events_size.
    tpm.log_event(9, 6, bytes("later"));
    EXPECT_GT(tpm.final_events_bytes(), final_before);
    EXPECT_EQ(installed(fw)->final_events_size, final_before);
}

TEST_F(TpmEventLogTableTest, TheOneTwoFormatWhenTheFirmwareLacksTheCryptoAgileOne)
{
    Tcg2Setup setup;
    setup.format_2 = false;
    FakeTcg2 &tpm = fw.install_tcg2(setup);
    tpm.log_event(0, 8, bytes("firmware"));
    tpm.log_event(4, 0x80000003, bytes("application"));
    install_tpm_event_log_table();
    expect_table(fw, 1, tpm.log(SHA1_LOG).base, tpm.log(SHA1_LOG).used, 0);
}

struct SizingCase {
    const char *name;
    std::function<void(FakeTcg2 &)> setup;
    std::optional<uint8_t> version;  // none: no table
    uint32_t size;
    uint32_t final_size;
};

std::vector<uint8_t> header_with(FakeTcg2 &tpm, size_t offset, std::vector<uint8_t> patch)
{
    std::vector<uint8_t> header = tpm.header_entry();
    std::copy(patch.begin(), patch.end(), header.begin() + static_cast<long>(offset));
    return header;
}

// An agile log of the fake's header, then the entries; last is the last one.
void agile_log(FakeTcg2 &tpm, std::vector<std::vector<uint8_t>> entries, std::vector<uint8_t> header = {})
{
    if (header.empty())
        header = tpm.header_entry();
    std::vector<uint8_t> log = header;
    uint32_t last = 0;
    for (const auto &e : entries) {
        last = static_cast<uint32_t>(log.size());
        log.insert(log.end(), e.begin(), e.end());
    }
    tpm.set_raw_log(AGILE, log, last);
}

uint32_t header_size()
{
    FakeFirmware fw;  // only for the header's bytes
    return static_cast<uint32_t>(fw.install_tcg2().header_entry().size());
}

TEST(TpmEventLogSizing, EdgeCases)
{
    const uint32_t h = header_size();
    const uint32_t good = static_cast<uint32_t>(good_entry().size());
    const uint32_t huge = 0xFFFFFFF0u;
    // Two SHA-1 digests: sized by the first SHA-1 row (20), not the later one (48).
    const std::vector<uint8_t> two_sha1 = agile_entry(13, {{4, 20}, {11, 32}, {4, 20}, {13, 64}}, 1, {'x'});
    const std::vector<SizingCase> cases = {
        {"a well-formed log",
         [](FakeTcg2 &t) {
             agile_log(t, {good_entry(), good_entry("two")});
         },
         2, h + good + good - 2, 0},
        {"header without the Spec ID signature: the last entry left out",
         [](FakeTcg2 &t) { agile_log(t, {good_entry()}, header_with(t, 32, bytes("Spec ID Event02"))); }, 2, h, 0},
        {"header with a digest in it", [](FakeTcg2 &t) { agile_log(t, {good_entry()}, header_with(t, 8, {1})); }, 2, h,
         0},
        {"header whose table reaches past its event",
         [](FakeTcg2 &t) {
             agile_log(t, {good_entry()}, header_with(t, 28, {40, 0, 0, 0}));
         },
         2, h, 0},
        {"last entry with an algorithm the header lacks",
         [](FakeTcg2 &t) {
             agile_log(t, {good_entry(), agile_entry(13, {{4, 20}, {11, 32}, {12, 48}, {0x12, 32}}, 1, {'x'})});
         },
         2, h + good, 0},
        {"last entry with another digest count",
         [](FakeTcg2 &t) {
             agile_log(t, {good_entry(), agile_entry(13, {{4, 20}, {11, 32}}, 1, {'x'})});
         },
         2, h + good, 0},
        {"last entry of type 0 with an empty event",
         [](FakeTcg2 &t) {
             agile_log(t, {good_entry(), agile_entry(0, ALL, 0, {})});
         },
         2, h + good, 0},
        {"type 0 with an event counts", [](FakeTcg2 &t) { agile_log(t, {agile_entry(0, ALL, 1, {'x'})}); }, 2,
         h + good - 4, 0},
        {"only the header: sized as the TCG_PCR_EVENT it is", [](FakeTcg2 &t) { agile_log(t, {}); }, 2, h, 0},
        // A lone entry is sized as a header only when it is one: otherwise
        // its EventSize word, which would reach past the log here, is not
        // trusted and the entry is left out.
        {"only an entry that is no header: an empty log",
         [](FakeTcg2 &t) {
             std::vector<uint8_t> entry = header_with(t, 32, bytes("Spec ID Event02"));
             const uint8_t beyond[4] = {0, 0, 2, 0};  // EventSize 128 KiB
             std::copy(beyond, beyond + 4, entry.begin() + 28);
             agile_log(t, {}, entry);
         },
         2, 0, 0},
        // The header's table and type, and the entries' digest counts.
        {"the first matching row of the digest size table counts",
         [two_sha1](FakeTcg2 &t) {
             agile_log(t, {two_sha1}, header_with(t, 68, {4, 0}));  // rows SHA-1/20, SHA-256/32, SHA-1/48, SHA-512/64
         },
         2, h + static_cast<uint32_t>(two_sha1.size()), 0},
        {"header whose EventType is not EV_NO_ACTION",
         [](FakeTcg2 &t) { agile_log(t, {good_entry()}, header_with(t, 4, {4})); }, 2, h, 0},
        {"last entry whose count field says 3 over four digests",
         [](FakeTcg2 &t) {
             std::vector<uint8_t> entry = good_entry();
             entry[8] = 3;
             agile_log(t, {good_entry(), entry});
         },
         2, h + good, 0},
        {"no entry (last 0): an empty log", [](FakeTcg2 &t) { t.set_raw_log(AGILE, t.header_entry(), std::nullopt); },
         2, 0, 0},
        {"1.2 format, last EventSize 10: last - location + 42",
         [](FakeTcg2 &t) {
             t.set_raw_answer(AGILE, EFI_INVALID_PARAMETER, 0, 0);
             t.set_raw_log(SHA1_LOG, cat({sha1_entry(3, bytes("abc")), sha1_entry(10, bytes("0123456789"))}), 35);
         },
         1, 35 + 42, 0},
        {"format 2 at location 0: format 1, with no final events though the table has some",
         [](FakeTcg2 &t) {
             t.set_raw_answer(AGILE, EFI_SUCCESS, 0, 0);
             t.set_raw_final_events(1, good_entry());
             t.set_raw_log(SHA1_LOG, sha1_entry(1, {'x'}), 0);
         },
         1, 33, 0},
        {"1.2 format with no entry",
         [](FakeTcg2 &t) {
             t.set_raw_answer(AGILE, EFI_INVALID_PARAMETER, 0, 0);
             t.set_raw_log(SHA1_LOG, {}, std::nullopt);
         },
         1, 0, 0},
        {"no log in either format",
         [](FakeTcg2 &t) {
             t.set_raw_answer(AGILE, EFI_DEVICE_ERROR, 0, 0);
             t.set_raw_answer(SHA1_LOG, EFI_SUCCESS, 0, 0);
         },
         std::nullopt, 0, 0},
        // The firmware's addresses and sizes are checked before they size
        // an allocation or a copy.
        {"last before location",
         [](FakeTcg2 &t) {
             uint64_t base = reinterpret_cast<uintptr_t>(t.log(AGILE).base);
             t.set_raw_answer(AGILE, EFI_SUCCESS, base + 64, base);
         },
         std::nullopt, 0, 0},
        // Addresses the loader cannot read are refused, not truncated.
        {"location at 4 GiB in both formats: no table",
         [](FakeTcg2 &t) {
             uint64_t base = reinterpret_cast<uintptr_t>(t.log(AGILE).base) + (1ull << 32);
             t.set_raw_answer(AGILE, EFI_SUCCESS, base, base);
             t.set_raw_answer(SHA1_LOG, EFI_SUCCESS, base, 0);
         },
         std::nullopt, 0, 0},
        {"crypto-agile location above 4 GiB: the 1.2 format then",
         [](FakeTcg2 &t) {
             uint64_t base = reinterpret_cast<uintptr_t>(t.log(AGILE).base) + (1ull << 32);
             t.set_raw_answer(AGILE, EFI_SUCCESS, base, base);
             t.set_raw_log(SHA1_LOG, sha1_entry(1, {'x'}), 0);
         },
         1, 33, 0},
        {"last entry at 4 GiB: no table",
         [](FakeTcg2 &t) {
             uint64_t base = reinterpret_cast<uintptr_t>(t.log(AGILE).base);
             t.set_raw_answer(AGILE, EFI_SUCCESS, base, base + (1ull << 32));
         },
         std::nullopt, 0, 0},
        {"last entry reaching past the address space",
         [huge](FakeTcg2 &t) {
             agile_log(t, {good_entry(), agile_entry(13, ALL, huge, {})});
         },
         std::nullopt, 0, 0},
        {"1.2-format last entry reaching past the address space",
         [huge](FakeTcg2 &t) {
             t.set_raw_answer(AGILE, EFI_INVALID_PARAMETER, 0, 0);
             t.set_raw_log(SHA1_LOG, sha1_entry(huge, {}), 0);
         },
         std::nullopt, 0, 0},
        // The final-events table, behind a well-formed log.
        {"final events: NumberOfEvents 2^32 counts none",
         [](FakeTcg2 &t) {
             agile_log(t, {good_entry()});
             t.set_raw_final_events(1ull << 32, good_entry());
         },
         2, h + good, 0},
        {"final events: a negative count counts none",
         [](FakeTcg2 &t) {
             agile_log(t, {good_entry()});
             t.set_raw_final_events(0x80000001u, good_entry());
         },
         2, h + good, 0},
        {"final events: the second of three lacks an algorithm",
         [](FakeTcg2 &t) {
             agile_log(t, {good_entry()});
             t.set_raw_final_events(
                 3, cat({good_entry(), agile_entry(13, {{4, 20}, {11, 32}, {12, 48}, {9, 1}}, 0, {}), good_entry()}));
         },
         2, h + good, good},
        {"final events: at most NumberOfEvents entries",
         [](FakeTcg2 &t) {
             agile_log(t, {good_entry()});
             t.set_raw_final_events(2, cat({good_entry(), good_entry(), good_entry()}));
         },
         2, h + good, 2 * good},
        {"final events: an entry reaching past the address space ends the walk",
         [huge](FakeTcg2 &t) {
             agile_log(t, {good_entry()});
             t.set_raw_final_events(3, cat({good_entry(), agile_entry(13, ALL, huge, {}), good_entry()}));
         },
         2, h + good, good},
        {"final events: none without a valid header",
         [](FakeTcg2 &t) {
             agile_log(t, {good_entry()}, header_with(t, 0, {1}));
             t.set_raw_final_events(1, good_entry());
         },
         2, h, 0},
    };
    for (const SizingCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        system_table = fw.system_table();
        FakeTcg2 &tpm = fw.install_tcg2();
        c.setup(tpm);
        install_tpm_event_log_table();
        if (!c.version) {
            EXPECT_EQ(installed(fw), nullptr);
            EXPECT_TRUE(fw.live_pool().empty());
        } else {
            EFI_TCG2_EVENT_LOG_FORMAT format = *c.version == 2 ? AGILE : SHA1_LOG;
            expect_table(fw, *c.version, tpm.log(format).base, c.size, c.final_size);
        }
        EXPECT_EQ(fw.console_text(), "");
        system_table = nullptr;
    }
}

TEST(TpmEventLogSizing, WithoutTheFinalEventsTableNoneAreCounted)
{
    FakeFirmware fw;
    system_table = fw.system_table();
    Tcg2Setup setup;
    setup.final_events_table = false;
    FakeTcg2 &tpm = fw.install_tcg2(setup);
    agile_log(tpm, {good_entry()});
    install_tpm_event_log_table();
    expect_table(fw, 2, tpm.log(AGILE).base, tpm.log(AGILE).used, 0);
    system_table = nullptr;
}

TEST(TpmEventLogFailures, EachFirmwareCallFailingInTurn)
{
    struct Case {
        Service service;
        unsigned nth;
        std::optional<uint8_t> version;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Service::LocateProtocol, 1, std::nullopt, ""},
        {Service::GetEventLog, 1, 1, ""},  // the 1.2 format then
        {Service::GetEventLog, 2, 2, ""},  // not asked for: format 2 answered
        {Service::AllocatePool, 1, std::nullopt, "EFI stub: ERROR: Unable to allocate memory for event log\r\n"},
        {Service::InstallConfigurationTable, 1, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << service_name(c.service) << " #" << c.nth);
        FakeFirmware fw;
        system_table = fw.system_table();
        FakeTcg2 &tpm = fw.install_tcg2();
        tpm.log_event(0, 8, bytes("firmware"));
        fw.fail_call(c.service, c.nth, EFI_DEVICE_ERROR);
        install_tpm_event_log_table();
        EXPECT_EQ(fw.console_text(), c.message);
        if (c.version) {
            EFI_TCG2_EVENT_LOG_FORMAT format = *c.version == 2 ? AGILE : SHA1_LOG;
            expect_table(fw, *c.version, tpm.log(format).base, tpm.log(format).used, 0);
        } else {
            EXPECT_EQ(installed(fw), nullptr);
            EXPECT_TRUE(fw.live_pool().empty());
        }
        EXPECT_EQ(fw.bad_frees(), 0u);
        system_table = nullptr;
    }
}

TEST(TpmEventLogFailures, TheAllocationErrorPrintsWhenQuiet)
{
    FakeFirmware fw;
    system_table = fw.system_table();
    log_level = 4;
    fw.install_tcg2().log_event(0, 8, bytes("firmware"));
    fw.fail_call(Service::AllocatePool, 1, EFI_OUT_OF_RESOURCES);
    install_tpm_event_log_table();
    EXPECT_EQ(fw.console_text(), "EFI stub: ERROR: Unable to allocate memory for event log\r\n");
    log_level = LOG_LEVEL_DEFAULT;
    system_table = nullptr;
}

TEST(TpmEventLogFailures, NoProtocolNoTableNoMessage)
{
    FakeFirmware fw;
    system_table = fw.system_table();
    install_tpm_event_log_table();
    EXPECT_EQ(fw.table_count(), 0u);
    EXPECT_EQ(fw.calls(), std::vector<Service>{Service::LocateProtocol});
    system_table = nullptr;
}

}  // namespace
