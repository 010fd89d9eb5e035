#include "seed/random_seed_table.h"

#include <string.h>

#include "firmware/configuration_table.h"
#include "firmware/console.h"
#include "firmware/efi_rng.h"
#include "firmware/loader_globals.h"

namespace {

constexpr uint32_t HEADER_SIZE = 4;

uint32_t add_saturated(uint32_t a, uint32_t b)
{
    return a > UINT32_MAX - b ? UINT32_MAX : a + b;
}

// Fresh bytes, by the raw algorithm when the firmware has it.
EFI_STATUS get_rng_seed(EFI_RNG_PROTOCOL *rng, uint8_t *out)
{
    EFI_STATUS status = rng->GetRNG(rng, &EFI_RNG_ALGORITHM_RAW, RANDOM_SEED_RNG_BYTES, out);
    if (status == EFI_UNSUPPORTED)
        status = rng->GetRNG(rng, nullptr, RANDOM_SEED_RNG_BYTES, out);
    return status;
}

// Reads the variable into out (room for reserved bytes) and deletes it. Its
// bytes count only when both work; otherwise they are wiped. A size above
// the room counts as a failed read: bytes past the room are not ours.
EFI_STATUS take_seed_variable(uint8_t *out, uint32_t reserved, uint32_t *taken)
{
    EFI_RUNTIME_SERVICES *rt = system_table->RuntimeServices;
    UINTN size = reserved;
    EFI_STATUS status = rt->GetVariable(u"RandomSeed", &RANDOM_SEED_TABLE_GUID, nullptr, &size, out);
    if (!EFI_ERROR(status) && size > reserved)
        status = EFI_LOAD_ERROR;
    if (!EFI_ERROR(status))
        status = rt->SetVariable(u"RandomSeed", &RANDOM_SEED_TABLE_GUID, 0, 0, nullptr);
    if (EFI_ERROR(status)) {
        memset(out, 0, reserved);
        return status;
    }
    *taken = size;
    return EFI_SUCCESS;
}

void warn_retaining(const void *earlier)
{
    if (earlier != nullptr)
        console_printf(LOG_WARNING "WARNING: Retaining bootloader-supplied seed only\n");
}

}  // namespace

EFI_STATUS install_random_seed_table()
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    EFI_RUNTIME_SERVICES *rt = system_table->RuntimeServices;

    EFI_RNG_PROTOCOL *rng = nullptr;
    EFI_STATUS status = bs->LocateProtocol(&EFI_RNG_PROTOCOL_GUID, nullptr, reinterpret_cast<void **>(&rng));
    bool have_rng = !EFI_ERROR(status);

    // Only the size the firmware leaves behind matters, not the status.
    UINTN variable_size = 0;
    rt->GetVariable(u"RandomSeed", &RANDOM_SEED_TABLE_GUID, nullptr, &variable_size, nullptr);
    if (!have_rng && variable_size == 0)
        return status;

    uint32_t needed = have_rng ? add_saturated(variable_size, RANDOM_SEED_RNG_BYTES) : variable_size;
    auto *earlier = static_cast<random_seed_table *>(find_configuration_table(RANDOM_SEED_TABLE_GUID));
    uint32_t carry = earlier != nullptr && earlier->size <= RANDOM_SEED_MAX_CARRY ? earlier->size : 0;
    needed = add_saturated(needed, carry);
    uint32_t allocation_size = add_saturated(HEADER_SIZE, needed);

    void *allocation;
    EFI_STATUS allocated = bs->AllocatePool(EfiACPIReclaimMemory, allocation_size, &allocation);
    if (EFI_ERROR(allocated)) {
        console_printf(LOG_WARNING "WARNING: Failed to allocate memory for RNG seed.\n");
        warn_retaining(earlier);
        return allocated;
    }
    auto *table = static_cast<random_seed_table *>(allocation);

    uint32_t filled = 0;
    // A firmware may answer success and hand out no interface: its room
    // stays reserved, nothing is called through it, and it counts as a
    // failed step.
    if (have_rng && rng == nullptr) {
        status = EFI_LOAD_ERROR;
    } else if (have_rng) {
        EFI_STATUS got = get_rng_seed(rng, table->seed);
        if (EFI_ERROR(got))
            status = got;
        else
            filled = RANDOM_SEED_RNG_BYTES;
    }
    if (variable_size != 0) {
        uint32_t taken = 0;
        EFI_STATUS got = take_seed_variable(table->seed + filled, variable_size, &taken);
        if (EFI_ERROR(got))
            status = got;
        else
            filled += taken;
    }

    if (filled != 0) {
        // The earlier seed only ever rides along with a fresh one.
        if (carry != 0) {
            memcpy(table->seed + filled, earlier->seed, carry);
            filled += carry;
        }
        table->size = filled;
        status = bs->InstallConfigurationTable(&RANDOM_SEED_TABLE_GUID, table);
        if (!EFI_ERROR(status)) {
            if (carry != 0) {
                memset(earlier->seed, 0, carry);
                bs->FreePool(earlier);
            }
            return EFI_SUCCESS;
        }
    }

    memset(table, 0, allocation_size);
    bs->FreePool(table);
    console_printf(LOG_WARNING "WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable\n");
    warn_retaining(earlier);
    return status;
}

EFI_STATUS rng_get_bytes(uint32_t size, uint8_t *out)
{
    EFI_RNG_PROTOCOL *rng = nullptr;
    EFI_STATUS status = system_table->BootServices->LocateProtocol(&EFI_RNG_PROTOCOL_GUID, nullptr,
                                                                   reinterpret_cast<void **>(&rng));
    if (EFI_ERROR(status))
        return status;
    // Found without an interface: a failure, as in the seed step.
    if (rng == nullptr)
        return EFI_LOAD_ERROR;
    return rng->GetRNG(rng, nullptr, size, out);
}
