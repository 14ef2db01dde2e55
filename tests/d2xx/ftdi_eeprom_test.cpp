// The FT245R EEPROM as the hardware driver library reads and writes it, against the fake chip holding
// an image built by hand from the documented layout.
#include "d2xx/ftdi_eeprom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "fake_chip.h"

namespace vantrel::ftdi::testing {
namespace {

// An image as a chip leaves the factory: vendor 0403, product 6001, "FTDI", "FT245R USB FIFO",
// "A10KZP3Q", bus powered at 90 mA, CBUS functions 3, 2, 0, 1, 5.
EepromImage FactoryImage() {
    EepromImage image{};
    const uint8_t head[] = {0x00, 0x40, 0x03, 0x04, 0x01, 0x60, 0x00, 0x06, 0xA0, 0x2D, 0x08, 0x00,
                            0x00, 0x02, 0x98, 0x0A, 0xA2, 0x20, 0xC2, 0x12, 0x23, 0x10, 0x05, 0x00};
    std::memcpy(image.data(), head, sizeof head);
    size_t at = 0x18;
    for (std::string text : {"FTDI", "FT245R USB FIFO", "A10KZP3Q"}) {
        image[at++] = uint8_t(2 + 2 * text.size());
        image[at++] = 0x03;
        for (char c : text) image[at++] = uint8_t(c), image[at++] = 0;
    }
    SetChecksum(image);
    return image;
}

FT_PROGRAM_DATA UnitRecord(char* description, char* serial) {
    static char manufacturer[] = "KALVORINE DESIGN";
    static char manufacturer_id[] = "KD";
    FT_PROGRAM_DATA r{};
    r.Signature1 = 0;
    r.Signature2 = 0xFFFFFFFF;
    r.Version = 4;
    r.VendorId = 0x2E9B;
    r.ProductId = 0x6000;
    r.Manufacturer = manufacturer;
    r.ManufacturerId = manufacturer_id;
    r.Description = description;
    r.SerialNumber = serial;
    r.PnP = 1;
    r.SelfPowered = 1;
    r.Rev4 = 1;
    r.SerNumEnable = 1;
    r.USBVersion = 0x0200;
    r.USBVersion5 = 0x0200;
    r.SerNumEnableR = 1;
    r.RIsD2XX = 1;
    return r;
}

struct EepromFixture : ::testing::Test {
    FakeChip chip;
    char description[9] = "RV-TWINE";
    char serial[9] = "ZNA00001";
    std::string why;
    EepromFixture() { chip.Load(FactoryImage()); }
};

TEST_F(EepromFixture, TheChecksumCoversEveryWordButItself) {
    EepromImage image = FactoryImage();
    ASSERT_TRUE(ChecksumValid(image));
    for (size_t byte : {size_t{0x00}, size_t{0x09}, size_t{0x30}, size_t{0x7D}}) {
        SCOPED_TRACE(byte);
        EepromImage changed = image;
        changed[byte] ^= 0x01;
        EXPECT_FALSE(ChecksumValid(changed));
        SetChecksum(changed);
        EXPECT_TRUE(ChecksumValid(changed));
    }
}

TEST_F(EepromFixture, TheUserAreaStartsAfterTheSerialStringAndEndsAtTheChecksum) {
    EepromImage image = FactoryImage();
    auto area = LocateUserArea(image, why);
    ASSERT_TRUE(area) << why;
    EXPECT_EQ(area->offset, 0x54u);                   // 0x18 + 10 + 32 + 18
    EXPECT_EQ(area->size, (48u - (4 + 15 + 8)) * 2);  // 42 bytes
    EXPECT_EQ(area->offset + area->size, kChecksumByte);
    auto strings = StringsOf(image);
    ASSERT_TRUE(strings);
    EXPECT_EQ(strings->product, "FT245R USB FIFO");
    EXPECT_EQ(strings->serial, "A10KZP3Q");
}

TEST_F(EepromFixture, ProgrammingRewritesTheIdentityAndKeepsWhatTheRecordDoesNotName) {
    FT_PROGRAM_DATA r = UnitRecord(description, serial);
    const EepromImage before = chip.Image();
    ASSERT_EQ(ProgramChip(chip, r, why), FT_OK) << why;
    const EepromImage after = chip.Image();
    EXPECT_TRUE(ChecksumValid(after));
    auto strings = StringsOf(after);
    ASSERT_TRUE(strings);
    EXPECT_EQ(strings->manufacturer, "KALVORINE DESIGN");
    EXPECT_EQ(strings->product, "RV-TWINE");
    EXPECT_EQ(strings->serial, "ZNA00001");
    struct Field {
        size_t byte;
        uint8_t value;
        const char* what;
    };
    const Field fields[] = {
        {0x02, 0x9B, "vendor low"},   {0x03, 0x2E, "vendor high"},       {0x04, 0x00, "product low"},
        {0x05, 0x60, "product high"}, {0x08, 0xC0, "self powered"},      {0x09, 0x00, "max power"},
        {0x00, 0x08, "D2XX driver"},
        {0x0A, 0x08, "serial on"},    {0x0B, 0x00, "no inversion"},      {0x14, 0x00, "CBUS0/1"},
        {0x16, 0x00, "CBUS4"},        {0x0E, 0x98, "manufacturer at"},   {0x0F, 34, "manufacturer length"},
        {0x10, 0xBA, "product at"},   {0x12, 0xCC, "serial at"},         {0x13, 18, "serial length"},
        // kept: release number, endpoint size, USB version
        {0x01, 0x40, "endpoint"},     {0x06, 0x00, "release low"},       {0x07, 0x06, "release high"},
        {0x0C, 0x00, "USB version"},  {0x0D, 0x02, "USB version high"},
    };
    for (const Field& f : fields) EXPECT_EQ(after[f.byte], f.value) << f.what;
    // The new user area follows the serial and starts empty.
    auto area = LocateUserArea(after, why);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->offset, 0x5Eu);
    EXPECT_EQ(area->size, 32u);
    for (size_t i = area->offset; i < kChecksumByte; ++i) EXPECT_EQ(after[i], 0) << i;
    // Only the words that changed were written, each once.
    size_t changed = 0;
    for (size_t w = 0; w < kEepromWords; ++w)
        changed += (before[2 * w] != after[2 * w] || before[2 * w + 1] != after[2 * w + 1]);
    EXPECT_EQ(chip.eeprom_word_writes, changed);
    EXPECT_EQ(chip.write_preparations, 1u);
    EXPECT_EQ(chip.write_endings, 1u);  // the chip's set-up is restored after the write
}

// The driver bit follows the record both ways; the chip-type bit (FT245R) stays.
TEST_F(EepromFixture, TheDriverBitFollowsTheRecord) {
    EepromImage image = FactoryImage();
    image[0x00] = 0x01;  // an FT245R set to the virtual COM port
    SetChecksum(image);
    chip.Load(image);
    FT_PROGRAM_DATA r = UnitRecord(description, serial);
    ASSERT_EQ(ProgramChip(chip, r, why), FT_OK) << why;
    EXPECT_EQ(chip.Image()[0x00], 0x09);
    r.RIsD2XX = 0;
    ASSERT_EQ(ProgramChip(chip, r, why), FT_OK) << why;
    EXPECT_EQ(chip.Image()[0x00], 0x01);
}

// A chip that stops answering (unplugged) is an I/O error for every EEPROM call, not a bad EEPROM.
TEST_F(EepromFixture, AChipThatDoesNotAnswerIsAnIoError) {
    chip.fail_eeprom_reads = true;
    uint8_t bytes[17] = {};
    DWORD got = 5;
    EXPECT_EQ(ReadUserArea(chip, bytes, sizeof bytes, &got, why), FT_IO_ERROR);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(WriteUserArea(chip, bytes, sizeof bytes, why), FT_IO_ERROR);
    FT_PROGRAM_DATA r = UnitRecord(description, serial);
    EXPECT_EQ(ProgramChip(chip, r, why), FT_IO_ERROR);
    chip.fail_eeprom_reads = false;
    chip.fail_eeprom_writes = true;
    EXPECT_EQ(WriteUserArea(chip, reinterpret_cast<const uint8_t*>("Studio"), 6, why), FT_IO_ERROR);
    EXPECT_EQ(chip.write_endings, 1u);  // the set-up is restored after a failed write too
}

TEST_F(EepromFixture, TheUserAreaHoldsACustomNameWithTheChecksumKeptRight) {
    FT_PROGRAM_DATA r = UnitRecord(description, serial);
    ASSERT_EQ(ProgramChip(chip, r, why), FT_OK);
    uint8_t name[17] = "Studio A";
    ASSERT_EQ(WriteUserArea(chip, name, 17, why), FT_OK) << why;
    EXPECT_TRUE(ChecksumValid(chip.Image()));
    uint8_t read[16] = {};
    DWORD got = 0;
    ASSERT_EQ(ReadUserArea(chip, read, 16, &got, why), FT_OK) << why;
    EXPECT_EQ(got, 16u);
    EXPECT_EQ(std::memcmp(read, name, 16), 0);
    EXPECT_EQ(StringsOf(chip.Image())->serial, "ZNA00001");  // the strings before it are untouched
    EXPECT_EQ(chip.Image()[0x5E], 'S');

    // Cleared again, as a reprogrammed unit's name is.
    uint8_t cleared[17] = {};
    ASSERT_EQ(WriteUserArea(chip, cleared, 17, why), FT_OK);
    ASSERT_EQ(ReadUserArea(chip, read, 16, &got, why), FT_OK);
    EXPECT_EQ(read[0], 0);
}

// Each refusal leaves the chip's EEPROM exactly as it was.
TEST_F(EepromFixture, RefusalsLeaveTheEepromAsItWas) {
    std::string long_description(60, 'D');
    struct Case {
        const char* name;
        std::function<void(FakeChip&)> prepare;
        std::function<FT_STATUS(FakeChip&, std::string&)> call;
        FT_STATUS status;
    };
    auto program = [&](std::function<void(FT_PROGRAM_DATA&)> tweak) {
        return [&, tweak](FakeChip& c, std::string& w) {
            FT_PROGRAM_DATA r = UnitRecord(description, serial);
            tweak(r);
            return ProgramChip(c, r, w);
        };
    };
    auto none = [](FakeChip&) {};
    const Case cases[] = {
        {"wrong signature", none, program([](FT_PROGRAM_DATA& r) { r.Signature2 = 0; }), FT_INVALID_PARAMETER},
        {"no serial", none, program([](FT_PROGRAM_DATA& r) { r.SerialNumber = nullptr; }), FT_INVALID_PARAMETER},
        {"strings too long", none,
         program([&](FT_PROGRAM_DATA& r) { r.Description = long_description.data(); }), FT_INVALID_PARAMETER},
        {"image with a wrong checksum", [](FakeChip& c) { c.eeprom[5] ^= 1; }, program([](FT_PROGRAM_DATA&) {}),
         FT_EEPROM_READ_FAILED},
        {"unreadable EEPROM", [](FakeChip& c) { c.fail_eeprom_reads = true; }, program([](FT_PROGRAM_DATA&) {}),
         FT_IO_ERROR},
        {"user area write longer than the area", none,
         [](FakeChip& c, std::string& w) {
             uint8_t bytes[43] = {'x'};
             return WriteUserArea(c, bytes, sizeof bytes, w);
         },
         FT_INVALID_PARAMETER},
        {"user area of a blank EEPROM",
         [](FakeChip& c) {
             EepromImage blank;
             blank.fill(0xFF);
             SetChecksum(blank);
             c.Load(blank);
         },
         [](FakeChip& c, std::string& w) {
             uint8_t bytes[17] = {};
             return WriteUserArea(c, bytes, sizeof bytes, w);
         },
         FT_EEPROM_WRITE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChip fresh;
        fresh.Load(FactoryImage());
        c.prepare(fresh);
        const auto before = fresh.eeprom;
        std::string w;
        EXPECT_EQ(c.call(fresh, w), c.status);
        EXPECT_FALSE(w.empty());
        EXPECT_EQ(fresh.eeprom, before);
        EXPECT_EQ(fresh.eeprom_word_writes, 0u);
    }
}

TEST_F(EepromFixture, AWordThatDoesNotTakeItsValueFailsTheWrite) {
    chip.stuck_word = 0x02;  // the product id
    FT_PROGRAM_DATA r = UnitRecord(description, serial);
    EXPECT_EQ(ProgramChip(chip, r, why), FT_EEPROM_WRITE_FAILED);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(chip.write_endings, 1u);
}

}  // namespace
}  // namespace vantrel::ftdi::testing
