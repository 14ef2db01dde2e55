#include "panels/multiviewer/sya_items.h"

#include <algorithm>
#include <bit>

#include "devices/devices.h"

namespace vantrel::sya {

// ---------------------------------------------------------------------------------------------------
// Models
// ---------------------------------------------------------------------------------------------------

namespace {

// A model by its bit, the panel's flag and the code whose firmware it runs; its window count and model
// number are the device table's (the number is not examined where one model has the window count).
consteval ModelDef Model(uint32_t bit, std::string_view flag, std::string_view code) {
    const DeviceRow row = RowOfCode(code);
    return {bit, flag, code, row.mv.windows,
            ModelNumberExamined(row.mv.windows) ? int8_t(row.mv.model) : int8_t(-1)};
}

}  // namespace

// In the order the window count and model number are matched.
constinit const std::array<ModelDef, 9> kModels = {{
    Model(kJUC, "JUC_detect", "JUC"),
    Model(kJUD, "JUD_detect", "JUD"),
    Model(kGEA, "GEA_detect", "GEA"),
    Model(kUKA, "UKA_detect", "UKA"),
    Model(kSYA, "SYA_detect", "SYA"),
    Model(kTBA, "TBA_detect", "TBA"),
    Model(kUJA, "UJA_detect", "UJA"),
    Model(kHNA, "HNA_detect", "HNA"),
    Model(kEWA, "EWA_detect", "EWA"),
}};

uint32_t ModelBitOf(uint8_t windows, uint8_t model) {
    for (const ModelDef& m : kModels)
        if (m.windows == windows && (m.model < 0 || m.model == model)) return m.bit;
    return 0;
}

const ModelDef* FindModel(uint32_t bit) {
    for (const ModelDef& m : kModels)
        if (m.bit == bit) return &m;
    return nullptr;
}

SectorFlags SectorFlagsOf(uint32_t bit, uint8_t rev) {
    SectorFlags f;
    const ModelDef* m = FindModel(bit);
    const DeviceRow* model = m ? FindExactCode(m->catalogue) : nullptr;
    const DeviceRow* row = model ? FindMultiviewerRevision(*model, rev) : nullptr;
    if (!row) return f;
    f.SECTOR_4K = row->sector == FlashSector::k4K;
    f.SECTOR_64K = row->sector == FlashSector::k64K;
    f.SECTOR_256K = row->sector == FlashSector::k256K;
    return f;
}

// ---------------------------------------------------------------------------------------------------
// What each model shows
// ---------------------------------------------------------------------------------------------------

constinit const std::array<TabInfo, 12> kTabs = {{
    {"Status_TabItem", "Status", "", {}},
    {"Control_TabItem", "Control", "", {}},
    {"MultiView_TabItem", "M.V.", "Multi-View", {}},
    {"Layouts_TabItem", "Layouts", "", {}},
    {"Routing_TabItem", "Routing", "", {}},
    {"UMDs_TabItem", "UMDs", "", {}},
    {"AudioMeters_TabItem", "A.M.", "Audio Meters", {0, kEWA}},
    {"Graticules_TabItem", "Grat.", "Graticules", {kGRAT, 0}},
    {"Flip_TabItem", "Flip", "", {kFLIP, 0}},
    {"Colours_TabItem", "Colours", "", {}},
    {"GPI_TabItem", "GPI", "", {kGPI, 0}},
    {"Setup_TabItem", "Setup", "", {}},
}};

namespace {

constexpr Shown kOnly(uint32_t models) {
    return {models, 0};
}
constexpr Shown kBut(uint32_t models) {
    return {0, models};
}
constexpr Shown kNeverShown{kNever, 0};

constexpr ShownFor kShownForRows[] = {
    // Control tab
    {"Control_HO_Type_ComboBox[0]", kBut(kCARD)},
    {"Control_HO_Type_ComboBox[1]", kOnly(kGEA)},
    {"Control_HO_Type_ComboBox[2]", kOnly(kGEA)},
    {"Control_HO_Type_ComboBox[3]", kOnly(kGEA)},
    {"Control_HO_Source_RadioButtons", kOnly(kGEA)},
    {"Control_LP2_EN_RadioButtons", kOnly(kGEA)},
    {"Control_LP4_EN_RadioButtons", kOnly(kGEA)},
    {"Control_TPG_EN_CheckBox", kOnly(kJUC)},
    {"Control_TPG_Pattern_ComboBox", kOnly(kJUC)},
    {"Control_Test_Audio_ComboBox", kOnly(kJUC)},
    {"Control_OUT_3G_B_RadioButtons", kBut(kLITE)},
    // Multi-View tab
    {"MultiView_FSScaledCheckBox", kBut(kGEA)},
    {"MultiView_ApplyTallyToComboBox", kBut(kLITE)},
    {"MultiView_TallyTransparencyComboBox", kBut(kLITE)},
    // Layouts tab: the "Tallies" sub-tab
    {"Layouts_Tallies_TabItem", kBut(kLITE)},
    // UMDs tab
    {"UMDs_TSL_Address_SpinBox", kBut(kLITE)},
    {"UMDs_TSL_TX_Button", kNeverShown},
    {"UMDs_TSL_RXTX_CheckBox", kNeverShown},
    // Audio Meters tab
    {"AudioMeters_Left_Button[3]", kOnly(kFIVE)},
    {"AudioMeters_Left_Button[4]", kOnly(kFIVE)},
    {"AudioMeters_Right_Button[3]", kOnly(kFIVE)},
    {"AudioMeters_Right_Button[4]", kOnly(kFIVE)},
    // Colours tab
    {"Colours_Outside_SA_Colour_ComboBox", kOnly(kGRAT)},
    {"Colours_SA_Colour_ComboBox", kOnly(kGRAT)},
    {"Colours_ST_Colour_ComboBox", kOnly(kGRAT)},
    {"Colours_CC_Colour_ComboBox", kOnly(kGRAT)},
    // GPI tab: the configuration list and its caption only where there is more than one
    // configuration; the 37-pin connector drawing (the main window's picture) on the models with that
    // connector, the 8-pin terminal block on the models with that one
    {"GPI_Labels", kOnly(kPAIR | kTBA | kHNA)},
    {"GPI_ConfigComboBox", kOnly(kPAIR | kTBA | kHNA)},
    {"GPI_Image1", kOnly(kSYA | kTBA | kHNA)},
    {"GPI_TerminalBlockImage", kOnly(kPAIR)},
    // Setup tab
    {"Setup_LCDOffTimeComboBox", kBut(kCARD | kJUC)},
    {"Setup_ReturnToStatusTimeComboBox", kBut(kCARD | kJUC)},
};

}  // namespace

constinit const std::span<const ShownFor> kShownFor = kShownForRows;

Shown ShownOf(std::string_view name) {
    for (const ShownFor& s : kShownFor)
        if (s.name == name) return s.shown;
    const size_t bracket = name.find('[');
    if (bracket != std::string_view::npos) {
        const std::string_view base = name.substr(0, bracket);
        for (const ShownFor& s : kShownFor)
            if (s.name == base) return s.shown;
    }
    return {};
}

Shown MeterPairButtonShown(int k) {
    return k >= 3 ? kOnly(kFIVE) : Shown{};
}

// ---------------------------------------------------------------------------------------------------
// Item lists
// ---------------------------------------------------------------------------------------------------

constinit const std::array<std::string_view, 5> kHdmiOutputSourceItems = {"Input 1", "Input 2", "Input 3",
                                                                          "Input 4", "Multi-View"};
constinit const std::array<std::string_view, 2> kNoYesItems = {"No", "Yes"};

namespace {

constexpr std::array<std::string_view, 26> kLongFormats = {
    "SD 720x480i59.94",   "SD 720x576i50",        "HD 1920x1080i60",      "HD 1920x1080i59.94",
    "HD 1920x1080i50",    "HD 1920x1080psf30",    "HD 1920x1080psf29.97", "HD 1920x1080psf25",
    "HD 1920x1080psf24",  "HD 1920x1080psf23.98", "HD 1920x1080p30",      "HD 1920x1080p29.97",
    "HD 1920x1080p25",    "HD 1920x1080p24",      "HD 1920x1080p23.98",   "HD 1280x720p60",
    "HD 1280x720p59.94",  "HD 1280x720p50",       "HD 1280x720p30",       "HD 1280x720p29.97",
    "HD 1280x720p25",     "HD 1280x720p24",       "HD 1280x720p23.98",    "3G 1920x1080p60",
    "3G 1920x1080p59.94", "3G 1920x1080p50",
};
// The long list's items 5 to 9 are the psf formats.
constexpr int kFirstPsf = 5, kPsfCount = 5;

}  // namespace

constinit const std::array<std::string_view, 26> kOutFormatLongItems = kLongFormats;
constinit const std::array<std::string_view, 21> kOutFormatShortItems = [] {
    std::array<std::string_view, 21> s{};
    for (int i = 0; i < 21; ++i) s[i] = kLongFormats[i < kFirstPsf ? i : i + kPsfCount];
    return s;
}();

constinit const std::array<std::string_view, 32> kLayoutNames = {
    "1 - 100% no Border",
    "2 - 100% with Border",
    "3 - 90% no Border",
    "4 - 90% with Border",
    "5 - 100% no Border + Gap",
    "6 - 100% with Border + Gap",
    "7 - 90% no Border + Gap",
    "8 - 90% with Border + Gap",
    "9 - Custom",
    "10 - Custom",
    "11 - Custom",
    "12 - Custom",
    "13 - Custom",
    "14 - Custom",
    "15 - Custom",
    "16 - Custom",
    "17 - Custom",
    "18 - Custom",
    "19 - Custom",
    "20 - Custom",
    "21 - Custom",
    "22 - Custom",
    "23 - Custom",
    "24 - Custom",
    "25 - Custom",
    "26 - Custom",
    "27 - Custom",
    "28 - Custom",
    "29 - Custom",
    "30 - Custom",
    "31 - Top to Bottom",
    "32 - Left to Right",
};

constinit const std::array<std::string_view, 2> kReferenceItems = {"Free-run", "Window 1"};
constinit const std::array<std::string_view, 3> kOnScreenItems = {"Off", "Show only for 5 seconds after lock",
                                                                  "Show Always"};
constinit const std::array<std::string_view, 3> kApplyTallyItems = {"Border", "Outside Safe Action",
                                                                    "Tally Boxes"};

constinit const std::array<std::string_view, 3> kUmdJustifyItems = {"Centre", "Left", "Right"};
constinit const std::array<std::string_view, 7> kBarScaleItems = {
    "AES/EBU", "VU", "Extended VU", "BBC (IEC 2a)", "EBU (IEC 2b)", "DIN (IEC 1a)", "NORDIC (IEC 1b)"};
constinit const std::array<std::string_view, 5> kMeterPairButtonCaptions = {"0", "1", "2", "3", "4"};
constinit const std::array<std::string_view, 3> kGraticulePresetCaptions = {"Anamorphic", "16:9 LB on 4:3",
                                                                            "4:3 PB on 16:9"};
constinit const std::array<std::string_view, 3> kGraticuleAllPresetCaptions = {
    "All\nAnamorphic", "All\n16:9 LB on 4:3", "All\n4:3 PB on 16:9"};
constinit const std::array<std::string_view, 3> kGraticuleColumnCaptions = {"S.Action", "S.Title", "C.Cross"};
constinit const std::array<std::string_view, 4> kGraticuleBarColumnCaptions = {"X Start (%)", "Y Start (%)",
                                                                               "X End (%)", "Y End (%)"};
constinit const std::array<std::string_view, 2> kFlipColumnCaptions = {"Horizontal Flip", "Veritcal Flip"};
constinit const std::array<std::string_view, 2> kAllOnOffCaptions = {"All On", "All Off"};
constinit const std::array<std::string_view, 4> kDemoCycleTypeItems = {
    "None", "Output Select", "Multi-View Windows", "Multi-View Layouts"};

namespace {

struct ControlItems {
    std::string_view control;
    ItemList items;
};

const ControlItems kControlItems[] = {
    {"Control_HO_Type_ComboBox", kHdmiOutputTypeItems},
    {"Control_HO_Source_RadioButtons", kHdmiOutputSourceItems},
    {"Control_LP2_EN_RadioButtons", kNoYesItems},
    {"Control_LP4_EN_RadioButtons", kNoYesItems},
    {"Control_TPG_Pattern_ComboBox", kTestPatternItems},
    {"Control_Test_Audio_ComboBox", kTestAudioItems},
    {"Control_OUT_3G_B_RadioButtons", kLevel3GItems},
    {"MultiView_LayoutComboBox", kLayoutNames},
    {"MultiView_ReferenceComboBox", kReferenceItems},
    {"MultiView_OSINFormatEnableComboBox", kOnScreenItems},
    {"MultiView_OSAudioSourceIDEnableComboBox", kOnScreenItems},
    {"MultiView_TallyTransparencyComboBox", kMeterTransparencyItems},
    {"UMDs_Justify", kUmdJustifyItems},
    {"AudioMeters_CombinationComboBox", kMeterCombinationItems},
    {"AudioMeters_TransparencyComboBox", kMeterTransparencyItems},
    {"AudioMeters_BarScaleComboBox", kBarScaleItems},
    {"AudioMeters_BarBalasticsCombinationComboBox", kBallisticsItems},
    {"AudioMeters_FloatBalasticsComboBox", kBallisticsItems},
    {"AudioMeters_RefComboBox", kReferenceLevelItems},
    {"Colours_BackgroundComboBox", kPlainColourItems},
    {"Colours_BorderColourComboBox", kPlainColourItems},
    {"Colours_UMDForegroundComboBox", kOverlayColourItems},
    {"Colours_UMDBackgroundComboBox", kOverlayColourItems},
    {"Colours_OSFormatForegroundComboBox", kOverlayColourItems},
    {"Colours_OSFormatBackgroundComboBox", kOverlayColourItems},
    {"Colours_Outside_SA_Colour_ComboBox", kOverlayColourItems},
    {"Colours_SA_Colour_ComboBox", kOverlayColourItems},
    {"Colours_ST_Colour_ComboBox", kOverlayColourItems},
    {"Colours_CC_Colour_ComboBox", kOverlayColourItems},
    {"Setup_LCDOffTimeComboBox", kTimeItems},
    {"Setup_ReturnToStatusTimeComboBox", kTimeItems},
    {"Setup_DemoCycleTypeComboBox", kDemoCycleTypeItems},
};

// PAIR: "Border", "Tally Boxes"; UKA: the two items one bit carries.
constexpr std::array<std::string_view, 2> kApplyTallyPairItems = {"Border", "Tally Boxes"};
constexpr std::array<std::string_view, 2> kApplyTallyOneBitItems = {"Border", "Outside Safe Action"};

std::string Numbered(std::string_view before, int n, std::string_view after = {}) {
    std::string s(before);
    s += std::to_string(n);
    s += after;
    return s;
}

}  // namespace

ItemList ItemsOf(std::string_view control) {
    const std::string_view base = control.substr(0, control.find('['));
    for (const ControlItems& c : kControlItems)
        if (c.control == base) return c.items;
    return {};
}

ItemList OutFormatItems(uint32_t model) {
    if (model & kLITE) return kOutFormatShortItems;
    return kOutFormatLongItems;
}

ItemList ApplyTallyItems(uint32_t model) {
    if (model & kPAIR) return kApplyTallyPairItems;
    if (model & kUKA) return kApplyTallyOneBitItems;
    return kApplyTallyItems;
}

std::vector<std::string> NumberItems(uint8_t windows) {
    std::vector<std::string> items;
    for (int n = 1; n <= windows; ++n) items.push_back(std::to_string(n));
    return items;
}

std::vector<std::string> WindowItems(uint8_t windows) {
    std::vector<std::string> items;
    for (int n = 1; n <= windows; ++n) items.push_back(Numbered("Window ", n));
    return items;
}

std::vector<std::string> OutputSelectItems(uint8_t windows) {
    std::vector<std::string> items{"MultiViewer"};
    for (std::string& w : WindowItems(windows)) items.push_back(std::move(w));
    return items;
}

std::string HdmiOutputTypeCaption(int output) {
    return Numbered("HDMI Output ", output, " Type");
}
std::string HdmiOutputSourceCaption(int output) {
    return Numbered("HDMI Output ", output, " Source");
}
std::string InputStatusCaption(int input) {
    return Numbered("Input ", input, " Status");
}
std::string RoutingCaption(int window) {
    return Numbered("Window ", window, " Source");
}
std::string UmdInitialText(int window) {
    return Numbered("Input ", window);
}
std::string TslTestCaption(int window) {
    return Numbered("Test Transmit ", window);
}

std::string HdmiOutputSourceGroup(int output) {
    return Numbered("SYA_Control_HO", output, "_Sbource_Group");
}

std::string MeterPairGroup(int window, Side side) {
    return Numbered("SYA_AM_W", window,
                    side == Side::Left ? "_Left_En_RadioButtonGroup" : "_Right_En_RadioButtonGroup");
}

}  // namespace vantrel::sya
