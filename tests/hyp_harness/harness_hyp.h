// HYP-mode helpers of the harness.
#ifndef HYP_HARNESS_HYP_H
#define HYP_HARNESS_HYP_H

#include "harness.h"

// The last catch of a HYP catcher (harness_vectors.S).
extern volatile hyp_entry last_catch;

// Maps the 4 GiB flat for HYP mode (RAM normal memory, the rest device) and
// sets hsctlr_bits, M among them, in HSCTLR.
void enable_hyp_flat_map(uint32_t hsctlr_bits);

#endif
