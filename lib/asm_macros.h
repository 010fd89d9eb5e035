/* Assembly helpers shared by every .S file of the image. */
/* Assembler macros, not C++: the formatter leaves them alone. */
/* clang-format off */
#ifndef VORNA_ASM_MACROS_H
#define VORNA_ASM_MACROS_H

/* func NAME, SECTION: opens a global ARM-state routine in its own section. */
.macro func name, section=.text.\name
	.section \section, "ax", %progbits
	.global \name
	.type \name, %function
	.balign 4
\name:
.endm

.macro endfunc name
	.size \name, . - \name
.endm

#endif
