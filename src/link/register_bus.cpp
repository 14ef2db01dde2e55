#include "link/register_bus.h"

#include "link/pins.h"
#include "link/staging.h"

namespace vantrel {

namespace {

// Direction masks and preset levels of the two buses.
constexpr uint8_t kTwoWireMask = pins::two_wire::kMask, kTwoWirePreset = pins::two_wire::kPreset;
constexpr uint8_t kFourLineMask = pins::four_line::kMask, kFourLinePreset = pins::four_line::kPreset;
// Masks with the data lines released to the device (only the clock and select driven).
constexpr uint8_t kTwoWireDataReleased = pins::two_wire::kDataReleased;
constexpr uint8_t kFourLineDataReleased = pins::four_line::kDataReleased;

}  // namespace

uint8_t RegisterBus::Mask(bool four_line) { return four_line ? kFourLineMask : kTwoWireMask; }
uint8_t RegisterBus::Preset(bool four_line) { return four_line ? kFourLinePreset : kTwoWirePreset; }

bool RegisterBus::Read(bool four_line, uint8_t* buff, uint32_t address, uint32_t num_bytes) {
    return four_line ? ReadFourLine(buff, address, num_bytes) : ReadTwoWire(buff, address, num_bytes);
}

bool RegisterBus::CommandThenSamples(const std::vector<uint8_t>& command, uint8_t sample_mask,
                                     const std::vector<uint8_t>& clocks, uint32_t count) {
    if (!port_.Stage(command) || !port_.Flush() || !port_.Drain()) return false;
    clock_.SleepMs(50);
    if (!port_.SetMask(sample_mask)) return false;
    return port_.Stage(clocks) && port_.Flush() && port_.ReadSamples(samples_, count);
}

// The data lines stay released to the device from the read clocks to the close.
bool RegisterBus::ReadFourLine(uint8_t* buff, uint32_t address, uint32_t num_bytes) {
    if (!CommandThenSamples(staging::FourLineHeader(address, true), kFourLineDataReleased,
                            staging::FourLineReadClocks(num_bytes), 4 * num_bytes))
        return port_.CycleClose(), false;
    staging::DecodeFourLineRead(samples_.data(), num_bytes, buff);
    if (!port_.SetMask(kFourLineDataReleased)) return port_.CycleClose(), false;
    return port_.Close();
}

// The data line is released to the device for the read clocks, then driven again for the stop
// condition.
bool RegisterBus::ReadTwoWire(uint8_t* buff, uint32_t address, uint32_t num_bytes) {
    if (!CommandThenSamples(staging::TwoWireCommand(address, true), kTwoWireDataReleased,
                            staging::TwoWireReadClocks(num_bytes), 32 * num_bytes))
        return port_.CycleClose(), false;
    staging::DecodeTwoWire(samples_.data(), num_bytes, buff);
    if (!port_.PinsWrite(pins::kNone) || !port_.SetMask(kTwoWireMask)) return port_.CycleClose(), false;
    if (!port_.Stage(staging::kTwoWireStop) || !port_.Flush()) return port_.CycleClose(), false;
    return port_.Close();
}

bool RegisterBus::Write(bool four_line, const uint8_t* buff, uint32_t address, uint32_t num_bytes) {
    if (four_line) {
        port_.Stage(staging::FourLineWriteFrame(address, buff, num_bytes));
        if (!port_.Flush() || !port_.SetMask(kFourLineDataReleased)) return port_.CycleClose(), false;
    } else {
        port_.Stage(staging::TwoWireWriteFrame(address, buff, num_bytes));
        if (!port_.Flush()) return port_.CycleClose(), false;
    }
    return port_.Close();
}

}  // namespace vantrel
