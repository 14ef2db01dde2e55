// The multiviewer panel's constant data: the models and their groups, which tabs and controls each
// model shows, and the item lists of every list, radio-button array and button row, as the device
// firmware numbers them. No user interface toolkit: the panel builds its controls from these.
//
// Models are told apart by the three numbers the main window passes with every poll (window count,
// model number within that count, hardware revision); each model is one bit, and a condition over
// those bits (when_any / when_none, as in the register field table) says for which models a tab, a
// row or a register field is there.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panels/converter/zna_items.h"

namespace vantrel::sya {

using ItemList = std::span<const std::string_view>;

// ---------------------------------------------------------------------------------------------------
// Models
// ---------------------------------------------------------------------------------------------------

// One bit per model flag (the same values as the panel's model bits).
enum ModelBit : uint32_t {
    kSYA = 1u << 0,  // VGRD-6W
    kTBA = 1u << 1,  // VGRD-12W
    kHNA = 1u << 2,  // VGRD-16W
    kEWA = 1u << 3,  // VGRD-16WL
    kGEA = 1u << 4,  // VGRD-4W
    kJUC = 1u << 5,  // RV-FOLD 3
    kJUD = 1u << 6,  // VGRD-FOLD
    kUJA = 1u << 7,  // ZB-VGRD-9W
    kUKA = 1u << 8,  // ZB-VGRD-FOLD
};
constexpr uint32_t kAllModels = 0x1FF;
// A condition bit that no model sets: `when_any = kNever` marks controls that are built but never shown.
constexpr uint32_t kNever = 1u << 31;

// Groups of models.
constexpr uint32_t kPAIR = kJUC | kJUD;
constexpr uint32_t kCARD = kUJA | kUKA;
constexpr uint32_t kLITE = kGEA | kEWA;
constexpr uint32_t kGRAT = kSYA | kTBA | kHNA | kUJA;  // graticules and their colours exist
constexpr uint32_t kFIVE = kSYA | kTBA | kUJA;         // audio meters with 0 to 4 pairs per side
constexpr uint32_t kFLIP = kJUC | kJUD | kGEA | kUKA;
constexpr uint32_t kGPI = kJUC | kJUD | kSYA | kTBA | kHNA;

struct ModelDef {
    uint32_t bit;
    std::string_view flag;       // the panel's flag ("SYA_detect")
    std::string_view catalogue;  // catalogue code whose firmware the model runs (a B unit runs its A's)
    uint8_t windows;             // Num_Windows
    int8_t model;                // model number within the window count; -1: not examined
};
extern const std::array<ModelDef, 9> kModels;

// The model bit for the numbers the main window passes, 0 when they name no model of the family.
uint32_t ModelBitOf(uint8_t windows, uint8_t model);
// The row of a model bit, nullptr for anything but exactly one model bit.
const ModelDef* FindModel(uint32_t bit);

// Erase-sector size of the unit's serial flash; at most one is set (none for an unknown model or a
// revision the family does not have).
struct SectorFlags {
    bool SECTOR_4K = false, SECTOR_64K = false, SECTOR_256K = false;
    bool operator==(const SectorFlags&) const = default;
};
SectorFlags SectorFlagsOf(uint32_t bit, uint8_t rev);

// ---------------------------------------------------------------------------------------------------
// What each model shows
// ---------------------------------------------------------------------------------------------------

struct Shown {
    uint32_t when_any = 0;   // shown when the model is any of these (0: every model)
    uint32_t when_none = 0;  // and none of these
    constexpr bool For(uint32_t model) const {
        return (when_any == 0 || (model & when_any) != 0) && (model & when_none) == 0;
    }
};

struct TabInfo {
    std::string_view name;  // the tab item's objectName
    std::string_view caption;
    std::string_view hint;  // shown when the pointer rests on the tab; empty for none
    Shown shown;
};
// The tabs in the order they are built.
extern const std::array<TabInfo, 12> kTabs;

// Tabs, rows and controls whose showing depends on the model, by objectName ("[i]" for one member of
// an array of controls; a name without an index covers the whole array). Every name not listed is
// shown for every model; per-window rows are further limited to the windows the model has.
struct ShownFor {
    std::string_view name;
    Shown shown;
};
extern const std::span<const ShownFor> kShownFor;
// The condition of a name (its own entry, else the entry of its array without the index, else always).
Shown ShownOf(std::string_view name);
// Audio-meter pair buttons k (0 to 4) of every window and of the "All" rows: 3 and 4 only for FIVE.
Shown MeterPairButtonShown(int k);
// A per-window row n (1 to 16) is shown when the model has that many windows.
constexpr bool WindowRowShown(int n, uint8_t windows) {
    return n >= 1 && n <= windows;
}

// ---------------------------------------------------------------------------------------------------
// Item lists
// ---------------------------------------------------------------------------------------------------

// Lists every panel of the family shares.
using zna::kBallisticsItems;         // "VU", "IEC1", "IEC2"
using zna::kHdmiOutputTypeItems;     // 7 HDMI output types
using zna::kLevel3GItems;            // "A", "B"
using zna::kMeterCombinationItems;   // "Bar and Float", "Bar only", "Float only"
using zna::kMeterTransparencyItems;  // transparency list "0%", "25%", "50%"
using zna::kOverlayColourItems;      // 25 overlay colours
using zna::kPlainColourItems;        // 8 plain colours
using zna::kReferenceLevelItems;     // "-20 dBFS", "-18 dBFS", "-15 dBFS"
using zna::kTestAudioItems;
using zna::kTestPatternItems;  // 54 test patterns
using zna::kTimeItems;         // 8 time-outs

// Control tab
extern const std::array<std::string_view, 5> kHdmiOutputSourceItems;  // "Input 1" .. "Input 4", "Multi-View"
extern const std::array<std::string_view, 2> kNoYesItems;             // the two loop-output arrays

// Multi-View tab
// Output formats: item i of the long list is register code i; the short list (LITE) leaves out the
// five psf formats and has codes of its own (sya_format.h).
extern const std::array<std::string_view, 26> kOutFormatLongItems;
extern const std::array<std::string_view, 21> kOutFormatShortItems;
// Items Panel_On preselects before the refresh sets the device's value; the short list's lies beyond
// its end (no item selected until the refresh).
constexpr int kOutFormatLongPreselect = 17;
constexpr int kOutFormatShortPreselect = 24;
extern const std::array<std::string_view, 32> kLayoutNames;  // shared with the layout editor
extern const std::array<std::string_view, 2> kReferenceItems;
extern const std::array<std::string_view, 3> kOnScreenItems;  // input format and audio source ID
extern const std::array<std::string_view, 3> kApplyTallyItems;
constexpr int kApplyTallyPreselect = 1;

// UMDs, Audio Meters, Graticules, Flip, Setup
extern const std::array<std::string_view, 3> kUmdJustifyItems;
extern const std::array<std::string_view, 7> kBarScaleItems;
extern const std::array<std::string_view, 5> kMeterPairButtonCaptions;     // "0" .. "4"
extern const std::array<std::string_view, 3> kGraticulePresetCaptions;     // per window
extern const std::array<std::string_view, 3> kGraticuleAllPresetCaptions;  // "All" + line break + caption
extern const std::array<std::string_view, 3> kGraticuleColumnCaptions;     // "S.Action", "S.Title", "C.Cross"
extern const std::array<std::string_view, 4> kGraticuleBarColumnCaptions;  // "X Start (%)" ..
extern const std::array<std::string_view, 2> kFlipColumnCaptions;  // "Horizontal Flip", "Veritcal Flip"
extern const std::array<std::string_view, 2> kAllOnOffCaptions;    // "All On", "All Off"
extern const std::array<std::string_view, 4> kDemoCycleTypeItems;

// The fixed list of a control by objectName (an array's name without its index); empty for a control
// whose list depends on the model or the window count (see the functions below) or that has none.
ItemList ItemsOf(std::string_view control);

// Lists filled by Panel_On for the connected model.
ItemList OutFormatItems(uint32_t model);  // the short list for LITE, the long list otherwise
// "Apply Tally to": PAIR has no "Outside Safe Action"; UKA carries the choice in one bit, so it is
// offered only the two items that bit can hold ("Border", "Outside Safe Action").
ItemList ApplyTallyItems(uint32_t model);
std::vector<std::string> NumberItems(uint8_t windows);        // "1" .. windows
std::vector<std::string> WindowItems(uint8_t windows);        // "Window 1" .. "Window <windows>"
std::vector<std::string> OutputSelectItems(uint8_t windows);  // "MultiViewer", then WindowItems

// Captions and texts built from a number.
std::string HdmiOutputTypeCaption(int output);    // "HDMI Output 2 Type"
std::string HdmiOutputSourceCaption(int output);  // "HDMI Output 2 Source"
std::string InputStatusCaption(int input);        // "Input 3 Status"
std::string RoutingCaption(int window);           // "Window 3 Source"
std::string UmdInitialText(int window);           // "Input 3"
std::string TslTestCaption(int window);           // "Test Transmit 3"

// Radio-button group names (the firmware tool's own spellings).
std::string HdmiOutputSourceGroup(int output);  // "SYA_Control_HO2_Sbource_Group"
constexpr std::string_view kLoop2Group = "SYA_Control_LP2_EN_Group";
constexpr std::string_view kLoop4Group = "SYA_Control_LP4_EN_Group";
constexpr std::string_view kLevel3GGroup = "SYA_Control_OUT_3G_B_Group";
enum class Side : uint8_t { Left, Right };
std::string MeterPairGroup(int window, Side side);  // "SYA_AM_W3_Left_En_RadioButtonGroup"

// Fixed captions the firmware tool spells its own way.
constexpr std::string_view kLoop2Caption = "Loop 1 to 2 Ouput Enable";
constexpr std::string_view kLoop4Caption = "Loop 3 to 4 Ouput Enable";

}  // namespace vantrel::sya
