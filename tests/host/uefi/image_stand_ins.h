// Host stand-ins for what the loader finds in the linked image: the
// payload's unpacked length (a link-time word) and the start-up code's
// hand-over entry, which here records its arguments and jumps back to the
// test.
#ifndef VORNA_TESTS_UEFI_IMAGE_STAND_INS_H
#define VORNA_TESTS_UEFI_IMAGE_STAND_INS_H

#include <csetjmp>
#include <cstdint>

#include "firmware/efi_api.h"

// The default is a small kernel, which the 32 MiB reservation holds.
constexpr uint32_t STAND_IN_UNPACKED_SIZE = 0x400000;
void set_payload_unpacked_size(uint32_t size);

struct handover_record {
    uint32_t kernel_destination;
    const void *device_tree;
    uint32_t tree_size;
};

// Set by the stand-in entry; the test's jump buffer while a call may end in
// the hand-over.
extern handover_record last_handover;
extern std::jmp_buf *handover_return;

// Runs call() and tells whether it ended in the hand-over (true) or came
// back, with its status in *status (false).
template <class Call>
bool ends_in_handover(Call call, EFI_STATUS *status)
{
    std::jmp_buf back;
    handover_return = &back;
    if (setjmp(back) != 0) {
        handover_return = nullptr;
        return true;
    }
    *status = call();
    handover_return = nullptr;
    return false;
}

#endif
