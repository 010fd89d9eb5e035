/*
 * Unpacking of the payload into the kernel destination (single-call XZ).
 */
#ifndef VORNA_UNPACK_H
#define VORNA_UNPACK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*xz_error_callback)(const char *message);

/* The decoder's message for damaged data; also the halt of a length word
 * that the stream's index contradicts. */
#define XZ_CORRUPT_DATA_MESSAGE "XZ-compressed data is corrupt"

/* Halts (XZ_CORRUPT_DATA_MESSAGE) unless the payload's length word equals
 * the uncompressed size that the stream's index records. Runs before the
 * global offset table is fixed up. */
void check_payload_size_word(void);

/* Unpacks exactly out_size bytes from the XZ stream in [in, in + in_size) to
 * out. 0 on success; -1 after the callback has been given the message. */
int xz_uncompress_buffer(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size, xz_error_callback error);

/* Returns only when the payload was unpacked; halts otherwise. */
void uncompress_kernel(uint32_t output, uint32_t heap_start, uint32_t heap_end, uint32_t machine_type);

/* Start-up globals besides the heap's (zero-initialised data). */
extern uint32_t output_address;
extern uint32_t machine_type;

#ifdef __cplusplus
}
#endif

#endif
