// The payload's length word against the stream's own record of it, before
// the start-up path trusts the word to decide where the image moves.
//
// Runs before the global offset table is fixed up, like the RAM-start
// finder: the layout symbols are reached relative to the program counter
// and nothing is kept anywhere but in registers and on the stack.
#include <stdint.h>

#include "fatal_halt.h"
#include "le32_read.h"
#include "unpack.h"
#include "xz_stream_index.h"

extern "C" {

// The XZ stream, directly followed by its unpacked length, a little-endian
// word at any alignment.
extern const uint8_t payload_start[] __attribute__((visibility("hidden")));
extern const uint8_t payload_unpacked_size[] __attribute__((visibility("hidden")));

void check_payload_size_word(void)
{
    const uint8_t *word = payload_unpacked_size;
    uint32_t size_word = read_le32(word);
    uint64_t recorded;
    if (!xz_stream_uncompressed_size(payload_start, static_cast<uint32_t>(word - payload_start), &recorded) ||
        recorded != size_word)
        fatal_error_halt(XZ_CORRUPT_DATA_MESSAGE);
}

}  // extern "C"
