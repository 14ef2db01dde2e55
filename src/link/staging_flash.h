// Pin-byte staging of the serial-flash sequences: pure functions, command in, pin bytes out, and the
// decoding of the samples that come back.
//
// Pins while the flash is reached: D0 IO1 (data out of the flash in single-line mode), D1 clock, D2
// select (active low), D3 IO2, D4 IO0 (data into the flash in single-line mode), D6 IO3, D5 FPGA reset.
//
// SPI-only boards: single-line commands, clock idles low (mode 0), D7 set in every byte (it routes the
// bridge pins to the flash): 84h deselected, 80h selected with the clock low.
// QPI boards: clock idles high (mode 3), D7 clear: 06h deselected, 00h selected with the clock low, 02h
// selected with the clock high. Commands go four bits per clock once the flash is in QPI mode.
#pragma once

#include <cstdint>

#include "link/pins.h"
#include "link/staging.h"

namespace vantrel::staging {

namespace flash {
// Pin levels (link/pins.h).
using pins::flash::kQpiClock;
using pins::flash::kQpiIdle;
using pins::flash::kQpiSelect;
using pins::flash::kSpiIdle;
using pins::flash::kSpiSelect;

// Opcodes.
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kEnterQpi = 0x35;
constexpr uint8_t kExitQpi = 0xF5;
constexpr uint8_t kChipErase = 0xC7;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kFastRead = 0x0B;
constexpr uint8_t kQuadEnableStatus = 0x42;  // written by the QPI chip erase: bit 6 enables four-line modes

constexpr uint32_t kPageSize = 256;
constexpr uint32_t kPageIdle = 1400;     // pin bytes with select high after each page program
constexpr uint32_t kSpiCommandGap = 12;  // deselect gap after an SPI command
constexpr uint32_t kSpiPagesPerFlush = 10;
constexpr uint32_t kQpiPagesPerFlush = 20;
constexpr uint32_t kSpiChunk = 3072;   // bytes per SPI read or verify write
constexpr uint32_t kQpiChunk = 14336;  // bytes per QPI verify write
constexpr uint32_t kSpiStatusBytes = 47;
constexpr uint32_t kQpiStatusClockBytes = 7;
constexpr uint32_t kSpiReadFirstSample = 67;  // D0 of the first data bit of a SPI read
}  // namespace flash

// --- SPI-only boards (single line, base 80h) ---
// 84h, 80h, serial 05h, serial 00h, 80h, 84h x12 (47 bytes).
Pins SpiReadStatus();
// Status bits 7..0 from D0 of samples 19, 21, ..., 33.
uint8_t DecodeSpiStatus(const uint8_t* samples);
// 84h, then write enable and chip erase, each framed by 80h ... 80h and followed by 84h x12.
Pins SpiChipErase();
// 84h, write enable, then `se_cmd` with the three address bytes.
Pins SpiSectorErase(uint32_t address, uint8_t se_cmd);
// One page: 84h, write enable, 02h, address, n data bytes, 80h, 84h x1400. Appends to `out`.
void SpiPageProgram(Pins& out, uint32_t address, const uint8_t* data, uint32_t n);
// A read of n bytes: 84h, 80h, serial 03h, address, n x serial 00h, 80h, 84h x12 (79 + 16n bytes).
void SpiRead(Pins& out, uint32_t address, uint32_t n);
// Data byte k from D0 of samples 67 + 16k, 69 + 16k, ..., 81 + 16k.
void DecodeSpiRead(const uint8_t* samples, uint32_t n, uint8_t* out);

// --- QPI boards (single-line parts use base 00h) ---
// 06h, 00h, four-line 05h (sent with all pins driven).
Pins QpiReadStatusCommand();
// Four-line 00h, 02h, 06h x2 (sent with the data lines released); status from samples 1 and 3.
Pins QpiReadStatusClocks();
uint8_t DecodeQpiStatus(const uint8_t* samples);
// 06h, 00h, serial 35h, 02h, 06h x2.
Pins QpiEnter();
// 06h, 00h, four-line F5h, 02h, 06h x2.
Pins QpiExit();
// Single-line write enable and write status 42h (quad enable), each followed by 06h x12.
Pins QpiChipEraseSetup();
// Single-line 35h (enter QPI), 02h, 06h x12: the first part of the erase write.
Pins QpiChipEraseEnter();
// Four-line write enable and chip erase, each followed by 02h, 06h x4: the second part, after the mask
// change to all pins driven.
Pins QpiChipEraseCommands();
// Enter QPI, write enable and the erase command with its address, all in one write.
Pins QpiSectorErase(uint32_t address, uint8_t se_cmd);
// One page: write enable, 02h, address, n data nibble pairs, 02h, 06h x1400. Appends to `out`.
void QpiPageProgram(Pins& out, uint32_t address, const uint8_t* data, uint32_t n);
// 06h, 00h, four-line 0Bh, address, three dummy bytes (six clocks): 30 bytes.
Pins QpiFastReadHeader(uint32_t address);
// n x (00h, 02h, 00h, 02h), then 02h, 06h x2 (4n + 3 bytes); data from DecodeFourLineRead.
void QpiReadClocks(Pins& out, uint32_t n);

}  // namespace vantrel::staging
