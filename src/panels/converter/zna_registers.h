// Where each converter setting lives in the 512-byte register block and how a control's value is
// encoded into it: the converter's rows of the register field table, in the order a refresh sets the
// controls, and the encodings that only this family uses.
//
// A write composes the new byte(s) from the mirror: bits in `keep` come from the mirror, the field's
// own bits from the control, every other bit becomes 0; it is needed only when the compared bits (the
// field's own unless stated) differ from the mirror.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "panels/common/register_field.h"
#include "panels/converter/zna_variant.h"

namespace vantrel::zna {

namespace codec {
using vantrel::codec::Truncate;
// "Auto", "None", "Low", "Medium", "High" = 0, 4, 5, 6, 7; 1 to 3 are shown as "Auto".
inline constexpr FieldCodec Filtering{
    [](uint32_t raw) { return raw < 4 ? 0.0 : raw - 3.0; },
    [](double v) { return Truncate(v) == 0 ? 0u : std::min(Truncate(v), 4u) + 3; }};
// "Vertical Bars", "Horizonal Bars" in bits 0-2, shown from bit 0 alone.
inline constexpr FieldCodec MeterStyle{[](uint32_t raw) { return double(raw & 1); },
                                       [](double v) { return Truncate(v); }};
// "Bar and Float", "Bar only", "Float only" = 3, 1, 2; 0 is shown as "Float only".
inline constexpr FieldCodec Combination{[](uint32_t raw) { return raw == 3   ? 0.0
                                                                  : raw == 1 ? 1.0
                                                                             : 2.0; },
                                        [](double v) {
                                            const uint32_t i = Truncate(v);
                                            return i == 0 ? 3u : i == 1 ? 1u : 2u;
                                        }};
// Bar thickness 2 to 32 as code t = thickness div 2 - 1 (0 to 15); shown as 2t + 2.
inline constexpr FieldCodec Thickness{
    [](uint32_t raw) { return 2.0 * raw + 2; },
    [](double v) { return uint32_t(std::clamp(int(Truncate(v)) / 2 - 1, 0, 15)); }};
}  // namespace codec

// The register field rows of every plain control (the text overlay string is a text field, below).
extern const std::array<RegisterField, 77> kRegisterMap;
const RegisterField* FindField(std::string_view control);

// The text overlay string: 16 single-byte characters, zero-padded, written in one transfer.
constexpr uint16_t kUmdAddress = 192;
constexpr uint16_t kUmdLength = 16;

// --- graticules ---
// Start and end bars of one graticule edge pair: a start bar's maximum is the end value - 10, an end
// bar's minimum the start value + 10 (percent).
struct GraticulePair {
    std::string_view start, end;
};
extern const std::array<GraticulePair, 4> kGraticulePairs;
constexpr double kGraticuleGap = 10.0;
// The pair a graticule bar belongs to, and whether it is the start bar; nullptr for other controls.
const GraticulePair* FindGraticulePair(std::string_view control, bool* is_start = nullptr);

struct GraticulePreset {
    std::string_view button;
    // half-percent bytes in the order sa_xs, sa_ys, sa_xe, sa_ye, st_xs, st_ys, st_xe, st_ye; the
    // safe-action four go to addresses 81-84 and the safe-title four to 86-89, one transfer each
    std::array<uint8_t, 8> bytes;
};
extern const std::array<GraticulePreset, 3> kGraticulePresets;
constexpr uint16_t kSafeActionAddress = 81, kSafeTitleAddress = 86;
// The bars that show the eight preset bytes, in the same order.
extern const std::array<std::string_view, 8> kGraticuleBars;

}  // namespace vantrel::zna
