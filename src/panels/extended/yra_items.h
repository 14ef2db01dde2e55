// The extended converter panel's item lists and register field rows, as the device firmware numbers
// them. Lists the extended converter shows exactly as the converter does are the converter's own
// (named here once more for this panel's code); the lists below them are this family's own.
//
// The register rows follow the order in which a refresh sets the controls. Their variant conditions
// test the bits below; the rows of the Audio Meters, Graticules, Text Overlays and Setup tabs are the
// converter's rows with this family's conditions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "panels/common/register_field.h"
#include "panels/converter/zna_items.h"

namespace vantrel::yra {

using ItemList = std::span<const std::string_view>;

// Variant bits the rows' conditions test, one per variant flag of the panel.
constexpr uint32_t kBitKJ = 1u << 0;
constexpr uint32_t kBitPQ = 1u << 1;
constexpr uint32_t kBitPQ_3G = 1u << 2;
constexpr uint32_t kBitTWINE = 1u << 3;
constexpr uint32_t kBitOG_TWINE = 1u << 4;
// The variant bits of each unit_version the main window passes (0 to 7); larger numbers set none.
inline constexpr std::array<uint32_t, 8> kVariantBits = {
    kBitTWINE, kBitTWINE, kBitPQ, kBitKJ, kBitTWINE | kBitOG_TWINE, kBitPQ_3G, kBitPQ_3G, kBitPQ_3G,
};
constexpr uint32_t VariantBitsOf(uint8_t unit_version) {
    return unit_version < kVariantBits.size() ? kVariantBits[unit_version] : 0;
}

// --- lists shared with the converter ---
inline constexpr const auto& kPlainColourItems = zna::kPlainColourItems;
inline constexpr const auto& kAudioPairItems = zna::kAudioPairItems;
inline constexpr const auto& kOutputSourceItems = zna::kOutputSourceItems;      // SDI / HDMI output source
inline constexpr const auto& kHdmiOutputTypeItems = zna::kHdmiOutputTypeItems;
inline constexpr const auto& kScalerSourceItems = zna::kScalerSourceItems;
inline constexpr const auto& kScalerRefItems = zna::kScalerRefItems;
inline constexpr const auto& kOverlayTargetItems = zna::kOverlayTargetItems;
inline constexpr const auto& kLevel3GItems = zna::kLevel3GItems;
inline constexpr const auto& kFilteringItems = zna::kFilteringItems;
inline constexpr const auto& kTestAudioItems = zna::kTestAudioItems;

// --- Control tab ---
extern const std::array<std::string_view, 3> kGenlockUseItems;     // "Use Genlock as Reference"
extern const std::array<std::string_view, 3> kGenlockSourceItems;  // "Genlock Reference Source"

// --- Scaling tab ---
// 57 output formats; the 3G-only units offer the first kOutputFormatCountPQ3G.
extern const std::array<std::string_view, 57> kOutputFormatItems;
constexpr size_t kOutputFormatCountPQ3G = 41;
extern const std::array<std::string_view, 58> kTestPatternItems;

// --- Aspect tab ---
extern const std::array<std::string_view, 3> kSdAspectItems;  // SD input and SD output aspect
// Input image aspect: item 0 "Input" (the raster's own aspect), then "w:h (ratio)".
extern const std::array<std::string_view, 28> kImageAspectItems;
// Output aspect modes 0 to 4.
extern const std::array<std::string_view, 5> kOutputAspectItems;
// Input Mode list: the full form, and the 3G-only units' form. Each entry names a raster "WxH" and
// its display aspect "(w:h)".
extern const std::array<std::string_view, 72> kInputModeItems;
extern const std::array<std::string_view, 54> kInputModeItemsPQ3G;
// Output Mode list; the 3G-only units offer the first kOutputModeCountPQ3G. Row n names the raster of
// Input Mode row n.
extern const std::array<std::string_view, 11> kOutputModeItems;
constexpr size_t kOutputModeCountPQ3G = 9;

ItemList OutputFormatItems(bool pq_3g);
ItemList InputModeItems(bool pq_3g);
ItemList OutputModeItems(bool pq_3g);

// --- Colour tab ---
extern const std::array<std::string_view, 2> kColourSpaceItems;      // one bit
extern const std::array<std::string_view, 3> kVesaColourSpaceItems;  // two bits; 3 shows the first
extern const std::array<std::string_view, 2> kRangeItems;            // one bit
constexpr std::string_view kUseAlwaysText = "Use Always";

// --- register rows ---
// Read-only status bytes.
constexpr uint16_t kSdiStatusAddress = 16;      // format byte, then standard/state byte
constexpr uint16_t kHdmiStatusAddress = 18;
constexpr uint16_t kHdmiInputTypeAddress = 20;  // bits 0-1 sampling, 2-3 colorimetry
constexpr uint16_t kGenlockStatusAddress = 21;
// The Aspect tab's settings.
constexpr uint16_t kSdInputAspectAddress = 35, kSdOutputAspectAddress = 36, kImageAspectAddress = 37;
// Scaler source (bit 0) and output format (bits 0-5) as the aspect preview reads them.
constexpr uint16_t kScalerSourceAddress = 51, kOutputFormatAddress = 34;
// The text overlay string: 16 single-byte characters, zero-padded, written in one transfer.
constexpr uint16_t kUmdAddress = 192;
constexpr uint16_t kUmdLength = 16;

// Every plain control's row, in refresh order: the controls every variant refreshes, then those the
// 3G-only units alone refresh (overlays, Audio Meters, Graticules, Text Overlays).
std::span<const RegisterField> RegisterMap();
const RegisterField* FindField(std::string_view control);

}  // namespace vantrel::yra
