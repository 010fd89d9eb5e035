// The fake's memory-attribute protocol (UEFI 2.10): attributes per 4 KiB
// page. A range must be page-aligned and not empty; GetMemoryAttributes
// answers EFI_NO_MAPPING when the pages of the range differ.
#include "fake_firmware.h"

namespace {

constexpr uint64_t PAGE = EFI_PAGE_SIZE;
// The GUID and the bits the protocol changes (RP, XP, RO) written here on
// their own, so that a wrong value in the loader shows.
constexpr EFI_GUID MEMORY_ATTRIBUTE_PROTOCOL = {
    0xf4560cf6, 0x40ec, 0x4b4a, {0xa1, 0x92, 0xbf, 0x1d, 0x57, 0xd0, 0xb1, 0x89}};
constexpr uint64_t CHANGEABLE = 0x2000 | 0x4000 | 0x20000;

// Base 0x1000 with length 0x2000 passes; base 0x1800 or length 0x800 does not. Length 0 needs its
// own test because it is a multiple of the page size.
bool valid_range(uint64_t base, uint64_t length)
{
    return length != 0 && base % PAGE == 0 && length % PAGE == 0;
}

}  // namespace

// There is one protocol object for the whole fake, and the page attributes belong to the fake
// rather than to the protocol, which is why the calls below ignore their self argument.
EFI_MEMORY_ATTRIBUTE_PROTOCOL *FakeFirmware::add_memory_attribute_protocol()
{
    memory_attribute_.GetMemoryAttributes = get_memory_attributes;
    memory_attribute_.SetMemoryAttributes = set_memory_attributes;
    memory_attribute_.ClearMemoryAttributes = clear_memory_attributes;
    install_protocol(new_handle(), MEMORY_ATTRIBUTE_PROTOCOL, &memory_attribute_);
    return &memory_attribute_;
}

// Lets a test set the starting state. It replaces the old value and takes any bits, unlike
// change_memory_attributes. The map is keyed by page number: base 0x3000 with 2 pages writes keys
// 3 and 4.
void FakeFirmware::set_page_attributes(uint64_t base, uint64_t pages, uint64_t attributes)
{
    for (uint64_t page = 0; page < pages; page++)
        page_attributes_[base / PAGE + page] = attributes;
}

// Accepts any address within the page. A page never set reads as 0, and find keeps the lookup from
// adding an entry.
uint64_t FakeFirmware::page_attributes(uint64_t address) const
{
    auto it = page_attributes_.find(address / PAGE);
    return it == page_attributes_.end() ? 0 : it->second;
}

EFI_STATUS FakeFirmware::get_memory_attributes(EFI_MEMORY_ATTRIBUTE_PROTOCOL *, EFI_PHYSICAL_ADDRESS base,
                                               UINT64 length, UINT64 *attributes)
{
    FakeFirmware &fw = current();
    // Recorded first, so intercepted and invalid calls count too. The last field is 0 because this
    // call passes no attributes in.
    fw.memory_attribute_calls_.push_back({Service::GetMemoryAttributes, base, length, 0});
    if (auto status = fw.intercept(Service::GetMemoryAttributes))
        return *status;
    if (attributes == nullptr || !valid_range(base, length))
        return EFI_INVALID_PARAMETER;
    uint64_t first = fw.page_attributes(base);
    // Compares each page with the first one; on a difference the caller's attributes are left
    // unwritten. Base 0x4000 with length 0x2000 looks at 0x4000 and 0x5000.
    for (uint64_t address = base; address < base + length; address += PAGE) {
        if (fw.page_attributes(address) != first)
            return EFI_NO_MAPPING;
    }
    *attributes = first;
    return EFI_SUCCESS;
}

// Shared by set and clear: service selects the record, the intercept and the operation on each
// page.
EFI_STATUS FakeFirmware::change_memory_attributes(Service service, uint64_t base, uint64_t length, uint64_t attributes)
{
    memory_attribute_calls_.push_back({service, base, length, attributes});
    if (auto status = intercept(service))
        return *status;
    // Everything is checked before the loop, so a refused call changes no page. Of the bits,
    // 0x2000 is accepted, while 0x2001 is refused for the bit outside CHANGEABLE.
    if (!valid_range(base, length) || attributes == 0 || (attributes & ~CHANGEABLE) != 0)
        return EFI_INVALID_PARAMETER;
    for (uint64_t address = base; address < base + length; address += PAGE) {
        // The index operator creates a missing page with 0, the value page_attributes already
        // reports for it.
        uint64_t &page = page_attributes_[address / PAGE];
        // Other bits are kept: setting 0x20000 on a page with 0x4000 gives 0x24000, and clearing
        // 0x4000 from that leaves 0x20000.
        page = service == Service::SetMemoryAttributes ? page | attributes : page & ~attributes;
    }
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::set_memory_attributes(EFI_MEMORY_ATTRIBUTE_PROTOCOL *, EFI_PHYSICAL_ADDRESS base,
                                               UINT64 length, UINT64 attributes)
{
    return current().change_memory_attributes(Service::SetMemoryAttributes, base, length, attributes);
}

EFI_STATUS FakeFirmware::clear_memory_attributes(EFI_MEMORY_ATTRIBUTE_PROTOCOL *, EFI_PHYSICAL_ADDRESS base,
                                                 UINT64 length, UINT64 attributes)
{
    return current().change_memory_attributes(Service::ClearMemoryAttributes, base, length, attributes);
}
