// The kernel entry state in HYP mode, as an image entered in HYP mode must
// leave it: hyp_entry_checks returns the failed checks as a bit mask, 0
// when all hold. Usable from assembly (the bits) and C++ (the call).
#ifndef TEST_KERNEL_HYP_CHECKS_H
#define TEST_KERNEL_HYP_CHECKS_H

#define HYP_CHECK_MODE (1 << 0)         // not in HYP mode: nothing else is read
#define HYP_CHECK_EXCEPTION (1 << 1)    // not reached through an HVC: HSR.EC, the word before ELR_hyp
#define HYP_CHECK_HVBAR (1 << 2)        // HVBAR is not the expected table
#define HYP_CHECK_HVBAR_ALIGN (1 << 3)  // HVBAR not 32-byte aligned
#define HYP_CHECK_HSCTLR (1 << 4)       // HSCTLR.M or HSCTLR.C set
// The rest hold only where the HYP stub was installed (every way in but the
// UEFI hand-over with the HYP MMU on, where the firmware's values stay).
#define HYP_CHECK_HCR (1 << 5)        // HCR not 0
#define HYP_CHECK_HCPTR (1 << 6)      // HCPTR not 0
#define HYP_CHECK_HSTR (1 << 7)       // HSTR not 0
#define HYP_CHECK_HDCR (1 << 8)       // HDCR holds more than HPMN
#define HYP_CHECK_VPIDR (1 << 9)      // VPIDR differs from MIDR
#define HYP_CHECK_VMPIDR (1 << 10)    // VMPIDR differs from MPIDR
#define HYP_CHECK_ICC_HSRE (1 << 11)  // GIC system registers: ICC_HSRE SRE or Enable clear
#define HYP_CHECK_ICH_HCR (1 << 12)   // GIC system registers: ICH_HCR not 0

#define HYP_CHECKS_OF_THE_EXIT 0x1f  // what every HYP way in must meet

#ifndef __ASSEMBLER__
#include <stdint.h>

extern "C" uint32_t hyp_entry_checks(uint32_t expected_hvbar);
#endif

#endif
