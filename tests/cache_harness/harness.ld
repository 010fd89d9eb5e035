/*
 * The cache harness runs at 0 on QEMU's "none" machine (RAM from 0): the
 * exception vectors come first. Code, data and stacks stay in the first
 * megabyte, which the flat mapping keeps cacheable and executable; the
 * page directory of the operations' runs lies far above.
 */
ENTRY(harness_reset)

SECTIONS
{
	. = 0;
	.text : {
		KEEP(*(.vectors))
		*(.text.cache_enable_block)
		*(.text.cache_dispatch_block)
		cache_dispatch_block_end = .;
		*(.text .text.*)
		*(.rodata .rodata.*)
	}
	.data : { *(.data .data.*) }
	.bss : { *(.bss .bss.*) *(COMMON) }

	ASSERT(. <= 0x70000, "the harness must stay below its stacks")
	und_stack_top = 0x74000;
	abt_stack_top = 0x78000;
	svc_stack_top = 0x80000;

	/DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) }
}
