/*
 * What an XZ stream's own index records, read from its end: the stream
 * footer, the index that the footer's backward size points at, and the
 * checks of the .xz format that tie the two to the stream (CRC32s, the
 * footer's flags against the header's, the blocks' sizes against the
 * index's place). Runs before the global offset table is fixed up: no
 * tables, no state.
 */
#ifndef VORNA_XZ_STREAM_INDEX_H
#define VORNA_XZ_STREAM_INDEX_H

#include <stdint.h>

/* The sum of the uncompressed sizes of the index's records, for a stream
 * that fills [stream, stream + size) exactly. false when the footer or the
 * index does not parse or does not match the stream; nothing outside the
 * range is read. */
bool xz_stream_uncompressed_size(const uint8_t *stream, uint32_t size, uint64_t *uncompressed);

/* The CRC32 of the .xz format, bit by bit (no table). */
uint32_t xz_stream_crc32(const uint8_t *bytes, uint32_t length);

#endif
