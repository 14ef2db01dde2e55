#include "d2xx/ftdi_eeprom.h"

#include <algorithm>
#include <cstring>

#include "d2xx/ftdi_eeprom_fields.h"

namespace vantrel::ftdi {

namespace {

using fields::kManufacturerPointer;
using fields::kStringDescriptor;
using fields::SetBit;
constexpr size_t kStringPointers = 3;  // manufacturer, product, serial
// Characters of all three strings together, by the user-area rule.
constexpr size_t kStringCharacters = 48;

uint16_t Word(const EepromImage& image, size_t index) {
    return static_cast<uint16_t>(image[index * 2] | (image[index * 2 + 1] << 8));
}

struct Descriptor {
    size_t offset;  // first byte (the length byte)
    size_t length;  // bytes, header included
};

// Descriptor `n` (0 manufacturer, 1 product, 2 serial) when it lies in the string area.
std::optional<Descriptor> DescriptorAt(const EepromImage& image, size_t n) {
    const uint8_t pointer = image[kManufacturerPointer + 2 * n];
    const size_t length = image[kManufacturerPointer + 2 * n + 1];
    if (!(pointer & 0x80)) return std::nullopt;
    const size_t offset = pointer & 0x7F;
    if (offset < kStringAreaStart || length < 2 || length % 2 || offset + length > kChecksumByte) return std::nullopt;
    if (image[offset] != length || image[offset + 1] != kStringDescriptor) return std::nullopt;
    return Descriptor{offset, length};
}

std::string TextOf(const EepromImage& image, const Descriptor& d) {
    std::string text;
    for (size_t i = d.offset + 2; i + 1 < d.offset + d.length; i += 2) text += static_cast<char>(image[i]);
    return text;
}

}  // namespace

uint16_t Checksum(const EepromImage& image) {
    uint16_t checksum = 0xAAAA;
    for (size_t i = 0; i < kEepromWords - 1; ++i) {
        checksum ^= Word(image, i);
        checksum = static_cast<uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

bool ChecksumValid(const EepromImage& image) {
    return Word(image, kEepromWords - 1) == Checksum(image);
}

void SetChecksum(EepromImage& image) {
    const uint16_t checksum = Checksum(image);
    image[kChecksumByte] = static_cast<uint8_t>(checksum & 0xFF);
    image[kChecksumByte + 1] = static_cast<uint8_t>(checksum >> 8);
}

std::optional<ImageStrings> StringsOf(const EepromImage& image) {
    std::optional<Descriptor> d[kStringPointers];
    for (size_t n = 0; n < kStringPointers; ++n)
        if (!(d[n] = DescriptorAt(image, n))) return std::nullopt;
    return ImageStrings{TextOf(image, *d[0]), TextOf(image, *d[1]), TextOf(image, *d[2])};
}

std::optional<UserArea> LocateUserArea(const EepromImage& image, std::string& why) {
    size_t characters = 0;
    std::optional<Descriptor> serial;
    for (size_t n = 0; n < kStringPointers; ++n) {
        std::optional<Descriptor> d = DescriptorAt(image, n);
        if (!d) {
            why = "the EEPROM holds no valid string descriptors (blank or not an FT245R image)";
            return std::nullopt;
        }
        characters += (d->length - 2) / 2;
        if (n == 2) serial = d;
    }
    UserArea area;
    area.offset = serial->offset + serial->length;
    const size_t by_rule = characters < kStringCharacters ? (kStringCharacters - characters) * 2 : 0;
    // Strings placed other than packed from 0x18 must not lead into the checksum.
    area.size = std::min(by_rule, kChecksumByte - std::min(area.offset, kChecksumByte));
    return area;
}

FT_STATUS ApplyProgramData(const FT_PROGRAM_DATA& r, EepromImage& image, std::string& why) {
    if (r.Signature1 != 0x00000000 || r.Signature2 != 0xFFFFFFFF) {
        why = "not a programming record";
        return FT_INVALID_PARAMETER;
    }
    if (!r.Manufacturer || !r.Description || !r.SerialNumber) {
        why = "a string of the record is missing";
        return FT_INVALID_PARAMETER;
    }
    const char* strings[kStringPointers] = {r.Manufacturer, r.Description, r.SerialNumber};
    size_t total = 0;
    for (const char* s : strings) total += 2 + 2 * strnlen(s, kEepromBytes);
    if (kStringAreaStart + total > kChecksumByte) {
        why = "manufacturer, description and serial do not fit into the EEPROM";
        return FT_INVALID_PARAMETER;
    }

    EepromImage out = image;
    SetBit(out[0x00], 0x02, r.UseExtOsc != 0);
    SetBit(out[0x00], 0x04, r.HighDriveIOs != 0);
    SetBit(out[0x00], 0x08, r.RIsD2XX != 0);
    fields::PutUsbIdentity(out.data(), r.VendorId, r.ProductId, r.SelfPowered != 0, r.RemoteWakeup != 0,
                           r.MaxPower);
    SetBit(out[0x0A], 0x04, r.PullDownEnableR != 0);
    SetBit(out[0x0A], 0x08, r.SerNumEnableR != 0);
    const UCHAR inversions[] = {r.InvertTXD, r.InvertRXD, r.InvertRTS, r.InvertCTS,
                                r.InvertDTR, r.InvertDSR, r.InvertDCD, r.InvertRI};
    fields::PutInversions(out.data(), inversions);
    out[0x14] = static_cast<uint8_t>((r.Cbus0 & 0x0F) | (r.Cbus1 << 4));
    out[0x15] = static_cast<uint8_t>((r.Cbus2 & 0x0F) | (r.Cbus3 << 4));
    out[0x16] = static_cast<uint8_t>(r.Cbus4 & 0x0F);

    fields::PackStrings(out.data(), kStringAreaStart, kChecksumByte, 0x80, strings, kEepromBytes);
    SetChecksum(out);
    image = out;
    return FT_OK;
}

FT_STATUS ReadWords(EepromAccess& chip, uint8_t* bytes, size_t words) {
    for (size_t i = 0; i < words; ++i) {
        uint16_t value = 0;
        if (!chip.ReadWord(static_cast<uint8_t>(i), value)) return FT_IO_ERROR;
        bytes[i * 2] = static_cast<uint8_t>(value & 0xFF);
        bytes[i * 2 + 1] = static_cast<uint8_t>(value >> 8);
    }
    return FT_OK;
}

FT_STATUS WriteWords(EepromAccess& chip, const uint8_t* before, const uint8_t* after, size_t words) {
    auto word = [](const uint8_t* b, size_t i) { return static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8)); };
    bool begun = false;
    FT_STATUS status = FT_OK;
    for (size_t i = 0; i < words && status == FT_OK; ++i) {
        const uint16_t value = word(after, i);
        if (value == word(before, i)) continue;
        if (!begun) {
            begun = true;
            if (!chip.BeginWrite()) {
                status = FT_IO_ERROR;
                break;
            }
        }
        uint16_t back = 0;
        if (!chip.WriteWord(static_cast<uint8_t>(i), value) || !chip.ReadWord(static_cast<uint8_t>(i), back))
            status = FT_IO_ERROR;
        else if (back != value)
            status = FT_EEPROM_WRITE_FAILED;
    }
    if (begun && !chip.EndWrite() && status == FT_OK) status = FT_IO_ERROR;
    return status;
}

bool ReadImage(EepromAccess& chip, EepromImage& image) {
    return ReadWords(chip, image.data(), kEepromWords) == FT_OK;
}

bool WriteImage(EepromAccess& chip, const EepromImage& before, const EepromImage& after) {
    return WriteWords(chip, before.data(), after.data(), kEepromWords) == FT_OK;
}

namespace {

// Reads the chip's image and checks it can be trusted.
FT_STATUS ReadTrusted(EepromAccess& chip, EepromImage& image, std::string& why) {
    if (ReadWords(chip, image.data(), kEepromWords) != FT_OK) {
        why = "the chip did not answer the EEPROM read (unplugged?)";
        return FT_IO_ERROR;
    }
    if (!ChecksumValid(image)) {
        why = "the EEPROM's checksum is wrong; it is left as it is";
        return FT_EEPROM_READ_FAILED;
    }
    return FT_OK;
}

}  // namespace

FT_STATUS ProgramChip(EepromAccess& chip, const FT_PROGRAM_DATA& record, std::string& why) {
    EepromImage before{};
    if (FT_STATUS s = ReadTrusted(chip, before, why)) return s;
    EepromImage after = before;
    if (FT_STATUS s = ApplyProgramData(record, after, why)) return s;
    if (FT_STATUS s = WriteWords(chip, before.data(), after.data(), kEepromWords)) {
        why = s == FT_IO_ERROR ? "the chip did not answer the EEPROM write (unplugged?)"
                               : "the EEPROM did not take the new image";
        return s;
    }
    return FT_OK;
}

FT_STATUS ReadUserArea(EepromAccess& chip, uint8_t* data, DWORD length, DWORD* read, std::string& why) {
    if ((!data && length) || !read) return FT_INVALID_PARAMETER;
    *read = 0;
    EepromImage image{};
    if (FT_STATUS s = ReadTrusted(chip, image, why)) return s;
    std::optional<UserArea> area = LocateUserArea(image, why);
    if (!area) return FT_EEPROM_READ_FAILED;
    const size_t n = std::min<size_t>(length, area->size);
    std::memcpy(data, image.data() + area->offset, n);
    *read = static_cast<DWORD>(n);
    return FT_OK;
}

FT_STATUS WriteUserArea(EepromAccess& chip, const uint8_t* data, DWORD length, std::string& why) {
    if (!data && length) return FT_INVALID_PARAMETER;
    EepromImage before{};
    if (FT_STATUS s = ReadTrusted(chip, before, why)) return s;
    std::optional<UserArea> area = LocateUserArea(before, why);
    if (!area) return FT_EEPROM_WRITE_FAILED;
    if (length > area->size) {
        why = "the user area holds " + std::to_string(area->size) + " bytes, not " + std::to_string(length);
        return FT_INVALID_PARAMETER;
    }
    EepromImage after = before;
    std::memcpy(after.data() + area->offset, data, length);
    SetChecksum(after);
    if (FT_STATUS s = WriteWords(chip, before.data(), after.data(), kEepromWords)) {
        why = s == FT_IO_ERROR ? "the chip did not answer the EEPROM write (unplugged?)"
                               : "the EEPROM did not take the user area";
        return s;
    }
    return FT_OK;
}

FT_STATUS UserAreaSize(EepromAccess& chip, DWORD* size, std::string& why) {
    if (!size) return FT_INVALID_PARAMETER;
    *size = 0;
    EepromImage image{};
    if (FT_STATUS s = ReadTrusted(chip, image, why)) return s;
    std::optional<UserArea> area = LocateUserArea(image, why);
    if (!area) return FT_EEPROM_READ_FAILED;
    *size = static_cast<DWORD>(area->size);
    return FT_OK;
}

}  // namespace vantrel::ftdi
