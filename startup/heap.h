/*
 * The start-up code's bump heap: an aligned bump for allocation, a live-block
 * counter for release; the whole heap is reused once the last block is freed.
 */
#ifndef VORNA_HEAP_H
#define VORNA_HEAP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reached through the global offset table (start-up globals). */
extern uint32_t heap_start;
extern uint32_t heap_end;
extern uint32_t heap_cursor;
extern int32_t heap_live_count;

void *heap_alloc(int32_t size);
void heap_free(void *block);

#ifdef __cplusplus
}
#endif

#endif
