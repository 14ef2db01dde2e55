#include "emulator/parts/serial_flash.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "emulator/state_file.h"

namespace vantrel::emu {

namespace {

constexpr uint8_t kIo1 = pins::flash::kIo1;
constexpr uint8_t kClock = pins::flash::kClock;
constexpr uint8_t kSelect = pins::flash::kSelect;
constexpr uint8_t kIo0 = pins::flash::kIo0;
constexpr uint8_t kQuadPins = pins::kNibbleLines;  // IO3, IO2, IO1, IO0

constexpr uint32_t kSectorSize = 4096;
constexpr uint32_t kPageSize = 256;
constexpr uint8_t kQuadEnable = 0x40;

constexpr const char* kMemoryFile = "flash.bin";
constexpr const char* kStatusFile = "flash-status.bin";

}  // namespace

SerialFlash::SerialFlash(const SerialFlashConfig& config) : config_(config), mask_(config.size - 1) {
    if (config.size == 0 || (config.size & (config.size - 1)) != 0)
        throw std::invalid_argument("serial flash size must be a power of two");
    if (config.quad_enable) status_nv_ = kQuadEnable;
}

// ---------------------------------------------------------------------------------------------------
// Pins

void SerialFlash::OnTime(uint64_t now_us) {
    last_us_ = now_us;
    if (busy_ && !stuck_busy_ && now_us >= busy_until_us_) Finish(now_us);
}

void SerialFlash::OnPins(uint8_t before, uint8_t after, uint64_t now_us) {
    // Most pin bytes of a long program are idles with select high: nothing to do.
    if (!selected_ && (after & kSelect)) return;
    last_us_ = now_us;
    if (busy_ && !stuck_busy_ && now_us >= busy_until_us_) Finish(now_us);
    bool selected = !(after & kSelect) && Connected(after, now_us);
    if (!selected) {
        if (selected_) Deselect(now_us);
        return;
    }
    if (!selected_) {
        Select(now_us);
        return;
    }
    bool clockBefore = before & kClock, clockAfter = after & kClock;
    if (!clockBefore && clockAfter) {
        ClockIn(after, now_us);
    } else if (clockBefore && !clockAfter) {
        ClockOut();
    }
}

void SerialFlash::Select(uint64_t now_us) {
    selected_ = true;
    phase_ = Phase::Opcode;
    shift_ = 0;
    in_ = 0;
    address_ = 0;
    address_bytes_ = 0;
    dummy_bytes_ = 0;
    data_bytes_ = 0;
    reading_status_ = false;
    out_bits_ = 8;
    out_bytes_ = 0;
    page_.fill(0xFF);
    drive_mask_ = 0;
    drive_levels_ = 0;
}

void SerialFlash::Deselect(uint64_t now_us) {
    selected_ = false;
    drive_mask_ = 0;
    drive_levels_ = 0;
    switch (phase_) {
        case Phase::Data:
            Execute(now_us);
            break;
        case Phase::Output:
            Record(true, now_us);
            break;
        case Phase::Address:
        case Phase::Dummy:
        case Phase::Ignore:
            Record(false, now_us);
            break;
        case Phase::Opcode:
        case Phase::Idle:
            break;  // no whole opcode: nothing was sent
    }
    phase_ = Phase::Idle;
}

void SerialFlash::ClockIn(uint8_t levels, uint64_t now_us) {
    if (phase_ == Phase::Output || phase_ == Phase::Ignore || phase_ == Phase::Idle) return;
    if (qpi_) {
        in_ = uint8_t(in_ << 4 | pins::PinsNibble(levels));
        shift_ += 4;
    } else {
        in_ = uint8_t(in_ << 1 | ((levels & kIo0) ? 1 : 0));
        shift_ += 1;
    }
    if (shift_ == 8) {
        shift_ = 0;
        ByteIn(in_, now_us);
        in_ = 0;
    }
}

void SerialFlash::ClockOut() {
    if (phase_ != Phase::Output) return;
    if (out_bits_ >= 8) {
        out_ = NextOutputByte();
        out_bits_ = 0;
    }
    if (qpi_) {
        drive_mask_ = kQuadPins;
        drive_levels_ = pins::NibblePins(uint8_t(out_ >> (4 - out_bits_)) & 0x0F);
        out_bits_ += 4;
    } else {
        drive_mask_ = kIo1;
        drive_levels_ = (out_ >> (7 - out_bits_)) & 1 ? kIo1 : 0;
        out_bits_ += 1;
    }
}

uint8_t SerialFlash::NextOutputByte() {
    ++out_bytes_;
    if (reading_status_) return Status();
    Build();
    uint8_t b = memory_[read_address_];
    read_address_ = (read_address_ + 1) & mask_;
    return b;
}

// ---------------------------------------------------------------------------------------------------
// Commands

void SerialFlash::ByteIn(uint8_t b, uint64_t now_us) {
    switch (phase_) {
        case Phase::Opcode:
            opcode_ = b;
            if (busy_ && b != 0x05) {
                phase_ = Phase::Ignore;
                return;
            }
            switch (b) {
                case 0x05:
                    reading_status_ = true;
                    StartOutput();
                    return;
                case 0x03:
                    phase_ = qpi_ ? Phase::Ignore : Phase::Address;
                    return;
                case 0x0B:
                case 0x02:
                case 0xD7:
                case 0x20:
                case 0xD8:
                    phase_ = Phase::Address;
                    return;
                case 0x01:
                case 0x06:
                case 0x04:
                case 0xC7:
                case 0x60:
                case 0x35:
                case 0xF5:
                    phase_ = Phase::Data;
                    return;
                default:
                    phase_ = Phase::Ignore;
                    return;
            }
        case Phase::Address:
            address_ = (address_ << 8 | b) & 0xFFFFFF;
            if (++address_bytes_ == 3) AfterAddress();
            return;
        case Phase::Dummy:
            if (--dummy_bytes_ == 0) StartOutput();
            return;
        case Phase::Data:
            if (opcode_ == 0x02) page_[(address_ + data_bytes_) & (kPageSize - 1)] = b;
            if (opcode_ == 0x01 && data_bytes_ == 0) write_status_ = b;
            ++data_bytes_;
            return;
        default:
            return;
    }
}

void SerialFlash::AfterAddress() {
    switch (opcode_) {
        case 0x03:
            read_address_ = address_ & mask_;
            StartOutput();
            return;
        case 0x0B:
            read_address_ = address_ & mask_;
            phase_ = Phase::Dummy;
            dummy_bytes_ = qpi_ ? 3 : 1;  // six clocks in QPI, eight in SPI
            return;
        default:
            phase_ = Phase::Data;
            return;
    }
}

void SerialFlash::StartOutput() {
    phase_ = Phase::Output;
    out_bits_ = 8;  // the first falling edge fetches the first byte
}

void SerialFlash::Execute(uint64_t now_us) {
    bool ok = false;
    bool whole = shift_ == 0;  // select rose on a byte boundary
    switch (opcode_) {
        case 0x06:
            ok = whole && data_bytes_ == 0;
            if (ok) wel_ = true;
            break;
        case 0x04:
            ok = whole && data_bytes_ == 0;
            if (ok) wel_ = false;
            break;
        case 0x01:
            ok = whole && wel_ && data_bytes_ >= 1;
            if (ok) {
                // Writing the status register is quick enough to need no busy time here.
                status_nv_ = uint8_t(write_status_ & 0xFC);
                wel_ = false;
                ++changes_;
            }
            break;
        case 0x35:
            ok = whole && data_bytes_ == 0 && !qpi_ && QuadEnabled();
            if (ok) qpi_ = true;
            break;
        case 0xF5:
            ok = whole && data_bytes_ == 0 && qpi_;
            if (ok) qpi_ = false;
            break;
        case 0xC7:
        case 0x60:
            ok = whole && wel_ && data_bytes_ == 0;
            if (ok) {
                EraseRange(0, Size());
                StartOperation(now_us, config_.timing.chip_erase_us);
            }
            break;
        case 0xD7:
        case 0x20:
            ok = whole && wel_ && data_bytes_ == 0;
            if (ok) {
                EraseRange(address_ & mask_ & ~(kSectorSize - 1), kSectorSize);
                StartOperation(now_us, config_.timing.sector_erase_us);
            }
            break;
        case 0xD8:
            ok = whole && wel_ && data_bytes_ == 0;
            if (ok) {
                EraseRange(address_ & mask_ & ~(config_.block_size - 1), config_.block_size);
                StartOperation(now_us, config_.timing.block_erase_us);
            }
            break;
        case 0x02:
            ok = whole && wel_ && data_bytes_ > 0;
            if (ok) {
                Build();
                as_set_up_ = false;
                uint32_t base = address_ & mask_ & ~(kPageSize - 1);
                for (uint32_t i = 0; i < kPageSize; ++i) memory_[base + i] &= page_[i];
                for (auto it = stuck_bits_.lower_bound(base);
                     it != stuck_bits_.end() && it->first < base + kPageSize; ++it)
                    memory_[it->first] |= it->second;
                StartOperation(now_us, config_.timing.page_program_us);
            }
            break;
        default:
            break;
    }
    Record(ok, now_us);
}

void SerialFlash::StartOperation(uint64_t now_us, uint32_t duration_us) {
    busy_ = true;
    busy_until_us_ = now_us + duration_us;
    ++changes_;
}

void SerialFlash::Finish(uint64_t now_us) {
    busy_ = false;
    wel_ = false;
}

void SerialFlash::EraseRange(uint32_t start, uint32_t length) {
    Build();
    as_set_up_ = false;
    length = std::min(length, Size() - start);
    std::memset(memory_.data() + start, 0xFF, length);
}

void SerialFlash::Record(bool executed, uint64_t now_us) {
    if (!executed) ++ignored_;
    if (log_.size() >= log_limit_) return;
    FlashCommand c;
    c.opcode = opcode_;
    c.qpi = qpi_;
    c.executed = executed;
    c.address = address_;
    c.length = opcode_ == 0x02 ? data_bytes_ : phase_ == Phase::Output ? out_bytes_ : data_bytes_;
    c.at_us = now_us;
    // An exit from QPI mode was sent in QPI mode even though the flash is in SPI mode now.
    if (opcode_ == 0xF5 && executed) c.qpi = true;
    if (opcode_ == 0x35 && executed) c.qpi = false;
    log_.push_back(c);
}

// ---------------------------------------------------------------------------------------------------
// Inspection and persistence

uint8_t SerialFlash::Status() const {
    return uint8_t((status_nv_ & 0xFC) | (wel_ ? 0x02 : 0) | (busy_ ? 0x01 : 0));
}

void SerialFlash::SetQuadEnabled(bool on) {
    status_nv_ = on ? uint8_t(status_nv_ | kQuadEnable) : uint8_t(status_nv_ & ~kQuadEnable);
    ++changes_;
}

void SerialFlash::Build() const {
    if (!memory_.empty()) return;
    memory_.assign(config_.size, 0xFF);
    if (image_) {
        std::vector<uint8_t> image = image_();
        std::copy_n(image.begin(), std::min<size_t>(image.size(), memory_.size()), memory_.begin());
        image_ = nullptr;
    }
}

const std::vector<uint8_t>& SerialFlash::Memory() const {
    Build();
    return memory_;
}

void SerialFlash::Write(uint32_t address, const uint8_t* data, size_t n) {
    Build();
    for (size_t i = 0; i < n; ++i) memory_[(address + i) & mask_] = data[i];
    as_set_up_ = false;
    ++changes_;
}

void SerialFlash::Fill(uint8_t value) {
    Build();
    std::fill(memory_.begin(), memory_.end(), value);
    as_set_up_ = false;
    ++changes_;
}

void SerialFlash::SetImage(ImageBuilder build) {
    std::vector<uint8_t>().swap(memory_);
    image_ = std::move(build);
    as_set_up_ = true;
    ++changes_;
}

void SerialFlash::ReplaceImage(ImageBuilder build) {
    SetImage(std::move(build));
    as_set_up_ = false;
}

void SerialFlash::SaveState(const std::filesystem::path& dir) const {
    // The image is large; write it only when it changed since it was last saved to the same place, and
    // not at all while it holds what the set-up gives anyway.
    if (dir == saved_dir_ && changes_ == saved_version_ &&
        (as_set_up_ || std::filesystem::exists(dir / kMemoryFile)))
        return;
    std::filesystem::create_directories(dir);
    bool saved = true;
    if (as_set_up_) {
        // A memory file left from an earlier content would win over the set-up at the next load.
        std::error_code ec;
        std::filesystem::remove(dir / kMemoryFile, ec);
    } else {
        Build();
        saved &= WriteStateFile(dir / kMemoryFile, memory_);
    }
    const uint8_t status = status_nv_;
    saved &= WriteStateFile(dir / kStatusFile, std::span<const uint8_t>(&status, 1));
    // A save that failed is tried again at the next one.
    if (!saved) return;
    saved_dir_ = dir;
    saved_version_ = changes_;
}

void SerialFlash::LoadState(const std::filesystem::path& dir) {
    if (std::ifstream f(dir / kMemoryFile, std::ios::binary); f) {
        // A raw image of the whole memory; whatever a short file does not cover is erased.
        memory_.assign(config_.size, 0xFF);
        image_ = nullptr;
        f.read(reinterpret_cast<char*>(memory_.data()), std::streamsize(memory_.size()));
        as_set_up_ = false;
        ++changes_;
    }
    if (std::ifstream f(dir / kStatusFile, std::ios::binary); f) {
        char s = 0;
        // Only a real change counts: an unchanged flash keeps what is known of its content.
        if (f.read(&s, 1) && uint8_t(uint8_t(s) & 0xFC) != status_nv_) {
            status_nv_ = uint8_t(uint8_t(s) & 0xFC);
            ++changes_;
        }
    }
    saved_dir_ = dir;
    saved_version_ = changes_;
}

}  // namespace vantrel::emu
