// How the multiviewer's settings are encoded in the 512-byte register block: the input-status texts,
// the codes of the lists whose items are not their register values, half units, window bit sets, the
// audio-meter pair fields, the graticule limits and presets, and the register field table of every
// control with its address, bits, codec and the models it applies to. Pure functions and constant
// data; no user interface toolkit and no device access.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panels/common/register_field.h"
#include "panels/multiviewer/sya_items.h"

namespace vantrel::sya {

// ---------------------------------------------------------------------------------------------------
// Input status
// ---------------------------------------------------------------------------------------------------

// First byte of input n's (1 to 16) status pair; the second follows it.
constexpr uint16_t InputStatusAddress(int n) {
    return static_cast<uint16_t>(16 + 2 * (n - 1));
}
// The text of one status pair: a = format byte (bits 0-5 code, bit 6 3G level B, bit 7 fractional
// rate), b = standard byte (bits 0-1 SD/ED/HD/3G, bit 2 locked). The same decoding as the converter's.
std::string CalcFormatString(uint8_t a, uint8_t b);

// ---------------------------------------------------------------------------------------------------
// Lists whose items are not their register values
// ---------------------------------------------------------------------------------------------------

// Output format (byte 50). The long list's item is its code. The short list of LITE: items 0-4 are
// codes 0-4, items 5-15 codes 10-20, items 16-20 codes 23-27; reading, a code above 22 is item
// code - 7, 10 to 22 item code - 5, a smaller code item code. An item read beyond the list's end means
// the list shows no item.
uint8_t OutFormatCode(int item, uint32_t model);
int OutFormatItem(uint8_t code, uint32_t model);

// Output select (byte 49 bits 0-4): "MultiViewer" = 0, window k = 2k - 1; reading, bit 0 set is item
// ((byte >> 1) & 15) + 1 and bit 0 clear item 0.
uint8_t OutputSelectCode(int item);
int OutputSelectItem(uint8_t byte);

// Reference (byte 51 bits 0-2): "Free-run" = 0, item k = 2k - 1; reading 1, 3, 5, 7 gives items 1 to 4
// (only items 0 and 1 exist), anything else item 0.
uint8_t ReferenceCode(int item);
int ReferenceItem(uint8_t byte);

// Transparency list "0%", "25%", "50%" = 3, 2, 1; reading, 3 is "0%", 2 "25%", any other value "50%".
uint8_t TransparencyCode(int item);
int TransparencyItem(uint8_t value);

// ---------------------------------------------------------------------------------------------------
// Half units
// ---------------------------------------------------------------------------------------------------

// A one-decimal value (percent, dB below full scale) as the byte holding twice it: the value as the
// control shows it (rounded to one decimal), times two, truncated, so that 40.7 and 40.75 give 81 and a
// value held as 40.4999999 for 40.5 still gives 81. Negative values give 0, values past 127.5 give 255.
uint8_t HalfUnitsByte(double value);
constexpr double HalfUnitsValue(uint8_t byte) {
    return byte / 2.0;
}

// ---------------------------------------------------------------------------------------------------
// Window bit sets: windows 1-8 in bits 0-7 of the first byte, 9-16 in the second
// ---------------------------------------------------------------------------------------------------

struct ByteBit {
    uint16_t address;
    uint8_t mask;
};
constexpr ByteBit WindowBit(uint16_t first, int n) {
    return {static_cast<uint16_t>(first + (n - 1) / 8), static_cast<uint8_t>(1u << ((n - 1) % 8))};
}
// What the "All On" / "All Off" buttons write to both bytes.
constexpr std::array<uint8_t, 2> AllWindowsBytes(bool on) {
    return on ? std::array<uint8_t, 2>{0xFF, 0xFF} : std::array<uint8_t, 2>{0x00, 0x00};
}

constexpr uint16_t kFlipHorizontalAddress = 10;
constexpr uint16_t kFlipVerticalAddress = 12;
constexpr uint16_t kUmdEnableAddress = 99;
// Safe action, safe title, centre cross on.
constexpr std::array<uint16_t, 3> kGraticuleOnAddress = {105, 107, 109};

// ---------------------------------------------------------------------------------------------------
// Per-window addresses
// ---------------------------------------------------------------------------------------------------

// HDMI output k (1 to 4) of GEA: source in bits 0-2, type in bits 3-5.
constexpr uint16_t HdmiOutputAddress(int k) {
    return static_cast<uint16_t>(32 + (k - 1));
}
// Source of window n: a nibble, low for odd n, high for even n; input number - 1.
constexpr ByteBit RoutingField(int n) {
    return {static_cast<uint16_t>(56 + (n - 1) / 2), static_cast<uint8_t>(n % 2 ? 0x0F : 0xF0)};
}
constexpr uint16_t TslAddress(int n) {
    return static_cast<uint16_t>(64 + (n - 1));
}
constexpr uint16_t UmdTextAddress(int n) {
    return static_cast<uint16_t>(256 + 16 * (n - 1));
}
constexpr uint16_t kUmdTextLength = 16;
// The TSL test transmit of window n: address 768 (windows 1-8) or 769, a byte with only the window's
// bit set; written without comparing, outside the register block.
constexpr ByteBit TslTestWrite(int n) {
    return WindowBit(768, n);
}
constexpr uint16_t kTslRxTxAddress = 770;

// ---------------------------------------------------------------------------------------------------
// Audio-meter pairs per window and side
// ---------------------------------------------------------------------------------------------------

constexpr uint16_t kMeterPairAddress = 112;
// 4 and 16 windows: a 2-bit field per side, two windows a byte; 6, 9 and 12 windows: a nibble per side,
// a byte per window. Other counts have no meter fields.
enum class MeterLayout : uint8_t { None, TwoBit, Nibble };
MeterLayout MeterLayoutOf(uint8_t windows);
// The byte and bits of window n's side (mask 0 when the window count has no meter fields).
ByteBit MeterField(uint8_t windows, int n, Side side);
// The byte after radio button k (0 to 4) of window n's side: 2-bit fields take min(k, 2), nibbles k;
// the other bits of `old` are kept.
uint8_t MeterWrite(uint8_t windows, uint8_t old, int n, Side side, int k);
// The button a byte checks: a 2-bit field's value 0-3, a nibble's value up to 4 (4 or more checks 4).
// (The register fuzz entry's reference for what the field table's refresh shows.)
int MeterButton(uint8_t windows, uint8_t byte, int n, Side side);
// Bytes of the whole pair block from 112: windows / 2 with 2-bit fields, windows with nibbles.
size_t MeterBlockSize(uint8_t windows);
// What an "All" button writes from 112: every window's side set to `count` pairs, the rest kept from
// `block` (the register mirror). With 2-bit fields only counts 0 to 2 change a field; 3 and 4 give the
// block unchanged.
std::vector<uint8_t> MeterAllBlock(std::span<const uint8_t> block, uint8_t windows, Side side, int count);
// Tags: radio button k of window n's side is 10 (n - 1) + 5 side + k; an "All" button t is side t / 5,
// count t % 5.
struct MeterTag {
    int window;  // 1 to 16
    Side side;
    int count;  // 0 to 4
};
MeterTag MeterAllTag(int tag);  // window 0

// ---------------------------------------------------------------------------------------------------
// Graticules
// ---------------------------------------------------------------------------------------------------

// Field k of window n (k = 0 SA X start, 1 SA Y start, 2 SA X end, 3 SA Y end, 4-7 the same for the
// safe title area), in half-percent of the picture.
constexpr uint16_t GraticuleAddress(int n, int k) {
    return static_cast<uint16_t>(128 + 8 * (n - 1) + k);
}
constexpr uint16_t kGraticuleFields = 8;
// A bar's tag is 8 (n - 1) + k.
constexpr int GraticuleBarTag(int n, int k) {
    return 8 * (n - 1) + k;
}
constexpr int GraticuleTagWindow(int tag) {
    return (tag >> 3) + 1;
}
constexpr int GraticuleTagField(int tag) {
    return tag & 7;
}
// Start and end of an area stay at least this many percent apart.
constexpr double kGraticuleGap = 10.0;
constexpr double kGraticuleMax = 100.0;
constexpr bool GraticuleIsStart(int k) {
    return (k & 2) == 0;
}
// The field on the other side of the same area and axis (0 <-> 2, 1 <-> 3, 4 <-> 6, 5 <-> 7).
constexpr int GraticulePartner(int k) {
    return k ^ 2;
}

// After field k was set to `value`: the partner field and its new limit (the end bar's minimum
// value + 10 for a start field, the start bar's maximum value - 10 for an end field).
struct PartnerLimit {
    int field;
    bool is_minimum;
    double limit;
};
PartnerLimit GraticulePartnerLimit(int k, double value);

// Presets, in half-percent, in field order.
struct GraticulePreset {
    std::string_view caption;
    std::array<uint8_t, 8> bytes;
};
extern const std::array<GraticulePreset, 3> kGraticulePresets;
// The bytes an "All" preset writes from 128: the preset's 8 bytes for each of `windows` windows.
std::vector<uint8_t> GraticulePresetBlock(int preset, uint8_t windows);
// A window's preset button is tagged 3 (n - 1) + preset; an "All" preset button with the preset.
constexpr int GraticulePresetTag(int n, int preset) {
    return 3 * (n - 1) + preset;
}
// "All On" / "All Off" tag t: group t % 3, on when t < 3.
struct GroupSwitch {
    int group;
    bool on;
};
constexpr GroupSwitch GraticuleAllTag(int t) {
    return {t % 3, t < 3};
}
// Flip: check box tags 2 (n - 1) (horizontal) and + 1 (vertical); "All" tags 0 H on, 1 V on, 2 H off,
// 3 V off.
struct FlipSwitch {
    uint16_t address;  // 10 horizontal, 12 vertical
    bool on;
};
constexpr FlipSwitch FlipAllTag(int t) {
    return {(t & 1) ? kFlipVerticalAddress : kFlipHorizontalAddress, t < 2};
}

// ---------------------------------------------------------------------------------------------------
// Codecs of this family (register value <-> control value)
// ---------------------------------------------------------------------------------------------------

namespace codec {
using vantrel::codec::Truncate;
// Half units on the one-decimal grid (HalfUnitsByte).
inline constexpr FieldCodec Half{[](uint32_t raw) { return raw / 2.0; },
                                 [](double v) { return uint32_t{HalfUnitsByte(v)}; }};
inline constexpr FieldCodec OutputSelect{
    [](uint32_t raw) { return double(OutputSelectItem(uint8_t(raw))); },
    [](double v) { return uint32_t{OutputSelectCode(int(Truncate(v)))}; }};
inline constexpr FieldCodec Reference{[](uint32_t raw) { return double(ReferenceItem(uint8_t(raw))); },
                                      [](double v) { return uint32_t{ReferenceCode(int(Truncate(v)))}; }};
inline constexpr FieldCodec OutFormatShort{
    [](uint32_t raw) { return double(OutFormatItem(uint8_t(raw), kLITE)); },
    [](double v) { return uint32_t{OutFormatCode(int(Truncate(v)), kLITE)}; }};
inline constexpr FieldCodec Transparency{
    [](uint32_t raw) { return double(TransparencyItem(uint8_t(raw))); },
    [](double v) { return uint32_t{TransparencyCode(int(Truncate(v)))}; }};
// A 2-bit meter field: shows 0-3, a button k writes min(k, 2).
inline constexpr FieldCodec MeterTwoBit{[](uint32_t raw) { return double(raw); },
                                        [](double v) { return std::min(Truncate(v), 2u); }};
// A meter nibble: 4 and above show as button 4.
inline constexpr FieldCodec MeterNibble{[](uint32_t raw) { return double(std::min(raw, 4u)); },
                                        [](double v) { return std::min(Truncate(v), 4u); }};
}  // namespace codec

// ---------------------------------------------------------------------------------------------------
// The register field table
// ---------------------------------------------------------------------------------------------------

// Every control that shows and writes a register field, one row per control and window, in the order
// the refresh visits them; conditions are model bits (sya_items.h). Controls whose field depends on the
// model (output 1's type, the output format, "Apply Tally to", the meter pairs, the GPI configuration)
// have one row per encoding, exactly one of which applies to any model. Rows flagged kFieldOwnHandler
// need a named handler (graticule bars move their partner's limit; the GPI configuration relabels the
// pins, also on refresh, hence kFieldNoRefresh). Not in the table: the status edits, the UMD texts
// (UmdTextAddress), the buttons, the TSL test transmit (TslTestWrite) and the layout store's bits.
std::span<const RegisterField> RegisterMap();
// The row of `control` that applies to `model`, or nullptr.
const RegisterField* FindField(std::string_view control, uint32_t model);
// Models with at least n windows.
uint32_t ModelsWithWindows(int n);

}  // namespace vantrel::sya
