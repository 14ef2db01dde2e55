// What a panel shows, as data: its tabs in order and on each tab its rows, each a right-aligned caption
// followed by its control(s), with the items, ranges and the variants that show the row. The panel
// framework builds the controls from this description (TPanelBase::BuildTabs) and shows or hides every
// row and tab for the variant; the labels of a tab are numbered in row order. No user interface toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "panels/common/variant.h"

namespace vantrel {

using ItemList = std::span<const std::string_view>;

enum class Kind : uint8_t {
    Edit,          // free text, at most max_length characters
    ReadOnlyEdit,  // status text
    ComboBox,      // items
    RadioButtons,  // one button per item, named control[i], sharing `group`
    CheckBox,      // no text of its own
    IntBar,        // combo track bar with whole numbers min..max
    DecimalBar,    // combo track bar with one decimal digit min..max
    SpinBox,       // integer spin box min..max, starting at min
    Buttons,       // one push button per item, named by button_names
    Note,          // a left-aligned text beside row `beside`, no control
};

struct RowDef {
    std::string_view caption;
    Kind kind;
    std::string_view control = {};
    ItemList items = {};
    std::string_view group = {};
    double min = 0, max = 0;
    uint32_t when_any = 0;   // variant bits: the row is shown when any is set (0 = every variant)
    uint32_t when_none = 0;  // the row is hidden when any of these is set
    ItemList button_names = {};
    int beside = -1;
    int max_length = 0;

    constexpr bool AppliesTo(uint32_t variant) const { return VariantApplies(variant, when_any, when_none); }
};

struct TabDef {
    std::string_view name;     // tab item's object name
    std::string_view caption;  // as built; a family may recaption it per variant
    std::string_view labels;   // name of the tab's caption-label array
    std::span<const RowDef> rows;
    uint32_t when_any = 0;
    uint32_t when_none = 0;
    // A tab whose captions need more room than the usual column: the width of its caption column (the
    // controls start 5 units after it) and of each of its radio buttons; 0 for the usual ones.
    float caption_width = 0;
    float radio_width = 0;

    constexpr bool AppliesTo(uint32_t variant) const { return VariantApplies(variant, when_any, when_none); }
};

// The row of a control in `tabs`, or nullptr; `tab` and `row` receive its place.
inline const RowDef* FindRow(std::span<const TabDef> tabs, std::string_view control, int* tab = nullptr,
                             int* row = nullptr) {
    if (control.empty()) return nullptr;
    for (size_t t = 0; t < tabs.size(); ++t) {
        for (size_t r = 0; r < tabs[t].rows.size(); ++r) {
            if (tabs[t].rows[r].control != control) continue;
            if (tab) *tab = int(t);
            if (row) *row = int(r);
            return &tabs[t].rows[r];
        }
    }
    return nullptr;
}

}  // namespace vantrel
