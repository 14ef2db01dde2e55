// What the converter panel shows: its tabs in order, and on each tab its rows, each a right-aligned
// caption followed by its control(s), with the items, ranges and the variants that show the row.
// The panel framework builds the controls from this description; the labels of a tab are numbered in
// row order.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "panels/common/panel_layout.h"
#include "panels/converter/zna_items.h"
#include "panels/converter/zna_variant.h"

namespace vantrel::zna {

using vantrel::Kind;
using vantrel::RowDef;
using vantrel::TabDef;

extern const std::array<TabDef, 8> kTabs;
enum TabIndex : int {
    kStatusTab,
    kControlTab,
    kScalingTab,
    kAudioTab,
    kAudioMetersTab,
    kGraticulesTab,
    kTextTab,
    kSetupTab
};

// Captions that depend on the variant.
struct VariantCaptions {
    std::string_view scaling_tab, scaler_source_row, scaler_ref_row;
};
constexpr VariantCaptions kPQCaptions = {"Scaling", "Scaler Source", "Scaler Reference"};
constexpr VariantCaptions kTWINECaptions = {"TPG/Scaling", "Scaler / Test Pattern Source",
                                            "Scaler / Test Pattern Reference"};
constexpr int kScalerSourceRow = 3, kScalerRefRow = 4;

// Control tab: rows 0 to 2 keep their places; the shown rows of this list follow row 2 without gaps.
constexpr int kRowPitch = 26;
constexpr std::array<int, 7> kControlRestackRows = {3, 4, 5, 6, 7, 8, 9};

// Scaling tab: the rows in keyboard tab order (the motion detect bar follows all of them).
constexpr std::array<int, 14> kScalingTabOrderRows = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 7};

// The row of a control, or nullptr.
inline const RowDef* FindRow(std::string_view control, int* tab = nullptr, int* row = nullptr) {
    return vantrel::FindRow(kTabs, control, tab, row);
}

}  // namespace vantrel::zna
