// Unpacks the payload into the kernel destination.
#include "fatal_halt.h"
#include "heap.h"
#include "le32_read.h"
#include "unpack.h"

extern "C" {

// Layout symbols of the linked image: the XZ stream, followed by its
// unpacked length as a little-endian word; payload_end is that word's end.
extern const uint8_t payload_start[];
extern const uint8_t payload_end[];

uint32_t output_address;
uint32_t machine_type;

}  // extern "C"

extern "C" {

void uncompress_kernel(uint32_t output, uint32_t heap_start_address, uint32_t heap_end_address, uint32_t machine)
{
    output_address = output;
    heap_start = heap_start_address;
    heap_end = heap_end_address;
    machine_type = machine;

    announce_text("Uncompressing Vorna...");
    // The length word is the last four bytes of the payload.
    uint32_t unpacked_size = read_le32(reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(payload_end) - 4));
    int result = xz_uncompress_buffer(payload_start, static_cast<uint32_t>(payload_end - payload_start),
                                      reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(output)), unpacked_size,
                                      fatal_error_halt);
    if (result != 0)
        fatal_error_halt("decompressor returned an error");
    announce_text(" done, booting the kernel.\n");
}

}  // extern "C"
