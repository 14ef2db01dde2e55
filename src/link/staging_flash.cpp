#include "link/staging_flash.h"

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

// 80h, serial opcode, 80h, 84h x12: one single-line command without address or data.
void SpiSimpleCommand(Pins& out, uint8_t opcode) {
    out.push_back(kSpiSelect);
    SerialByte(out, kSpiSelect, opcode);
    out.push_back(kSpiSelect);
    Repeat(out, kSpiIdle, kSpiCommandGap);
}

// 00h, four-line opcode, 02h, 06h x gap.
void QpiSimpleCommand(Pins& out, uint8_t opcode, uint32_t gap) {
    out.push_back(kQpiSelect);
    QuadByte(out, kQpiSelect, opcode);
    out.push_back(kQpiClock);
    Repeat(out, kQpiIdle, gap);
}

// Eight bits from D0 of the samples first, first + 2, ..., first + 14, most significant first.
uint8_t D0Byte(const uint8_t* samples, uint32_t first) {
    uint8_t v = 0;
    for (uint32_t bit = 0; bit < 8; ++bit) v = uint8_t(v << 1 | (samples[first + 2 * bit] & 0x01));
    return v;
}

}  // namespace

Pins SpiReadStatus() {
    Pins out = {kSpiIdle, kSpiSelect};
    SerialByte(out, kSpiSelect, kReadStatus);
    SerialByte(out, kSpiSelect, 0x00);
    out.push_back(kSpiSelect);
    Repeat(out, kSpiIdle, kSpiCommandGap);
    return out;
}

uint8_t DecodeSpiStatus(const uint8_t* samples) {
    return D0Byte(samples, 19);
}

Pins SpiChipErase() {
    Pins out = {kSpiIdle};
    SpiSimpleCommand(out, kWriteEnable);
    SpiSimpleCommand(out, kChipErase);
    return out;
}

Pins SpiSectorErase(uint32_t address, uint8_t se_cmd) {
    Pins out = {kSpiIdle};
    SpiSimpleCommand(out, kWriteEnable);
    out.push_back(kSpiSelect);
    SerialByte(out, kSpiSelect, se_cmd);
    SpiAddress(out, address);
    out.push_back(kSpiSelect);
    Repeat(out, kSpiIdle, kSpiCommandGap);
    return out;
}

void SpiPageProgram(Pins& out, uint32_t address, const uint8_t* data, uint32_t n) {
    out.push_back(kSpiIdle);
    SpiSimpleCommand(out, kWriteEnable);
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
    Pins out = {kQpiIdle, kQpiSelect};
    SerialByte(out, kQpiSelect, kEnterQpi);
    out.push_back(kQpiClock);
    Repeat(out, kQpiIdle, 2);
    return out;
}

Pins QpiExit() {
    Pins out = {kQpiIdle};
    QpiSimpleCommand(out, kExitQpi, 2);
    return out;
}

Pins QpiChipEraseSetup() {
    Pins out = {kQpiIdle, kQpiSelect};
    SerialByte(out, kQpiSelect, kWriteEnable);
    out.push_back(kQpiClock);
    Repeat(out, kQpiIdle, 12);
    out.push_back(kQpiSelect);
    SerialByte(out, kQpiSelect, kWriteStatus);
    SerialByte(out, kQpiSelect, kQuadEnableStatus);
    out.push_back(kQpiClock);
    Repeat(out, kQpiIdle, 12);
    return out;
}

Pins QpiChipEraseEnter() {
    Pins out = {kQpiSelect};
    SerialByte(out, kQpiSelect, kEnterQpi);
    out.push_back(kQpiClock);
    Repeat(out, kQpiIdle, 12);
    return out;
}

Pins QpiChipEraseCommands() {
    Pins out;
    QpiSimpleCommand(out, kWriteEnable, 4);
    QpiSimpleCommand(out, kChipErase, 4);
    return out;
}

Pins QpiSectorErase(uint32_t address, uint8_t se_cmd) {
    Pins out = QpiEnter();
    QpiSimpleCommand(out, kWriteEnable, 2);
    out.push_back(kQpiSelect);
    QuadByte(out, kQpiSelect, se_cmd);
    QpiAddress(out, address);
    out.push_back(kQpiClock);
    Repeat(out, kQpiIdle, 2);
    return out;
}

void QpiPageProgram(Pins& out, uint32_t address, const uint8_t* data, uint32_t n) {
    out.push_back(kQpiIdle);
    QpiSimpleCommand(out, kWriteEnable, 2);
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
