// The fake's EFI_RNG_PROTOCOL: the raw algorithm, when it has it, and a
// default one; both give a counting byte pattern, so a test can tell which
// call's bytes landed where.
#include <cstring>

#include "fake_firmware.h"

EFI_RNG_PROTOCOL *FakeFirmware::add_rng(bool raw_supported)
{
    Rng &rng = rngs_.emplace_back();
    rng.protocol.GetRNG = get_rng;
    rng.raw_supported = raw_supported;
    install_protocol(new_handle(), EFI_RNG_PROTOCOL_GUID, &rng.protocol);
    return &rng.protocol;
}

EFI_STATUS FakeFirmware::get_rng(EFI_RNG_PROTOCOL *self, const EFI_RNG_ALGORITHM *algorithm, UINTN length, UINT8 *value)
{
    FakeFirmware &fw = current();
    fw.rng_calls_.push_back({algorithm ? std::optional<EFI_GUID>(*algorithm) : std::nullopt, length});
    if (auto status = fw.intercept(Service::GetRNG))
        return *status;
    if (self == nullptr || value == nullptr || length == 0)
        return EFI_INVALID_PARAMETER;
    const Rng *rng = reinterpret_cast<const Rng *>(self);
    if (algorithm != nullptr && !(*algorithm == EFI_RNG_ALGORITHM_RAW && rng->raw_supported))
        return EFI_UNSUPPORTED;
    for (UINTN i = 0; i < length; i++) {
        value[i] = fw.next_rng_byte_++;
        if (fw.next_rng_byte_ == 0)
            fw.next_rng_byte_ = 1;
    }
    return EFI_SUCCESS;
}
