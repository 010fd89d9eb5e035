/* The device tree, compiled by dtc at build time (TREE_DTB is its path). */
	.section .rodata.tree_blob, "a", %progbits
	.balign 8
	.global tree_blob
tree_blob:
	.incbin TREE_DTB
