#include "panels/extended/yra_layout.h"

#include "panels/converter/shared_tabs.h"

namespace vantrel::yra {

namespace {

using K = Kind;

constexpr uint32_t kNotPQ3G = kBitPQ_3G;  // as when_none

constexpr RowDef kStatusRows[] = {
    {.caption = "Custom Name", .kind = K::Edit, .control = "Status_CustomNameEdit", .max_length = 16},
    {.caption = "Firmware Version", .kind = K::ReadOnlyEdit, .control = "Status_FirmwareVersionEdit"},
    {.caption = "SDI Input Status", .kind = K::ReadOnlyEdit, .control = "Status_SI_StatusEdit"},
    {.caption = "HDMI Input Status", .kind = K::ReadOnlyEdit, .control = "Status_HI_StatusEdit"},
    {.caption = "HDMI Input Type", .kind = K::ReadOnlyEdit, .control = "Status_HI_TypeEdit", .when_none = kNotPQ3G},
    {.caption = "Genlock Input Status",
     .kind = K::ReadOnlyEdit,
     .control = "Status_GI_StatusEdit",
     .when_none = kNotPQ3G},
};

constexpr RowDef kControlRows[] = {
    {.caption = "SDI Output Source",
     .kind = K::RadioButtons,
     .control = "Control_SO_Source_RadioButtons",
     .items = kOutputSourceItems,
     .group = "YRA_Control_SO_Source_Group"},
    {.caption = "HDMI Output Source",
     .kind = K::RadioButtons,
     .control = "Control_HO_Source_RadioButtons",
     .items = kOutputSourceItems,
     .group = "YRA_Control_HO_Source_Group"},
    {.caption = "HDMI Output Type",
     .kind = K::ComboBox,
     .control = "Control_HO_Type_ComboBox",
     .items = kHdmiOutputTypeItems},
    {.caption = "Scaler / Test Pattern Source",
     .kind = K::RadioButtons,
     .control = "Control_DUC_Source_RadioButtons",
     .items = kScalerSourceItems,
     .group = "YRA_YRA_Control_DUC_Source_Group"},
    {.caption = "Scaler / Test Pattern Reference",
     .kind = K::RadioButtons,
     .control = "Control_DUC_Ref_RadioButtons",
     .items = kScalerRefItems,
     .group = "YRA_Control_DUC_Ref_Group"},
    {.caption = "Use Genlock as Reference",
     .kind = K::RadioButtons,
     .control = "Control_DUC_Genlock_Enable_RadioButtons",
     .items = kGenlockUseItems,
     .group = "YRA_DUC_Genlock_Enable_Group",
     .when_any = kBitTWINE},
    {.caption = "Genlock Reference Source",
     .kind = K::RadioButtons,
     .control = "Control_DUC_Genlock_Source_RadioButtons",
     .items = kGenlockSourceItems,
     .group = "YRA_DUC_Genlock_Source_Group",
     .when_any = kBitOG_TWINE},
    {.caption = "Apply Overlays to",
     .kind = K::RadioButtons,
     .control = "Control_Overlay_RadioButtons",
     .items = kOverlayTargetItems,
     .group = "YRA_Control_Overlay_Group",
     .when_any = kBitPQ_3G},
    {.caption = "No Signal Background Colour",
     .kind = K::ComboBox,
     .control = "Control_NoSignalBackgroundComboBox",
     .items = kPlainColourItems},
    {.caption = "3G-SDI Output Format",
     .kind = K::RadioButtons,
     .control = "Control_OUT_3G_B_RadioButtons",
     .items = kLevel3GItems,
     .group = "YRA_Control_OUT_3G_B_Group"},
    {.caption = "Output 1 Loop Enable", .kind = K::CheckBox, .control = "Control_Loop_Enable_CheckBox"},
};

constexpr RowDef kScalingRows[] = {
    {.caption = "Output Format",
     .kind = K::ComboBox,
     .control = "Scaling_DUCFormatComboBox",
     .items = kOutputFormatItems},
    {.caption = "1080i is 1080psf when no payload", .kind = K::CheckBox, .control = "Scaling_PSFINEnableCheckBox"},
    {.caption = "Horizontal Filtering Level",
     .kind = K::ComboBox,
     .control = "Scaling_DUC_HF_ComboBox",
     .items = kFilteringItems},
    {.caption = "Motion Detect Level",
     .kind = K::IntBar,
     .control = "Scaling_DUC_TH1_ComboTrackBar",
     .min = 0,
     .max = 1023},
    {.caption = "Horizontal Flip Enable", .kind = K::CheckBox, .control = "Scaling_DUC_H_FLIP_EN_CheckBox"},
    {.caption = "Vertical Flip Enable", .kind = K::CheckBox, .control = "Scaling_DUC_V_FLIP_EN_CheckBox"},
    {.caption = "Test Pattern Enable", .kind = K::CheckBox, .control = "Scaling_TPG_EN_CheckBox"},
    {.caption = "Test Pattern", .kind = K::ComboBox, .control = "Scaling_TPG_Pattern_ComboBox", .items = kTestPatternItems},
    {.caption = "SDI Output Test Audio",
     .kind = K::ComboBox,
     .control = "Scaling_SO_Test_Audio_ComboBox",
     .items = kTestAudioItems},
    {.caption = "HDMI Output Test Audio",
     .kind = K::ComboBox,
     .control = "Scaling_HO_Test_Audio_ComboBox",
     .items = kTestAudioItems},
    {.caption = "Note: 1080i has same format structure as 1080psf", .kind = K::Note, .beside = 1},
};

// Built as rows, then placed in the tab's two halves by the panel.
constexpr RowDef kAspectRows[] = {
    {.caption = "SD Input Aspect", .kind = K::ComboBox, .control = "Aspect_SD_Input_ComboBox", .items = kSdAspectItems},
    {.caption = "SD Output Aspect",
     .kind = K::ComboBox,
     .control = "Aspect_SD_Output_ComboBox",
     .items = kSdAspectItems},
    {.caption = "Input Mode", .kind = K::ComboBox, .control = "Aspect_IM_ComboBox", .items = kInputModeItems},
    {.caption = "Output Mode", .kind = K::ComboBox, .control = "Aspect_OM_ComboBox", .items = kOutputModeItems},
    {.caption = "INPUT", .kind = K::Note},
    {.caption = "OUTPUT", .kind = K::Note},
    {.caption = "Preview", .kind = K::CheckBox, .control = "Aspect_Current_Input_Output_CheckBox"},
    {.caption = "Image Aspect", .kind = K::ComboBox, .control = "Aspect_IA_ComboBox", .items = kImageAspectItems},
    {.caption = "Image Aspect", .kind = K::ComboBox, .control = "Aspect_OA_ComboBox", .items = kOutputAspectItems},
};

constexpr RowDef AudioRow(std::string_view caption, std::string_view control) {
    return {.caption = caption, .kind = K::ComboBox, .control = control, .items = kAudioPairItems};
}
constexpr RowDef kAudioRows[] = {
    AudioRow("SDI Output Source for Group 1, Pair 1", "Audio_SDI_Pair1_ComboBox"),
    AudioRow("Group 1, Pair 2", "Audio_SDI_Pair2_ComboBox"),
    AudioRow("Group 2, Pair 1", "Audio_SDI_Pair3_ComboBox"),
    AudioRow("Group 2, Pair 2", "Audio_SDI_Pair4_ComboBox"),
    AudioRow("Group 3, Pair 1", "Audio_SDI_Pair5_ComboBox"),
    AudioRow("Group 3, Pair 2", "Audio_SDI_Pair6_ComboBox"),
    AudioRow("Group 4, Pair 1", "Audio_SDI_Pair7_ComboBox"),
    AudioRow("Group 4, Pair 2", "Audio_SDI_Pair8_ComboBox"),
    AudioRow("HDMI Output Source for Pair 1", "Audio_HDMI_Pair1_ComboBox"),
    AudioRow("Pair 2", "Audio_HDMI_Pair2_ComboBox"),
    AudioRow("Pair 3", "Audio_HDMI_Pair3_ComboBox"),
    AudioRow("Pair 4", "Audio_HDMI_Pair4_ComboBox"),
};

constexpr RowDef ColourRow(std::string_view caption, std::string_view control, std::string_view group,
                           ItemList items = kColourSpaceItems) {
    return {.caption = caption, .kind = K::RadioButtons, .control = control, .items = items, .group = group};
}
constexpr RowDef kColourRows[] = {
    ColourRow("SDI Input Default Colour Space for 3G", "Colour_SI_CS_3G_RadioButtons", "YRA_Colour_SI_CS_3G_Group"),
    ColourRow("6G/12G", "Colour_SI_CS_UD_RadioButtons", "YRA_Colour_SI_CS_UD_Group"),
    ColourRow("HDMI Input Default Colour Space for 3G", "Colour_HI_CS_3G_RadioButtons", "YRA_Colour_HI_CS_3G_Group"),
    ColourRow("6G/12G", "Colour_HI_CS_UD_RadioButtons", "YRA_Colour_HI_CS_UD_Group"),
    ColourRow("VESA", "Colour_HI_CS_VESA_RadioButtons", "YRA_Colour_HI_CS_VESA_Group", kVesaColourSpaceItems),
    ColourRow("SDI Output Colour Space for 3G", "Colour_SO_CS_3G_RadioButtons", "YRA_Colour_SO_CS_3G_Group"),
    ColourRow("6G/12G", "Colour_SO_CS_UD_RadioButtons", "YRA_Colour_SO_CS_UD_Group"),
    ColourRow("HDMI Output Colour Space for 3G", "Colour_HO_CS_3G_RadioButtons", "YRA_Colour_HO_CS_3G_Group"),
    ColourRow("6G/12G", "Colour_HO_CS_UD_RadioButtons", "YRA_Colour_HO_CS_UD_Group"),
    ColourRow("HDMI Output Range for RGB", "Colour_HO_RGB_Full_RadioButtons", "YRA_Colour_HO_RGB_Full_Group",
              kRangeItems),
    ColourRow("Y,Cb,Cr", "Colour_HO_YCbCr_Full_RadioButtons", "YRA_Colour_HO_YCbCr_Full_Group", kRangeItems),
    ColourRow("TPG Colour Space for 3G", "Colour_TPG_CS_3G_RadioButtons", "YRA_Colour_TPG_CS_3G_Group"),
    ColourRow("6G/12G", "Colour_TPG_CS_UD_RadioButtons", "YRA_Colour_TPG_CS_UD_Group"),
};

// Every row of the Setup tab on every unit of this family.
constexpr auto kSetupRows = shared_tabs::SetupRows(0);

}  // namespace

const std::array<UseAlwaysBox, 5> kUseAlwaysBoxes = {{
    {0, "Colour_SI_CS_3G_Always_CheckBox"},
    {1, "Colour_SI_CS_UD_Always_CheckBox"},
    {2, "Colour_HI_CS_3G_Always_CheckBox"},
    {3, "Colour_HI_CS_UD_Always_CheckBox"},
    {4, "Colour_HI_CS_VESA_Always_CheckBox"},
}};

const std::array<TabDef, 10> kTabs = {{
    {"Status_TabItem", "Status", "Status_Labels", kStatusRows},
    {"Control_TabItem", "Control", "Control_Labels", kControlRows},
    {"Scaling_TabItem", "Scaling", "Scaling_Labels", kScalingRows},
    {"Aspect_TabItem", "Aspect", "Aspect_Labels", kAspectRows},
    {"Audio_TabItem", "Audio", "Audio_Labels", kAudioRows},
    {"AudioMeters_TabItem", "Audio Meters", "AudioMeters_Labels", shared_tabs::kAudioMetersRows, kBitPQ_3G},
    {"Graticules_TabItem", "Graticules", "Graticules_Labels", shared_tabs::kGraticulesRows, kBitPQ_3G},
    {"Text_TabItem", "Text Overlays", "Text_Labels", shared_tabs::kTextRows, kBitPQ_3G},
    // the longest captions ("HDMI Input Default Colour Space for 3G") need a wider column; narrower
    // radio buttons keep the "Use Always" boxes where they were
    {"Colour_TabItem", "Colour", "Colour_Labels", kColourRows, 0, kBitPQ_3G, kColourCaptionWidth, kColourRadioWidth},
    {"Setup_TabItem", "Setup", "Setup_Labels", kSetupRows},
}};

}  // namespace vantrel::yra
