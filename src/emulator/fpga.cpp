#include "emulator/fpga.h"

namespace vantrel::emu {

namespace {
// Two-wire bus pins.
constexpr uint8_t kTwClock = pins::two_wire::kClock;
constexpr uint8_t kTwData = pins::two_wire::kData;
// Four-line bus pins.
constexpr uint8_t kQClock = pins::four_line::kClock;
constexpr uint8_t kQSelect = pins::four_line::kSelect;
constexpr uint8_t kQData = pins::kNibbleLines;
constexpr uint8_t kReset = pins::kFpgaReset;
constexpr uint8_t kFlashRoute = pins::kFlashRoute;

constexpr uint32_t kTwoWireAddressMask = 0x7FFF;
constexpr uint32_t kFourLineAddressMask = 0x7FFFFFFF;

}  // namespace

Fpga::Fpga(BusVariant bus, Family family, std::shared_ptr<ConfigurationSource> source, uint64_t load_time_us)
    : bus_(bus), registers_(family), source_(std::move(source)), load_time_us_(load_time_us) {}

void Fpga::PowerUp(uint64_t now_us) {
    load_start_us_ = now_us;
    Configure();
}

void Fpga::Configure() {
    std::optional<FirmwareVersion> v = source_ ? source_->Configure() : std::nullopt;
    if (v) {
        registers_.SetSignature(*v);
        state_ = FpgaState::Running;
    } else {
        state_ = FpgaState::Unconfigured;
    }
}

void Fpga::Release() {
    phase_ = Phase::Idle;
    drive_mask_ = 0;
    drive_levels_ = 0;
}

bool Fpga::FlashReleased(uint64_t now_us) const {
    return state_ != FpgaState::Running || registers_.FlashGranted(now_us);
}

void Fpga::OnTime(uint64_t now_us) {
    if (state_ == FpgaState::Loading && now_us >= load_start_us_ + load_time_us_) Configure();
}

void Fpga::OnPins(uint8_t before, uint8_t after, uint64_t now_us) {
    if (!(after & kReset)) {
        if (state_ != FpgaState::Reset) {
            state_ = FpgaState::Reset;
            Release();
        }
        return;
    }
    if (state_ == FpgaState::Reset) {
        state_ = FpgaState::Loading;
        load_start_us_ = now_us;
    }
    OnTime(now_us);
    if (state_ != FpgaState::Running) return;
    if (bus_ == BusVariant::TwoWire) TwoWire(before, after, now_us);
    if (bus_ == BusVariant::FourLine) FourLine(before, after, now_us);
}

void Fpga::PresentTwoWireBit(uint64_t now_us) {
    if (data_count_ == 0) read_byte_ = registers_.BusRead(address_, now_us);
    drive_mask_ = kTwData;
    drive_levels_ = (read_byte_ >> (7 - data_count_)) & 1 ? kTwData : 0;
}

void Fpga::TwoWire(uint8_t before, uint8_t after, uint64_t now_us) {
    if (after & kFlashRoute) {
        // The bridge pins lead to the serial flash now; whatever the FPGA was doing is cut off.
        if (phase_ != Phase::Idle || drive_mask_) Release();
        return;
    }
    // A change of D7 alone reconnects the bus; no clock edge is seen in that step.
    if (before & kFlashRoute) return;

    bool clock_before = before & kTwClock, clock_after = after & kTwClock;
    bool data_before = before & kTwData, data_after = after & kTwData;
    if (clock_before && clock_after && data_before != data_after) {
        Release();
        if (!data_after) {  // start condition
            phase_ = Phase::Command;
            shift_ = 0;
            word_ = 0;
            ++frames_;
        }
        return;
    }
    if (!clock_before && clock_after) {  // rising edge: the master's bit is valid
        switch (phase_) {
            case Phase::Command:
                word_ = (word_ << 1) | (data_after ? 1 : 0);
                if (++shift_ == 16) {
                    address_ = (word_ >> 1) & kTwoWireAddressMask;
                    phase_ = (word_ & 1) ? Phase::Read : Phase::Write;
                    data_count_ = 0;
                    data_ = 0;
                }
                break;
            case Phase::Write:
                data_ = (data_ << 1) | (data_after ? 1 : 0);
                if (++data_count_ == 8) {
                    registers_.BusWrite(address_, uint8_t(data_), now_us);
                    address_ = (address_ + 1) & kTwoWireAddressMask;
                    data_count_ = 0;
                    data_ = 0;
                }
                break;
            case Phase::Read:
                if (drive_mask_ && ++data_count_ == 8) {  // the master has taken the presented bit
                    data_count_ = 0;
                    address_ = (address_ + 1) & kTwoWireAddressMask;
                }
                break;
            case Phase::Idle:
                break;
        }
    } else if (clock_before && !clock_after && phase_ == Phase::Read) {
        PresentTwoWireBit(now_us);
    }
}

void Fpga::PresentNibble(uint64_t now_us) {
    if (data_count_ == 0) read_byte_ = registers_.BusRead(address_, now_us);
    uint8_t nibble = data_count_ == 0 ? uint8_t(read_byte_ >> 4) : uint8_t(read_byte_ & 0x0F);
    drive_mask_ = kQData;
    drive_levels_ = pins::NibblePins(nibble);
}

void Fpga::FourLine(uint8_t before, uint8_t after, uint64_t now_us) {
    bool selected = !(after & kQSelect);
    if (!selected) {
        if (phase_ != Phase::Idle || drive_mask_) Release();
        return;
    }
    if (before & kQSelect) {  // select fell: a new frame
        Release();
        phase_ = Phase::Command;
        shift_ = 0;
        word_ = 0;
        ++frames_;
        return;
    }
    bool clock_before = before & kQClock, clock_after = after & kQClock;
    if (!clock_before && clock_after) {
        uint8_t nibble = pins::PinsNibble(after);
        switch (phase_) {
            case Phase::Command:
                word_ = (word_ << 4) | nibble;
                if (++shift_ == 8) {
                    address_ = word_ & kFourLineAddressMask;
                    phase_ = (word_ & 0x80000000u) ? Phase::Read : Phase::Write;
                    data_count_ = 0;
                    data_ = 0;
                }
                break;
            case Phase::Write:
                data_ = (data_ << 4) | nibble;
                if (++data_count_ == 2) {
                    registers_.BusWrite(address_, uint8_t(data_), now_us);
                    address_ = (address_ + 1) & kFourLineAddressMask;
                    data_count_ = 0;
                    data_ = 0;
                }
                break;
            case Phase::Read:
                if (drive_mask_ && ++data_count_ == 2) {
                    data_count_ = 0;
                    address_ = (address_ + 1) & kFourLineAddressMask;
                }
                break;
            case Phase::Idle:
                break;
        }
    } else if (clock_before && !clock_after && phase_ == Phase::Read) {
        PresentNibble(now_us);
    }
}

}  // namespace vantrel::emu
