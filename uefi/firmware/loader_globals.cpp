#include "firmware/loader_globals.h"

EFI_SYSTEM_TABLE *system_table = nullptr;
uint32_t log_level = LOG_LEVEL_DEFAULT;
