// The container layout as compiled into the program: firmware records and ROM tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/catalogue.h"
#include "firmware/rom_tables.h"

namespace vantrel {
namespace {

struct TellingRow {
    const char* image;
    uint32_t position;
    uint32_t size;
    uint32_t actual_position;
    uint32_t actual_size;
};

TEST(ContainerLayout, TellingRowsOfTheLayout) {
    const FIRMWARE_TYPE& rha = FIRMWARE_TABLE[0];
    const FIRMWARE_TYPE& uja = FIRMWARE_TABLE[19];
    const FIRMWARE_TYPE& uka = FIRMWARE_TABLE[20];
    ASSERT_STREQ(uja.code, "UJA");
    ASSERT_STREQ(uka.code, "UKA");
    const TellingRow rows[] = {
        {"FPGA image of RHA", 0, 2450657, rha.fpga_pos, rha.fpga_size},
        {"FPGA image of UJA", 77882205, 6561096, uja.fpga_pos, uja.fpga_size},
        {"MCU image of UJA", 84443301, 40068, uja.avr_pos, uja.avr_size},
        {"FPGA image of UKA", 84483369, 2427502, uka.fpga_pos, uka.fpga_size},
        {"MCU image of UKA", 86910871, 35959, uka.avr_pos, uka.avr_size},
        {"first ROM image (set 7, image 1)", 86946830, 30720, ROM_SET_7[0].pos, ROM_SET_7[0].len},
    };
    for (const TellingRow& r : rows) {
        EXPECT_EQ(r.actual_position, r.position) << r.image;
        EXPECT_EQ(r.actual_size, r.size) << r.image;
    }
}

TEST(ContainerLayout, FirmwareImagesBackToBackInRecordOrder) {
    uint32_t expected = 0;
    for (uint32_t r = 0; r < kFirmwareCount; ++r) {
        const FIRMWARE_TYPE& fw = FIRMWARE_TABLE[r];
        SCOPED_TRACE(std::string("record ") + std::to_string(r) + " " + fw.code);
        EXPECT_EQ(fw.fpga_pos, expected);
        expected += fw.fpga_size;
        EXPECT_LE(fw.fpga_size, fw.flash_size) << "the image must fit the device's image buffer";
        if (fw.avr_flash_size != 0) {
            EXPECT_EQ(fw.avr_pos, expected) << "the MCU image follows its FPGA image directly";
            expected += fw.avr_size;
            EXPECT_LE(fw.avr_size, fw.avr_flash_size);
        } else {
            EXPECT_EQ(fw.avr_pos, 0u);
            EXPECT_EQ(fw.avr_size, 0u);
        }
    }
    EXPECT_EQ(expected, 0x52EB40Eu);
    EXPECT_EQ(kFirmwareImagesEnd, 0x52EB40Eu);
}

TEST(ContainerLayout, McuImagesExactlyForTheRowsWithAnMcu) {
    for (const DEVICE_CODE_TYPE& row : DEVICE_CODE_TABLE) {
        ASSERT_LT(row.fw_index, kFirmwareCount) << row.code;
        const FIRMWARE_TYPE& fw = FIRMWARE_TABLE[row.fw_index];
        EXPECT_EQ(row.has_mcu, fw.avr_flash_size != 0) << row.code;
        if (row.has_mcu) {
            EXPECT_EQ(fw.avr_flash_size, 0x20000u) << row.code;
        }
    }
}

TEST(RomTables, SetsFollowEachOtherFromTheEndOfTheFirmwareImages) {
    uint32_t expected = kRomSectionStart;
    for (uint8_t set : {7, 8}) {
        for (const ROM_IMAGE_TYPE& image : RomSet(set)) {
            EXPECT_EQ(image.pos, expected)
                << "set " << int(set) << " at flash " << std::hex << image.flash_address;
            expected += image.len;
        }
    }
    EXPECT_EQ(expected, kContainerSize);
}

TEST(RomTables, FlashAddressesAndLengthsInProgrammingOrder) {
    struct Expect {
        uint32_t address, length;
    };
    const std::vector<Expect> set7 = {{0xA00000, 30720}, {0xA08000, 2048}, {0xA09000, 2048},
                                      {0xA0A000, 16384}, {0xA0E000, 2048}, {0xA0F000, 768},
                                      {0xA10000, 3072},  {0xA11000, 384}};
    const std::vector<Expect> set8 = {{0xA00000, 2048}, {0xA01000, 3072}};
    for (auto [set, want] : {std::pair{uint8_t{7}, set7}, std::pair{uint8_t{8}, set8}}) {
        std::span<const ROM_IMAGE_TYPE> images = RomSet(set);
        ASSERT_EQ(images.size(), want.size()) << "set " << int(set);
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i].flash_address, want[i].address) << "set " << int(set) << " image " << i + 1;
            EXPECT_EQ(images[i].len, want[i].length) << "set " << int(set) << " image " << i + 1;
            EXPECT_EQ(images[i].flash_address % 4096, 0u) << "every image starts on a flash sector";
            if (i > 0) {
                EXPECT_GE(images[i].flash_address, images[i - 1].flash_address + images[i - 1].len)
                    << "images must not overlap in the flash";
            }
        }
    }
    EXPECT_EQ(RomSetLongest(7), 30720u);
    EXPECT_EQ(RomSetLongest(8), 3072u);
}

TEST(RomTables, OnlySetsSevenAndEightAndTheirCarriers) {
    for (uint8_t n : {0, 1, 6, 9, 255}) {
        EXPECT_TRUE(RomSet(n).empty()) << int(n);
        EXPECT_EQ(RomSetLongest(n), 0u) << int(n);
    }
    // A type that carries a ROM set keeps its FPGA image below the ROM images and the ROMs inside its flash.
    for (const FIRMWARE_TYPE& fw : FIRMWARE_TABLE) {
        for (const ROM_IMAGE_TYPE& image : RomSet(fw.rom_num)) {
            EXPECT_LE(fw.fpga_size, image.flash_address) << fw.code;
            EXPECT_LE(image.flash_address + image.len, fw.flash_size) << fw.code;
        }
    }
    EXPECT_EQ(FIRMWARE_TABLE[17].rom_num, 7);  // YRA
    EXPECT_EQ(FIRMWARE_TABLE[18].rom_num, 0);  // YRB, its sister type, carries none
}

}  // namespace
}  // namespace vantrel
