// The CRC32 of the .xz format (reflected, polynomial 0xEDB88320) for the
// XZ decoder, with the table in the start-up code's zero-initialised data.
#include <stddef.h>
#include <stdint.h>

extern "C" {

uint32_t crc32_table[256];

void xz_crc32_init(void)
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int round = 0; round < 8; ++round)
            r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0);
        crc32_table[i] = r;
    }
}

uint32_t xz_crc32(const uint8_t *buf, size_t size, uint32_t crc)
{
    crc = ~crc;
    while (size--)
        crc = crc32_table[(crc ^ *buf++) & 0xff] ^ (crc >> 8);
    return ~crc;
}

}  // extern "C"
