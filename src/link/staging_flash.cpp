#include "link/staging_flash.h"

#include <initializer_list>

namespace vantrel::staging {

using namespace flash;

namespace {

void Repeat(Pins& out, uint8_t b, uint32_t n) {
    out.insert(out.end(), n, b);
}

void SpiAddress(Pins& out, uint32_t address) {
    for (int shift = 16; shift >= 0; shift -= 8) SerialByte(out, kSpiSelect, uint8_t(address >> shift));
}

void QpiAddress(Pins& out, uint32_t address) {
    for (int shift = 16; shift >= 0; shift -= 8) QuadByte(out, kQpiSelect, uint8_t(address >> shift));
}

// 80h, the bytes on the single line, 80h, 84h x12: one command of a SPI-only board.
void SpiCommand(Pins& out, std::initializer_list<uint8_t> bytes) {
    out.push_back(kSpiSelect);
    for (uint8_t b : bytes) SerialByte(out, kSpiSelect, b);
    out.push_back(kSpiSelect);
    Repeat(out, kSpiIdle, kSpiCommandGap);
}

// 00h, the bytes staged by `stage` (SerialByte: one line, QuadByte: four lines), 02h, 06h x gap: one
// command of a QPI board.
void QpiCommand(Pins& out, void (*stage)(Pins&, uint8_t, uint8_t), std::initializer_list<uint8_t> bytes,
                uint32_t gap) {
    out.push_back(kQpiSelect);
    for (uint8_t b : bytes) stage(out, kQpiSelect, b);
    out.push_back(kQpiClock);
    Repeat(out, kQpiIdle, gap);
}

// Eight bits from D0 of the samples first, first + 2, ..., first + 14, most significant first.
uint8_t D0Byte(const uint8_t* samples, uint32_t first) {
    uint8_t v = 0;
    for (uint32_t bit = 0; bit < 8; ++bit) v = uint8_t(v << 1 | ((samples[first + 2 * bit] & pins::flash::kIo1) ? 1 : 0));
    return v;
}

}  // namespace

Pins SpiReadStatus() {
    Pins out = {kSpiIdle};
    SpiCommand(out, {kReadStatus, 0x00});
    return out;
}

uint8_t DecodeSpiStatus(const uint8_t* samples) {
    return D0Byte(samples, 19);
}

Pins SpiChipErase() {
    Pins out = {kSpiIdle};
    SpiCommand(out, {kWriteEnable});
    SpiCommand(out, {kChipErase});
    return out;
}

Pins SpiSectorErase(uint32_t address, uint8_t se_cmd) {
    Pins out = {kSpiIdle};
    SpiCommand(out, {kWriteEnable});
    SpiCommand(out, {se_cmd, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)});
    return out;
}

void SpiPageProgram(Pins& out, uint32_t address, const uint8_t* data, uint32_t n) {
    out.push_back(kSpiIdle);
    SpiCommand(out, {kWriteEnable});
    out.push_back(kSpiSelect);
    SerialByte(out, kSpiSelect, kPageProgram);
    SpiAddress(out, address);
    for (uint32_t i = 0; i < n; ++i) SerialByte(out, kSpiSelect, data[i]);
    out.push_back(kSpiSelect);
    Repeat(out, kSpiIdle, kPageIdle);
}

void SpiRead(Pins& out, uint32_t address, uint32_t n) {
    out.push_back(kSpiIdle);
    out.push_back(kSpiSelect);
    SerialByte(out, kSpiSelect, kRead);
    SpiAddress(out, address);
    for (uint32_t i = 0; i < n; ++i) SerialByte(out, kSpiSelect, 0x00);
    out.push_back(kSpiSelect);
    Repeat(out, kSpiIdle, kSpiCommandGap);
}

void DecodeSpiRead(const uint8_t* samples, uint32_t n, uint8_t* out) {
    for (uint32_t k = 0; k < n; ++k) out[k] = D0Byte(samples, kSpiReadFirstSample + 16 * k);
}

Pins QpiReadStatusCommand() {
    Pins out = {kQpiIdle, kQpiSelect};
    QuadByte(out, kQpiSelect, kReadStatus);
    return out;
}

Pins QpiReadStatusClocks() {
    Pins out;
    QuadByte(out, kQpiSelect, 0x00);
    out.push_back(kQpiClock);
    Repeat(out, kQpiIdle, 2);
    return out;
}

uint8_t DecodeQpiStatus(const uint8_t* samples) {
    return DecodeFourLine(samples[1], samples[3]);
}

Pins QpiEnter() {
    Pins out = {kQpiIdle};
    QpiCommand(out, SerialByte, {kEnterQpi}, 2);
    return out;
}

Pins QpiExit() {
    Pins out = {kQpiIdle};
    QpiCommand(out, QuadByte, {kExitQpi}, 2);
    return out;
}

Pins QpiChipEraseSetup() {
    Pins out = {kQpiIdle};
    QpiCommand(out, SerialByte, {kWriteEnable}, 12);
    QpiCommand(out, SerialByte, {kWriteStatus, kQuadEnableStatus}, 12);
    return out;
}

Pins QpiChipEraseEnter() {
    Pins out;
    QpiCommand(out, SerialByte, {kEnterQpi}, 12);
    return out;
}

Pins QpiChipEraseCommands() {
    Pins out;
    QpiCommand(out, QuadByte, {kWriteEnable}, 4);
    QpiCommand(out, QuadByte, {kChipErase}, 4);
    return out;
}

Pins QpiSectorErase(uint32_t address, uint8_t se_cmd) {
    Pins out = QpiEnter();
    QpiCommand(out, QuadByte, {kWriteEnable}, 2);
    QpiCommand(out, QuadByte, {se_cmd, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)}, 2);
    return out;
}

void QpiPageProgram(Pins& out, uint32_t address, const uint8_t* data, uint32_t n) {
    out.push_back(kQpiIdle);
    QpiCommand(out, QuadByte, {kWriteEnable}, 2);
    out.push_back(kQpiSelect);
    QuadByte(out, kQpiSelect, kPageProgram);
    QpiAddress(out, address);
    for (uint32_t i = 0; i < n; ++i) QuadByte(out, kQpiSelect, data[i]);
    out.push_back(kQpiClock);
    Repeat(out, kQpiIdle, kPageIdle);
}

Pins QpiFastReadHeader(uint32_t address) {
    Pins out = {kQpiIdle, kQpiSelect};
    QuadByte(out, kQpiSelect, kFastRead);
    QpiAddress(out, address);
    for (int i = 0; i < 3; ++i) QuadByte(out, kQpiSelect, 0x00);
    return out;
}

void QpiReadClocks(Pins& out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out.insert(out.end(), {kQpiSelect, kQpiClock, kQpiSelect, kQpiClock});
    out.push_back(kQpiClock);
    Repeat(out, kQpiIdle, 2);
}

}  // namespace vantrel::staging
