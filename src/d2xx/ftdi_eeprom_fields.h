// Fields that the FT245R's EEPROM and the FT-X configuration memory lay out alike: the USB identity and
// power bytes, the signal-inversion byte and the packed string descriptors with their pointers. Each
// chip's encoder puts its own fields around these.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "d2xx/ftd2xx.h"

namespace vantrel::ftdi::fields {

constexpr size_t kManufacturerPointer = 0x0E;  // manufacturer, product, serial: offset and length each
constexpr uint8_t kStringDescriptor = 0x03;

inline void SetBit(uint8_t& byte, uint8_t mask, bool on) {
    byte = static_cast<uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

// Vendor and product id (bytes 2 to 5), configuration attributes (byte 8: bit 7 always, bit 6 self
// powered, bit 5 remote wake-up) and maximum power in 2 mA units (byte 9, at most 500 mA).
inline void PutUsbIdentity(uint8_t* image, WORD vendor, WORD product, bool self_powered, bool remote_wakeup,
                           unsigned max_power_ma) {
    image[0x02] = static_cast<uint8_t>(vendor & 0xFF);
    image[0x03] = static_cast<uint8_t>(vendor >> 8);
    image[0x04] = static_cast<uint8_t>(product & 0xFF);
    image[0x05] = static_cast<uint8_t>(product >> 8);
    image[0x08] = static_cast<uint8_t>(0x80 | (self_powered ? 0x40 : 0) | (remote_wakeup ? 0x20 : 0));
    image[0x09] = static_cast<uint8_t>(std::min(max_power_ma, 500u) / 2);
}

// Byte 0x0B: TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI inverted, from bit 0 up.
inline void PutInversions(uint8_t* image, const UCHAR (&inverted)[8]) {
    image[0x0B] = 0;
    for (size_t bit = 0; bit < 8; ++bit)
        SetBit(image[0x0B], static_cast<uint8_t>(1u << bit), inverted[bit] != 0);
}

// Packs the three strings as USB string descriptors (length, 0x03, UTF-16LE characters) from
// `area_start`, each pointer pair holding `pointer_flag | offset` and the length, and clears the bytes
// after them up to `area_end`. The caller has checked that they fit. Returns where the strings end.
inline size_t PackStrings(uint8_t* image, size_t area_start, size_t area_end, uint8_t pointer_flag,
                          const char* const (&strings)[3], size_t max_chars) {
    size_t at = area_start;
    for (size_t n = 0; n < 3; ++n) {
        const size_t chars = strnlen(strings[n], max_chars);
        const size_t length = 2 + 2 * chars;
        image[kManufacturerPointer + 2 * n] = static_cast<uint8_t>(pointer_flag | at);
        image[kManufacturerPointer + 2 * n + 1] = static_cast<uint8_t>(length);
        image[at] = static_cast<uint8_t>(length);
        image[at + 1] = kStringDescriptor;
        for (size_t i = 0; i < chars; ++i) {
            image[at + 2 + 2 * i] = static_cast<uint8_t>(strings[n][i]);
            image[at + 3 + 2 * i] = 0;
        }
        at += length;
    }
    std::fill(image + at, image + area_end, uint8_t{0});
    return at;
}

}  // namespace vantrel::ftdi::fields
