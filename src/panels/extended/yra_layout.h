// What the extended converter panel shows: its ten tabs in order, and on each tab its rows, each a
// right-aligned caption followed by its control(s), with the items and the variants that show the row.
// The Audio Meters, Graticules, Text Overlays and Setup tabs are the converter's own rows
// (shared_tabs.h). The Aspect tab's previews and the Colour tab's "Use Always" boxes are placed by the
// panel beside the rows built from here.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "panels/common/panel_layout.h"
#include "panels/extended/yra_items.h"

namespace vantrel::yra {

using vantrel::Kind;
using vantrel::RowDef;
using vantrel::TabDef;

extern const std::array<TabDef, 10> kTabs;
enum TabIndex : int {
    kStatusTab,
    kControlTab,
    kScalingTab,
    kAspectTab,
    kAudioTab,
    kAudioMetersTab,
    kGraticulesTab,
    kTextTab,
    kColourTab,
    kSetupTab
};

// Status rows shown only on the 12G-TWINE.
constexpr int kHdmiInputTypeRow = 4, kGenlockStatusRow = 5;

// Captions that depend on the variant: the KJ has a test pattern generator and no scaler.
struct VariantCaptions {
    std::string_view scaling_tab, source_row, reference_row;
};
constexpr VariantCaptions kKJCaptions = {"TPG", "TPG Source", "TPG Reference"};
constexpr VariantCaptions kScalerCaptions = {"Scaling/TPG", "Scaler / Test Pattern Source",
                                             "Scaler / Test Pattern Reference"};
constexpr int kSourceRow = 3, kReferenceRow = 4;

// Control tab: rows 0 to 4 keep their places; the shown rows of this list follow row 4 without gaps.
constexpr std::array<int, 6> kControlRestackRows = {5, 6, 7, 8, 9, 10};
constexpr std::array<int, 11> kControlTabOrderRows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Aspect tab rows (label numbers).
enum AspectRow : int {
    kSdInputRow,
    kSdOutputRow,
    kInputModeRow,
    kOutputModeRow,
    kInputCaptionRow,
    kOutputCaptionRow,
    kPreviewRow,
    kInputImageAspectRow,
    kOutputAspectRow,
};

// Colour tab geometry (design units): its caption column is wider than the usual one and its radio
// buttons narrower.
constexpr float kColourCaptionWidth = 265, kColourRadioWidth = 90;
// Where its controls start: 5 units after the caption column, as on every tab.
constexpr float kColourControlX = 5 + kColourCaptionWidth + 5;

// Colour tab: the "Use Always" check box beside the radio buttons of a row.
struct UseAlwaysBox {
    int row;
    std::string_view control;
};
extern const std::array<UseAlwaysBox, 5> kUseAlwaysBoxes;

// The row of a control, or nullptr.
inline const RowDef* FindRow(std::string_view control, int* tab = nullptr, int* row = nullptr) {
    return vantrel::FindRow(kTabs, control, tab, row);
}

}  // namespace vantrel::yra
