// RAM start for the kernel destination. Minimal form: the caller's guess.
#include <stdint.h>

extern "C" uint32_t find_usable_ram_start(uint32_t fallback, const void *)
{
    return fallback;
}
