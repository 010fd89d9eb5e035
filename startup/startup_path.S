/*
 * The start-up path: from the image's first byte (reached through the
 * branch at offset 0x20) to the kernel.
 *
 * Position independent throughout: the image is linked at 0 and may run
 * anywhere, so every address is formed from the program counter or from the
 * words of startup_layout_table. Register roles shared with the hand-over
 * entry, the HYP stub and the cache routines:
 *   r4  kernel destination; bit 0 set while the caches are not on yet
 *   r7  machine type (r1 at entry)
 *   r8  device tree pointer (r2 at entry), passed through untouched
 *   sp  stack_top of the running image (heap above it)
 *   SPSR of the current mode: the entry record (CPSR as it was at entry)
 */
	.syntax unified
	.arm
	.arch_extension virt
	.arch_extension sec
#include "asm_macros.h"
#include "boot_constants.h"
#include "kernel_entry_contract.h"

	.section .text.startup_path, "ax", %progbits
	.balign 4

/*
 * startup_entry: entered from boot_loader_entry with the MMU and data cache
 * off, in any mode, r1 = machine type, r2 = device tree or anything.
 * Leaves in SVC with IRQ and FIQ masked, the entry record in SPSR_svc,
 * sp = stack_top and r4 = kernel destination, then falls into
 * startup_restart. Never returns.
 */
	.global startup_entry
	.type startup_entry, %function
startup_entry:
	/* r8 and r9 are banked in FIQ mode: the entry CPSR and r2 wait in r5
	 * and r6 until the switch to SVC is done. */
	mrs	r5, cpsr			@ the entry CPSR
	bl	hyp_stub_install		@ changes only r4, r7 and the flags
	mov	r7, r1				@ machine type
	mov	r6, r2				@ device tree pointer

	mrs	r0, cpsr
	tst	r0, #3
	bne	1f
	mov	r0, #0x17			@ user mode: semihosting "enter SVC"
	svc	0x123456

1:	mrs	r2, cpsr
	bic	r0, r2, #CPSR_MODE_MASK
	orr	r0, r0, #(CPSR_MODE_SVC | CPSR_I_BIT | CPSR_F_BIT)
	and	r2, r2, #CPSR_MODE_MASK
	teq	r2, #CPSR_MODE_HYP
	bne	2f
	orr	r0, r0, #CPSR_A_BIT		@ leaving HYP also masks aborts
	msr	spsr_cxsf, r0
	adr	r1, 3f
	msr	elr_hyp, r1
	eret
2:	msr	cpsr_c, r0			@ mode and masks only; A stays
3:	msr	spsr_cxsf, r5			@ the entry record
	mov	r8, r6

	adr	r1, layout_stack_top
	ldr	r2, [r1]
	add	sp, r1, r2

	/* The overlap test and the move trust the length word: it must agree
	 * with the stream's index before anything is written (halts if not). */
	bl	check_payload_size_word

	mov	r0, pc
	and	r0, r0, #0xf8000000		@ RAM guess: 128 MiB granule
	mov	r1, r8
	bl	find_usable_ram_start
	add	r4, r0, #KERNEL_TEXT_OFFSET

	/*
	 * Defer the caches while the kernel destination lies just above the
	 * image: the page directory below it would land on the zero data,
	 * stack or heap still in use.
	 */
cache_deferral_test:
	adr	r0, cache_deferral_test
	cmp	r0, r4
	bhs	4f				@ destination not above the code
	adr	r1, layout_cache_limit
	ldr	r0, [r1]
	adr	r1, startup_restart
	add	r0, r0, r1
	sub	r0, r0, #8			@ zero_data_end + 0x104000 - 8
	cmp	r4, r0
	orrlo	r4, r4, #1
	blo	startup_restart
4:	bl	cpu_cache_enable
	.size startup_entry, . - startup_entry

/*
 * startup_restart: the overlap test, also run again in the relocated copy.
 * In: r4, r7, r8, entry record. Sets sp itself.
 */
	.global startup_restart
	.type startup_restart, %function
startup_restart:
	adr	r0, layout_stack_top
	ldr	r1, [r0]
	add	sp, r0, r1			@ stack_top
	ldr	r1, [r0, #4]
	add	r6, r0, r1			@ image_end
	bl	read_unpacked_size		@ r5 = payload_unpacked_size

	add	r0, sp, #(HEAP_SIZE + 0x4000)
	cmp	r4, r0
	bhs	startup_unpack_and_boot		@ kernel wholly above the heap
	add	r0, r4, r5
	adr	r1, startup_unpack_and_boot
	cmp	r0, r1
	bls	startup_unpack_and_boot		@ kernel ends below what still runs
	.size startup_restart, . - startup_restart

/*
 * startup_relocate: copies [startup_restart & ~31, image_end) above the
 * kernel's end, cleans the copy and restarts in it. In: r4, r5 = size,
 * r6 = image_end, r7, r8.
 */
	.global startup_relocate
	.type startup_relocate, %function
startup_relocate:
	add	r5, r4, r5
	add	r5, r5, #0x900
	bic	r5, r5, #0xff			@ r5: destination of the copy
	adr	r1, startup_restart
	bic	r1, r1, #31			@ source start
	sub	r6, r6, r1
	add	r6, r6, #31
	bic	r6, r6, #31			@ r6: length, whole 32-byte blocks

	mrs	r0, spsr
	and	r0, r0, #CPSR_MODE_MASK
	teq	r0, #CPSR_MODE_HYP
	bne	1f
	/* The HYP trap must find the copy's stub once the kernel overwrites
	 * the image as loaded. */
	ldr	r0, 2f
3:	add	r0, pc, r0			@ hyp_stub_vectors as loaded
	adr	r1, startup_restart
	bic	r1, r1, #31
	sub	r0, r0, r1
	add	r0, r0, r5
	bl	hyp_stub_set_vectors

1:	adr	r1, startup_restart
	bic	r1, r1, #31			@ source start
	add	r2, r1, r6			@ source cursor, from the top
	add	r3, r5, r6			@ destination cursor
copy_block:
	ldmdb	r2!, {r0, r5, r6, r9, r10, r11, r12, lr}
	stmdb	r3!, {r0, r5, r6, r9, r10, r11, r12, lr}
	cmp	r2, r1
	bhi	copy_block

	sub	r6, r3, r2			@ relocation offset
	mov	r0, r3				@ the copy's start
	adr	r1, layout_stack_top
	ldr	r2, [r1]
	add	r1, r1, r2
	add	r1, r1, r6			@ the copy's stack_top
	bl	cpu_cache_clean_flush
	adr	r0, startup_restart
	add	r0, r0, r6
	mov	pc, r0
2:	.word	hyp_stub_vectors - (3b + 8)
	.size startup_relocate, . - startup_relocate

/*
 * startup_unpack_and_boot: where both ways in meet. In: r4 (bit 0: caches
 * still to be switched on), r7, r8, sp = stack_top, entry record in SPSR.
 * Never returns.
 */
	.global startup_unpack_and_boot
	.type startup_unpack_and_boot, %function
startup_unpack_and_boot:
	adr	r0, startup_layout_table
	ldr	r1, [r0]
	subs	r9, r0, r1			@ load offset
	beq	2f
	ldr	r2, [r0, #12]
	ldr	r3, [r0, #16]
	add	r2, r2, r9			@ global_offset_table as running
	add	r3, r3, r9
1:	ldr	r1, [r2]
	add	r1, r1, r9
	str	r1, [r2], #4
	cmp	r2, r3
	blo	1b

2:	ldr	r10, [r0, #4]
	ldr	r11, [r0, #8]
	add	r10, r10, r9			@ image_end
	add	r11, r11, r9			@ zero_data_end
	mov	r0, #0
	mov	r1, #0
	mov	r2, #0
	mov	r3, #0
3:	stmia	r10!, {r0, r1, r2, r3}
	cmp	r10, r11
	blo	3b

	tst	r4, #1
	bic	r4, r4, #1
	blne	cpu_cache_enable

	mov	r0, r4
	mov	r1, sp				@ heap start
	add	r2, sp, #HEAP_SIZE		@ heap end
	mov	r3, r7
	bl	uncompress_kernel

	bl	read_unpacked_size
	mov	r0, r4
	add	r1, r4, r5
	bl	cpu_cache_clean_flush
	bl	cpu_cache_disable

	mrs	r0, spsr
	and	r0, r0, #CPSR_MODE_MASK
	teq	r0, #CPSR_MODE_HYP
	bne	jump_to_kernel
	ldr	r0, 5f
4:	add	r0, pc, r0			@ startup_hyp_vectors
	bl	hyp_stub_set_vectors
	hvc	#0				@ taken at the HYP trap slot
6:	b	6b
5:	.word	startup_hyp_vectors - (4b + 8)
	.size startup_unpack_and_boot, . - startup_unpack_and_boot

/*
 * read_unpacked_size: r5 = payload_unpacked_size, read byte by byte (the
 * word follows the XZ stream and need not be aligned).
 * Clobbers: r0, r1. No stack.
 */
	.type read_unpacked_size, %function
read_unpacked_size:
	adr	r0, layout_unpacked_size
	ldr	r1, [r0]
	add	r0, r0, r1
	ldrb	r5, [r0]
	ldrb	r1, [r0, #1]
	orr	r5, r5, r1, lsl #8
	ldrb	r1, [r0, #2]
	orr	r5, r5, r1, lsl #16
	ldrb	r1, [r0, #3]
	orr	r5, r5, r1, lsl #24
	mov	pc, lr
	.size read_unpacked_size, . - read_unpacked_size

/*
 * startup_layout_table: link-time words through which the code finds its
 * bounds. Words 0-4 are link addresses (plus the load offset at run time);
 * words 5-8 are distances from the word that holds them (or, for word 7,
 * from startup_restart).
 */
	.balign 4
	.global startup_layout_table
	.type startup_layout_table, %object
startup_layout_table:
	.word	startup_layout_table
	.word	image_end
	.word	zero_data_end
	.word	global_offset_table
	.word	global_offset_table_end
layout_stack_top:
	.word	stack_top - layout_stack_top
	.word	image_end - layout_stack_top
layout_cache_limit:
	.word	zero_data_end + 0x104000 - startup_restart
layout_unpacked_size:
	.word	payload_unpacked_size - layout_unpacked_size
	.size startup_layout_table, . - startup_layout_table

/*
 * jump_to_kernel: r0 = 0, r1 = machine type, r2 = device tree, then the
 * kernel in the ARM state. Also reached from the HYP vectors.
 */
	.section .text.hyp_exit_block.2, "ax", %progbits
	.global jump_to_kernel
	.type jump_to_kernel, %function
jump_to_kernel:
	mov	r0, #0
	mov	r1, r7
	mov	r2, r8
	mov	pc, r4
	.size jump_to_kernel, . - jump_to_kernel
