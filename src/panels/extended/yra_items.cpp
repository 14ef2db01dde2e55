#include "panels/extended/yra_items.h"

#include <algorithm>
#include <vector>

#include "panels/converter/zna_registers.h"

namespace vantrel::yra {

const std::array<std::string_view, 3> kGenlockUseItems = {"No", "If Present", "Always"};
const std::array<std::string_view, 3> kGenlockSourceItems = {"REF1", "REF2", "Card"};

const std::array<std::string_view, 3> kSdAspectItems = {"4:3", "14:9", "16:9"};

const std::array<std::string_view, 2> kColourSpaceItems = {"709", "2020"};
const std::array<std::string_view, 3> kVesaColourSpaceItems = {"601", "709", "2020"};
const std::array<std::string_view, 2> kRangeItems = {"Limited", "Full"};

const std::array<std::string_view, 57> kOutputFormatItems = {
    "SD 720x480i59.94",
    "SD 720x576i50",
    "ED 720x480p59.94",
    "ED 720x576p50",
    "HD 1280x720p60",
    "HD 1280x720p59.94",
    "HD 1280x720p50",
    "HD 1280x720p30",
    "HD 1280x720p29.97",
    "HD 1280x720p25",
    "HD 1280x720p24",
    "HD 1280x720p23.98",
    "HD 1920x1080i60",
    "HD 1920x1080i59.94",
    "HD 1920x1080i50",
    "HD 1920x1080psf30",
    "HD 1920x1080psf29.97",
    "HD 1920x1080psf25",
    "HD 1920x1080psf24",
    "HD 1920x1080psf23.98",
    "HD 1920x1080p30",
    "HD 1920x1080p29.97",
    "HD 1920x1080p25",
    "HD 1920x1080p24",
    "HD 1920x1080p23.98",
    "HD 2048x1080psf30",
    "HD 2048x1080psf29.97",
    "HD 2048x1080psf25",
    "HD 2048x1080psf24",
    "HD 2048x1080psf23.98",
    "HD 2048x1080p30",
    "HD 2048x1080p29.97",
    "HD 2048x1080p25",
    "HD 2048x1080p24",
    "HD 2048x1080p23.98",
    "3G 1920x1080p60",
    "3G 1920x1080p59.94",
    "3G 1920x1080p50",
    "3G 2048x1080p60",
    "3G 2048x1080p59.94",
    "3G 2048x1080p50",
    "6G 3840x2160p30",
    "6G 3840x2160p29.97",
    "6G 3840x2160p25",
    "6G 3840x2160p24",
    "6G 3840x2160p23.98",
    "6G 4096x2160p30",
    "6G 4096x2160p29.97",
    "6G 4096x2160p25",
    "6G 4096x2160p24",
    "6G 4096x2160p23.98",
    "12G 3840x2160p60",
    "12G 3840x2160p59.94",
    "12G 3840x2160p50",
    "12G 4096x2160p60",
    "12G 4096x2160p59.94",
    "12G 4096x2160p50",
};

const std::array<std::string_view, 58> kTestPatternItems = {
    "1. SMPTE HD Bars",
    "2. Bars 100/0/100/0",
    "3. Bars 100/0/75/0",
    "4. Bars 75/0/75/0",
    "5. Bars 100% & Red",
    "6. SMPTE EG 1 Bars",
    "7. Path Equalizer & PLL",
    "8. Equalizer",
    "9. PLL",
    "10. Square on 4:3 Monitor",
    "11. Square on 16:9 Monitor",
    "12. 5 Step Y Staircase",
    "13. 5 Step UV Staircase",
    "14. Y Ramp",
    "15. UV Ramp",
    "16. Pluge",
    "17. Convergence",
    "18. Tartan Bars",
    "19. 1 Field in 8 White",
    "20. White 100%",
    "21. White 75%",
    "22. Black",
    "23. Red 100%",
    "24. Red 75%",
    "25. Yellow 100%",
    "26. Yellow 75%",
    "27. Green 100%",
    "28. Green 75%",
    "29. Blue 100%",
    "30. Blue 75%",
    "31. Magenta 100%",
    "32. Magenta 75%",
    "33. Cyan 100%",
    "34. Cyan 75%",
    "35. Zone Plate Y Static X Low",
    "36. Zone Plate Y Static X High",
    "37. Zone Plate Y Static Y",
    "38. Zone Plate Y Moving Left X",
    "39. Zone Plate Y Moving Right X",
    "40. Zone Plate Y Moving Up Y",
    "41. Zone Plate Y Moving Down Y",
    "42. Zone Plate Y Moving Up XY",
    "43. Zone Plate Y Moving Down XY",
    "44. Zone Plate Y Static C",
    "45. Zone Plate Y Moving In C",
    "46. Zone Plate Y Moving Out C",
    "47. Zone Plate UV Static X Low",
    "48. Zone Plate UV Static X High",
    "49. Zone Plate UV Static Y",
    "50. Zone Plate UV Moving Left X",
    "51. Zone Plate UV Moving Right X",
    "52. Zone Plate UV Moving Up Y",
    "53. Zone Plate UV Moving Down Y",
    "54. Zone Plate UV Moving Up XY",
    "55. Zone Plate UV Moving Down XY",
    "56. Zone Plate UV Static Circular",
    "57. Zone Plate UV Moving In Circular",
    "58. Zone Plate UV Moving Out Circular",
};

const std::array<std::string_view, 72> kInputModeItems = {
    "SD/ED 720x480 (4:3)",
    "SD/ED 720x480 (14:9)",
    "SD/ED 720x480 (16:9)",
    "SD/ED 720x576 (4:3)",
    "SD/ED 720x576 (14:9)",
    "SD/ED 720x576 (16:9)",
    "HD 1280x720 (16:9)",
    "HD/3G 1920x1080 (16:9)",
    "HD/3G 2048x1080 (256:135)",
    "6G/12G 3840x2160 (16:9)",
    "6G/12G 4096x2160 (256:135)",
    "VESA 640x350 (64:35)",
    "VESA 640x360 (16:9)",
    "VESA 640x400 (8:5)",
    "VESA 640x480 (4:3)",
    "VESA 640x870 (64:87)",
    "VESA 720x350 (72:35)",
    "VESA 720x400 (9:5)",
    "VESA 768x480 (8:5)",
    "VESA 800x600 (4:3)",
    "VESA 832x624 (4:3)",
    "VESA 848x480 (53:30)",
    "VESA 960x600 (8:5)",
    "VESA 1024x576 (16:9)",
    "VESA 1024x640 (8:5)",
    "VESA 1024x768 (4:3)",
    "VESA 1024x1024 (1:1)",
    "VESA 1064x600 (133:75)",
    "VESA 1152x720 (8:5)",
    "VESA 1152x864 (4:3)",
    "VESA 1152x870 (192:145)",
    "VESA 1152x900 (32:25)",
    "VESA 1184x884 (296:221)",
    "VESA 1200x1600 (3:4)",
    "VESA 1224x768 (51:32)",
    "VESA 1280x768 (1280:768)",
    "VESA 1280x800 (8:5)",
    "VESA 1280x960 (4:3)",
    "VESA 1280x1024 (5:4)",
    "VESA 1360x768 (85:48)",
    "VESA 1366x768 (683:384)",
    "VESA 1400x1050 (4:3)",
    "VESA 1440x900 (8:5)",
    "VESA 1440x1080 (4:3)",
    "VESA 1536x960 (8:5)",
    "VESA 1600x900 (16:9)",
    "VESA 1600x1000 (8:5)",
    "VESA 1600x1200 (4:3)",
    "VESA 1600x1280 (5:4)",
    "VESA 1664x1248 (4:3)",
    "VESA 1680x1050 (8:5)",
    "VESA 1680x1080 (14:9)",
    "VESA 1704x960 (71:40)",
    "VESA 1728x1080 (8:5)",
    "VESA 1792x1344 (4:3)",
    "VESA 1800x1350 (4:3)",
    "VESA 1856x1392 (4:3)",
    "VESA 1864x1050 (932:525)",
    "VESA 1868x1200 (467:300)",
    "VESA 1920x1200 (8:5)",
    "VESA 1920x1234 (960:617)",
    "VESA 1920x1440 (4:3)",
    "VESA 2048x1152 (16:9)",
    "VESA 2048x1280 (8:5)",
    "VESA 2048x1536 (4:3)",
    "VESA 2128x1200 (133:75)",
    "VESA 2304x1440 (8:5)",
    "VESA 2456x1536 (307:192)",
    "VESA 2560x1440 (16:9)",
    "VESA 2560x1536 (5:3)",
    "VESA 2560x1600 (8:5)",
    "VESA 2728x1536 (341:192)",
};

const std::array<std::string_view, 54> kInputModeItemsPQ3G = {
    "SD/ED 720x480 (4:3)",
    "SD/ED 720x480 (14:9)",
    "SD/ED 720x480 (16:9)",
    "SD/ED 720x576 (4:3)",
    "SD/ED 720x576 (14:9)",
    "SD/ED 720x576 (16:9)",
    "HD 1280x720 (16:9)",
    "HD/3G 1920x1080 (16:9)",
    "HD/3G 2048x1080 (256:135)",
    "VESA 640x350 (64:35)",
    "VESA 640x360 (16:9)",
    "VESA 640x400 (8:5)",
    "VESA 640x480 (4:3)",
    "VESA 640x870 (64:87)",
    "VESA 720x350 (72:35)",
    "VESA 720x400 (9:5)",
    "VESA 768x480 (8:5)",
    "VESA 800x600 (4:3)",
    "VESA 832x624 (4:3)",
    "VESA 848x480 (53:30)",
    "VESA 960x600 (8:5)",
    "VESA 1024x576 (16:9)",
    "VESA 1024x640 (8:5)",
    "VESA 1024x768 (4:3)",
    "VESA 1024x1024 (1:1)",
    "VESA 1064x600 (133:75)",
    "VESA 1152x720 (8:5)",
    "VESA 1152x864 (4:3)",
    "VESA 1152x870 (192:145)",
    "VESA 1152x900 (32:25)",
    "VESA 1184x884 (296:221)",
    "VESA 1224x768 (51:32)",
    "VESA 1280x768 (5:3)",
    "VESA 1280x800 (8:5)",
    "VESA 1280x960 (4:3)",
    "VESA 1280x1024 (5:4)",
    "VESA 1360x768 (85:48)",
    "VESA 1366x768 (683:384)",
    "VESA 1400x1050 (4:3)",
    "VESA 1440x900 (8:5)",
    "VESA 1440x1080 (4:3)",
    "VESA 1536x960 (8:5)",
    "VESA 1600x900 (16:9)",
    "VESA 1600x1000 (8:5)",
    "VESA 1600x1200 (4:3)",
    "VESA 1664x1248 (4:3)",
    "VESA 1680x1050 (8:5)",
    "VESA 1680x1080 (14:9)",
    "VESA 1704x960 (71:40)",
    "VESA 1728x1080 (8:5)",
    "VESA 1800x1350 (4:3)",
    "VESA 1864x1050 (932:525)",
    "VESA 1920x1200 (8:5)",
    "VESA 2048x1152 (16:9)",
};

const std::array<std::string_view, 11> kOutputModeItems = {
    "SD 720x480 (4:3)",
    "SD 720x480 (14:9)",
    "SD 720x480 (16:9)",
    "SD 720x576 (4:3)",
    "SD 720x576 (14:9)",
    "SD 720x576 (16:9)",
    "HD 1280x720 (16:9)",
    "HD/3G 1920x1080 (16:9)",
    "HD/3G 2048x1080 (256:135)",
    "6G/12G 3840x2160 (16:9)",
    "6G/12G 4096x2160 (256:135)",
};

const std::array<std::string_view, 28> kImageAspectItems = {
    "Input",
    "4:3 (1.333)",
    "14:9 (1.556)",
    "16:9 (1.778)",
    "256:135 (1.896)",
    "64:87 (0.736)",
    "3:4 (0.75)",
    "1:1 (1)",
    "5:4 (1.25)",
    "32:25 (1.28)",
    "192:145 (1.324)",
    "296:221 (1.339)",
    "960:617 (1.556)",
    "467:300 (1.557)",
    "51:32 (1.594)",
    "307:192 (1.599)",
    "8:5 (1.6)",
    "5:3 (1.667)",
    "53:30 (1.767)",
    "85:48 (1.771)",
    "133:75 (1.773)",
    "71:40 (1.775)",
    "932:525 (1.775)",
    "341:192 (1.776)",
    "683:384 (1.779)",
    "9:5 (1.8)",
    "64:35 (1.829)",
    "72:35 (2.057)",
};

const std::array<std::string_view, 5> kOutputAspectItems = {
    "Fit (Letter/Pillar Box or Anamorphic)",
    "Fill (Centre Cut or Anamorphic)",
    "Fill (Left/Top Cut or Anamorphic)",
    "Fill (Right/Bottom Cut or Anamorphic)",
    "Stretch",
};

ItemList OutputFormatItems(bool pq_3g) {
    return ItemList(kOutputFormatItems).first(pq_3g ? kOutputFormatCountPQ3G : kOutputFormatItems.size());
}
ItemList InputModeItems(bool pq_3g) {
    return pq_3g ? ItemList(kInputModeItemsPQ3G) : ItemList(kInputModeItems);
}
ItemList OutputModeItems(bool pq_3g) {
    return ItemList(kOutputModeItems).first(pq_3g ? kOutputModeCountPQ3G : kOutputModeItems.size());
}

namespace {

namespace fc = vantrel::codec;

// When a row applies: any of `any` set (none given: every variant) and none of `none`.
struct Shown {
    uint32_t any = 0, none = 0;
};
constexpr Shown kAll{};
constexpr Shown kNotPQ3G{0, kBitPQ_3G};
constexpr Shown kPQ3G{kBitPQ_3G, 0};
constexpr Shown kTWINE{kBitTWINE, 0};
constexpr Shown kOG_TWINE{kBitOG_TWINE, 0};

// One entry of the map: a row of this family, the converter's row of one control, or the converter's
// rows of every control of one tab (by the controls' name prefix, in the converter's order).
struct Entry {
    enum Kind : uint8_t { Own, Converter, ConverterTab } kind;
    RegisterField row;
    const char* name;
    Shown shown;
};

constexpr Entry Own(const RegisterField& row, Shown shown = kAll) { return {Entry::Own, row, nullptr, shown}; }
constexpr Entry AsConverter(const char* control, Shown shown = kAll) {
    return {Entry::Converter, {}, control, shown};
}
constexpr Entry ConverterTab(const char* prefix, Shown shown) { return {Entry::ConverterTab, {}, prefix, shown}; }

constexpr RegisterField Byte(uint16_t a, uint8_t mask, const FieldCodec& c, uint8_t keep, const char* control,
                             uint32_t compare = 0, uint32_t flags = kFieldNone) {
    return {a, 1, mask, c, keep, control, 0, 0, compare, flags};
}
// The field's value is the whole byte: every other bit is written as 0.
constexpr RegisterField Whole(uint16_t a, uint8_t mask, const char* control, const FieldCodec& c = fc::Direct) {
    return Byte(a, mask, c, 0x00, control);
}
// Only the field's bits change; the others are kept from the mirror.
constexpr RegisterField Keeps(uint16_t a, uint8_t mask, const char* control, const FieldCodec& c = fc::Direct) {
    return Byte(a, mask, c, static_cast<uint8_t>(~mask), control);
}
// The Aspect tab's settings: written by the table's encoding, but each handler also recomputes the
// preview, and the panel's refresh sets them itself because a change there recomputes it too.
constexpr RegisterField Aspect(uint16_t a, uint8_t mask, uint8_t keep, const char* control, const FieldCodec& c) {
    return Byte(a, mask, c, keep, control, 0, kFieldOwnHandler | kFieldNoRefresh);
}

constexpr Entry kEntries[] = {
    AsConverter("Control_HO_Type_ComboBox"),  // bits 3-7 written as 0: both output ranges go "Limited"
    AsConverter("Control_OUT_3G_B_RadioButtons"),
    AsConverter("Setup_AutoSaveCheckBox"),
    AsConverter("Control_SO_Source_RadioButtons"),
    AsConverter("Control_HO_Source_RadioButtons"),
    Own(Keeps(51, 0x01, "Control_DUC_Source_RadioButtons")),
    Own(Keeps(51, 0x06, "Control_DUC_Ref_RadioButtons")),
    Own(Keeps(51, 0x18, "Control_DUC_Genlock_Enable_RadioButtons", fc::List<3, 2>), kTWINE),  // 3: "Always"
    Own(Keeps(51, 0x60, "Control_DUC_Genlock_Source_RadioButtons", fc::List<3, 0>), kOG_TWINE),  // 3: "REF1"
    AsConverter("Control_NoSignalBackgroundComboBox"),
    AsConverter("Control_Loop_Enable_CheckBox"),
    Own(Whole(34, 0x3F, "Scaling_DUCFormatComboBox")),
    Own(Keeps(32, 0x01, "Scaling_PSFINEnableCheckBox")),
    AsConverter("Scaling_DUC_HF_ComboBox"),
    AsConverter("Scaling_DUC_TH1_ComboTrackBar"),
    AsConverter("Scaling_DUC_H_FLIP_EN_CheckBox"),
    AsConverter("Scaling_DUC_V_FLIP_EN_CheckBox"),
    Own(Byte(128, 0x01, fc::Direct, 0x00, "Scaling_TPG_EN_CheckBox", 0xFF)),  // compared as a whole byte
    Own(Whole(129, 0x3F, "Scaling_TPG_Pattern_ComboBox")),
    AsConverter("Scaling_SO_Test_Audio_ComboBox"),
    AsConverter("Scaling_HO_Test_Audio_ComboBox"),
    // an SD aspect of 3 is shown, and taken by the preview, as "4:3"
    Own(Aspect(35, 0x03, 0x00, "Aspect_SD_Input_ComboBox", fc::List<3, 0>)),
    Own(Aspect(36, 0x03, 0x00, "Aspect_SD_Output_ComboBox", fc::List<3, 0>)),
    Own(Aspect(37, 0x1F, 0xE0, "Aspect_IA_ComboBox", fc::Direct)),
    Own(Aspect(37, 0xE0, 0x1F, "Aspect_OA_ComboBox", fc::Direct)),
    ConverterTab("Audio_", kAll),  // SDI pairs (58 to 61), then HDMI pairs (56, 57)
    Own(Keeps(32, 0x02, "Colour_SI_CS_3G_RadioButtons"), kNotPQ3G),
    Own(Keeps(32, 0x04, "Colour_SI_CS_UD_RadioButtons"), kNotPQ3G),
    Own(Keeps(32, 0x20, "Colour_SI_CS_3G_Always_CheckBox"), kNotPQ3G),
    Own(Keeps(32, 0x40, "Colour_SI_CS_UD_Always_CheckBox"), kNotPQ3G),
    Own(Keeps(33, 0x01, "Colour_HI_CS_3G_RadioButtons"), kNotPQ3G),
    Own(Keeps(33, 0x02, "Colour_HI_CS_UD_RadioButtons"), kNotPQ3G),
    Own(Keeps(33, 0x0C, "Colour_HI_CS_VESA_RadioButtons", fc::List<3, 0>), kNotPQ3G),  // 3: "601"
    Own(Keeps(33, 0x10, "Colour_HI_CS_3G_Always_CheckBox"), kNotPQ3G),
    Own(Keeps(33, 0x20, "Colour_HI_CS_UD_Always_CheckBox"), kNotPQ3G),
    Own(Keeps(33, 0x40, "Colour_HI_CS_VESA_Always_CheckBox"), kNotPQ3G),
    Own(Keeps(112, 0x01, "Colour_SO_CS_3G_RadioButtons"), kNotPQ3G),
    Own(Keeps(112, 0x02, "Colour_SO_CS_UD_RadioButtons"), kNotPQ3G),
    Own(Keeps(113, 0x01, "Colour_HO_CS_3G_RadioButtons"), kNotPQ3G),
    Own(Keeps(113, 0x02, "Colour_HO_CS_UD_RadioButtons"), kNotPQ3G),
    Own(Keeps(48, 0x10, "Colour_HO_RGB_Full_RadioButtons"), kNotPQ3G),
    Own(Keeps(48, 0x20, "Colour_HO_YCbCr_Full_RadioButtons"), kNotPQ3G),
    Own(Keeps(114, 0x01, "Colour_TPG_CS_3G_RadioButtons"), kNotPQ3G),
    Own(Keeps(114, 0x02, "Colour_TPG_CS_UD_RadioButtons"), kNotPQ3G),
    AsConverter("Setup_LCDOffTimeComboBox"),
    AsConverter("Setup_ReturnToStatusTimeComboBox"),
    // the 3G-only units alone
    AsConverter("Control_Overlay_RadioButtons", kPQ3G),
    ConverterTab("AudioMeters_", kPQ3G),
    ConverterTab("Graticules_", kPQ3G),
    ConverterTab("Text_", kPQ3G),
};

RegisterField WithShown(RegisterField row, Shown shown) {
    row.when_any = shown.any;
    row.when_none = shown.none;
    return row;
}

std::vector<RegisterField> BuildMap() {
    std::vector<RegisterField> rows;
    for (const Entry& e : kEntries) {
        switch (e.kind) {
            case Entry::Own:
                rows.push_back(WithShown(e.row, e.shown));
                break;
            case Entry::Converter:
                if (const RegisterField* f = zna::FindField(e.name)) rows.push_back(WithShown(*f, e.shown));
                break;
            case Entry::ConverterTab: {
                const std::string_view prefix = e.name;
                for (const RegisterField& f : zna::kRegisterMap)
                    if (std::string_view(f.control).starts_with(prefix)) rows.push_back(WithShown(f, e.shown));
                break;
            }
        }
    }
    return rows;
}

}  // namespace

std::span<const RegisterField> RegisterMap() {
    static const std::vector<RegisterField> rows = BuildMap();
    return rows;
}

const RegisterField* FindField(std::string_view control) {
    for (const RegisterField& f : RegisterMap())
        if (control == f.control) return &f;
    return nullptr;
}

}  // namespace vantrel::yra
