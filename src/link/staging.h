// Pin-byte staging of the register bus frames: pure functions, frame in, pin bytes out.
//
// Pins (link/pins.h): two-wire bus: D6 clock, D3 data. Four-line bus: D1 clock, D2 select (active
// low), data nibble bit 3..0 on D6, D3, D0, D4.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel::staging {

using Pins = std::vector<uint8_t>;

// --- single-line serial and four-line nibbles (shared with the flash sequences) ---
// v most significant bit first on IO0 (D4), two bytes per bit: d, then d | clock.
void SerialByte(Pins& out, uint8_t base, uint8_t v);
// v as two nibbles, high nibble first, each as two bytes: n, then n | clock.
void QuadByte(Pins& out, uint8_t base, uint8_t v);
// Byte from two samples: c carries the high nibble, e the low nibble.
uint8_t DecodeFourLine(uint8_t c, uint8_t e);

// --- two-wire bus ---
extern const Pins kTwoWireStart;  // two idle clocks, then data falls while the clock is high
extern const Pins kTwoWireStop;   // data rises while the clock is high
// `bits` bits of value, most significant first, three bytes per bit: d, d | 0x40, d.
void TwoWireBits(Pins& out, uint32_t value, int bits);
// Start condition and the 16-bit command word: low 15 address bits and the read flag.
Pins TwoWireCommand(uint32_t address, bool read);
// Data phase of a read: per bit 0x00, 0x40, 0x40, 0x00 (the data line is released to the device).
Pins TwoWireReadClocks(uint32_t num_bytes);
// Data bytes from the read samples: bit D3 of samples 32j + 2, 32j + 6, ..., 32j + 30.
void DecodeTwoWire(const uint8_t* samples, uint32_t num_bytes, uint8_t* out);
// A whole write frame: start, command, data bits, stop.
Pins TwoWireWriteFrame(uint32_t address, const uint8_t* data, uint32_t num_bytes);

// --- four-line bus ---
// Select falls, then the 32-bit address word: bit 31 set for a read, clear for a write.
Pins FourLineHeader(uint32_t address, bool read);
// Data phase of a read: one clock per nibble, then select rises (4n + 3 bytes).
Pins FourLineReadClocks(uint32_t num_bytes);
// Data byte j from samples 4j + 1 (high nibble) and 4j + 3 (low nibble).
void DecodeFourLineRead(const uint8_t* samples, uint32_t num_bytes, uint8_t* out);
// A whole write frame: header, data nibbles, select rises.
Pins FourLineWriteFrame(uint32_t address, const uint8_t* data, uint32_t num_bytes);
extern const Pins kFourLineEnd;  // 0x00, 0x04, 0x04

}  // namespace vantrel::staging
