// Stands in until the TPM measurement is built: behaves as on a firmware
// without a TPM protocol.
#include "tagged_event.h"

EFI_STATUS measure_tagged_event(uint32_t, uint32_t, uint32_t)
{
    return EFI_UNSUPPORTED;
}
