// The item lists of the converter panel's combo boxes and radio-button arrays, as the device firmware
// numbers them. Each list is written once; the panel and its register codecs refer to these.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "panels/common/panel_layout.h"

namespace vantrel::zna {

using vantrel::ItemList;

// --- shared lists ---
// 25 overlay colours: item 0 "None" (codes 0..7), item i = code i + 7 (bits 0..2 colour, 3..4 transparency).
extern const std::array<std::string_view, 25> kOverlayColourItems;
// 8 plain colours, index = 3-bit code; also the colour part of an overlay colour code.
extern const std::array<std::string_view, 8> kPlainColourItems;
// 8 time-outs, index = 3-bit code.
extern const std::array<std::string_view, 8> kTimeItems;
// 9 audio pair sources, index = 4-bit code; code 8 is "Off".
extern const std::array<std::string_view, 9> kAudioPairItems;

// --- Control tab ---
extern const std::array<std::string_view, 3> kOutputSourceItems;  // SDI and HDMI output source buttons
extern const std::array<std::string_view, 7> kHdmiOutputTypeItems;
extern const std::array<std::string_view, 2> kScalerSourceItems;   // scaler / test pattern source buttons
extern const std::array<std::string_view, 4> kScalerRefItems;      // scaler / test pattern reference buttons
extern const std::array<std::string_view, 4> kOverlayTargetItems;  // "Apply Overlays to" buttons
extern const std::array<std::string_view, 2> kLevel3GItems;        // 3G-SDI output level buttons
extern const std::array<std::string_view, 4> kKjOutputItems;

// --- Scaling tab ---
extern const std::array<std::string_view, 28> kOutputFormatItems;
extern const std::array<std::string_view, 31> kSdToSdAspectItems;  // HD-to-SD shows its first 11
extern const std::array<std::string_view, 11> kSdToHdAspectItems;
extern const std::array<std::string_view, 3> kHdToHdAspectItems;
extern const std::array<std::string_view, 5> kFilteringItems;
extern const std::array<std::string_view, 54> kTestPatternItems;
extern const std::array<std::string_view, 4> kTestAudioItems;

// --- Audio Meters tab ---
extern const std::array<std::string_view, 2> kMeterStyleItems;
extern const std::array<std::string_view, 3> kMeterCombinationItems;
extern const std::array<std::string_view, 3> kMeterTransparencyItems;
extern const std::array<std::string_view, 7> kBarScaleItems;
extern const std::array<std::string_view, 3> kBallisticsItems;
extern const std::array<std::string_view, 3> kReferenceLevelItems;

// --- Graticules and Text Overlays tabs ---
extern const std::array<std::string_view, 3> kGraticuleTypeCaptions;  // the three preset buttons
extern const std::array<std::string_view, 3> kInputFormatOverlayItems;

}  // namespace vantrel::zna
