// install_random_seed_table against the fake firmware's RNG, variables and
// configuration tables: the table's bytes, what was asked of the firmware,
// the messages, and that every seed byte of a freed buffer was zeroed first.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "loader_test.h"
#include "seed/random_seed_table.h"

namespace {

const std::string ALLOCATION_FAILED = "EFI stub: WARNING: Failed to allocate memory for RNG seed.\r\n";
const std::string NOTHING_OBTAINED =
    "EFI stub: WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable\r\n";
const std::string RETAINING = "EFI stub: WARNING: Retaining bootloader-supplied seed only\r\n";
constexpr uint32_t VARIABLE_ATTRIBUTES = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                         EFI_VARIABLE_RUNTIME_ACCESS;

// The fake's RNG counts from 1; the variable and the earlier seed have
// patterns of their own.
// clang-format off
std::vector<uint8_t> rng_bytes() { std::vector<uint8_t> b(32); for (int i = 0; i < 32; i++) b[i] = i + 1; return b; }
std::vector<uint8_t> variable_bytes(size_t n) { std::vector<uint8_t> b(n); for (size_t i = 0; i < n; i++) b[i] = 0x80 ^ i; return b; }
std::vector<uint8_t> earlier_bytes(size_t n) { std::vector<uint8_t> b(n); for (size_t i = 0; i < n; i++) b[i] = 0x40 + i % 0x40; return b; }
// clang-format on

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

bool all_zero(const uint8_t *bytes, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

struct Fault {
    Service service;
    unsigned nth;
    EFI_STATUS status;
};

enum class Earlier { NONE, CARRIED, UNTOUCHED_INSTALLED, UNTOUCHED_REPLACED };

struct SeedCase {
    const char *name;
    bool rng;
    bool raw_supported;
    std::optional<size_t> variable;   // its size when it exists
    std::optional<uint32_t> earlier;  // size of an earlier table
    std::vector<Fault> faults;
    EFI_STATUS status;
    std::optional<std::vector<uint8_t>> seed;  // of the new table; none: no new table
    uint32_t allocation;                       // bytes asked of AllocatePool; 0: none
    std::vector<bool> rng_raw;                 // per GetRNG call: raw asked (else the default)
    bool variable_gone;
    Earlier earlier_fate;
    std::string messages;
    bool null_interface = false;  // the RNG protocol found, but its interface NULL
};

// A misbehaving read of "RandomSeed": it claims more bytes than it was given
// room for.
decltype(EFI_RUNTIME_SERVICES::GetVariable) firmware_get_variable = nullptr;
EFI_STATUS get_variable_overstating(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size,
                                    VOID *data)
{
    EFI_STATUS status = firmware_get_variable(name, guid, attributes, size, data);
    if (status == EFI_SUCCESS && data != nullptr)
        *size += 16;
    return status;
}

class RandomSeedTable : public LoaderTest {
protected:
    random_seed_table *install_earlier(uint32_t size)
    {
        void *block;
        EXPECT_EQ(fw.boot_services()->AllocatePool(EfiACPIReclaimMemory, 4 + size, &block), EFI_SUCCESS);
        auto *table = static_cast<random_seed_table *>(block);
        table->size = size;
        std::vector<uint8_t> seed = earlier_bytes(size);
        std::memcpy(table->seed, seed.data(), size);
        fw.install_table(RANDOM_SEED_TABLE_GUID, table);
        return table;
    }
};

TEST(RandomSeedTableCases, Table)
{
    // clang-format off
    const std::vector<SeedCase> cases = {
        {"RNG only", true, true, {}, {}, {}, EFI_SUCCESS, rng_bytes(), 36, {true}, false, Earlier::NONE, ""},
        {"raw algorithm unsupported: the default asked once", true, false, {}, {}, {}, EFI_SUCCESS, rng_bytes(), 36,
         {true, false}, false, Earlier::NONE, ""},
        {"other GetRNG failure not retried; the variable fills the table", true, true, 64, {},
         {{Service::GetRNG, 1, EFI_DEVICE_ERROR}}, EFI_SUCCESS, variable_bytes(64), 100, {true}, true,
         Earlier::NONE, ""},
        {"RNG and variable", true, true, 64, {}, {}, EFI_SUCCESS, join({rng_bytes(), variable_bytes(64)}), 100,
         {true}, true, Earlier::NONE, ""},
        {"variable only", false, true, 64, {}, {}, EFI_SUCCESS, variable_bytes(64), 68, {}, true, Earlier::NONE, ""},
        {"variable not deletable: its bytes left out", true, true, 64, {},
         {{Service::SetVariable, 1, EFI_WRITE_PROTECTED}}, EFI_SUCCESS, rng_bytes(), 100, {true}, false,
         Earlier::NONE, ""},
        {"variable unreadable: its bytes left out", true, true, 64, {}, {{Service::GetVariable, 2, EFI_DEVICE_ERROR}},
         EFI_SUCCESS, rng_bytes(), 100, {true}, false, Earlier::NONE, ""},
        {"earlier table of 512 carried behind the fresh bytes", true, true, {}, 512, {}, EFI_SUCCESS,
         join({rng_bytes(), earlier_bytes(512)}), 548, {true}, false, Earlier::CARRIED, ""},
        {"earlier table of 513 not carried", true, true, {}, 513, {}, EFI_SUCCESS, rng_bytes(), 36, {true}, false,
         Earlier::UNTOUCHED_REPLACED, ""},
        {"earlier table of 0 bytes replaced, not freed", true, true, {}, 0, {}, EFI_SUCCESS, rng_bytes(), 36, {true},
         false, Earlier::UNTOUCHED_REPLACED, ""},
        {"all three parts in order", true, true, 64, 16, {}, EFI_SUCCESS,
         join({rng_bytes(), variable_bytes(64), earlier_bytes(16)}), 116, {true}, true, Earlier::CARRIED, ""},
        {"only an earlier table, the RNG failing", true, true, {}, 16, {{Service::GetRNG, 1, EFI_DEVICE_ERROR}},
         EFI_DEVICE_ERROR, {}, 52, {true}, false, Earlier::UNTOUCHED_INSTALLED, NOTHING_OBTAINED + RETAINING},
        {"neither RNG nor variable: quiet, the earlier table stays", false, true, {}, 16, {}, EFI_NOT_FOUND, {}, 0, {},
         false, Earlier::UNTOUCHED_INSTALLED, ""},
        {"neither RNG nor variable nor earlier table", false, true, {}, {}, {}, EFI_NOT_FOUND, {}, 0, {}, false,
         Earlier::NONE, ""},
        {"allocation fails", true, true, 64, 16, {{Service::AllocatePool, 2, EFI_OUT_OF_RESOURCES}},
         EFI_OUT_OF_RESOURCES, {}, 116, {}, false, Earlier::UNTOUCHED_INSTALLED, ALLOCATION_FAILED + RETAINING},
        // Retaining is said of any earlier table, also one too large to carry.
        {"allocation fails, earlier table of 513", true, true, {}, 513,
         {{Service::AllocatePool, 2, EFI_OUT_OF_RESOURCES}}, EFI_OUT_OF_RESOURCES, {}, 36, {}, false,
         Earlier::UNTOUCHED_INSTALLED, ALLOCATION_FAILED + RETAINING},
        {"nothing obtained, earlier table of 513", true, true, {}, 513, {{Service::GetRNG, 1, EFI_DEVICE_ERROR}},
         EFI_DEVICE_ERROR, {}, 36, {true}, false, Earlier::UNTOUCHED_INSTALLED, NOTHING_OBTAINED + RETAINING},
        {"allocation fails, no earlier table", true, true, {}, {}, {{Service::AllocatePool, 1, EFI_OUT_OF_RESOURCES}},
         EFI_OUT_OF_RESOURCES, {}, 36, {}, false, Earlier::NONE, ALLOCATION_FAILED},
        {"installation fails: buffer with the carried bytes wiped", true, true, 64, 16,
         {{Service::InstallConfigurationTable, 1, EFI_OUT_OF_RESOURCES}}, EFI_OUT_OF_RESOURCES, {}, 116, {true},
         true, Earlier::UNTOUCHED_INSTALLED, NOTHING_OBTAINED + RETAINING},
        {"nothing obtained: the variable's failure is the status", true, true, 64, {},
         {{Service::GetRNG, 1, EFI_DEVICE_ERROR}, {Service::SetVariable, 1, EFI_WRITE_PROTECTED}},
         EFI_WRITE_PROTECTED, {}, 100, {true}, false, Earlier::NONE, NOTHING_OBTAINED},
        {"RNG found without an interface: room kept, never called", true, true, 64, {}, {}, EFI_SUCCESS,
         variable_bytes(64), 100, {}, true, Earlier::NONE, "", true},
        {"RNG found without an interface, nothing else: a failure", true, true, {}, 16, {}, EFI_LOAD_ERROR, {}, 52, {},
         false, Earlier::UNTOUCHED_INSTALLED, NOTHING_OBTAINED + RETAINING, true},
    };
    // clang-format on
    for (const SeedCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFirmware fw;
        system_table = fw.system_table();
        log_level = LOG_LEVEL_DEFAULT;
        unsigned setup_pool_calls = 0;
        random_seed_table *earlier = nullptr;
        if (c.earlier) {
            void *block;
            ASSERT_EQ(fw.boot_services()->AllocatePool(EfiACPIReclaimMemory, 4 + *c.earlier, &block), EFI_SUCCESS);
            setup_pool_calls = 1;
            earlier = static_cast<random_seed_table *>(block);
            earlier->size = *c.earlier;
            std::vector<uint8_t> seed = earlier_bytes(*c.earlier);
            std::memcpy(earlier->seed, seed.data(), seed.size());
            fw.install_table(RANDOM_SEED_TABLE_GUID, earlier);
        }
        if (c.rng && c.null_interface)
            fw.install_protocol(fw.new_handle(), EFI_RNG_PROTOCOL_GUID, nullptr);
        else if (c.rng)
            fw.add_rng(c.raw_supported);
        if (c.variable)
            fw.set_variable(u"RandomSeed", RANDOM_SEED_TABLE_GUID, VARIABLE_ATTRIBUTES, variable_bytes(*c.variable));
        for (const Fault &f : c.faults)
            fw.fail_call(f.service, f.nth, f.status);
        size_t freed_before = fw.freed_pool().size();

        EXPECT_EQ(install_random_seed_table(), c.status);

        EXPECT_EQ(fw.console_text(), c.messages);
        EXPECT_EQ(fw.call_count(Service::AllocatePool) - setup_pool_calls, c.allocation != 0 ? 1u : 0u);
        std::vector<bool> raw;
        for (const RngCall &call : fw.rng_calls()) {
            raw.push_back(call.algorithm.has_value());
            EXPECT_EQ(call.length, 32u);
            if (call.algorithm) {
                EXPECT_TRUE(*call.algorithm == EFI_RNG_ALGORITHM_RAW);
            }
        }
        EXPECT_EQ(raw, c.rng_raw);
        EXPECT_EQ(fw.variable(u"RandomSeed", RANDOM_SEED_TABLE_GUID) == nullptr, c.variable_gone || !c.variable);
        // The variable is deleted with attributes 0 and no data, never rewritten.
        for (const SetVariableCall &call : fw.variable_writes()) {
            EXPECT_EQ(call.name, u"RandomSeed");
            EXPECT_EQ(call.attributes, 0u);
            EXPECT_EQ(call.size, 0u);
        }
        if (c.variable_gone) {
            EXPECT_EQ(fw.variable_writes().size(), 1u);
        }

        // Every block freed here had its seed bytes zeroed first.
        std::vector<FreedPoolBlock> freed(fw.freed_pool().begin() + freed_before, fw.freed_pool().end());
        auto *table = static_cast<random_seed_table *>(fw.table(RANDOM_SEED_TABLE_GUID));
        if (c.seed) {
            ASSERT_NE(table, nullptr);
            ASSERT_NE(table, earlier);
            ASSERT_EQ(fw.live_pool().count(table), 1u);
            const PoolBlock &block = fw.live_pool().at(table);
            EXPECT_EQ(block.type, EfiACPIReclaimMemory);
            EXPECT_EQ(block.size, c.allocation);
            ASSERT_EQ(table->size, c.seed->size());
            EXPECT_EQ(std::vector<uint8_t>(table->seed, table->seed + table->size), *c.seed);
            // Room for a part that failed holds no seed bytes.
            const uint8_t *rest = table->seed + table->size;
            if (c.variable && !c.variable_gone) {
                EXPECT_TRUE(all_zero(rest, c.allocation - 4 - table->size));
            }
        }
        // The new buffer, when it was given back, and the earlier table.
        bool allocation_fails = false;
        for (const Fault &f : c.faults)
            allocation_fails |= f.service == Service::AllocatePool;
        std::vector<FreedPoolBlock> buffers, earliers;
        for (const FreedPoolBlock &block : freed)
            (block.address == earlier ? earliers : buffers).push_back(block);
        if (!c.seed && c.allocation != 0 && !allocation_fails) {
            ASSERT_EQ(buffers.size(), 1u);
            EXPECT_EQ(buffers[0].type, EfiACPIReclaimMemory);
            EXPECT_EQ(buffers[0].bytes.size(), c.allocation);
            EXPECT_TRUE(all_zero(buffers[0].bytes.data(), buffers[0].bytes.size())) << "freed unwiped";
        } else {
            EXPECT_TRUE(buffers.empty());
        }
        switch (c.earlier_fate) {
        case Earlier::NONE:
            break;
        case Earlier::CARRIED:
            // Its seed wiped, its size word kept, then freed.
            ASSERT_EQ(earliers.size(), 1u);
            EXPECT_EQ(earliers[0].bytes.size(), 4 + *c.earlier);
            EXPECT_EQ(*reinterpret_cast<const uint32_t *>(earliers[0].bytes.data()), *c.earlier);
            EXPECT_TRUE(all_zero(earliers[0].bytes.data() + 4, *c.earlier));
            break;
        case Earlier::UNTOUCHED_INSTALLED:
        case Earlier::UNTOUCHED_REPLACED:
            EXPECT_TRUE(earliers.empty());
            EXPECT_EQ(fw.live_pool().count(earlier), 1u);
            EXPECT_EQ(earlier->size, *c.earlier);
            EXPECT_EQ(std::vector<uint8_t>(earlier->seed, earlier->seed + earlier->size), earlier_bytes(*c.earlier));
            EXPECT_EQ(table == earlier, c.earlier_fate == Earlier::UNTOUCHED_INSTALLED);
            break;
        }
        EXPECT_EQ(fw.bad_frees(), 0u);
        system_table = nullptr;
    }
}

TEST_F(RandomSeedTable, WarningsAreHiddenByQuiet)
{
    install_earlier(16);
    fw.fail_call(Service::AllocatePool, 2, EFI_OUT_OF_RESOURCES);
    fw.add_rng();
    log_level = 4;
    EXPECT_EQ(install_random_seed_table(), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(fw.console_text(), "");
}

// Sizes the firmware reports are not trusted past the room made for them.
TEST_F(RandomSeedTable, VariableReadClaimingMoreThanItsRoomIsNotUsed)
{
    fw.add_rng();
    install_earlier(16);
    fw.set_variable(u"RandomSeed", RANDOM_SEED_TABLE_GUID, VARIABLE_ATTRIBUTES, variable_bytes(64));
    firmware_get_variable = fw.runtime_services()->GetVariable;
    fw.runtime_services()->GetVariable = get_variable_overstating;

    EXPECT_EQ(install_random_seed_table(), EFI_SUCCESS);
    auto *table = static_cast<random_seed_table *>(fw.table(RANDOM_SEED_TABLE_GUID));
    ASSERT_EQ(table->size, 48u);
    EXPECT_EQ(std::vector<uint8_t>(table->seed, table->seed + 48), join({rng_bytes(), earlier_bytes(16)}));
    EXPECT_EQ(fw.live_pool().at(table).size, 4u + 32 + 64 + 16);
    // Its bytes were wiped where they landed; the carried seed covers the
    // first 16 of them.
    EXPECT_TRUE(all_zero(table->seed + 48, 48));
    // Not taken, so not deleted.
    EXPECT_NE(fw.variable(u"RandomSeed", RANDOM_SEED_TABLE_GUID), nullptr);
}

// A probe size near 4 GiB makes a request the firmware must refuse, not a
// small one that wrapped around.
TEST_F(RandomSeedTable, AllocationSizeSaturates)
{
    static UINTN requested = 0;
    static decltype(EFI_BOOT_SERVICES::AllocatePool) firmware_allocate = nullptr;
    firmware_allocate = fw.boot_services()->AllocatePool;
    fw.boot_services()->AllocatePool = [](EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
        requested = size;
        return firmware_allocate(type, size, buffer);
    };
    fw.runtime_services()->GetVariable = [](const CHAR16 *, const EFI_GUID *, UINT32 *, UINTN *size, VOID *) {
        *size = 0xFFFFFFF0u;
        return EFI_BUFFER_TOO_SMALL;
    };
    fw.add_rng();

    EXPECT_EQ(install_random_seed_table(), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(requested, 0xFFFFFFFFu);
    EXPECT_EQ(fw.console_text(), ALLOCATION_FAILED);
    EXPECT_EQ(fw.table(RANDOM_SEED_TABLE_GUID), nullptr);
}

TEST_F(RandomSeedTable, RngGetBytesAsksForTheDefaultAlgorithm)
{
    uint8_t bytes[8] = {};
    EXPECT_EQ(rng_get_bytes(8, bytes), EFI_NOT_FOUND);
    EXPECT_TRUE(fw.rng_calls().empty());

    fw.add_rng(false);
    EXPECT_EQ(rng_get_bytes(8, bytes), EFI_SUCCESS);
    ASSERT_EQ(fw.rng_calls().size(), 1u);
    EXPECT_FALSE(fw.rng_calls()[0].algorithm.has_value());
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[7], 8);

    fw.fail_call(Service::GetRNG, 2, EFI_DEVICE_ERROR);
    EXPECT_EQ(rng_get_bytes(8, bytes), EFI_DEVICE_ERROR);
    EXPECT_EQ(fw.console_text(), "");
}

// Found with success but without an interface: nothing is called through it.
TEST_F(RandomSeedTable, RngGetBytesWithANullInterfaceFails)
{
    fw.install_protocol(fw.new_handle(), EFI_RNG_PROTOCOL_GUID, nullptr);
    uint8_t bytes[8] = {};
    EXPECT_EQ(rng_get_bytes(8, bytes), EFI_LOAD_ERROR);
    EXPECT_EQ(fw.console_text(), "");
}

}  // namespace
