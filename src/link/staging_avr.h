// Pin-byte staging of the MCU's serial programming instructions: pure functions, instruction in, pin
// bytes out, and the decoding of the reply bits.
//
// Pins while the MCU is reached: D0 MISO (data from the MCU), D1 SCK, D4 MOSI, D5 reset (low holds the
// MCU in reset, which enables serial programming). Clock idles low; the MCU takes MOSI on rising edges.
#pragma once

#include <cstdint>

#include "link/staging.h"

namespace vantrel::staging {

namespace avr {
constexpr uint32_t kInstructionBytes = 67;    // 00h, four serial bytes, 00h, 00h
constexpr uint32_t kEchoFirstSample = 36;     // Programming Enable echo (third byte)
constexpr uint32_t kReplyFirstSample = 51;    // reply of a read instruction (fourth byte)
constexpr uint32_t kPageBytes = 256;          // 128 words, low byte first
constexpr uint32_t kPageUploadBytes = 16451;  // 00h, 257 instructions, 00h, 00h
}  // namespace avr

// b most significant bit first, two bytes per bit: 10h or 00h, then the same with 02h (clock high).
void AvrSerialByte(Pins& out, uint8_t b);
// One instruction frame: 00h, b1..b4 as serial bytes, 00h, 00h.
Pins AvrInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
// A whole page: 00h, the 128 word loads (40h/48h 00h w byte), 4Ch a7_0 b7 00h, 00h, 00h. Appends to
// `out`.
void AvrPageUpload(Pins& out, const uint8_t* page, uint8_t a7_0, uint8_t b7);
// Eight bits from D0 of samples first, first + 2, ..., first + 14, most significant first.
uint8_t DecodeAvrByte(const uint8_t* samples, uint32_t first);

}  // namespace vantrel::staging
