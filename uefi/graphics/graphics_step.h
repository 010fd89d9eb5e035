// The boot sequence's graphics step: a display information table for the
// kernel when the firmware has graphics output, or none.
#ifndef VORNA_UEFI_GRAPHICS_STEP_H
#define VORNA_UEFI_GRAPHICS_STEP_H

#include "graphics/display_info_table.h"

// The installed, filled table, or NULL when there is no graphics output or
// the table could not be made or filled (it is then removed and freed).
// Nothing here ends the boot, and nothing here prints.
display_info_table *run_graphics_step();

#endif
