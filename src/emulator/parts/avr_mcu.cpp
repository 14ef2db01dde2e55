#include "emulator/parts/avr_mcu.h"

#include <algorithm>
#include <fstream>

#include "emulator/state_file.h"

namespace vantrel::emu {

namespace {

constexpr uint8_t kMiso = pins::mcu::kMiso;
constexpr uint8_t kSck = pins::mcu::kSck;
constexpr uint8_t kMosi = pins::mcu::kMosi;
constexpr uint8_t kReset = pins::mcu::kReset;
constexpr uint8_t kEeSaveBit = 0x08;  // high fuse: 0 keeps the EEPROM through a chip erase

constexpr const char* kFlashFile = "mcu-flash.bin";
constexpr const char* kEepromFile = "mcu-eeprom.bin";
constexpr const char* kFusesFile = "mcu-fuses.bin";

uint8_t Byte(uint32_t instr, int n) {
    return uint8_t(instr >> (24 - 8 * n));
}  // n = 0..3

bool LoadFile(const std::filesystem::path& path, uint8_t* data, size_t n) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    f.read(reinterpret_cast<char*>(data), std::streamsize(n));
    return true;
}

}  // namespace

AvrMcu::AvrMcu(const AvrMcuConfig& config)
    : config_(config), flash_(config.flash_size, 0xFF), eeprom_(config.eeprom_size, 0xFF) {
    fuses_ = {config.low_fuse, config.high_fuse, config.extended_fuse, config.lock_bits};
    page_buffer_.fill(0xFF);
}

void AvrMcu::OnTime(uint64_t now_us) {
    if (busy_ && now_us >= busy_until_us_) busy_ = false;
}

void AvrMcu::EnterReset() {
    in_reset_ = true;
    programming_ = false;
    bits_ = 0;
    instr_ = 0;
    pipe_ = 0;
    drive_mask_ = 0;
    drive_levels_ = 0;
    ++reset_pulses_;
    muted_ = miss_pe_ != 0;
    if (miss_pe_ > 0) --miss_pe_;
}

void AvrMcu::LeaveReset() {
    in_reset_ = false;
    programming_ = false;
    drive_mask_ = 0;
    drive_levels_ = 0;
}

void AvrMcu::OnPins(uint8_t before, uint8_t after, uint64_t now_us) {
    bool reset = !(after & kReset);
    if (!reset) {
        if (in_reset_) LeaveReset();
        return;
    }
    if (!in_reset_) {
        EnterReset();
        return;
    }
    if (muted_ || !Connected(after)) return;
    bool sckBefore = before & kSck, sckAfter = after & kSck;
    if (!sckBefore && sckAfter) {
        uint8_t mosi = (after & kMosi) ? 1 : 0;
        pipe_ = uint8_t(pipe_ << 1 | mosi);
        instr_ = instr_ << 1 | mosi;
        ++bits_;
        if (bits_ == 24) {
            uint8_t reply = 0;
            if (Answer(instr_ << 8, now_us, reply)) pipe_ = reply;
        } else if (bits_ == 32) {
            Execute(instr_, now_us);
            bits_ = 0;
            instr_ = 0;
        }
    } else if (sckBefore && !sckAfter) {
        drive_mask_ = kMiso;
        drive_levels_ = (pipe_ & 0x80) ? kMiso : 0;
    }
}

bool AvrMcu::Answer(uint32_t instr, uint64_t now_us, uint8_t& reply) const {
    if (!programming_) return false;
    uint8_t b1 = Byte(instr, 0), b2 = Byte(instr, 1), b3 = Byte(instr, 2);
    if (b1 == 0xF0) {
        reply = BusyAt(now_us) ? 0x01 : 0x00;
        return true;
    }
    if (BusyAt(now_us)) return false;
    uint32_t word = uint32_t(b2) << 8 | b3;
    switch (b1) {
        case 0x50:
            reply = b2 == 0x08 ? fuses_[2] : fuses_[0];
            return true;
        case 0x58:
            reply = b2 == 0x08 ? fuses_[1] : fuses_[3];
            return true;
        case 0x30:
            reply = config_.signature[b3 % 3];
            return true;
        case 0x20:
            reply = flash_[(2 * word) % flash_.size()];
            return true;
        case 0x28:
            reply = flash_[(2 * word + 1) % flash_.size()];
            return true;
        case 0xA0:
            reply = eeprom_[word % eeprom_.size()];
            return true;
        default:
            return false;
    }
}

void AvrMcu::StartWrite(uint64_t now_us, uint32_t duration_us) {
    busy_ = true;
    busy_until_us_ = now_us + duration_us;
    ++changes_;
}

void AvrMcu::Execute(uint32_t instr, uint64_t now_us) {
    uint8_t b1 = Byte(instr, 0), b2 = Byte(instr, 1), b3 = Byte(instr, 2), b4 = Byte(instr, 3);
    if (b1 == 0xAC && b2 == 0x53) {
        programming_ = true;
    }
    if (!programming_) return;
    if (log_.size() < (1u << 20)) log_.push_back({b1, b2, b3, b4});
    if (b1 == 0xF0 || BusyAt(now_us)) return;
    uint32_t word = uint32_t(b2) << 8 | b3;
    switch (b1) {
        case 0xAC:
            if (b2 == 0x80) {
                std::fill(flash_.begin(), flash_.end(), 0xFF);
                if (fuses_[1] & kEeSaveBit) std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
                fuses_[3] = 0xFF;
                ++chip_erases_;
                StartWrite(now_us, config_.timing.chip_erase_us);
            } else if ((b2 == 0xA0 || b2 == 0xA8 || b2 == 0xA4) && !fuses_locked_) {
                fuses_[b2 == 0xA0 ? 0 : b2 == 0xA8 ? 1 : 2] = b4;
                ++fuse_writes_;
                StartWrite(now_us, config_.timing.fuse_write_us);
            }
            return;
        case 0x40:
            page_buffer_[(2 * b3) & 0xFF] = b4;
            return;
        case 0x48:
            page_buffer_[(2 * b3 + 1) & 0xFF] = b4;
            return;
        case 0x4C: {
            uint32_t base = (2 * (word & ~0x7Fu)) % flash_.size();
            for (uint32_t i = 0; i < page_buffer_.size(); ++i) flash_[base + i] &= page_buffer_[i];
            page_buffer_.fill(0xFF);
            ++page_writes_;
            StartWrite(now_us, config_.timing.page_write_us);
            return;
        }
        case 0xC0:
            eeprom_[word % eeprom_.size()] = b4;
            ++eeprom_writes_;
            StartWrite(now_us, config_.timing.eeprom_write_us);
            return;
        default:
            return;
    }
}

void AvrMcu::WriteFlash(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) flash_[(address + i) % flash_.size()] = bytes[i];
    ++changes_;
}

void AvrMcu::WriteEeprom(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) eeprom_[(address + i) % eeprom_.size()] = bytes[i];
    ++changes_;
}

void AvrMcu::SetFuses(uint8_t low, uint8_t high) {
    fuses_[0] = low;
    fuses_[1] = high;
    ++changes_;
}

void AvrMcu::SaveState(const std::filesystem::path& dir) const {
    if (dir == saved_dir_ && changes_ == saved_version_ && std::filesystem::exists(dir / kFlashFile)) return;
    std::filesystem::create_directories(dir);
    bool saved = WriteStateFile(dir / kFlashFile, flash_);
    saved &= WriteStateFile(dir / kEepromFile, eeprom_);
    saved &= WriteStateFile(dir / kFusesFile, fuses_);
    // A save that failed is tried again at the next one.
    if (!saved) return;
    saved_dir_ = dir;
    saved_version_ = changes_;
}

void AvrMcu::LoadState(const std::filesystem::path& dir) {
    bool any = LoadFile(dir / kFlashFile, flash_.data(), flash_.size());
    any |= LoadFile(dir / kEepromFile, eeprom_.data(), eeprom_.size());
    any |= LoadFile(dir / kFusesFile, fuses_.data(), fuses_.size());
    if (any) ++changes_;
    saved_dir_ = dir;
    saved_version_ = changes_;
}

}  // namespace vantrel::emu
