#include "tpm/tpm_event_log_table.h"

#include <string.h>

#include "firmware/configuration_table.h"
#include "firmware/console.h"
#include "firmware/efi_tcg2.h"
#include "firmware/loader_globals.h"
#include "tpm/tpm_event_log_size.h"

namespace {

uint64_t read_u64(const void *p)
{
    uint64_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

uint32_t final_events_size(uint32_t location)
{
    const auto *final = static_cast<const uint8_t *>(find_configuration_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID));
    if (final == nullptr)
        return 0;
    uint64_t events = read_u64(final + offsetof(EFI_TCG2_FINAL_EVENTS_TABLE, NumberOfEvents));
    if (events == 0)
        return 0;
    auto count = static_cast<int32_t>(static_cast<uint32_t>(events));
    uint64_t entries = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(final)) +
                       uint64_t{offsetof(EFI_TCG2_FINAL_EVENTS_TABLE, Event)};
    return final_events_walk(entries, ADDRESS_SPACE_END, count, read_spec_id_header(location, ADDRESS_SPACE_END));
}

// The loader reads only the 32-bit address space: a log at 0, or at or
// above 4 GiB, is no log it can copy.
bool readable_location(EFI_PHYSICAL_ADDRESS location)
{
    return location != 0 && location < ADDRESS_SPACE_END;
}

}  // namespace

void install_tpm_event_log_table()
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    EFI_TCG2_PROTOCOL *tcg2 = nullptr;
    if (EFI_ERROR(bs->LocateProtocol(&EFI_TCG2_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&tcg2))) ||
        tcg2 == nullptr)
        return;

    EFI_PHYSICAL_ADDRESS location = 0, last = 0;
    BOOLEAN truncated;
    uint8_t version = 2;
    EFI_STATUS status = tcg2->GetEventLog(tcg2, EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, &location, &last, &truncated);
    if (EFI_ERROR(status) || !readable_location(location)) {
        status = tcg2->GetEventLog(tcg2, EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2, &location, &last, &truncated);
        if (EFI_ERROR(status) || !readable_location(location))
            return;
        version = 1;
    }
    // Its last entry is read too: it must lie below 4 GiB as well.
    if (last >= ADDRESS_SPACE_END)
        return;

    auto log = static_cast<uint32_t>(location);
    uint32_t size = 0;
    // The firmware's word on where its last entry lies is checked, not
    // trusted: a log that cannot be sized is not copied.
    if (last != 0 && !tpm_log_copy_size(version, log, static_cast<uint32_t>(last), ADDRESS_SPACE_END, &size))
        return;

    tpm_event_log_table *table;
    if (EFI_ERROR(bs->AllocatePool(EfiACPIReclaimMemory, size + TPM_EVENT_LOG_TABLE_OVERHEAD,
                                   reinterpret_cast<VOID **>(&table)))) {
        console_printf(LOG_ERROR "ERROR: Unable to allocate memory for event log\n");
        return;
    }
    uint32_t final_size = version == 2 ? final_events_size(log) : 0;

    memset(table, 0, size + TPM_EVENT_LOG_TABLE_OVERHEAD);
    table->size = size;
    table->final_events_size = final_size;
    table->version = version;
    memcpy(table->log, reinterpret_cast<const void *>(static_cast<uintptr_t>(log)), size);

    if (EFI_ERROR(bs->InstallConfigurationTable(&TPM_EVENT_LOG_TABLE_GUID, table)))
        bs->FreePool(table);
}
