/*
 * Holds the unpacked length as four rewritable bytes and turns a hand-over into a jump back to the
 * test, after saving its arguments.
 */
#include "image_stand_ins.h"

#include <cstdio>
#include <cstdlib>

#include "handover_contract.h"

// Little-endian and unaligned in the image, as the packer writes it.
extern "C" {
uint8_t payload_unpacked_size[4] = {STAND_IN_UNPACKED_SIZE & 0xFF, (STAND_IN_UNPACKED_SIZE >> 8) & 0xFF,
                                    (STAND_IN_UNPACKED_SIZE >> 16) & 0xFF, STAND_IN_UNPACKED_SIZE >> 24};
}

void set_payload_unpacked_size(uint32_t size)
{
    // Lowest byte first: 0x400000 is stored as 00 00 40 00.
    for (int i = 0; i < 4; i++)
        payload_unpacked_size[i] = static_cast<uint8_t>(size >> (8 * i));
}

handover_record last_handover = {};
std::jmp_buf *handover_return = nullptr;

extern "C" void uefi_handover_entry(uint32_t kernel_destination, const void *device_tree, uint32_t tree_size)
{
    last_handover = {kernel_destination, device_tree, tree_size};
    // Without a buffer set by ends_in_handover there is nowhere to jump, so the run stops with a
    // message.
    if (handover_return == nullptr) {
        std::fprintf(stderr, "uefi_handover_entry reached outside ends_in_handover\n");
        std::abort();
    }
    std::longjmp(*handover_return, 1);
}
