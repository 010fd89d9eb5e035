#include "firmware/console.h"
#include "firmware/loader_globals.h"

EFI_STATUS wait_for_key_or_timeout(uint32_t microseconds, EFI_INPUT_KEY *key)
{
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = system_table->ConIn;
    if (in == nullptr)
        return EFI_UNSUPPORTED;
    EFI_BOOT_SERVICES *bs = system_table->BootServices;

    EFI_EVENT timer;
    EFI_STATUS status = bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer);
    if (EFI_ERROR(status))
        return status;

    // The timer counts in 100 ns units.
    status = bs->SetTimer(timer, TimerRelative, static_cast<UINT64>(microseconds) * 10);
    if (EFI_ERROR(status)) {
        bs->CloseEvent(timer);
        return status;
    }

    EFI_EVENT events[2] = {in->WaitForKey, timer};
    UINTN index;
    status = bs->WaitForEvent(2, events, &index);
    if (!EFI_ERROR(status)) {
        if (index != 0)
            status = EFI_TIMEOUT;
        else
            status = in->ReadKeyStroke(in, key);
    }
    bs->CloseEvent(timer);
    return status;
}
