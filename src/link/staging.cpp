#include "link/staging.h"

#include <cstddef>

#include "link/pins.h"

namespace vantrel::staging {

namespace {
constexpr uint8_t kQuadClock = pins::four_line::kClock;  // also the QPI flash's clock
constexpr uint8_t kIo0 = pins::flash::kIo0;
constexpr uint8_t kTwoWireClock = pins::two_wire::kClock;
constexpr uint8_t kTwoWireData = pins::two_wire::kData;
constexpr uint8_t kSelect = pins::four_line::kSelect;
constexpr uint8_t kLow = pins::kNone;
constexpr uint8_t kHigh = kTwoWireClock | kTwoWireData;
}  // namespace

const Pins kTwoWireStart = {kLow, kTwoWireClock, kLow, kTwoWireClock, kHigh, kHigh, kTwoWireClock, kLow};
const Pins kTwoWireStop = {kLow, kTwoWireClock, kHigh};
const Pins kFourLineEnd = {kLow, kSelect, kSelect};

void SerialByte(Pins& out, uint8_t base, uint8_t v) {
    for (int bit = 7; bit >= 0; --bit) {
        uint8_t d = (v >> bit) & 1 ? uint8_t(base | kIo0) : base;
        out.push_back(d);
        out.push_back(d | kQuadClock);
    }
}

void QuadByte(Pins& out, uint8_t base, uint8_t v) {
    for (uint8_t nibble : {uint8_t(v >> 4), uint8_t(v & 0x0F)}) {
        uint8_t n = base | pins::NibblePins(nibble);
        out.push_back(n);
        out.push_back(n | kQuadClock);
    }
}

uint8_t DecodeFourLine(uint8_t c, uint8_t e) {
    return uint8_t(pins::PinsNibble(c) << 4 | pins::PinsNibble(e));
}

void TwoWireBits(Pins& out, uint32_t value, int bits) {
    for (int bit = bits - 1; bit >= 0; --bit) {
        uint8_t d = (value >> bit) & 1 ? kTwoWireData : kLow;
        out.push_back(d);
        out.push_back(d | kTwoWireClock);
        out.push_back(d);
    }
}

Pins TwoWireCommand(uint32_t address, bool read) {
    Pins out = kTwoWireStart;
    uint32_t word = read ? (address * 2 + 1) & 0xFFFF : (address * 2) & 0xFFFE;
    TwoWireBits(out, word, 16);
    return out;
}

Pins TwoWireReadClocks(uint32_t num_bytes) {
    Pins out;
    out.reserve(std::size_t{num_bytes} * 32);
    for (uint32_t i = 0; i < num_bytes * 8; ++i) out.insert(out.end(), {kLow, kTwoWireClock, kTwoWireClock, kLow});
    return out;
}

void DecodeTwoWire(const uint8_t* samples, uint32_t num_bytes, uint8_t* out) {
    for (uint32_t j = 0; j < num_bytes; ++j) {
        uint8_t v = 0;
        for (uint32_t b = 0; b < 8; ++b) v = uint8_t(v << 1 | ((samples[32 * j + 4 * b + 2] & kTwoWireData) ? 1 : 0));
        out[j] = v;
    }
}

Pins TwoWireWriteFrame(uint32_t address, const uint8_t* data, uint32_t num_bytes) {
    Pins out = TwoWireCommand(address, false);
    for (uint32_t i = 0; i < num_bytes; ++i) TwoWireBits(out, data[i], 8);
    out.insert(out.end(), kTwoWireStop.begin(), kTwoWireStop.end());
    return out;
}

Pins FourLineHeader(uint32_t address, bool read) {
    Pins out = {kSelect, kLow};
    uint32_t word = read ? (address & 0x7FFFFFFF) | 0x80000000u : address & 0x7FFFFFFF;
    for (int shift = 24; shift >= 0; shift -= 8) QuadByte(out, kLow, uint8_t(word >> shift));
    return out;
}

Pins FourLineReadClocks(uint32_t num_bytes) {
    Pins out;
    out.reserve(std::size_t{num_bytes} * 4 + 3);
    for (uint32_t i = 0; i < num_bytes * 2; ++i) out.insert(out.end(), {kLow, kQuadClock});
    out.insert(out.end(), kFourLineEnd.begin(), kFourLineEnd.end());
    return out;
}

void DecodeFourLineRead(const uint8_t* samples, uint32_t num_bytes, uint8_t* out) {
    for (uint32_t j = 0; j < num_bytes; ++j) out[j] = DecodeFourLine(samples[4 * j + 1], samples[4 * j + 3]);
}

Pins FourLineWriteFrame(uint32_t address, const uint8_t* data, uint32_t num_bytes) {
    Pins out = FourLineHeader(address, false);
    for (uint32_t i = 0; i < num_bytes; ++i) QuadByte(out, kLow, data[i]);
    out.insert(out.end(), kFourLineEnd.begin(), kFourLineEnd.end());
    return out;
}

}  // namespace vantrel::staging
