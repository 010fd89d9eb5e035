#include "boot/memory_attribute_protection.h"

#include "firmware/console.h"
#include "firmware/efi_memory_attribute.h"
#include "firmware/loader_globals.h"

void protect_image_memory(uint32_t base, uint32_t size, uint32_t code_size)
{
    // Found without an interface is not found.
    EFI_MEMORY_ATTRIBUTE_PROTOCOL *memory = nullptr;
    if (EFI_ERROR(system_table->BootServices->LocateProtocol(&EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID, nullptr,
                                                             reinterpret_cast<void **>(&memory))) ||
        memory == nullptr)
        return;

    UINT64 attributes = 0;
    EFI_STATUS status = memory->GetMemoryAttributes(memory, base, size, &attributes);
    if (EFI_ERROR(status)) {
        console_printf(LOG_WARNING "WARNING: Failed to retrieve memory attributes for image region: 0x%lx\n",
                       static_cast<unsigned long>(status));
        return;
    }
    if (EFI_ERROR(memory->SetMemoryAttributes(memory, base, code_size, EFI_MEMORY_RO))) {
        console_printf(LOG_WARNING "WARNING: Failed to remap code region read-only\n");
        return;
    }
    // The region had one execute permission throughout: change whichever
    // part does not have the one it should.
    if (attributes & EFI_MEMORY_XP) {
        if (EFI_ERROR(memory->ClearMemoryAttributes(memory, base, code_size, EFI_MEMORY_XP)))
            console_printf(LOG_WARNING "WARNING: Failed to remap code region executable\n");
    } else {
        if (EFI_ERROR(memory->SetMemoryAttributes(memory, uint64_t{base} + code_size, size - code_size, EFI_MEMORY_XP)))
            console_printf(LOG_WARNING "WARNING: Failed to remap data region non-executable\n");
    }
}
