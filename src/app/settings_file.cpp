#include "app/settings_file.h"

#include <algorithm>
#include <cstring>

#include "firmware/catalogue.h"

namespace vantrel {

namespace {

constexpr uint8_t kMagic[6] = {'K', 'D', 'U', 'Q', 'D', 'X'};
constexpr uint8_t kFormatVersion[3] = {1, 0, 0};

}  // namespace

std::optional<SettingsHeader> SettingsHeaderForSerial(const char* serial) {
    if (serial == nullptr) return std::nullopt;
    const std::optional<uint32_t> row = FindDeviceRowForSerial(serial);
    if (!row) return std::nullopt;
    SettingsHeader header{};
    std::copy(std::begin(kMagic), std::end(kMagic), header.begin());
    std::copy(std::begin(kFormatVersion), std::end(kFormatVersion), header.begin() + 6);
    std::memcpy(header.data() + 9, DEVICE_CODE_TABLE[*row].code, 3);
    return header;
}

SettingsImage ComposeSettingsFile(const SettingsHeader& header, const SettingsBlock& block) {
    SettingsImage image{};
    std::copy(header.begin(), header.end(), image.begin());
    std::copy(block.begin(), block.end(), image.begin() + kSettingsHeaderSize);
    return image;
}

ParsedSettings ParseSettingsFile(const uint8_t* data, size_t size, const SettingsHeader& expected) {
    ParsedSettings parsed;
    if (data == nullptr || size < kSettingsFileSize) {
        parsed.error = SettingsFileError::Short;
        return parsed;
    }
    if (!std::equal(expected.begin(), expected.end(), data)) {
        parsed.error = SettingsFileError::HeaderDiffers;
        return parsed;
    }
    std::copy_n(data + kSettingsHeaderSize, kSettingsBlockSize, parsed.block.begin());
    return parsed;
}

bool KeepsLayoutsInFlash(uint32_t row) {
    if (row >= DEVICE_CODE_TABLE.size()) return false;
    return IsLayoutRomSet(FirmwareOfRow(row).rom_num);
}

SettingsBlock BlockForUnit(const SettingsBlock& block, uint32_t row) {
    SettingsBlock safe = block;
    if (KeepsLayoutsInFlash(row)) {
        safe[kFlashRequestByte] &= uint8_t(~kFlashRequestBit);
        safe[kLayoutReloadByte] &= uint8_t(~kLayoutReloadBit);
    }
    return safe;
}

}  // namespace vantrel
