#include "panels/converter/zna_registers.h"

namespace vantrel::zna {

namespace {

namespace fc = vantrel::codec;
constexpr uint32_t kAny = kNotKJ;
constexpr uint32_t kTW = kTWINE;

// One byte: the field's bits, its codec, the kept bits, the control, the variants.
constexpr RegisterField Byte(uint16_t a, uint8_t mask, const FieldCodec& c, uint8_t keep, const char* control,
                             uint32_t when = 0, uint32_t compare = 0, uint32_t flags = kFieldNone) {
    return {a, 1, mask, c, keep, control, when, 0, compare, flags};
}
constexpr RegisterField Whole(uint16_t a, uint8_t mask, const char* control, uint32_t when,
                              const FieldCodec& c = fc::Direct) {
    return Byte(a, mask, c, 0x00, control, when);
}
constexpr RegisterField Keeps(uint16_t a, uint8_t mask, const char* control, uint32_t when,
                              const FieldCodec& c = fc::Direct) {
    return Byte(a, mask, c, uint8_t(~mask), control, when);
}
constexpr RegisterField Colour(uint16_t a, const char* control) {
    return Whole(a, 0x1F, control, kTW, fc::OverlayColour);
}
// Graticule bytes 80, 85, 90: enable in bit 0, overlay colour code in bits 1-5; either write keeps the
// other field, clears bits 6-7 and compares bits 0-5.
constexpr RegisterField GraticuleEnable(uint16_t a, const char* control) {
    return Byte(a, 0x01, fc::Direct, 0x3E, control, kTW, 0x3F);
}
constexpr RegisterField GraticuleColour(uint16_t a, const char* control) {
    return Byte(a, 0x3E, fc::OverlayColour, 0x01, control, kTW, 0x3F);
}
// Half-percent graticule bars: their own handler sets the partner's limit first; they show the value
// the device would hold even when no unit is listed.
constexpr RegisterField GraticuleBar(uint16_t a, const char* control) {
    return Byte(a, 0xFF, fc::Half, 0x00, control, kTW, 0, kFieldOwnHandler | kFieldNormaliseAlways);
}
constexpr RegisterField Pair(uint16_t a, bool high, const char* control) {
    return Keeps(a, high ? 0xF0 : 0x0F, control, kAny, fc::AudioPair);
}

}  // namespace

constinit const std::array<RegisterField, 77> kRegisterMap = {{
    // every variant
    Whole(48, 0x07, "Control_HO_Type_ComboBox", 0, fc::List<7, 0>),  // 7 is shown as the first type
    Whole(44, 0x01, "Control_OUT_3G_B_RadioButtons", 0),
    Byte(47, 0x01, fc::Direct, 0x00, "Setup_AutoSaveCheckBox", 0, 0xFF),  // compared as a whole byte
    // KJ
    Whole(55, 0x03, "Control_KJA_OUT_ComboBox", kKJ),
    // PQ and TWINE
    Whole(49, 0x03, "Control_SO_Source_RadioButtons", kAny, fc::List<3, 2>),  // 3 is "Scaler/TPG"
    Whole(50, 0x03, "Control_HO_Source_RadioButtons", kAny, fc::List<3, 2>),
    Byte(51, 0x01, fc::Direct, 0x06, "Control_DUC_Source_RadioButtons", kAny),  // bits 3-7 cleared
    Byte(51, 0x06, fc::Direct, 0x01, "Control_DUC_Ref_RadioButtons", kAny),
    Whole(68, 0x07, "Control_NoSignalBackgroundComboBox", kAny),
    Whole(34, 0x1F, "Scaling_DUCFormatComboBox", kAny),
    Whole(35, 0x1F, "Scaling_DUC_S2S_AspectComboBox", kAny),
    Whole(36, 0x1F, "Scaling_DUC_S2H_AspectComboBox", kAny),
    Whole(37, 0x1F, "Scaling_DUC_H2S_AspectComboBox", kAny),
    Whole(38, 0x1F, "Scaling_DUC_H2H_AspectComboBox", kAny),
    Whole(32, 0x01, "Scaling_PSFINEnableCheckBox", kAny),
    Keeps(42, 0x07, "Scaling_DUC_HF_ComboBox", kAny, codec::Filtering),
    // 10 bits over bytes 39 (bits 9-8 in its bits 0-1) and 40, one transfer; byte 39 bits 2-7 kept
    {39, 2, 0x03FF, fc::Direct, 0xFC00, "Scaling_DUC_TH1_ComboTrackBar", kAny},
    Keeps(45, 0x01, "Scaling_DUC_H_FLIP_EN_CheckBox", kAny),
    Keeps(45, 0x02, "Scaling_DUC_V_FLIP_EN_CheckBox", kAny),
    Pair(58, false, "Audio_SDI_Pair1_ComboBox"),
    Pair(58, true, "Audio_SDI_Pair2_ComboBox"),
    Pair(59, false, "Audio_SDI_Pair3_ComboBox"),
    Pair(59, true, "Audio_SDI_Pair4_ComboBox"),
    Pair(60, false, "Audio_SDI_Pair5_ComboBox"),
    Pair(60, true, "Audio_SDI_Pair6_ComboBox"),
    Pair(61, false, "Audio_SDI_Pair7_ComboBox"),
    Pair(61, true, "Audio_SDI_Pair8_ComboBox"),
    Pair(56, false, "Audio_HDMI_Pair1_ComboBox"),
    Pair(56, true, "Audio_HDMI_Pair2_ComboBox"),
    Pair(57, false, "Audio_HDMI_Pair3_ComboBox"),
    Pair(57, true, "Audio_HDMI_Pair4_ComboBox"),
    Whole(53, 0x07, "Setup_LCDOffTimeComboBox", kAny),
    Whole(54, 0x07, "Setup_ReturnToStatusTimeComboBox", kAny),
    // PQ and TWINE 2
    Whole(43, 0x01, "Control_Loop_Enable_CheckBox", kPQorTWINE2),
    // TWINE
    Whole(52, 0x03, "Control_Overlay_RadioButtons", kTW),
    Keeps(128, 0x01, "Scaling_TPG_EN_CheckBox", kTW),
    Whole(129, 0x3F, "Scaling_TPG_Pattern_ComboBox", kTW),
    Whole(130, 0x03, "Scaling_SO_Test_Audio_ComboBox", kTW),
    Whole(131, 0x03, "Scaling_HO_Test_Audio_ComboBox", kTW),
    Keeps(96, 0x01, "AudioMeters_Group1_EN_CheckBox", kTW),
    Keeps(96, 0x02, "AudioMeters_Group2_EN_CheckBox", kTW),
    Keeps(96, 0x04, "AudioMeters_Group3_EN_CheckBox", kTW),
    Keeps(96, 0x08, "AudioMeters_Group4_EN_CheckBox", kTW),
    Keeps(97, 0x07, "AudioMeters_StyleComboBox", kTW, codec::MeterStyle),
    Keeps(97, 0x18, "AudioMeters_CombinationComboBox", kTW, codec::Combination),
    Keeps(97, 0x60, "AudioMeters_TransparencyComboBox", kTW, fc::Transparency),
    Keeps(97, 0x80, "AudioMeters_Scale_EN_CheckBox", kTW),
    Keeps(98, 0x07, "AudioMeters_BarScaleComboBox", kTW),
    Keeps(98, 0x18, "AudioMeters_BarBalasticsComboBox", kTW),
    Keeps(98, 0x60, "AudioMeters_FloatBalasticsComboBox", kTW),
    Keeps(100, 0x30, "AudioMeters_RefComboBox", kTW),
    Whole(101, 0xFF, "AudioMeters_Yellow_ComboTrackBar", kTW, fc::Half),
    Whole(102, 0xFF, "AudioMeters_Green_ComboTrackBar", kTW, fc::Half),
    Keeps(100, 0x0F, "AudioMeters_THICKNESS_ComboTrackBar", kTW, codec::Thickness),
    Whole(99, 0xFF, "AudioMeters_START_ComboTrackBar", kTW, fc::Half),
    GraticuleEnable(80, "Graticules_SA_EN_CheckBox"),
    GraticuleColour(80, "Graticules_SafeActionColourComboBox"),
    GraticuleEnable(85, "Graticules_ST_EN_CheckBox"),
    GraticuleColour(85, "Graticules_SafeTitleColourComboBox"),
    GraticuleBar(81, "Graticules_SA_XS_ComboTrackBar"),
    GraticuleBar(82, "Graticules_SA_YS_ComboTrackBar"),
    GraticuleBar(83, "Graticules_SA_XE_ComboTrackBar"),
    GraticuleBar(84, "Graticules_SA_YE_ComboTrackBar"),
    GraticuleBar(86, "Graticules_ST_XS_ComboTrackBar"),
    GraticuleBar(87, "Graticules_ST_YS_ComboTrackBar"),
    GraticuleBar(88, "Graticules_ST_XE_ComboTrackBar"),
    GraticuleBar(89, "Graticules_ST_YE_ComboTrackBar"),
    GraticuleEnable(90, "Graticules_CC_EN_CheckBox"),
    GraticuleColour(90, "Graticules_CentreCrossColourComboBox"),
    Colour(91, "Graticules_SA_OutsideColourComboBox"),
    Whole(64, 0x03, "Text_OSINFormatEnableComboBox", kTW),
    Colour(65, "Text_OSFormatForegroundComboBox"),
    Colour(66, "Text_OSFormatBackgroundComboBox"),
    Whole(67, 0x07, "Text_NoSignalForegroundComboBox", kTW),
    Whole(69, 0x01, "Text_UMDEnableCheckBox", kTW),
    Colour(70, "Text_UMDForegroundComboBox"),
    Colour(71, "Text_UMDBackgroundComboBox"),
}};

const std::array<GraticulePair, 4> kGraticulePairs = {{
    {"Graticules_SA_XS_ComboTrackBar", "Graticules_SA_XE_ComboTrackBar"},
    {"Graticules_SA_YS_ComboTrackBar", "Graticules_SA_YE_ComboTrackBar"},
    {"Graticules_ST_XS_ComboTrackBar", "Graticules_ST_XE_ComboTrackBar"},
    {"Graticules_ST_YS_ComboTrackBar", "Graticules_ST_YE_ComboTrackBar"},
}};

const std::array<GraticulePreset, 3> kGraticulePresets = {{
    {"Graticules_DEFAULT_Button", {10, 10, 190, 190, 20, 20, 180, 180}},
    {"Graticules_LB_Button", {35, 10, 165, 190, 45, 20, 155, 180}},
    {"Graticules_PB_Button", {10, 35, 190, 165, 20, 45, 180, 155}},
}};

const std::array<std::string_view, 8> kGraticuleBars = {
    "Graticules_SA_XS_ComboTrackBar", "Graticules_SA_YS_ComboTrackBar", "Graticules_SA_XE_ComboTrackBar",
    "Graticules_SA_YE_ComboTrackBar", "Graticules_ST_XS_ComboTrackBar", "Graticules_ST_YS_ComboTrackBar",
    "Graticules_ST_XE_ComboTrackBar", "Graticules_ST_YE_ComboTrackBar"};

const RegisterField* FindField(std::string_view control) {
    for (const RegisterField& f : kRegisterMap)
        if (control == f.control) return &f;
    return nullptr;
}

const GraticulePair* FindGraticulePair(std::string_view control, bool* is_start) {
    for (const GraticulePair& p : kGraticulePairs)
        if (p.start == control || p.end == control) {
            if (is_start) *is_start = p.start == control;
            return &p;
        }
    return nullptr;
}

}  // namespace vantrel::zna
