// The FT-X configuration memory as the hardware driver library reads and writes it, against the fake
// chip holding an area built by hand from the published memory map.
#include "d2xx/ftdi_eeprom_x.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_chip.h"

namespace vantrel::ftdi::testing {
namespace {

namespace x = vantrel::ftdi::xseries;

// 128 words; the fake chip's 64-word EEPROM is for the FT245R, so this one has its own store.
struct FakeMtp : EepromAccess {
    x::Image mem{};
    bool answer = true;
    size_t writes = 0, endings = 0;
    bool ReadWord(uint8_t i, uint16_t& v) override {
        if (!answer || i >= x::kWords) return false;
        v = uint16_t(mem[2 * i] | (mem[2 * i + 1] << 8));
        return true;
    }
    bool WriteWord(uint8_t i, uint16_t v) override {
        if (!answer || i >= x::kWords) return false;
        ++writes;
        if (i >= x::kFactoryStart / 2 && i < x::kStringAreaStart / 2) return true;  // factory area: read-only
        mem[2 * i] = uint8_t(v & 0xFF);
        mem[2 * i + 1] = uint8_t(v >> 8);
        return true;
    }
    bool EndWrite() override {
        ++endings;
        return true;
    }
};

// A fresh FT240X: vendor 0403, product 6015, "FTDI", "FT240X USB FIFO", "DN04ZQ7A", bus powered at
// 90 mA, drive 4 mA, factory configuration bytes, checksum over everything but the user area.
x::Image FreshChip() {
    x::Image m{};
    const uint8_t head[] = {0x00, 0x00, 0x03, 0x04, 0x15, 0x60, 0x00, 0x10, 0x80, 0x2D, 0x08, 0x00, 0x00, 0x00};
    std::memcpy(m.data(), head, sizeof head);
    for (size_t i = 0x80; i < 0xA0; ++i) m[i] = uint8_t(0x30 + i);  // the maker's trim values
    m[0x1A] = 0x01, m[0x1B] = 0x02, m[0x1C] = 0x03;
    size_t at = 0xA0;
    size_t n = 0;
    for (std::string text : {"FTDI", "FT240X USB FIFO", "DN04ZQ7A"}) {
        m[0x0E + 2 * n] = uint8_t(at);
        m[0x0F + 2 * n] = uint8_t(2 + 2 * text.size());
        m[at++] = uint8_t(2 + 2 * text.size());
        m[at++] = 0x03;
        for (char c : text) m[at++] = uint8_t(c), m[at++] = 0;
        ++n;
    }
    x::SetChecksum(m);
    return m;
}

FT_EEPROM_X_SERIES YrbRecord() {
    FT_EEPROM_X_SERIES r{};
    r.common.deviceType = FT_DEVICE_X_SERIES;
    r.common.VendorId = 0x2E9B;
    r.common.ProductId = 0x6000;
    r.common.SerNumEnable = 1;
    r.common.SelfPowered = 1;
    r.ACDriveCurrent = 8;
    r.ADDriveCurrent = 8;
    r.Cbus5 = 17;
    return r;
}

TEST(FtXMemory, ProgrammingWritesTheRecordAndKeepsUserAreaFactoryBytesAndRelease) {
    FakeMtp chip;
    chip.mem = FreshChip();
    const char name[] = "Desk 4";
    std::memcpy(chip.mem.data() + 0x24, name, sizeof name);  // outside the checksum
    const x::Image before = chip.mem;
    FT_EEPROM_X_SERIES r = YrbRecord();
    std::string why;
    ASSERT_EQ(x::ProgramChip(chip, &r, sizeof r, "KALVORINE DESIGN", "RV-QUAD4K", "YRB00042", why), FT_OK) << why;
    const x::Image& m = chip.mem;
    EXPECT_TRUE(x::ChecksumValid(m));
    struct Field {
        size_t byte;
        uint8_t value;
        const char* what;
    } const fields[] = {
        {0x02, 0x9B, "vendor low"}, {0x03, 0x2E, "vendor high"}, {0x04, 0x00, "product low"},
        {0x05, 0x60, "product high"}, {0x06, 0x00, "release low"}, {0x07, 0x10, "release high"},
        {0x08, 0xC0, "self powered"}, {0x09, 0x00, "no bus power"}, {0x0A, 0x08, "serial on"},
        {0x0C, 0x11, "8 mA both"}, {0x1A, 0x00, "CBUS0"}, {0x1F, 17, "CBUS5 VBUS sense"},
        {0x0E, 0xA0, "manufacturer at"}, {0x0F, 34, "manufacturer length"}, {0x10, 0xC2, "product at"},
        {0x12, 0xD6, "serial at"}, {0x13, 18, "serial length"}, {0x24, 'D', "user area"},
    };
    for (const Field& f : fields) EXPECT_EQ(m[f.byte], f.value) << f.what;
    for (size_t i = 0x80; i < 0xA0; ++i) EXPECT_EQ(m[i], before[i]) << i;
    auto strings = x::StringsOf(m);
    ASSERT_TRUE(strings);
    EXPECT_EQ(strings->product, "RV-QUAD4K");
    EXPECT_EQ(strings->serial, "YRB00042");
    EXPECT_EQ(chip.endings, 1u);
}

TEST(FtXMemory, TheUserAreaIsNinetyTwoBytesOutsideTheChecksum) {
    FakeMtp chip;
    chip.mem = FreshChip();
    const uint16_t checksum = uint16_t(chip.mem[0xFE] | (chip.mem[0xFF] << 8));
    uint8_t name[17] = "Studio B";
    std::string why;
    ASSERT_EQ(x::WriteUserArea(chip, name, sizeof name, why), FT_OK) << why;
    EXPECT_EQ(uint16_t(chip.mem[0xFE] | (chip.mem[0xFF] << 8)), checksum);
    EXPECT_EQ(std::memcmp(chip.mem.data() + 0x24, name, sizeof name), 0);
    uint8_t back[100] = {};
    DWORD got = 0;
    ASSERT_EQ(x::ReadUserArea(chip, back, sizeof back, &got, why), FT_OK);
    EXPECT_EQ(got, 92u);
    EXPECT_EQ(std::memcmp(back, name, sizeof name), 0);
    uint8_t too_long[93] = {};
    EXPECT_EQ(x::WriteUserArea(chip, too_long, sizeof too_long, why), FT_INVALID_PARAMETER);
}

TEST(FtXMemory, RefusalsLeaveTheMemoryAsItWas) {
    struct Case {
        const char* name;
        void (*prepare)(FakeMtp&, FT_EEPROM_X_SERIES&);
        FT_STATUS status;
    } const cases[] = {
        {"wrong checksum", [](FakeMtp& c, FT_EEPROM_X_SERIES&) { c.mem[0x09] ^= 1; }, FT_EEPROM_READ_FAILED},
        {"chip gone", [](FakeMtp& c, FT_EEPROM_X_SERIES&) { c.answer = false; }, FT_IO_ERROR},
        {"FT245R record type", [](FakeMtp&, FT_EEPROM_X_SERIES& r) { r.common.deviceType = FT_DEVICE_232R; },
         FT_INVALID_PARAMETER},
        {"drive 5 mA", [](FakeMtp&, FT_EEPROM_X_SERIES& r) { r.ADDriveCurrent = 5; }, FT_INVALID_PARAMETER},
        {"power save", [](FakeMtp&, FT_EEPROM_X_SERIES& r) { r.PowerSaveEnable = 1; }, FT_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMtp chip;
        chip.mem = FreshChip();
        FT_EEPROM_X_SERIES r = YrbRecord();
        c.prepare(chip, r);
        const x::Image before = chip.mem;
        std::string why;
        EXPECT_EQ(x::ProgramChip(chip, &r, sizeof r, "KALVORINE DESIGN", "RV-QUAD4K", "YRB00042", why), c.status);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(chip.mem, before);
        EXPECT_EQ(chip.writes, 0u);
    }
    FakeMtp chip;
    chip.mem = FreshChip();
    FT_EEPROM_X_SERIES r = YrbRecord();
    std::string why;
    EXPECT_EQ(x::ProgramChip(chip, &r, sizeof r - 1, "K", "D", "S", why), FT_INVALID_PARAMETER);
    std::string long_text(40, 'L');
    EXPECT_EQ(x::ProgramChip(chip, &r, sizeof r, long_text.c_str(), long_text.c_str(), "YRB00042", why),
              FT_INVALID_PARAMETER);
    EXPECT_EQ(chip.writes, 0u);
}

}  // namespace
}  // namespace vantrel::ftdi::testing
