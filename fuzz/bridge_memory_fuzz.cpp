// The bridge chip's memory as the hardware driver library reads it from a chip (outside input): any
// contents of an FT245R EEPROM (the first 128 bytes) or an FT-X configuration area (the first 256) are
// either refused with nothing written, or take a unit's identity and a custom name and then read back
// as exactly that, with a valid checksum.
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "d2xx/ftdi_eeprom.h"
#include "d2xx/ftdi_eeprom_x.h"
#include "fuzz_check.h"

using namespace vantrel;
using namespace vantrel::ftdi;

namespace {

struct Memory : EepromAccess {
    std::vector<uint8_t> bytes;
    size_t writes = 0;
    bool ReadWord(uint8_t i, uint16_t& v) override {
        if (size_t{i} * 2 + 1 >= bytes.size()) return false;
        v = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        return true;
    }
    bool WriteWord(uint8_t i, uint16_t v) override {
        if (size_t{i} * 2 + 1 >= bytes.size()) return false;
        ++writes;
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        return true;
    }
};

char kManufacturer[] = "KALVORINE DESIGN", kId[] = "KD", kDescription[] = "RV-TWINE", kSerial[] = "ZNA10017";
const uint8_t kName[17] = "Studio A";

void Ft245r(const uint8_t* data, size_t size) {
    Memory m;
    m.bytes.assign(kEepromBytes, 0xFF);
    std::memcpy(m.bytes.data(), data, std::min(size, kEepromBytes));
    const std::vector<uint8_t> before = m.bytes;
    FT_PROGRAM_DATA r{};
    r.Signature2 = 0xFFFFFFFF;
    r.Version = 4;
    r.VendorId = 0x2E9B;
    r.ProductId = 0x6000;
    r.Manufacturer = kManufacturer;
    r.ManufacturerId = kId;
    r.Description = kDescription;
    r.SerialNumber = kSerial;
    std::string why;
    if (ProgramChip(m, r, why) != FT_OK) {
        FUZZ_CHECK(!why.empty() && m.bytes == before && m.writes == 0);
        return;
    }
    EepromImage image;
    std::copy(m.bytes.begin(), m.bytes.end(), image.begin());
    FUZZ_CHECK(ChecksumValid(image));
    auto strings = StringsOf(image);
    FUZZ_CHECK(strings && strings->serial == kSerial && strings->product == kDescription);
    FUZZ_CHECK(WriteUserArea(m, kName, sizeof kName, why) == FT_OK);
    uint8_t back[17] = {};
    DWORD got = 0;
    FUZZ_CHECK(ReadUserArea(m, back, sizeof back, &got, why) == FT_OK && got == sizeof back);
    FUZZ_CHECK(std::memcmp(back, kName, sizeof kName) == 0);
}

void FtX(const uint8_t* data, size_t size) {
    Memory m;
    m.bytes.assign(xseries::kBytes, 0xFF);
    std::memcpy(m.bytes.data(), data, std::min(size, xseries::kBytes));
    const std::vector<uint8_t> before = m.bytes;
    FT_EEPROM_X_SERIES r{};
    r.common.deviceType = FT_DEVICE_X_SERIES;
    r.common.VendorId = 0x2E9B;
    r.common.ProductId = 0x6000;
    r.ACDriveCurrent = r.ADDriveCurrent = 8;
    r.Cbus5 = 17;
    std::string why;
    if (xseries::ProgramChip(m, &r, sizeof r, kManufacturer, kDescription, kSerial, why) != FT_OK) {
        FUZZ_CHECK(!why.empty() && m.bytes == before && m.writes == 0);
        return;
    }
    xseries::Image image;
    std::copy(m.bytes.begin(), m.bytes.end(), image.begin());
    FUZZ_CHECK(xseries::ChecksumValid(image));
    FUZZ_CHECK(std::equal(before.begin() + xseries::kUserAreaStart, before.begin() + xseries::kStringAreaStart,
                          m.bytes.begin() + xseries::kUserAreaStart));  // user area and factory bytes kept
    auto strings = xseries::StringsOf(image);
    FUZZ_CHECK(strings && strings->serial == kSerial && strings->product == kDescription);
    FUZZ_CHECK(xseries::WriteUserArea(m, kName, sizeof kName, why) == FT_OK);
    uint8_t back[17] = {};
    DWORD got = 0;
    FUZZ_CHECK(xseries::ReadUserArea(m, back, sizeof back, &got, why) == FT_OK && got == sizeof back);
    FUZZ_CHECK(std::memcmp(back, kName, sizeof kName) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ft245r(data, size);
    FtX(data, size);
    return 0;
}
