#include "emulator/pin_bus.h"

#include <algorithm>

namespace vantrel::emu {

void PinBus::Attach(std::shared_ptr<PinComponent> part) {
    parts_.push_back(std::move(part));
}

void PinBus::Detach(const std::shared_ptr<PinComponent>& part) {
    parts_.erase(std::remove(parts_.begin(), parts_.end(), part), parts_.end());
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

uint8_t PinBus::SampleThenDrive(uint8_t mask, uint8_t levels, uint64_t now_us) {
    for (const auto& p : parts_) p->OnTime(now_us);
    Settle(now_us);
    uint8_t sample = levels_;
    // The same byte again (the idles between commands) leaves the settled levels as they are.
    if (mask == bridge_mask_ && levels == bridge_levels_) return sample;
    bridge_mask_ = mask;
    bridge_levels_ = levels;
    Settle(now_us);
    return sample;
}

uint8_t PinBus::Levels(uint64_t now_us) {
    for (const auto& p : parts_) p->OnTime(now_us);
    Settle(now_us);
    return levels_;
}

}  // namespace vantrel::emu
