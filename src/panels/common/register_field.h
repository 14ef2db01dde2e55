// The register field table: one row per plain control, saying where in the 512-byte register block
// its value lives and how it is encoded. The panel framework uses the same rows to refresh the control
// from the register mirror and to write the control's new value back, so a family panel only declares
// its rows and writes named handlers only where a control behaves differently.
//
// A field may span up to four bytes, most significant byte first, written in one transfer. Its bits
// are given as a mask over that big-endian word; the field's value is (word & mask) >> lowest bit.
// On a write the new word is (mirror word & keep) | (value << lowest bit); all other bits become 0. The
// write happens only when the new word differs from the mirror on the compared bits (the field's own
// bits unless stated), or always when the row says so.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "panels/common/variant.h"

namespace vantrel {

// Converts between a register field value and the control's value: a list item index, a radio button
// index, 0/1 for a check box, or the number a combo track bar or spin box shows.
struct FieldCodec {
    double (*decode)(uint32_t raw);    // register -> control
    uint32_t (*encode)(double value);  // control -> register (before masking)
};

namespace codec {

inline uint32_t Truncate(double v) {
    return v <= 0 ? 0u : static_cast<uint32_t>(std::trunc(v));
}

// The value itself (item index, check state, integer bar).
inline constexpr FieldCodec Direct{[](uint32_t raw) { return static_cast<double>(raw); },
                                   [](double v) { return Truncate(v); }};
// Half units: the byte holds twice a one-decimal value (0.5 steps), written truncated.
inline constexpr FieldCodec Half{[](uint32_t raw) { return raw / 2.0; },
                                 [](double v) { return Truncate(v * 2); }};
// A value minus one (layout number - 1, seconds - 1).
inline constexpr FieldCodec MinusOne{[](uint32_t raw) { return raw + 1.0; },
                                     [](double v) { return v < 1 ? 0u : Truncate(v) - 1; }};
// A list of `Count` items whose register values 0..Count-1 are the item indexes; larger values are
// shown as item `Beyond`.
template <uint32_t Count, uint32_t Beyond>
inline constexpr FieldCodec List{[](uint32_t raw) { return static_cast<double>(raw < Count ? raw : Beyond); },
                                 [](double v) { return Truncate(v); }};
// Overlay colour list: item 0 is code 0 ("None"), item i is code i + 7; codes 1 to 7 show as "None".
inline constexpr FieldCodec OverlayColour{
    [](uint32_t raw) { return raw < 8 ? 0.0 : static_cast<double>(raw - 7); },
    [](double v) { return Truncate(v) == 0 ? 0u : Truncate(v) + 7; }};
// Audio pair list: codes 0-7 group/pair, 8 "Off"; codes above 8 show as "Off", items above 8 write 8.
inline constexpr FieldCodec AudioPair{
    [](uint32_t raw) { return static_cast<double>(std::min<uint32_t>(raw, 8)); },
    [](double v) { return std::min<uint32_t>(Truncate(v), 8); }};
// Transparency list "0%", "25%", "50%": register 3, 2, 1; 0 shows as "50%".
inline constexpr FieldCodec Transparency{[](uint32_t raw) { return raw >= 3   ? 0.0
                                                                   : raw == 2 ? 1.0
                                                                              : 2.0; },
                                         [](double v) { return 3u - std::min<uint32_t>(Truncate(v), 2); }};

}  // namespace codec

enum FieldFlags : uint32_t {
    kFieldNone = 0,
    kFieldAlwaysWrite = 1u << 0,      // write without comparing with the mirror
    kFieldSkipHovered = 1u << 1,      // a bar is not refreshed while the pointer is over it
    kFieldOwnHandler = 1u << 2,       // the panel connects its own named handler; refresh still applies
    kFieldNoRefresh = 1u << 3,        // written by the table, refreshed by the panel itself
    kFieldNormaliseAlways = 1u << 4,  // a bar shows its encoded value even when no device is listed
};

struct RegisterField {
    uint16_t address;        // first byte; also the device address of the write
    uint8_t size;            // bytes in the field's word (1 to 4), most significant first
    uint32_t mask;           // the field's bits within the word
    FieldCodec codec;        // register <-> control value
    uint32_t keep;           // bits of the mirror word kept on a write
    const char* control;     // objectName of the control (a radio-button array: its name without "[i]")
    uint32_t when_any = 0;   // variant bits: the row applies when any is set (0 = every variant)
    uint32_t when_none = 0;  // the row does not apply when any of these is set
    uint32_t compare = 0;    // bits compared before a write; 0 = the field's own bits
    uint32_t flags = kFieldNone;

    uint32_t Shift() const { return mask ? static_cast<uint32_t>(std::countr_zero(mask)) : 0; }
    uint32_t CompareMask() const { return compare ? compare : mask; }
    constexpr bool AppliesTo(uint32_t variant) const { return VariantApplies(variant, when_any, when_none); }
};

// Word of `size` bytes, most significant first, read from `block` at `address`.
inline uint32_t ReadWord(const uint8_t* block, uint32_t address, uint32_t size) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < size; ++i) word = (word << 8) | block[address + i];
    return word;
}
inline void WordToBytes(uint32_t word, uint32_t size, uint8_t* out) {
    for (uint32_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(word >> (8 * (size - 1 - i)));
}

// The field's value in the mirror.
inline uint32_t FieldRaw(const RegisterField& f, const uint8_t* block) {
    return (ReadWord(block, f.address, f.size) & f.mask) >> f.Shift();
}
// The word a write of control value `value` produces from the mirror word `old_word`.
inline uint32_t FieldWord(const RegisterField& f, uint32_t old_word, double value) {
    const uint32_t raw = f.codec.encode(value);
    return (old_word & f.keep) | ((raw << f.Shift()) & f.mask);
}

}  // namespace vantrel
