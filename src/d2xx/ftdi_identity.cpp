#include "d2xx/ftdi_identity.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace vantrel::ftdi {

const std::vector<Identity> kAcceptedIdentities = {
    {0x2E9B, 0x6000},
    {0x2E9B, 0x6001},
    {0x0403, 0x6001},
    {0x0403, 0x6015},
};

bool IsAccepted(uint16_t vendor, uint16_t product) {
    return std::any_of(kAcceptedIdentities.begin(), kAcceptedIdentities.end(),
                       [&](const Identity& id) { return id.vendor == vendor && id.product == product; });
}

namespace {

struct ReleaseRow {
    uint16_t release;
    ChipKind kind;
};

// Pin chunks stay at or below the host-to-chip buffer of the smallest chip sharing the release number:
// the FT232R's 128 bytes for release 0x0600 (the FT245R has 256), 512 bytes or more for the FT-X
// series, 128 bytes for the BM chips. Older and unknown chips get a single USB packet.
constexpr ReleaseRow kReleases[] = {
    {0x0200, {FT_DEVICE_AM, 64}},
    {0x0400, {FT_DEVICE_BM, 64}},
    {0x0600, {FT_DEVICE_232R, 128}},
    {0x1000, {FT_DEVICE_X_SERIES, 256}},
};

void CopyText(const std::string& text, char* field, size_t size) {
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

}  // namespace

ChipKind KindOfRelease(uint16_t bcd_device) {
    for (const ReleaseRow& row : kReleases)
        if (row.release == bcd_device) return row.kind;
    return {kDeviceUnknown, 64};
}

DWORD LocationId(uint8_t bus, uint8_t address) {
    return (DWORD{bus} << 8) | DWORD{address};
}

void FillNode(const UsbDevice& device, FT_HANDLE open_handle, FT_DEVICE_LIST_INFO_NODE& node) {
    node.Flags = open_handle ? FT_FLAGS_OPENED : 0;
    node.Type = KindOfRelease(device.release).type;
    node.ID = (DWORD{device.vendor} << 16) | DWORD{device.product};
    node.LocId = LocationId(device.bus, device.address);
    CopyText(device.serial, node.SerialNumber, sizeof node.SerialNumber);
    CopyText(device.description, node.Description, sizeof node.Description);
    node.ftHandle = open_handle;
}

void SortForListing(std::vector<UsbDevice>& devices) {
    std::stable_sort(devices.begin(), devices.end(), [](const UsbDevice& a, const UsbDevice& b) {
        return std::tie(a.bus, a.address) < std::tie(b.bus, b.address);
    });
}

bool MatchesOpenRequest(const UsbDevice& device, const char* text, DWORD flags) {
    if (!text || !device.strings_read) return false;
    if (flags == FT_OPEN_BY_SERIAL_NUMBER) return device.serial == text;
    if (flags == FT_OPEN_BY_DESCRIPTION) return device.description == text;
    return false;
}

}  // namespace vantrel::ftdi
