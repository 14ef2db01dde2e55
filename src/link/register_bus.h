// The FPGA register bus over the bit-bang port: two-wire (clock D6, data D3) or four-line (clock D1,
// select D2, data nibble on D6, D3, D0, D4), the frames staged by the pure functions of link/staging.h.
// A transfer runs on the unit opened with the bus's mask and preset, and closes it.
#pragma once

#include <cstdint>
#include <vector>

#include "link/bitbang_port.h"
#include "link/clock.h"

namespace vantrel {

class RegisterBus {
  public:
    static constexpr uint32_t kBaud = 3000000;

    RegisterBus(BitBangPort& port, Clock& clock) : port_(port), clock_(clock) {}

    // The direction mask and preset level a unit is opened with for a transfer on its bus.
    static uint8_t Mask(bool four_line);
    static uint8_t Preset(bool four_line);

    // Reads `num_bytes` from `address` of the open unit into `buff` and closes the unit: false when a
    // step failed (the port is cycled and closed) or the close did not go through.
    bool Read(bool four_line, uint8_t* buff, uint32_t address, uint32_t num_bytes);
    // Writes `num_bytes` of `buff` at `address` and closes the unit.
    bool Write(bool four_line, const uint8_t* buff, uint32_t address, uint32_t num_bytes);

  private:
    bool ReadFourLine(uint8_t* buff, uint32_t address, uint32_t num_bytes);
    bool ReadTwoWire(uint8_t* buff, uint32_t address, uint32_t num_bytes);
    // Sends `command`, waits for its samples, turns the bus round (drain, 50 ms), switches the direction
    // mask to `sample_mask` and sends `clocks`, reading `count` samples. False at the first step that
    // fails; the caller closes the unit.
    bool CommandThenSamples(const std::vector<uint8_t>& command, uint8_t sample_mask,
                            const std::vector<uint8_t>& clocks, uint32_t count);

    BitBangPort& port_;
    Clock& clock_;
    std::vector<uint8_t> samples_;
};

}  // namespace vantrel
