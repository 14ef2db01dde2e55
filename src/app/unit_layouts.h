// Where a multiviewer keeps its layouts in its serial flash, from its serial: shared by the layout
// commands, the backups before an update and the command line. No widget.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

// Where a unit keeps its layouts: its window count, the RV-FOLD 3's flash base and the erase sectors.
struct SyaUnitLayouts {
    uint32_t num_windows = 0;
    bool juc = false;
    bool sector_4k = false;
    bool sector_256k = false;
    bool operator==(const SyaUnitLayouts&) const = default;
};
// From a unit's serial (its code); nothing for a unit that is not a multiviewer.
std::optional<SyaUnitLayouts> SyaUnitLayoutsOf(std::string_view serial);


// The question "L&oad Layouts" asks before it loads a file saved from a unit with another window count.
QString LayoutFileWindowsQuestion(uint32_t file_windows, uint32_t unit_windows);

}  // namespace vantrel
