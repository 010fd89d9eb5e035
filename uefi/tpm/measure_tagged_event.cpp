#include <string.h>

#include "firmware/console.h"
#include "firmware/efi_tcg2.h"
#include "firmware/loader_globals.h"
#include "tpm/tagged_event.h"

const tagged_event_row tagged_event_table[TAGGED_EVENT_COUNT] = {
    {9, 0x8F3B22EC, 13, "Vorna initrd"},
    {9, 0x8F3B22ED, 26, "LOADED_IMAGE::LoadOptions"},
};

namespace {

// The EFI_TCG2_EVENT handed to the firmware: its header, then a
// TCG_PCClientTaggedEvent. Packed, so the compiler writes the unaligned
// fields piecewise; pool memory is 8-byte aligned, and saying so lets it
// use words and halfwords where the offsets allow rather than bytes.
struct __attribute__((packed, aligned(4))) tagged_event_record {
    UINT32 Size;
    EFI_TCG2_EVENT_HEADER Header;
    UINT32 taggedEventID;
    UINT32 taggedEventDataSize;
    UINT8 taggedEventData[1];
};
static_assert(offsetof(tagged_event_record, Header) == 4);
static_assert(offsetof(tagged_event_record, taggedEventID) == 18);
static_assert(offsetof(tagged_event_record, taggedEventData) == 26);

constexpr uint32_t RECORD_FIXED_SIZE = offsetof(tagged_event_record, taggedEventData);

}  // namespace

EFI_STATUS measure_tagged_event(uint32_t data, uint32_t size, uint32_t event)
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    EFI_TCG2_PROTOCOL *tcg2 = nullptr;
    // Only the interface tells: without one there is nothing to measure into.
    bs->LocateProtocol(&EFI_TCG2_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&tcg2));
    if (tcg2 == nullptr)
        return EFI_UNSUPPORTED;

    const tagged_event_row &row = tagged_event_table[event];
    uint32_t data_size = row.tagged_event_data_size;
    tagged_event_record *record;
    EFI_STATUS status = bs->AllocatePool(EfiLoaderData, RECORD_FIXED_SIZE + data_size,
                                         reinterpret_cast<VOID **>(&record));
    if (status == EFI_SUCCESS) {
        record->Size = RECORD_FIXED_SIZE + data_size;
        record->Header.HeaderSize = sizeof(EFI_TCG2_EVENT_HEADER);
        record->Header.HeaderVersion = EFI_TCG2_EVENT_HEADER_VERSION;
        record->Header.PCRIndex = row.pcr_index;
        record->Header.EventType = EV_EVENT_TAG;
        record->taggedEventID = row.tagged_event_id;
        record->taggedEventDataSize = data_size;
        memcpy(record->taggedEventData, row.tagged_event_data, data_size);

        status = tcg2->HashLogExtendEvent(tcg2, 0, data, size, reinterpret_cast<EFI_TCG2_EVENT *>(record));
        bs->FreePool(record);
    }
    if (status != EFI_SUCCESS)
        console_printf(LOG_WARNING "WARNING: Failed to measure data for event %d: 0x%lx\n", event, status);
    return status;
}
