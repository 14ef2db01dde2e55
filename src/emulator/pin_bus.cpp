#include "emulator/pin_bus.h"

#include <algorithm>

namespace vantrel::emu {

void PinBus::Attach(std::shared_ptr<PinComponent> part) {
    parts_.push_back(std::move(part));
}

void PinBus::Detach(const std::shared_ptr<PinComponent>& part) {
    parts_.erase(std::remove(parts_.begin(), parts_.end(), part), parts_.end());
}

uint8_t PinBus::Resolve() const {
    uint8_t driven_by_parts = 0;
    uint8_t part_levels = 0xFF;  // wired-AND among parts
    for (const auto& p : parts_) {
        uint8_t m = p->DriveMask();
        driven_by_parts |= m;
        part_levels &= uint8_t(~m | p->DriveLevels());
    }
    uint8_t floating = uint8_t(~bridge_mask_ & ~driven_by_parts);
    return uint8_t((bridge_levels_ & bridge_mask_) | (part_levels & driven_by_parts & ~bridge_mask_) |
                   (pull_ups_ & floating));
}

void PinBus::Settle(uint64_t now_us) {
    // Eight rounds are far more than any real chain of reactions on this board needs.
    constexpr int kMaxRounds = 8;
    uint8_t before = levels_;
    uint8_t after = Resolve();
    int round = 0;
    while (after != before) {
        if (++round > kMaxRounds) {
            ++oscillations_;
            break;
        }
        for (const auto& p : parts_) p->OnPins(before, after, now_us);
        before = after;
        after = Resolve();
    }
    levels_ = after;
}

void PinBus::DriveFromBridge(uint8_t mask, uint8_t levels, uint64_t now_us) {
    for (const auto& p : parts_) p->OnTime(now_us);
    bridge_mask_ = mask;
    bridge_levels_ = levels;
    Settle(now_us);
}

uint8_t PinBus::Levels(uint64_t now_us) {
    for (const auto& p : parts_) p->OnTime(now_us);
    Settle(now_us);
    return levels_;
}

}  // namespace vantrel::emu
