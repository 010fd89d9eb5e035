/*
 * Minimal cache operations until the per-family routines are in: every
 * processor is treated as one with no cache handling.
 */
	.syntax unified
	.arm
#include "asm_macros.h"

func cpu_cache_enable, .text.cache_enable_block
	mov	pc, lr
endfunc cpu_cache_enable

func cpu_cache_dispatch, .text.cache_dispatch_block
	.global cpu_cache_disable
	.global cpu_cache_clean_flush
cpu_cache_disable:
cpu_cache_clean_flush:
	mov	pc, lr
endfunc cpu_cache_dispatch
