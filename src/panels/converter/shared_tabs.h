// The tabs the converter and the extended converter show alike, control for control: Audio Meters,
// Graticules, Text Overlays and Setup. Each panel places them among its own tabs (with the variants
// that show each tab); the rows are written once, here, and both panels build them from this.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "panels/common/panel_layout.h"
#include "panels/converter/zna_items.h"

namespace vantrel::shared_tabs {

using vantrel::Kind;
using vantrel::RowDef;
using K = Kind;
using zna::kBallisticsItems;
using zna::kBarScaleItems;
using zna::kGraticuleTypeCaptions;
using zna::kInputFormatOverlayItems;
using zna::kMeterCombinationItems;
using zna::kMeterStyleItems;
using zna::kMeterTransparencyItems;
using zna::kOverlayColourItems;
using zna::kPlainColourItems;
using zna::kReferenceLevelItems;
using zna::kTimeItems;

inline constexpr RowDef kAudioMetersRows[] = {
    {.caption = "Group 1 (Top Left) Enable",
     .kind = K::CheckBox,
     .control = "AudioMeters_Group1_EN_CheckBox"},
    {.caption = "Group 2 (Top Right) Enable",
     .kind = K::CheckBox,
     .control = "AudioMeters_Group2_EN_CheckBox"},
    {.caption = "Group 3 (Bottom Left) Enable",
     .kind = K::CheckBox,
     .control = "AudioMeters_Group3_EN_CheckBox"},
    {.caption = "Group 4 (Bottom Right) Enable",
     .kind = K::CheckBox,
     .control = "AudioMeters_Group4_EN_CheckBox"},
    {.caption = "Meter Style",
     .kind = K::ComboBox,
     .control = "AudioMeters_StyleComboBox",
     .items = kMeterStyleItems},
    {.caption = "Combination",
     .kind = K::ComboBox,
     .control = "AudioMeters_CombinationComboBox",
     .items = kMeterCombinationItems},
    {.caption = "Transparency",
     .kind = K::ComboBox,
     .control = "AudioMeters_TransparencyComboBox",
     .items = kMeterTransparencyItems},
    {.caption = "Show Bar Scale", .kind = K::CheckBox, .control = "AudioMeters_Scale_EN_CheckBox"},
    {.caption = "Bar Scale",
     .kind = K::ComboBox,
     .control = "AudioMeters_BarScaleComboBox",
     .items = kBarScaleItems},
    {.caption = "Bar Ballistics",
     .kind = K::ComboBox,
     .control = "AudioMeters_BarBalasticsComboBox",
     .items = kBallisticsItems},
    {.caption = "Float Ballistics",
     .kind = K::ComboBox,
     .control = "AudioMeters_FloatBalasticsComboBox",
     .items = kBallisticsItems},
    {.caption = "Reference Level",
     .kind = K::ComboBox,
     .control = "AudioMeters_RefComboBox",
     .items = kReferenceLevelItems},
    {.caption = "Yellow Range Start (-dBFS)",
     .kind = K::DecimalBar,
     .control = "AudioMeters_Yellow_ComboTrackBar",
     .min = 0,
     .max = 100},
    {.caption = "Green Range Start (-dBFS)",
     .kind = K::DecimalBar,
     .control = "AudioMeters_Green_ComboTrackBar",
     .min = 0,
     .max = 100},
    {.caption = "Bar Thickness",
     .kind = K::IntBar,
     .control = "AudioMeters_THICKNESS_ComboTrackBar",
     .min = 2,
     .max = 32},
    {.caption = "Margin (%)",
     .kind = K::DecimalBar,
     .control = "AudioMeters_START_ComboTrackBar",
     .min = 0,
     .max = 25},
};

inline constexpr std::string_view kGraticuleButtonNames[] = {"Graticules_DEFAULT_Button", "Graticules_LB_Button",
                                                      "Graticules_PB_Button"};

inline constexpr RowDef kGraticulesRows[] = {
    {.caption = "Safe Action Enable", .kind = K::CheckBox, .control = "Graticules_SA_EN_CheckBox"},
    {.caption = "Safe Title Enable", .kind = K::CheckBox, .control = "Graticules_ST_EN_CheckBox"},
    {.caption = "Centre Cross Enable", .kind = K::CheckBox, .control = "Graticules_CC_EN_CheckBox"},
    {.caption = "Graticule Type",
     .kind = K::Buttons,
     .items = kGraticuleTypeCaptions,
     .button_names = kGraticuleButtonNames},
    {.caption = "Safe Action Colour",
     .kind = K::ComboBox,
     .control = "Graticules_SafeActionColourComboBox",
     .items = kOverlayColourItems},
    {.caption = "S.A. Horz. Start (%)",
     .kind = K::DecimalBar,
     .control = "Graticules_SA_XS_ComboTrackBar",
     .min = 0,
     .max = 100},
    {.caption = "S.A. Horz. End (%)",
     .kind = K::DecimalBar,
     .control = "Graticules_SA_XE_ComboTrackBar",
     .min = 0,
     .max = 100},
    {.caption = "S.A. Vert. Start (%)",
     .kind = K::DecimalBar,
     .control = "Graticules_SA_YS_ComboTrackBar",
     .min = 0,
     .max = 100},
    {.caption = "S.A. Vert. End (%)",
     .kind = K::DecimalBar,
     .control = "Graticules_SA_YE_ComboTrackBar",
     .min = 0,
     .max = 100},
    {.caption = "Centre Cross Colour",
     .kind = K::ComboBox,
     .control = "Graticules_CentreCrossColourComboBox",
     .items = kOverlayColourItems},
    {.caption = "Outside S.A. Colour",
     .kind = K::ComboBox,
     .control = "Graticules_SA_OutsideColourComboBox",
     .items = kOverlayColourItems},
    {.caption = "Safe Title Colour",
     .kind = K::ComboBox,
     .control = "Graticules_SafeTitleColourComboBox",
     .items = kOverlayColourItems},
    {.caption = "S.T. Horz. Start (%)",
     .kind = K::DecimalBar,
     .control = "Graticules_ST_XS_ComboTrackBar",
     .min = 0,
     .max = 100},
    {.caption = "S.T. Horz. End (%)",
     .kind = K::DecimalBar,
     .control = "Graticules_ST_XE_ComboTrackBar",
     .min = 0,
     .max = 100},
    {.caption = "S.T. Vert. Start (%)",
     .kind = K::DecimalBar,
     .control = "Graticules_ST_YS_ComboTrackBar",
     .min = 0,
     .max = 100},
    {.caption = "S.T. Vert. End (%)",
     .kind = K::DecimalBar,
     .control = "Graticules_ST_YE_ComboTrackBar",
     .min = 0,
     .max = 100},
};

inline constexpr RowDef kTextRows[] = {
    {.caption = "Text Overlay Enable", .kind = K::CheckBox, .control = "Text_UMDEnableCheckBox"},
    {.caption = "Text Foreground Colour",
     .kind = K::ComboBox,
     .control = "Text_UMDForegroundComboBox",
     .items = kOverlayColourItems},
    {.caption = "Text Background Colour",
     .kind = K::ComboBox,
     .control = "Text_UMDBackgroundComboBox",
     .items = kOverlayColourItems},
    {.caption = "Text", .kind = K::Edit, .control = "Text_UMDEdit", .max_length = 16},
    {.caption = "Input Format Enable",
     .kind = K::ComboBox,
     .control = "Text_OSINFormatEnableComboBox",
     .items = kInputFormatOverlayItems},
    {.caption = "Input Format Foreground Colour",
     .kind = K::ComboBox,
     .control = "Text_OSFormatForegroundComboBox",
     .items = kOverlayColourItems},
    {.caption = "Input Format Background Colour",
     .kind = K::ComboBox,
     .control = "Text_OSFormatBackgroundComboBox",
     .items = kOverlayColourItems},
    {.caption = "No Signal Foreground Colour",
     .kind = K::ComboBox,
     .control = "Text_NoSignalForegroundComboBox",
     .items = kPlainColourItems},
};

// Setup: auto save for every unit; the LCD off and return-to-status times only for the variants of
// `display_when_any` (0: every variant), in the panel's own variant bits.
constexpr std::array<RowDef, 3> SetupRows(uint32_t display_when_any) {
    return {{
        {.caption = "Auto Save Settings Enable", .kind = K::CheckBox, .control = "Setup_AutoSaveCheckBox"},
        {.caption = "LCD Off Time",
         .kind = K::ComboBox,
         .control = "Setup_LCDOffTimeComboBox",
         .items = kTimeItems,
         .when_any = display_when_any},
        {.caption = "Return to Status Time",
         .kind = K::ComboBox,
         .control = "Setup_ReturnToStatusTimeComboBox",
         .items = kTimeItems,
         .when_any = display_when_any},
    }};
}

}  // namespace vantrel::shared_tabs
