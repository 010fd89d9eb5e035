#include "unpack.h"

#include "fatal_halt.h"
#include "heap.h"
#include "xz.h"

extern "C" {

// Layout symbols of the linked image: the XZ stream, followed by its
// unpacked length as a little-endian word; payload_end is that word's end.
extern const uint8_t payload_start[];
extern const uint8_t payload_end[];

uint32_t output_address;
uint32_t machine_type;

}  // extern "C"

namespace {

const char *xz_error_message(enum xz_ret ret)
{
    switch (ret) {
    case XZ_MEM_ERROR:
        return "XZ decompressor ran out of memory";
    case XZ_FORMAT_ERROR:
        return "Input is not in the XZ format (wrong magic bytes)";
    case XZ_OPTIONS_ERROR:
        return "Input was encoded with settings that are not supported by this XZ decoder";
    case XZ_DATA_ERROR:
    case XZ_BUF_ERROR:
        return "XZ-compressed data is corrupt";
    default:
        return "Bug in the XZ decompressor";
    }
}

uint32_t read_le32(const uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" {

int xz_uncompress_buffer(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size,
                         xz_error_callback error)
{
    xz_crc32_init();
    struct xz_dec *state = xz_dec_init(XZ_SINGLE, 0);
    if (!state) {
        error("XZ decompressor ran out of memory");
        return -1;
    }
    // The output is bounded by the kernel's own length: a damaged stream
    // must not write past the kernel into whatever lies behind it.
    struct xz_buf buffer = {in, 0, in_size, out, 0, out_size};
    enum xz_ret ret = xz_dec_run(state, &buffer);
    xz_dec_end(state);
    if (ret == XZ_STREAM_END && buffer.out_pos == out_size)
        return 0;
    // A stream that ends short of the recorded length is as damaged as one
    // that would run past it.
    error(ret == XZ_STREAM_END ? "XZ-compressed data is corrupt" : xz_error_message(ret));
    return -1;
}

void uncompress_kernel(uint32_t output, uint32_t heap_start_address, uint32_t heap_end_address,
                       uint32_t machine)
{
    output_address = output;
    heap_start = heap_start_address;
    heap_end = heap_end_address;
    machine_type = machine;

    announce_text("Uncompressing Vorna...");
    // The length word is the last four bytes of the payload.
    uint32_t unpacked_size = read_le32(reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(payload_end) - 4));
    int result = xz_uncompress_buffer(payload_start, static_cast<uint32_t>(payload_end - payload_start),
                                      reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(output)),
                                      unpacked_size, fatal_error_halt);
    if (result != 0)
        fatal_error_halt("decompressor returned an error");
    announce_text(" done, booting the kernel.\n");
}

}  // extern "C"
