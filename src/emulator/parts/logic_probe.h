// A logic analyser clipped onto the bridge pins: records the pin levels every time they change, in
// order, including the levels the board's parts drive (which the bridge's own record of the bytes it
// wrote does not show). For decoding captures with protocol decoders.
#pragma once

#include <cstdint>
#include <vector>

#include "emulator/pin_bus.h"

namespace vantrel::emu {

class LogicProbe : public PinComponent {
  public:
    explicit LogicProbe(size_t limit = size_t{64} << 20) : limit_(limit) {}

    void OnPins(uint8_t before, uint8_t after, uint64_t now_us) override {
        if (!armed_ || samples_.size() >= limit_) return;
        if (samples_.empty() || samples_.back() != after) samples_.push_back(after);
    }

    void Arm(bool on) { armed_ = on; }
    const std::vector<uint8_t>& Samples() const { return samples_; }
    void Clear() { samples_.clear(); }

  private:
    size_t limit_;
    bool armed_ = true;
    std::vector<uint8_t> samples_;
};

}  // namespace vantrel::emu
