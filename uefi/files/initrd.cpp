#include "files/initrd.h"

#include "options/boot_option_flags.h"
#include "firmware/configuration_table.h"
#include "firmware/console.h"
#include "files/file_loading.h"
#include "firmware/loader_globals.h"
#include "firmware/page_allocation.h"
#include "tpm/tagged_event.h"

const initrd_media_path initrd_media_device_path = {
    {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, {sizeof(EFI_DEVICE_PATH_PROTOCOL) + sizeof(EFI_GUID), 0}},
    VORNA_EFI_INITRD_MEDIA_GUID,
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}},
};

namespace {

constexpr CHAR16 initrd_key[] = u"initrd=";
constexpr int32_t INITRD_KEY_LENGTH = 14;
static_assert(sizeof(initrd_key) == INITRD_KEY_LENGTH + sizeof(CHAR16));

// The RAM disk in its pages: size bytes at base in pages(held) pages.
struct ram_disk {
    uint32_t base;
    uint32_t size;
    uint32_t held;
};

// The firmware's provider on the media path. EFI_NOT_FOUND (or another
// status of the lookup or the allocation) leaves the choice of the files to
// the caller; EFI_LOAD_ERROR when the provider misbehaves.
EFI_STATUS load_from_media_path(uint32_t hard_limit, ram_disk *disk)
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    // The firmware only advances the pointer; it never writes the path.
    auto *path = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(&initrd_media_device_path.vendor);
    EFI_HANDLE handle = nullptr;
    EFI_STATUS status = bs->LocateDevicePath(&EFI_LOAD_FILE2_PROTOCOL_GUID, &path, &handle);
    if (EFI_ERROR(status))
        return status;
    EFI_LOAD_FILE2_PROTOCOL *load_file2 = nullptr;
    status = bs->HandleProtocol(handle, &EFI_LOAD_FILE2_PROTOCOL_GUID, reinterpret_cast<VOID **>(&load_file2));
    if (EFI_ERROR(status))
        return status;

    UINTN probed = 0;
    status = load_file2->LoadFile(load_file2, path, 0, &probed, nullptr);
    if (status != EFI_BUFFER_TOO_SMALL)
        return EFI_LOAD_ERROR;
    uint32_t base = 0;
    status = allocate_pages_below(probed, &base, hard_limit);
    if (EFI_ERROR(status))
        return status;
    UINTN loaded = probed;
    status = load_file2->LoadFile(load_file2, path, 0, &loaded, reinterpret_cast<VOID *>(static_cast<uintptr_t>(base)));
    // More than the probe announced would lie beyond our pages.
    if (EFI_ERROR(status) || loaded > probed) {
        free_pages_sized(probed, base);
        return EFI_LOAD_ERROR;
    }
    console_printf(LOG_INFO "Loaded initrd from VORNA_EFI_INITRD_MEDIA_GUID device path\n");
    if (loaded != 0 && measure_tagged_event(base, loaded, TAGGED_EVENT_INITRD) == EFI_SUCCESS)
        console_printf(LOG_INFO "Measured initrd data into PCR 9\n");
    *disk = {base, loaded, probed};
    return EFI_SUCCESS;
}

EFI_STATUS install_initrd_table(const ram_disk &disk, initrd_table **out, uint32_t *held)
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    initrd_table *table = nullptr;
    EFI_STATUS status = bs->AllocatePool(EfiLoaderData, sizeof(initrd_table), reinterpret_cast<VOID **>(&table));
    if (EFI_ERROR(status)) {
        free_pages_sized(disk.held, disk.base);
        return status;
    }
    table->base = disk.base;
    table->size = disk.size;
    status = bs->InstallConfigurationTable(&VORNA_EFI_INITRD_MEDIA_GUID, table);
    if (EFI_ERROR(status)) {
        bs->FreePool(table);
        free_pages_sized(disk.held, disk.base);
        return status;
    }
    if (out != nullptr)
        *out = table;
    if (held != nullptr)
        *held = disk.held;
    return EFI_SUCCESS;
}

EFI_STATUS failed(EFI_STATUS status)
{
    console_printf(LOG_ERROR "ERROR: Failed to load initrd: 0x%lx\n", status);
    return status;
}

}  // namespace

EFI_STATUS load_initrd(EFI_LOADED_IMAGE_PROTOCOL *image, uint32_t soft_limit, uint32_t hard_limit, initrd_table **table,
                       uint32_t *held)
{
    // A table an earlier run left behind would hand the kernel a RAM disk
    // this boot did not load; its pages are not ours to free.
    if (find_configuration_table(VORNA_EFI_INITRD_MEDIA_GUID) != nullptr)
        system_table->BootServices->InstallConfigurationTable(&VORNA_EFI_INITRD_MEDIA_GUID, nullptr);
    if (noinitrd_flag)
        return EFI_SUCCESS;

    ram_disk disk = {0, 0, 0};
    EFI_STATUS status = load_from_media_path(hard_limit, &disk);
    if (status == EFI_NOT_FOUND) {
        if (image == nullptr)
            return EFI_SUCCESS;
        status = load_files_from_option(image, initrd_key, INITRD_KEY_LENGTH, soft_limit, hard_limit, &disk.base,
                                        &disk.size);
        if (status == EFI_NOT_READY || status == EFI_UNSUPPORTED)
            return EFI_SUCCESS;
        if (status == EFI_SUCCESS) {
            console_printf(LOG_INFO "Loaded initrd from command line option\n");
            disk.held = disk.size;
        }
    }
    if (EFI_ERROR(status))
        return failed(status);
    status = install_initrd_table(disk, table, held);
    if (EFI_ERROR(status))
        return failed(status);
    return EFI_SUCCESS;
}

void unload_initrd(initrd_table *table, uint32_t held)
{
    if (table == nullptr)
        return;
    uint32_t base = table->base;
    if (uninstall_and_free_table(&VORNA_EFI_INITRD_MEDIA_GUID, table))
        free_pages_sized(held, base);
}
