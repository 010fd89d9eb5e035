// Device paths on handles: LocateDevicePath by the longest matching prefix,
// and a text-to-device-path protocol that knows the volumes' texts.
#include <algorithm>
#include <cstring>

#include "fake_firmware.h"

namespace {

// Longer paths than this are no path a test hands over.
constexpr size_t PATH_LIMIT = 0x10000;

uint16_t node_length(const uint8_t *node)
{
    return static_cast<uint16_t>(node[2] | node[3] << 8);
}

bool is_end(const uint8_t *node)
{
    return node[0] == END_DEVICE_PATH_TYPE && node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

// Offsets of the node boundaries before the end node; a node shorter than
// its header ends the walk as well.
std::vector<size_t> node_boundaries(const uint8_t *path)
{
    std::vector<size_t> at = {0};
    size_t offset = 0;
    while (offset < PATH_LIMIT && !is_end(path + offset) && node_length(path + offset) >= 4) {
        offset += node_length(path + offset);
        at.push_back(offset);
    }
    return at;
}

std::vector<uint8_t> file_path_node(const std::u16string &text)
{
    size_t length = 4 + (text.size() + 1) * 2;
    std::vector<uint8_t> node = {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, static_cast<uint8_t>(length),
                                 static_cast<uint8_t>(length >> 8)};
    for (char16_t unit : text) {
        node.push_back(static_cast<uint8_t>(unit));
        node.push_back(static_cast<uint8_t>(unit >> 8));
    }
    node.push_back(0);
    node.push_back(0);
    return node;
}

const std::vector<uint8_t> END_NODE = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};

}  // namespace

const uint8_t *FakeFirmware::device_path_of(EFI_HANDLE handle) const
{
    for (const Protocol &p : protocols_) {
        if (p.handle == handle && p.guid == EFI_DEVICE_PATH_PROTOCOL_GUID)
            return static_cast<const uint8_t *>(p.interface);
    }
    return nullptr;
}

EFI_STATUS FakeFirmware::locate_device_path(const EFI_GUID *guid, EFI_DEVICE_PATH_PROTOCOL **path, EFI_HANDLE *device)
{
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::LocateDevicePath))
        return *status;
    if (guid == nullptr || path == nullptr || *path == nullptr || device == nullptr)
        return EFI_INVALID_PARAMETER;
    const auto *wanted = reinterpret_cast<const uint8_t *>(*path);
    std::vector<size_t> boundaries = node_boundaries(wanted);
    std::optional<size_t> best;
    EFI_HANDLE found = nullptr;
    for (const Protocol &p : fw.protocols_) {
        const uint8_t *own = p.guid == *guid ? fw.device_path_of(p.handle) : nullptr;
        if (own == nullptr)
            continue;
        size_t length = node_boundaries(own).back();
        bool on_boundary = std::find(boundaries.begin(), boundaries.end(), length) != boundaries.end();
        if (on_boundary && std::memcmp(own, wanted, length) == 0 && (!best || length > *best)) {
            best = length;
            found = p.handle;
        }
    }
    if (!best)
        return EFI_NOT_FOUND;
    *device = found;
    *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(const_cast<uint8_t *>(wanted + *best));
    return EFI_SUCCESS;
}

void FakeFirmware::offer_device_path_from_text()
{
    device_path_from_text_.ConvertTextToDevicePath = convert_text_to_device_path;
    install_protocol(new_handle(), EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, &device_path_from_text_);
}

void FakeFirmware::set_text_device_path(const std::u16string &text, std::vector<uint8_t> path)
{
    text_paths_.push_back({text, std::move(path)});
}

// A volume's text, optionally followed by '/' and a file part, gives the
// volume's nodes and a file path node; any other text becomes one file
// path node, as common firmware makes of a text it cannot parse. An
// injected failure answers NULL.
EFI_DEVICE_PATH_PROTOCOL *FakeFirmware::convert_text_to_device_path(const CHAR16 *text)
{
    FakeFirmware &fw = current();
    if (fw.intercept(Service::ConvertTextToDevicePath) || text == nullptr)
        return nullptr;
    std::u16string wanted(text);
    std::vector<uint8_t> path;
    for (const auto &[known, bytes] : fw.text_paths_) {
        if (known == wanted)
            path = bytes;
    }
    if (path.empty()) {
        for (const auto &volume : fw.volumes_) {
            const std::u16string &own = volume->path_text;
            if (wanted.compare(0, own.size(), own) != 0 || (wanted.size() > own.size() && wanted[own.size()] != u'/'))
                continue;
            path.assign(volume->device_path.begin(), volume->device_path.end() - END_NODE.size());
            if (wanted.size() > own.size() + 1) {
                std::vector<uint8_t> file = file_path_node(wanted.substr(own.size() + 1));
                path.insert(path.end(), file.begin(), file.end());
            }
            break;
        }
        if (path.empty() && !wanted.empty())
            path = file_path_node(wanted);
        path.insert(path.end(), END_NODE.begin(), END_NODE.end());
    }
    void *block = fw.firmware_pool(static_cast<uint32_t>(path.size()));
    std::memcpy(block, path.data(), path.size());
    return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(block);
}
