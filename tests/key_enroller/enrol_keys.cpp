// The key enroller: run once from the firmware's shell while the platform
// is in setup mode, it reads db.auth, KEK.auth and PK.auth from its own
// volume and sets db, KEK and PK from them, in that order (enrolling PK
// ends setup mode, after which db and KEK would need KEK's and PK's
// signatures on the running store), then shuts the machine down, so that
// the variable store it leaves holds the keys.
//
// Each step prints one line, "enrol NAME: ok" or "enrol NAME: failed at
// STEP, status 0xX", and the last line is "enrol: done" or "enrol: failed";
// the build reads them. No pointer tables: the image carries no
// relocations, so every address is formed relative to the program counter.
#include "firmware/efi_api.h"
#include "firmware/efi_file_protocols.h"

namespace {

constexpr EFI_GUID EFI_IMAGE_SECURITY_DATABASE_GUID = {
    0xd719b2cb, 0x3d3a, 0x4596, {0xa3, 0xbc, 0xda, 0xd0, 0x0e, 0x67, 0x65, 0x6f}};

// Non-volatile, boot and runtime access, time-based authenticated write.
constexpr UINT32 ENROL_ATTRIBUTES = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                    EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
static_assert(ENROL_ATTRIBUTES == 0x27);

// Signed signature lists are a few KiB; anything larger is not ours.
constexpr UINT64 MAX_AUTH_FILE = 0x100000;
constexpr UINT64 END_OF_FILE_POSITION = ~0ull;

void print(EFI_SYSTEM_TABLE *st, const CHAR16 *text)
{
    st->ConOut->OutputString(st->ConOut, text);
}

void print_hex(EFI_SYSTEM_TABLE *st, UINT32 value)
{
    CHAR16 digits[11] = u"0x";
    for (int i = 0; i < 8; i++) {
        UINT32 nibble = (value >> (28 - 4 * i)) & 0xf;
        digits[2 + i] = static_cast<CHAR16>(nibble < 10 ? u'0' + nibble : u'a' + nibble - 10);
    }
    digits[10] = 0;
    print(st, digits);
}

bool report(EFI_SYSTEM_TABLE *st, const CHAR16 *variable, const CHAR16 *step, EFI_STATUS status)
{
    print(st, u"enrol ");
    print(st, variable);
    if (status == EFI_SUCCESS) {
        print(st, u": ok\r\n");
        return true;
    }
    print(st, u": failed at ");
    print(st, step);
    print(st, u", status ");
    print_hex(st, status);
    print(st, u"\r\n");
    return false;
}

// Reads the whole of FILE_NAME from ROOT into pool memory of its size.
EFI_STATUS read_file(EFI_SYSTEM_TABLE *st, EFI_FILE_PROTOCOL *root, const CHAR16 *file_name, VOID **data, UINTN *size,
                     const CHAR16 **step)
{
    EFI_FILE_PROTOCOL *file;
    *step = u"open";
    EFI_STATUS status = root->Open(root, &file, file_name, EFI_FILE_MODE_READ, 0);
    if (status != EFI_SUCCESS)
        return status;

    UINT64 length = 0;
    *step = u"size";
    status = file->SetPosition(file, END_OF_FILE_POSITION);
    if (status == EFI_SUCCESS)
        status = file->GetPosition(file, &length);
    if (status == EFI_SUCCESS)
        status = file->SetPosition(file, 0);
    if (status == EFI_SUCCESS && (length == 0 || length > MAX_AUTH_FILE))
        status = EFI_BAD_BUFFER_SIZE;

    VOID *buffer = nullptr;
    if (status == EFI_SUCCESS) {
        *step = u"allocate";
        status = st->BootServices->AllocatePool(EfiLoaderData, static_cast<UINTN>(length), &buffer);
    }
    if (status == EFI_SUCCESS) {
        *step = u"read";
        UINTN got = static_cast<UINTN>(length);
        status = file->Read(file, &got, buffer);
        if (status == EFI_SUCCESS && got != length)
            status = EFI_END_OF_FILE;
        if (status != EFI_SUCCESS)
            st->BootServices->FreePool(buffer);
    }
    file->Close(file);
    if (status == EFI_SUCCESS) {
        *data = buffer;
        *size = static_cast<UINTN>(length);
    }
    return status;
}

bool enrol(EFI_SYSTEM_TABLE *st, EFI_FILE_PROTOCOL *root, const CHAR16 *file_name, const CHAR16 *variable,
           const EFI_GUID *vendor)
{
    VOID *data;
    UINTN size;
    const CHAR16 *step;
    EFI_STATUS status = read_file(st, root, file_name, &data, &size, &step);
    if (status == EFI_SUCCESS) {
        // The whole file: the authentication descriptor, then the list.
        step = u"SetVariable";
        status = st->RuntimeServices->SetVariable(variable, vendor, ENROL_ATTRIBUTES, size, data);
        st->BootServices->FreePool(data);
    }
    return report(st, variable, step, status);
}

bool enrol_all(EFI_HANDLE image, EFI_SYSTEM_TABLE *st)
{
    EFI_LOADED_IMAGE_PROTOCOL *loaded_image;
    EFI_STATUS status = st->BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                                         reinterpret_cast<VOID **>(&loaded_image));
    if (status != EFI_SUCCESS)
        return report(st, u"volume", u"loaded image", status);
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fs;
    status = st->BootServices->HandleProtocol(loaded_image->DeviceHandle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                              reinterpret_cast<VOID **>(&fs));
    if (status != EFI_SUCCESS)
        return report(st, u"volume", u"file system", status);
    EFI_FILE_PROTOCOL *root;
    status = fs->OpenVolume(fs, &root);
    if (status != EFI_SUCCESS)
        return report(st, u"volume", u"open volume", status);

    bool ok = enrol(st, root, u"db.auth", u"db", &EFI_IMAGE_SECURITY_DATABASE_GUID) &&
              enrol(st, root, u"KEK.auth", u"KEK", &EFI_GLOBAL_VARIABLE) &&
              enrol(st, root, u"PK.auth", u"PK", &EFI_GLOBAL_VARIABLE);
    root->Close(root);
    return ok;
}

}  // namespace

extern "C" EFI_STATUS enroller_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE *st)
{
    bool ok = enrol_all(image, st);
    print(st, ok ? u"enrol: done\r\n" : u"enrol: failed\r\n");
    // Power off: QEMU exits, and the store keeps what was written.
    st->RuntimeServices->ResetSystem(EfiResetShutdown, ok ? EFI_SUCCESS : EFI_LOAD_ERROR, 0, nullptr);
    return EFI_LOAD_ERROR;
}
