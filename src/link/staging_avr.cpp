#include "link/staging_avr.h"

#include "link/pins.h"

namespace vantrel::staging {

namespace {
using pins::mcu::kIdle;
using pins::mcu::kMiso;
using pins::mcu::kMosi;
using pins::mcu::kSck;
}  // namespace

void AvrSerialByte(Pins& out, uint8_t b) {
    for (int bit = 7; bit >= 0; --bit) {
        uint8_t d = (b >> bit) & 1 ? kMosi : kIdle;
        out.push_back(d);
        out.push_back(d | kSck);
    }
}

Pins AvrInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    Pins out = {kIdle};
    for (uint8_t b : {b1, b2, b3, b4}) AvrSerialByte(out, b);
    out.insert(out.end(), {kIdle, kIdle});
    return out;
}

void AvrPageUpload(Pins& out, const uint8_t* page, uint8_t a7_0, uint8_t b7) {
    out.push_back(kIdle);
    for (uint32_t w = 0; w < avr::kPageBytes / 2; ++w) {
        for (uint8_t b : {uint8_t(0x40), uint8_t(0x00), uint8_t(w), page[2 * w]}) AvrSerialByte(out, b);
        for (uint8_t b : {uint8_t(0x48), uint8_t(0x00), uint8_t(w), page[2 * w + 1]}) AvrSerialByte(out, b);
    }
    for (uint8_t b : {uint8_t(0x4C), a7_0, b7, uint8_t(0x00)}) AvrSerialByte(out, b);
    out.insert(out.end(), {kIdle, kIdle});
}

uint8_t DecodeAvrByte(const uint8_t* samples, uint32_t first) {
    uint8_t v = 0;
    for (uint32_t bit = 0; bit < 8; ++bit) v = uint8_t(v << 1 | ((samples[first + 2 * bit] & kMiso) ? 1 : 0));
    return v;
}

}  // namespace vantrel::staging
