#include "heap.h"

extern "C" {

uint32_t heap_start;
uint32_t heap_end;
uint32_t heap_cursor;
int32_t heap_live_count;

void *heap_alloc(int32_t size)
{
    if (size < 0)
        return nullptr;
    uint32_t cursor = heap_cursor ? heap_cursor : heap_start;
    uint32_t block = (cursor + 7) & ~7u;
    // The cursor moves even when the request is then refused: every later
    // request fails too, until the live count drops to zero.
    heap_cursor = block + static_cast<uint32_t>(size);
    if (heap_cursor > heap_end - 1)
        return nullptr;
    ++heap_live_count;
    return reinterpret_cast<void *>(static_cast<uintptr_t>(block));
}

void heap_free(void *)
{
    if (--heap_live_count == 0)
        heap_cursor = heap_start;
}

}  // extern "C"
