#include "link/mcu_programmer.h"

#include <algorithm>

#include "link/pins.h"
#include "link/staging_avr.h"

namespace vantrel {

namespace {

constexpr uint32_t kAvrOpenBaud = 10000;
constexpr uint32_t kAvrUploadBaud = 1000000;
using pins::mcu::kResetAsserted;
using pins::mcu::kResetReleased;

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

uint8_t MaskOf(bool qpi) { return qpi ? pins::mcu::kMaskQpi : pins::mcu::kMaskSpi; }
uint8_t PresetOf(bool qpi) { return qpi ? pins::mcu::kPresetQpi : pins::mcu::kPresetSpi; }

}  // namespace

bool McuProgrammer::StageByte(uint8_t b) {
    uint8_t bits[16];
    for (int bit = 7, k = 0; bit >= 0; --bit) {
        const uint8_t d = (b >> bit) & 1 ? pins::mcu::kMosi : pins::mcu::kIdle;
        bits[k++] = d;
        bits[k++] = d | pins::mcu::kSck;
    }
    return port_.Stage(bits, sizeof bits);
}

bool McuProgrammer::StageInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    return port_.Stage(pins::mcu::kIdle) && StageByte(b1) && StageByte(b2) && StageByte(b3) && StageByte(b4) &&
           port_.StageRepeat(pins::mcu::kIdle, 2);
}

bool McuProgrammer::ProgrammingEnable() {
    if (!port_.Drain()) return false;
    for (int attempt = 0; attempt < kProgrammingEnableAttempts; ++attempt) {
        // A reset pulse puts the MCU's serial interface back in step.
        if (!port_.PinsWrite(kResetReleased)) return false;
        clock_.SleepMs(100);
        if (!port_.PinsWrite(kResetAsserted)) return false;
        clock_.SleepMs(100);
        const uint8_t* pe = kProgrammingEnable;
        if (!StageInstruction(pe[0], pe[1], pe[2], pe[3]) || !port_.Flush() ||
            !port_.ReadSamples(samples_, staging::avr::kInstructionBytes))
            return false;
        if (staging::DecodeAvrByte(samples_.data(), staging::avr::kEchoFirstSample) == pe[1]) return true;
    }
    return false;
}

bool McuProgrammer::Read(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t& b4) {
    if (!port_.Drain()) return false;
    if (!StageInstruction(b1, b2, b3, 0x00) || !port_.Flush() ||
        !port_.ReadSamples(samples_, staging::avr::kInstructionBytes))
        return false;
    b4 = staging::DecodeAvrByte(samples_.data(), staging::avr::kReplyFirstSample);
    return true;
}

bool McuProgrammer::WaitReady() {
    for (int poll = 0; poll < kReadyPolls; ++poll) {
        uint8_t reply = 0;
        if (!Read(kPollReady[0], kPollReady[1], kPollReady[2], reply)) return false;
        if (!(reply & 0x01)) return true;
    }
    return false;
}

bool McuProgrammer::Write(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    if (!port_.Drain()) return false;
    if (!StageInstruction(b1, b2, b3, b4) || !port_.Flush()) return false;
    return WaitReady();
}

bool McuProgrammer::WritePage(const uint8_t* page, uint8_t a7_0, uint8_t b7) {
    if (!port_.Drain()) return false;
    bool staged = port_.Stage(pins::mcu::kIdle);
    for (uint32_t w = 0; staged && w < staging::avr::kPageBytes / 2; ++w) {
        staged = StageByte(0x40) && StageByte(0x00) && StageByte(uint8_t(w)) && StageByte(page[2 * w]) &&
                 StageByte(0x48) && StageByte(0x00) && StageByte(uint8_t(w)) && StageByte(page[2 * w + 1]);
    }
    staged = staged && StageByte(0x4C) && StageByte(a7_0) && StageByte(b7) && StageByte(0x00) &&
             port_.StageRepeat(pins::mcu::kIdle, 2);
    if (!staged || !port_.Flush()) return false;
    return WaitReady();
}

bool McuProgrammer::Program(const char* serial, bool qpi, const std::vector<uint8_t>& image,
                            const std::string& serial_text) {
    const uint8_t preset = PresetOf(qpi);
    if (!port_.Open(serial, MaskOf(qpi), kAvrOpenBaud, preset)) return false;

    // Fuses: a pass that had to write one is followed by another that reads them again.
    bool fusesRight = false;
    for (int pass = 0; pass < kFuseCheckPasses && !fusesRight; ++pass) {
        uint8_t low = 0, high = 0;
        if (!ProgrammingEnable() || !Read(kReadLowFuse[0], kReadLowFuse[1], kReadLowFuse[2], low) ||
            !Read(kReadHighFuse[0], kReadHighFuse[1], kReadHighFuse[2], high))
            return port_.CycleClose(), false;
        bool wrote = false;
        if (low != kLowFuse) {
            if (!Write(kWriteLowFuse[0], kWriteLowFuse[1], kWriteLowFuse[2], kLowFuse))
                return port_.CycleClose(), false;
            wrote = true;
        }
        if (high != kHighFuse) {
            if (!Write(kWriteHighFuse[0], kWriteHighFuse[1], kWriteHighFuse[2], kHighFuse))
                return port_.CycleClose(), false;
            wrote = true;
        }
        fusesRight = !wrote;
    }
    if (!fusesRight) return port_.CycleClose(), false;

    if (!port_.SetBaud(kAvrUploadBaud)) return port_.CycleClose(), false;
    if (!Write(kChipErase[0], kChipErase[1], kChipErase[2], kChipErase[3])) return port_.CycleClose(), false;

    const uint32_t pages = uint32_t(image.size() / staging::avr::kPageBytes);
    progress_.Init(0, float(pages - 1), false);
    progress_.Val(0, false);
    progress_.Message("Programming MCU " + serial_text, true);
    for (uint32_t p = 0; p < pages; ++p) {
        const uint8_t* page = image.data() + size_t{p} * staging::avr::kPageBytes;
        const bool blank = std::all_of(page, page + staging::avr::kPageBytes, [](uint8_t b) { return b == 0xFF; });
        // A page that did not go in leaves the MCU with a broken program: that is a failure, not a
        // success to report.
        if (!blank && !WritePage(page, uint8_t(p / 2), p % 2 ? 0x80 : 0x00)) {
            progress_.Off(true);
            return port_.CycleClose(), false;
        }
        progress_.Inc(1, true);
    }

    // All pins inputs: the MCU leaves reset and starts its new program.
    if (!port_.SetMask(pins::kNone) || !port_.PinsWrite(preset)) {
        progress_.Off(true);
        return port_.CycleClose(), false;
    }
    clock_.SleepMs(500);
    port_.Close();
    progress_.Off(true);
    return true;
}

bool McuProgrammer::ProgramSerial(const char* serial, bool qpi, const uint8_t* serial_bytes) {
    const uint8_t preset = PresetOf(qpi);
    if (!port_.Open(serial, MaskOf(qpi), kAvrOpenBaud, preset)) return false;
    if (!ProgrammingEnable()) return port_.Close(), false;

    bool confirmed = false;
    for (int pass = 0; pass < kSerialPasses && !confirmed; ++pass) {
        bool same = true;
        for (uint32_t a = 0; a < kSerialBytes; ++a) {
            uint8_t stored = 0;
            if (!Read(kReadEeprom, 0x00, uint8_t(a), stored) || stored != serial_bytes[a]) same = false;
        }
        if (same) {
            confirmed = true;
            break;
        }
        // What is written is confirmed by the next pass's read, so the writes' own results are not
        // needed; after the last pass nothing reads them back and the serial stays unconfirmed.
        for (uint32_t a = 0; a < kSerialBytes; ++a) Write(kWriteEeprom, 0x00, uint8_t(a), serial_bytes[a]);
    }

    if (!port_.ReleaseAndClose(preset, 500)) return false;
    return confirmed;
}

}  // namespace vantrel
