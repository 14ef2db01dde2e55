#include "link/staging.h"

#include <cstddef>

namespace vantrel::staging {

namespace {
constexpr uint8_t kQuadClock = 0x02;
constexpr uint8_t kIo0 = 0x10;
constexpr uint8_t kTwoWireClock = 0x40;
constexpr uint8_t kTwoWireData = 0x08;
constexpr uint8_t kSelect = 0x04;
}  // namespace

const Pins kTwoWireStart = {0x00, 0x40, 0x00, 0x40, 0x48, 0x48, 0x40, 0x00};
const Pins kTwoWireStop = {0x00, 0x40, 0x48};
const Pins kFourLineEnd = {0x00, 0x04, 0x04};

void SerialByte(Pins& out, uint8_t base, uint8_t v) {
    for (int bit = 7; bit >= 0; --bit) {
        uint8_t d = (v >> bit) & 1 ? uint8_t(base | kIo0) : base;
        out.push_back(d);
        out.push_back(d | kQuadClock);
    }
}

uint8_t NibblePins(uint8_t nibble) {
    return uint8_t((nibble & 8 ? 0x40 : 0) | (nibble & 4 ? 0x08 : 0) | (nibble & 2 ? 0x01 : 0) |
                   (nibble & 1 ? 0x10 : 0));
}

void QuadByte(Pins& out, uint8_t base, uint8_t v) {
    for (uint8_t nibble : {uint8_t(v >> 4), uint8_t(v & 0x0F)}) {
        uint8_t n = base | NibblePins(nibble);
        out.push_back(n);
        out.push_back(n | kQuadClock);
    }
}

uint8_t DecodeFourLine(uint8_t c, uint8_t e) {
    auto nibble = [](uint8_t s) {
        return uint8_t((s & 0x40 ? 8 : 0) | (s & 0x08 ? 4 : 0) | (s & 0x01 ? 2 : 0) | (s & 0x10 ? 1 : 0));
    };
    return uint8_t(nibble(c) << 4 | nibble(e));
}

void TwoWireBits(Pins& out, uint32_t value, int bits) {
    for (int bit = bits - 1; bit >= 0; --bit) {
        uint8_t d = (value >> bit) & 1 ? kTwoWireData : 0;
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
    for (uint32_t i = 0; i < num_bytes * 8; ++i) out.insert(out.end(), {0x00, 0x40, 0x40, 0x00});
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
    Pins out = {kSelect, 0x00};
    uint32_t word = read ? (address & 0x7FFFFFFF) | 0x80000000u : address & 0x7FFFFFFF;
    for (int shift = 24; shift >= 0; shift -= 8) QuadByte(out, 0x00, uint8_t(word >> shift));
    return out;
}

Pins FourLineReadClocks(uint32_t num_bytes) {
    Pins out;
    out.reserve(std::size_t{num_bytes} * 4 + 3);
    for (uint32_t i = 0; i < num_bytes * 2; ++i) out.insert(out.end(), {0x00, kQuadClock});
    out.insert(out.end(), kFourLineEnd.begin(), kFourLineEnd.end());
    return out;
}

void DecodeFourLineRead(const uint8_t* samples, uint32_t num_bytes, uint8_t* out) {
    for (uint32_t j = 0; j < num_bytes; ++j) out[j] = DecodeFourLine(samples[4 * j + 1], samples[4 * j + 3]);
}

Pins FourLineWriteFrame(uint32_t address, const uint8_t* data, uint32_t num_bytes) {
    Pins out = FourLineHeader(address, false);
    for (uint32_t i = 0; i < num_bytes; ++i) QuadByte(out, 0x00, data[i]);
    out.insert(out.end(), kFourLineEnd.begin(), kFourLineEnd.end());
    return out;
}

}  // namespace vantrel::staging
