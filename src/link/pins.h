// The bridge's eight data pins, what each board wires to them, and the pin bytes the link drives them
// with: direction masks (a set bit: the bridge drives that pin), presets (written while every pin is an
// input, and again at release), parking bytes (written right after opening) and idle levels. The
// link's staging and operations and the emulated bench's parts take their pins from here.
//
// Board kinds: an SPI-only board has the two-wire register bus and a single-line serial flash; a QPI
// board has the four-line register bus and a flash that also runs in QPI mode.
#pragma once

#include <cstdint>

namespace vantrel::pins {

constexpr uint8_t D0 = 0x01;
constexpr uint8_t D1 = 0x02;
constexpr uint8_t D2 = 0x04;
constexpr uint8_t D3 = 0x08;
constexpr uint8_t D4 = 0x10;
constexpr uint8_t D5 = 0x20;
constexpr uint8_t D6 = 0x40;
constexpr uint8_t D7 = 0x80;

constexpr uint8_t kNone = 0x00;  // mask: every pin an input; level: every pin low
constexpr uint8_t kAll = 0xFF;   // mask: every pin driven

constexpr uint8_t kFpgaReset = D5;   // low holds the FPGA in reset (which makes it let go of the flash)
constexpr uint8_t kFlashRoute = D7;  // high routes the bridge pins to the flash on an SPI-only board

// --- four data lines: a nibble's bits 3..0 on D6, D3, D0, D4 (the four-line bus and the QPI flash) ---
constexpr uint8_t kNibbleLines = D6 | D3 | D0 | D4;

constexpr uint8_t NibblePins(uint8_t nibble) {
    return uint8_t((nibble & 8 ? D6 : 0) | (nibble & 4 ? D3 : 0) | (nibble & 2 ? D0 : 0) | (nibble & 1 ? D4 : 0));
}

constexpr uint8_t PinsNibble(uint8_t levels) {
    return uint8_t((levels & D6 ? 8 : 0) | (levels & D3 ? 4 : 0) | (levels & D0 ? 2 : 0) | (levels & D4 ? 1 : 0));
}

// --- two-wire register bus (SPI-only boards) ---
namespace two_wire {
constexpr uint8_t kClock = D6;
constexpr uint8_t kData = D3;
constexpr uint8_t kMask = kClock | kData;
constexpr uint8_t kPreset = kClock | kData;  // both lines high: the bus is idle
constexpr uint8_t kDataReleased = kClock;    // mask while the device drives the data line
constexpr uint8_t kPullUps = uint8_t(~D7);   // every pin floats high except D7
}  // namespace two_wire

// --- four-line register bus (QPI boards) ---
namespace four_line {
constexpr uint8_t kClock = D1;
constexpr uint8_t kSelect = D2;  // active low
constexpr uint8_t kMask = kNibbleLines | kClock | kSelect;
constexpr uint8_t kPreset = kSelect;                  // deselected, clock low
constexpr uint8_t kDataReleased = kClock | kSelect;   // mask while the device drives the data lines
}  // namespace four_line

// --- serial flash (the FPGA held in reset) ---
namespace flash {
constexpr uint8_t kIo0 = D4;  // data into the flash in single-line mode
constexpr uint8_t kIo1 = D0;  // data out of the flash in single-line mode
constexpr uint8_t kIo2 = D3;
constexpr uint8_t kIo3 = D6;
constexpr uint8_t kClock = D1;
constexpr uint8_t kSelect = D2;  // active low

// SPI-only boards: clock idles low (mode 0), D7 high in every byte.
constexpr uint8_t kSpiIdle = kFlashRoute | kSelect;  // deselected, clock low
constexpr uint8_t kSpiSelect = kFlashRoute;          // selected, clock low
// QPI boards: clock idles high (mode 3), D7 low.
constexpr uint8_t kQpiIdle = kSelect | kClock;  // deselected, clock high
constexpr uint8_t kQpiSelect = kNone;           // selected, clock low
constexpr uint8_t kQpiClock = kClock;           // selected, clock high

// Opening masks: holding the FPGA in reset, or leaving it running.
constexpr uint8_t kHoldMaskSpi = kFlashRoute | kFpgaReset | kIo0 | kSelect | kClock;
constexpr uint8_t kHoldMaskQpi = kFlashRoute | kFpgaReset | kSelect | kClock;
constexpr uint8_t kFreeMaskSpi = kFlashRoute | kIo0 | kSelect | kClock;
constexpr uint8_t kFreeMaskQpi = kFlashRoute | kSelect | kClock;
// Presets: the FPGA out of reset, the flash deselected.
constexpr uint8_t kPresetSpi = kFlashRoute | kFpgaReset | kSelect;
constexpr uint8_t kPresetQpi = kFpgaReset | kSelect | kClock;
// Parking bytes right after opening: the FPGA in reset, the flash deselected.
constexpr uint8_t kParkSpi = kSpiIdle;
constexpr uint8_t kParkQpi = kQpiIdle;
// Masks of the QPI sequences.
constexpr uint8_t kMaskFourLine = kAll;                 // four-line commands and data
constexpr uint8_t kMaskQpiRead = kHoldMaskQpi;          // data lines released to the flash
constexpr uint8_t kMaskQpiSingle = kHoldMaskSpi;        // single-line commands (IO0 driven)
}  // namespace flash

// --- MCU serial programming (SPI mode 0, the MCU held in reset) ---
namespace mcu {
constexpr uint8_t kMiso = D0;
constexpr uint8_t kSck = D1;
constexpr uint8_t kMosi = D4;
constexpr uint8_t kReset = kFpgaReset;  // shared with the FPGA; low enables serial programming
constexpr uint8_t kMaskSpi = kFlashRoute | kReset | kMosi | kSck;
constexpr uint8_t kMaskQpi = kReset | kMosi | kSck;
constexpr uint8_t kPresetSpi = kReset | flash::kSelect;
constexpr uint8_t kPresetQpi = kReset;
constexpr uint8_t kResetReleased = kReset;
constexpr uint8_t kResetAsserted = kNone;
constexpr uint8_t kIdle = kNone;  // clock and MOSI low, held in reset: before and after an instruction
}  // namespace mcu

}  // namespace vantrel::pins
