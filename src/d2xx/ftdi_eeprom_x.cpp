#include "d2xx/ftdi_eeprom_x.h"

#include <algorithm>
#include <cstring>

#include "d2xx/ftdi_eeprom_fields.h"

namespace vantrel::ftdi::xseries {

namespace {

using fields::kManufacturerPointer;
using fields::kStringDescriptor;
using fields::SetBit;
constexpr size_t kUserWordsFirst = kUserAreaStart / 2, kUserWordsEnd = kUserAreaEnd / 2;

uint16_t Word(const Image& image, size_t index) {
    return static_cast<uint16_t>(image[index * 2] | (image[index * 2 + 1] << 8));
}

// Drive current in mA as the two-bit code, or nothing.
std::optional<uint8_t> DriveCode(UCHAR ma) {
    switch (ma) {
        case 4: return 0;
        case 8: return 1;
        case 12: return 2;
        case 16: return 3;
        default: return std::nullopt;
    }
}

FT_STATUS ReadTrusted(EepromAccess& chip, Image& image, std::string& why) {
    if (ReadWords(chip, image.data(), kWords) != FT_OK) {
        why = "the chip did not answer the MTP memory read (unplugged?)";
        return FT_IO_ERROR;
    }
    if (!ChecksumValid(image)) {
        why = "the MTP memory's checksum is wrong; it is left as it is";
        return FT_EEPROM_READ_FAILED;
    }
    return FT_OK;
}

FT_STATUS Write(EepromAccess& chip, const Image& before, const Image& after, std::string& why) {
    FT_STATUS s = WriteWords(chip, before.data(), after.data(), kWords);
    if (s != FT_OK)
        why = s == FT_IO_ERROR ? "the chip did not answer the MTP memory write (unplugged?)"
                               : "the MTP memory did not take the new contents";
    return s;
}

}  // namespace

uint16_t Checksum(const Image& image) {
    uint16_t checksum = 0xAAAA;
    for (size_t i = 0; i < kWords - 1; ++i) {
        if (i >= kUserWordsFirst && i < kUserWordsEnd) continue;
        checksum ^= Word(image, i);
        checksum = static_cast<uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

bool ChecksumValid(const Image& image) { return Word(image, kWords - 1) == Checksum(image); }

void SetChecksum(Image& image) {
    const uint16_t checksum = Checksum(image);
    image[kChecksumByte] = static_cast<uint8_t>(checksum & 0xFF);
    image[kChecksumByte + 1] = static_cast<uint8_t>(checksum >> 8);
}

std::optional<ImageStrings> StringsOf(const Image& image) {
    std::string text[3];
    for (size_t n = 0; n < 3; ++n) {
        const size_t offset = image[kManufacturerPointer + 2 * n];
        const size_t length = image[kManufacturerPointer + 2 * n + 1];
        if (offset < kStringAreaStart || length < 2 || length % 2 || offset + length > kChecksumByte ||
            image[offset] != length || image[offset + 1] != kStringDescriptor)
            return std::nullopt;
        for (size_t i = offset + 2; i + 1 < offset + length; i += 2) text[n] += static_cast<char>(image[i]);
    }
    return ImageStrings{text[0], text[1], text[2]};
}

FT_STATUS ApplyRecord(const void* record, DWORD size, const char* manufacturer, const char* description,
                      const char* serial, Image& image, std::string& why) {
    if (!record || size != sizeof(FT_EEPROM_X_SERIES)) {
        why = "not an X-series record (" + std::to_string(size) + " bytes)";
        return FT_INVALID_PARAMETER;
    }
    FT_EEPROM_X_SERIES r;
    std::memcpy(&r, record, sizeof r);
    if (r.common.deviceType != FT_DEVICE_X_SERIES) {
        why = "the record is not for an X-series chip";
        return FT_INVALID_PARAMETER;
    }
    if (!manufacturer || !description || !serial) {
        why = "a string of the record is missing";
        return FT_INVALID_PARAMETER;
    }
    const char* strings[3] = {manufacturer, description, serial};
    size_t total = 0;
    for (const char* s : strings) total += 2 + 2 * strnlen(s, kBytes);
    if (kStringAreaStart + total > kChecksumByte) {
        why = "manufacturer, description and serial do not fit into the MTP memory";
        return FT_INVALID_PARAMETER;
    }
    const std::optional<uint8_t> ad = DriveCode(r.ADDriveCurrent), ac = DriveCode(r.ACDriveCurrent);
    if (!ad || !ac) {
        why = "drive currents are 4, 8, 12 or 16 mA";
        return FT_INVALID_PARAMETER;
    }
    if (r.PowerSaveEnable) {
        why = "the power-save setting has no place this library knows in the MTP memory";
        return FT_INVALID_PARAMETER;
    }

    Image out = image;
    SetBit(out[0x00], 0x01, r.BCDEnable != 0);
    SetBit(out[0x00], 0x02, r.BCDForceCbusPWREN != 0);
    SetBit(out[0x00], 0x04, r.BCDDisableSleep != 0);
    SetBit(out[0x00], 0x08, r.RS485EchoSuppress != 0);
    SetBit(out[0x00], 0x80, r.DriverType == 1);
    fields::PutUsbIdentity(out.data(), r.common.VendorId, r.common.ProductId, r.common.SelfPowered != 0,
                           r.common.RemoteWakeup != 0, r.common.MaxPower);
    SetBit(out[0x0A], 0x04, r.common.PullDownEnable != 0);
    SetBit(out[0x0A], 0x08, r.common.SerNumEnable != 0);
    SetBit(out[0x0A], 0x10, r.FT1248Cpol != 0);
    SetBit(out[0x0A], 0x20, r.FT1248Lsb != 0);
    SetBit(out[0x0A], 0x40, r.FT1248FlowControl != 0);
    SetBit(out[0x0A], 0x80, r.I2CDisableSchmitt != 0);
    const UCHAR inversions[] = {r.InvertTXD, r.InvertRXD, r.InvertRTS, r.InvertCTS,
                                r.InvertDTR, r.InvertDSR, r.InvertDCD, r.InvertRI};
    fields::PutInversions(out.data(), inversions);
    out[0x0C] = static_cast<uint8_t>(*ad | (r.ADSlowSlew ? 0x04 : 0) | (r.ADSchmittInput ? 0x08 : 0) | (*ac << 4) |
                                     (r.ACSlowSlew ? 0x40 : 0) | (r.ACSchmittInput ? 0x80 : 0));
    out[0x14] = static_cast<uint8_t>(r.I2CSlaveAddress & 0xFF);
    out[0x15] = static_cast<uint8_t>(r.I2CSlaveAddress >> 8);
    out[0x16] = static_cast<uint8_t>(r.I2CDeviceId & 0xFF);
    out[0x17] = static_cast<uint8_t>((r.I2CDeviceId >> 8) & 0xFF);
    out[0x18] = static_cast<uint8_t>((r.I2CDeviceId >> 16) & 0xFF);
    const UCHAR cbus[] = {r.Cbus0, r.Cbus1, r.Cbus2, r.Cbus3, r.Cbus4, r.Cbus5, r.Cbus6};
    std::copy(std::begin(cbus), std::end(cbus), out.begin() + 0x1A);

    fields::PackStrings(out.data(), kStringAreaStart, kChecksumByte, 0, strings, kBytes);
    SetChecksum(out);
    image = out;
    return FT_OK;
}

FT_STATUS ProgramChip(EepromAccess& chip, const void* record, DWORD size, const char* manufacturer,
                      const char* description, const char* serial, std::string& why) {
    Image before{};
    if (FT_STATUS s = ReadTrusted(chip, before, why)) return s;
    Image after = before;
    if (FT_STATUS s = ApplyRecord(record, size, manufacturer, description, serial, after, why)) return s;
    return Write(chip, before, after, why);
}

FT_STATUS ReadUserArea(EepromAccess& chip, uint8_t* data, DWORD length, DWORD* read, std::string& why) {
    if ((!data && length) || !read) return FT_INVALID_PARAMETER;
    *read = 0;
    Image image{};
    if (FT_STATUS s = ReadTrusted(chip, image, why)) return s;
    const size_t n = std::min<size_t>(length, kUserAreaEnd - kUserAreaStart);
    std::memcpy(data, image.data() + kUserAreaStart, n);
    *read = static_cast<DWORD>(n);
    return FT_OK;
}

FT_STATUS WriteUserArea(EepromAccess& chip, const uint8_t* data, DWORD length, std::string& why) {
    if (!data && length) return FT_INVALID_PARAMETER;
    if (length > kUserAreaEnd - kUserAreaStart) {
        why = "the user area holds " + std::to_string(kUserAreaEnd - kUserAreaStart) + " bytes, not " +
              std::to_string(length);
        return FT_INVALID_PARAMETER;
    }
    Image before{};
    if (FT_STATUS s = ReadTrusted(chip, before, why)) return s;
    Image after = before;
    std::memcpy(after.data() + kUserAreaStart, data, length);
    // The user area lies outside the checksum: the checksum word stays as it is.
    return Write(chip, before, after, why);
}

FT_STATUS UserAreaSize(EepromAccess& chip, DWORD* size, std::string& why) {
    if (!size) return FT_INVALID_PARAMETER;
    *size = 0;
    Image image{};
    if (FT_STATUS s = ReadTrusted(chip, image, why)) return s;
    *size = static_cast<DWORD>(kUserAreaEnd - kUserAreaStart);
    return FT_OK;
}

}  // namespace vantrel::ftdi::xseries
