// Volumes of in-memory files behind EFI_SIMPLE_FILE_SYSTEM_PROTOCOL and
// EFI_FILE_PROTOCOL, with every open handle in the ledger until closed.
#include <algorithm>
#include <cstring>

#include "fake_firmware.h"

namespace {

// Size of EFI_FILE_INFO up to FileName: three 8-byte sizes, three 16-byte times and the 8-byte
// attribute, 24 + 48 + 8 = 80. sizeof would not do, since the struct also counts a declared piece
// of the name array.
constexpr uint32_t INFO_FIXED_SIZE = 80;

}  // namespace

EFI_HANDLE FakeFirmware::add_volume(const std::u16string &path_text)
{
    // The volume lives on the heap because the protocol and device path addresses handed to
    // install_protocol point into it. Moving the unique_ptr into volumes_ leaves those addresses
    // as they are.
    auto volume = std::make_unique<Volume>();
    volume->protocol.Revision = 0x10000;
    volume->protocol.OpenVolume = open_volume;
    volume->handle = new_handle();
    volume->path_text = path_text;
    // A vendor hardware node that tells the volumes apart, then the end.
    auto index = static_cast<uint8_t>(volumes_.size());
    // clang-format off
    volume->device_path = {1, 4, 20, 0, 0x56, 0x4f, 0x4c, index, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
    // clang-format on
    install_protocol(volume->handle, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &volume->protocol);
    // Taken only once device_path has its bytes, so that the pointer refers to the finished path.
    install_protocol(volume->handle, EFI_DEVICE_PATH_PROTOCOL_GUID, volume->device_path.data());
    // Copied out first, because volume is null after the move on the next line.
    EFI_HANDLE handle = volume->handle;
    volumes_.push_back(std::move(volume));
    return handle;
}

// Adds a file, or replaces the one of the same name. The name is the lookup key of file_open,
// which strips leading backslashes, so it has to be given without one: u"EFI\\a.efi" is found,
// u"\\EFI\\a.efi" is not.
FakeFile &FakeFirmware::add_file(EFI_HANDLE volume, const std::u16string &name, std::vector<uint8_t> data)
{
    for (auto &v : volumes_) {
        if (v->handle == volume) {
            FakeFile &file = v->files[name];
            // Resets the entry in place, which also drops settings such as read_limit from an
            // earlier add_file. A handle already open on this name keeps pointing at the same
            // object and reads the new data from its old position.
            file = {};
            file.data = std::move(data);
            return file;
        }
    }
    std::fprintf(stderr, "FakeFirmware: add_file on a handle without a volume\n");
    std::abort();
}

// Creates the ledger entry behind every file handle. The handle is the address of the protocol
// member inside the OpenFile, and the same address is the key in open_files_, so a handle is valid
// exactly as long as its entry. A null file stands for the root directory.
EFI_FILE_PROTOCOL *FakeFirmware::new_open_file(Volume *volume, const FakeFile *file, std::u16string name)
{
    auto open = std::make_unique<OpenFile>();
    open->protocol.Revision = 0x10000;
    open->protocol.Open = file_open;
    open->protocol.Close = file_close;
    open->protocol.Read = file_read;
    open->protocol.GetInfo = file_get_info;
    open->volume = volume;
    open->file = file;
    open->name = std::move(name);
    open->position = 0;
    // The address is taken before the move; open is null afterwards, while the OpenFile itself
    // stays where it is.
    EFI_FILE_PROTOCOL *handle = &open->protocol;
    open_files_[handle] = std::move(open);
    return handle;
}

// The cast from self works only while protocol is the first member of Volume. The root gets the
// name "\", from which file_get_info derives an empty file name.
EFI_STATUS FakeFirmware::open_volume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *self, EFI_FILE_PROTOCOL **root)
{
    FakeFirmware &fw = current();
    // An intercepted status goes back before the arguments are looked at and before a handle
    // exists, so a forced failure leaves nothing to close.
    if (auto status = fw.intercept(Service::OpenVolume))
        return *status;
    if (self == nullptr || root == nullptr)
        return EFI_INVALID_PARAMETER;
    *root = fw.new_open_file(reinterpret_cast<Volume *>(self), nullptr, u"\\");
    return EFI_SUCCESS;
}

// Looks the name up in the volume of self, not relative to self: a name opened through a file's
// handle is still resolved from the root.
EFI_STATUS FakeFirmware::file_open(EFI_FILE_PROTOCOL *self, EFI_FILE_PROTOCOL **file, const CHAR16 *name, UINT64 mode,
                                   UINT64)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::FileOpen))
        return *status;
    auto it = fw.open_files_.find(self);
    if (it == fw.open_files_.end() || file == nullptr || name == nullptr)
        return EFI_INVALID_PARAMETER;
    if (mode != EFI_FILE_MODE_READ)
        return EFI_WRITE_PROTECTED;
    std::u16string path(name);
    // Recorded as the caller wrote it, with its backslashes and before the lookup, so names that
    // are not found are listed too. Calls refused above for their arguments or mode are not.
    fw.opened_names_.push_back(path);
    // Paths from the root only: what a test gives as the name, behind '\'.
    path.erase(0, path.find_first_not_of(u'\\') == std::u16string::npos ? path.size() : path.find_first_not_of(u'\\'));
    Volume *volume = it->second->volume;
    auto found = volume->files.find(path);
    if (found == volume->files.end())
        return EFI_NOT_FOUND;
    *file = fw.new_open_file(volume, &found->second, path);
    return EFI_SUCCESS;
}

// Erasing the entry destroys the OpenFile, so closing the same handle again finds nothing and
// counts as a bad close. The caller still gets EFI_SUCCESS and the test sees the mistake in
// bad_closes_. After an intercepted status the handle stays open.
EFI_STATUS FakeFirmware::file_close(EFI_FILE_PROTOCOL *self)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::FileClose))
        return *status;
    if (fw.open_files_.erase(self) == 0)
        fw.bad_closes_++;
    return EFI_SUCCESS;
}

// Copies from the current position and moves it on. With 10 bytes of data, position 8 and a
// request for 4, left is 2 and 2 bytes are copied; the next read succeeds with size 0, which is
// how the end of the file shows.
EFI_STATUS FakeFirmware::file_read(EFI_FILE_PROTOCOL *self, UINTN *size, VOID *buffer)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::FileRead))
        return *status;
    auto it = fw.open_files_.find(self);
    if (it == fw.open_files_.end() || size == nullptr || (*size != 0 && buffer == nullptr))
        return EFI_INVALID_PARAMETER;
    OpenFile &open = *it->second;
    fw.read_requests_.push_back(*size);
    if (open.file == nullptr)
        return EFI_UNSUPPORTED;  // directory listings are not modelled
    const FakeFile &file = *open.file;
    // The comparison keeps the unsigned subtraction from wrapping when add_file has put shorter
    // data behind an open handle.
    uint64_t left = open.position < file.data.size() ? file.data.size() - open.position : 0;
    uint64_t n = std::min<uint64_t>(*size, left);
    // A read_limit of 0 means no limit; another value forces short reads, so a caller has to loop
    // to get the whole file.
    if (file.read_limit != 0)
        n = std::min<uint64_t>(n, file.read_limit);
    std::memcpy(buffer, file.data.data() + open.position, n);
    // Moves by the bytes really copied. over_report is added only to the size the caller sees, and
    // not at the end of the file: n = 2 with over_report 3 reports 5, n = 0 reports 0.
    open.position += n;
    *size = static_cast<UINTN>(n + (n != 0 ? file.over_report : 0));
    return EFI_SUCCESS;
}

EFI_STATUS FakeFirmware::file_get_info(EFI_FILE_PROTOCOL *self, const EFI_GUID *type, UINTN *size, VOID *buffer)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::FileGetInfo))
        return *status;
    auto it = fw.open_files_.find(self);
    if (it == fw.open_files_.end() || type == nullptr || size == nullptr)
        return EFI_INVALID_PARAMETER;
    if (!(*type == EFI_FILE_INFO_ID))
        return EFI_UNSUPPORTED;
    const OpenFile &open = *it->second;
    // Keeps what follows the last backslash, so "EFI\BOOT\a.efi" becomes "a.efi".
    std::u16string name = open.name.substr(
        open.name.find_last_of(u'\\') == std::u16string::npos ? 0 : open.name.find_last_of(u'\\') + 1);
    // Counts the terminating null as well: "a.efi" needs 80 + 6 * 2 = 92 bytes, the root with its
    // empty name 82.
    UINTN needed = static_cast<UINTN>(INFO_FIXED_SIZE + (name.size() + 1) * 2);
    // Tested before the null check on buffer, so a caller can ask for the size with size 0 and no
    // buffer.
    if (*size < needed) {
        *size = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    if (buffer == nullptr)
        return EFI_INVALID_PARAMETER;
    auto *info = static_cast<EFI_FILE_INFO *>(buffer);
    std::memset(buffer, 0, needed);
    info->Size = needed;
    if (open.file != nullptr) {
        // reported_size lets a file claim a size other than that of its data; file_read does not
        // look at it.
        info->FileSize = open.file->reported_size.value_or(open.file->data.size());
        // Rounded up to whole 512-byte blocks: 513 gives 1024, 512 stays 512 and 0 stays 0.
        info->PhysicalSize = (info->FileSize + 511) & ~uint64_t{511};
        info->Attribute = open.file->directory ? EFI_FILE_DIRECTORY : EFI_FILE_ARCHIVE;
    } else {
        info->Attribute = EFI_FILE_DIRECTORY;
    }
    std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * 2);
    *size = needed;
    return EFI_SUCCESS;
}
