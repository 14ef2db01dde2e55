// Device link: the MCU behind the bridge.
//
// The MCU is reached over the same pins as the serial flash with its serial programming instructions
// (four bytes each, SPI mode 0): D4 MOSI, D1 SCK, D0 MISO, D5 low holding the MCU in reset, which
// enables programming. The fuse check runs at 10,000 baud, the program upload at 1,000,000 baud, one USB
// write per 256-byte page; blank pages are skipped.
#include <algorithm>
#include <cstring>

#include "firmware/catalogue.h"
#include "firmware/image_readers.h"
#include "link/staging_avr.h"
#include "link/tusb.h"

namespace vantrel {

namespace {

constexpr uint32_t kAvrOpenBaud = 10000;
constexpr uint32_t kAvrUploadBaud = 1000000;
constexpr uint8_t kAvrMaskSpi = 0xB2, kAvrMaskQpi = 0x32;
constexpr uint8_t kAvrPresetSpi = 0x24, kAvrPresetQpi = 0x20;
constexpr uint8_t kResetReleased = 0x20, kResetAsserted = 0x00;
constexpr uint8_t kMosi = 0x10, kSck = 0x02;

constexpr int kProgrammingEnableAttempts = 6;
constexpr int kFuseCheckPasses = 5;
constexpr int kReadyPolls = 100;
constexpr int kSerialPasses = 5;
constexpr uint32_t kSerialBytes = 9;

constexpr uint8_t kLowFuse = 0xAF, kHighFuse = 0x11;

// Instructions.
constexpr uint8_t kProgrammingEnable[] = {0xAC, 0x53, 0x00, 0x00};
constexpr uint8_t kChipErase[] = {0xAC, 0x80, 0x00, 0x00};
constexpr uint8_t kPollReady[] = {0xF0, 0x00, 0x00};
constexpr uint8_t kReadLowFuse[] = {0x50, 0x00, 0x00};
constexpr uint8_t kReadHighFuse[] = {0x58, 0x08, 0x00};
constexpr uint8_t kWriteLowFuse[] = {0xAC, 0xA0, 0x00};
constexpr uint8_t kWriteHighFuse[] = {0xAC, 0xA8, 0x00};
constexpr uint8_t kReadEeprom = 0xA0, kWriteEeprom = 0xC0;

}  // namespace

bool TUSB::AVR_BUFF_ADD_SB(uint8_t b) {
    if (buffer_pos + 16 > kStagingBufferSize) return false;
    for (int bit = 7; bit >= 0; --bit) {
        uint8_t d = (b >> bit) & 1 ? kMosi : 0x00;
        buffer[buffer_pos++] = d;
        buffer[buffer_pos++] = d | kSck;
    }
    return true;
}

bool TUSB::AvrStageInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    return BUFF_ADD(0x00) && AVR_BUFF_ADD_SB(b1) && AVR_BUFF_ADD_SB(b2) && AVR_BUFF_ADD_SB(b3) &&
           AVR_BUFF_ADD_SB(b4) && BUFF_ADD_N(0x00, 2);
}

bool TUSB::AVR_PE() {
    return WithUnitAbandonedOnError([&]() -> bool {
        if (!USB_DRAIN()) return false;
        for (int attempt = 0; attempt < kProgrammingEnableAttempts; ++attempt) {
            // A reset pulse puts the MCU's serial interface back in step.
            if (!PINS_WRITE(kResetReleased)) return false;
            Sleep(100);
            if (!PINS_WRITE(kResetAsserted)) return false;
            Sleep(100);
            const uint8_t* pe = kProgrammingEnable;
            if (!AvrStageInstruction(pe[0], pe[1], pe[2], pe[3]) || !BUFF_FLUSH() ||
                !ReadSamples(flash_samples_, staging::avr::kInstructionBytes))
                return false;
            if (staging::DecodeAvrByte(flash_samples_.data(), staging::avr::kEchoFirstSample) == pe[1])
                return true;
        }
        return false;
    });
}

bool TUSB::AVR_REG_READ(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t& b4) {
    return WithUnitAbandonedOnError([&]() -> bool {
        if (!USB_DRAIN()) return false;
        if (!AvrStageInstruction(b1, b2, b3, 0x00) || !BUFF_FLUSH() ||
            !ReadSamples(flash_samples_, staging::avr::kInstructionBytes))
            return false;
        b4 = staging::DecodeAvrByte(flash_samples_.data(), staging::avr::kReplyFirstSample);
        return true;
    });
}

bool TUSB::AvrWaitReady() {
    for (int poll = 0; poll < kReadyPolls; ++poll) {
        uint8_t reply = 0;
        if (!AVR_REG_READ(kPollReady[0], kPollReady[1], kPollReady[2], reply)) return false;
        if (!(reply & 0x01)) return true;
    }
    return false;
}

bool TUSB::AVR_REG_WRITE(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    return WithUnitAbandonedOnError([&]() -> bool {
        if (!USB_DRAIN()) return false;
        if (!AvrStageInstruction(b1, b2, b3, b4) || !BUFF_FLUSH()) return false;
        return AvrWaitReady();
    });
}

bool TUSB::AVR_FLASH_PAGE_WRITE(const uint8_t* page, uint8_t a7_0, uint8_t b7) {
    return WithUnitAbandonedOnError([&]() -> bool {
        if (!USB_DRAIN()) return false;
        bool staged = BUFF_ADD(0x00);
        for (uint32_t w = 0; staged && w < staging::avr::kPageBytes / 2; ++w) {
            staged = AVR_BUFF_ADD_SB(0x40) && AVR_BUFF_ADD_SB(0x00) && AVR_BUFF_ADD_SB(uint8_t(w)) &&
                     AVR_BUFF_ADD_SB(page[2 * w]) && AVR_BUFF_ADD_SB(0x48) && AVR_BUFF_ADD_SB(0x00) &&
                     AVR_BUFF_ADD_SB(uint8_t(w)) && AVR_BUFF_ADD_SB(page[2 * w + 1]);
        }
        staged = staged && AVR_BUFF_ADD_SB(0x4C) && AVR_BUFF_ADD_SB(a7_0) && AVR_BUFF_ADD_SB(b7) &&
                 AVR_BUFF_ADD_SB(0x00) && BUFF_ADD_N(0x00, 2);
        if (!staged || !BUFF_FLUSH()) return false;
        return AvrWaitReady();
    });
}

uint8_t TUSB::USB_AVR_PROGRAM(bool program_from_hex, uint32_t index) {
    return WithUnitAbandonedOnError([&]() -> uint8_t {
        std::optional<uint32_t> row = FindDeviceRowForSerial(DevInfo[index].Serial);
        if (!row || !DEVICE_CODE_TABLE[*row].has_mcu) return PROGRAM_NOT_APPLICABLE;
        const FIRMWARE_TYPE& fw = FirmwareOfRow(*row);

        std::optional<std::vector<uint8_t>> image = NewImageBuffer(fw.avr_flash_size);
        if (!image) return PROGRAM_FAILED;
        if (program_from_hex) {
            uint32_t size = 0;
            if (!ReadImageFile(fw.avr_path, ImageFileKind::kHex, *image, size)) return PROGRAM_FAILED;
        } else if (!ReadFromContainer(fw.avr_pos, fw.avr_size, *image)) {
            return PROGRAM_FAILED;
        }

        bool qpi = DevInfo[index].QPI_PRESENT;
        uint8_t preset = qpi ? kAvrPresetQpi : kAvrPresetSpi;
        if (!USB_OPEN_BITBANG(index, qpi ? kAvrMaskQpi : kAvrMaskSpi, kAvrOpenBaud, preset))
            return PROGRAM_FAILED;

        // Fuses: a pass that had to write one is followed by another that reads them again.
        bool fusesRight = false;
        for (int pass = 0; pass < kFuseCheckPasses && !fusesRight; ++pass) {
            uint8_t low = 0, high = 0;
            if (!AVR_PE() || !AVR_REG_READ(kReadLowFuse[0], kReadLowFuse[1], kReadLowFuse[2], low) ||
                !AVR_REG_READ(kReadHighFuse[0], kReadHighFuse[1], kReadHighFuse[2], high))
                return USB_CYCLE_CLOSE(), PROGRAM_FAILED;
            bool wrote = false;
            if (low != kLowFuse) {
                if (!AVR_REG_WRITE(kWriteLowFuse[0], kWriteLowFuse[1], kWriteLowFuse[2], kLowFuse))
                    return USB_CYCLE_CLOSE(), PROGRAM_FAILED;
                wrote = true;
            }
            if (high != kHighFuse) {
                if (!AVR_REG_WRITE(kWriteHighFuse[0], kWriteHighFuse[1], kWriteHighFuse[2], kHighFuse))
                    return USB_CYCLE_CLOSE(), PROGRAM_FAILED;
                wrote = true;
            }
            fusesRight = !wrote;
        }
        if (!fusesRight) return USB_CYCLE_CLOSE(), PROGRAM_FAILED;

        if (lib_.FT_SetBaudRate(ftHandle, kAvrUploadBaud) != FT_OK) return USB_CYCLE_CLOSE(), PROGRAM_FAILED;
        if (!AVR_REG_WRITE(kChipErase[0], kChipErase[1], kChipErase[2], kChipErase[3]))
            return USB_CYCLE_CLOSE(), PROGRAM_FAILED;

        uint32_t pages = fw.avr_flash_size / staging::avr::kPageBytes;
        StatusBarInit(0, float(pages - 1), false);
        StatusBarVal(0, false);
        StatusMessage("Programming MCU " + SerialText(DevInfo[index].Serial), true);
        for (uint32_t p = 0; p < pages; ++p) {
            const uint8_t* page = image->data() + size_t{p} * staging::avr::kPageBytes;
            bool blank =
                std::all_of(page, page + staging::avr::kPageBytes, [](uint8_t b) { return b == 0xFF; });
            // A page that did not go in leaves the MCU with a broken program: that is a failure, not a
            // success to report.
            if (!blank && !AVR_FLASH_PAGE_WRITE(page, uint8_t(p / 2), p % 2 ? 0x80 : 0x00)) {
                StatusBarOff(true);
                return USB_CYCLE_CLOSE(), PROGRAM_FAILED;
            }
            StatusBarInc(1, true);
        }

        // All pins inputs: the MCU leaves reset and starts its new program.
        if (!SetMask(0x00) || !PINS_WRITE(preset)) {
            StatusBarOff(true);
            return USB_CYCLE_CLOSE(), PROGRAM_FAILED;
        }
        Sleep(500);
        USB_CLOSE();
        StatusBarOff(true);
        return PROGRAM_DONE;
    });
}

uint8_t TUSB::USB_AVR_PROGRAM_SERIAL(const char* DeviceSerialNumber, const uint8_t* SerialNumber) {
    return WithUnitAbandonedOnError([&]() -> uint8_t {
        int8_t version = -1;
        bool qpi = false;
        USB_Examine_Serial(DeviceSerialNumber, version, qpi);
        if (version != 2 && version != 4 && version != 6) return PROGRAM_NOT_APPLICABLE;
        DeviceVersion = static_cast<uint8_t>(version);
        QPI_PRESENT = qpi;
        uint8_t preset = qpi ? kAvrPresetQpi : kAvrPresetSpi;
        if (!USB_OPEN_BITBANG_SERIAL(DeviceSerialNumber, qpi ? kAvrMaskQpi : kAvrMaskSpi, kAvrOpenBaud,
                                     preset))
            return PROGRAM_FAILED;
        if (!AVR_PE()) return USB_CLOSE(), PROGRAM_FAILED;

        bool confirmed = false;
        for (int pass = 0; pass < kSerialPasses && !confirmed; ++pass) {
            bool same = true;
            for (uint32_t a = 0; a < kSerialBytes; ++a) {
                uint8_t stored = 0;
                if (!AVR_REG_READ(kReadEeprom, 0x00, uint8_t(a), stored) || stored != SerialNumber[a])
                    same = false;
            }
            if (same) {
                confirmed = true;
                break;
            }
            // What is written is confirmed by the next pass's read, so the writes' own results are not
            // needed; after the last pass nothing reads them back and the serial stays unconfirmed.
            for (uint32_t a = 0; a < kSerialBytes; ++a)
                AVR_REG_WRITE(kWriteEeprom, 0x00, uint8_t(a), SerialNumber[a]);
        }

        if (!ReleasePinsAndClose(preset, 500)) return PROGRAM_FAILED;
        return confirmed ? PROGRAM_DONE : PROGRAM_FAILED;
    });
}

}  // namespace vantrel
