/*
 * PE entry point until the UEFI loader is in: tell the firmware that this
 * way in is not supported (EFI_UNSUPPORTED).
 */
	.syntax unified
	.arm
	.section .text.uefi_image_entry, "ax", %progbits
	.global uefi_image_entry
	.type uefi_image_entry, %function
uefi_image_entry:
	mov	r0, #0x80000000
	orr	r0, r0, #3
	mov	pc, lr
	.size uefi_image_entry, . - uefi_image_entry
