#include "app/unit_layouts.h"

#include <algorithm>

#include "firmware/device_table.h"
#include "panels/multiviewer/sya_items.h"

namespace vantrel {

std::optional<SyaUnitLayouts> SyaUnitLayoutsOf(std::string_view serial) {
    const DeviceRow* row = FindDevice(serial);
    if (!row || row->family != PanelFamily::Multiviewer) return std::nullopt;
    const uint32_t bit = sya::ModelBitOf(row->mv.windows, row->mv.model);
    if (bit == 0) return std::nullopt;
    const sya::SectorFlags sectors = sya::SectorFlagsOf(bit, row->mv.rev);
    return SyaUnitLayouts{row->mv.windows, bit == sya::kJUC, sectors.SECTOR_4K, sectors.SECTOR_256K};
}

QString LayoutFileWindowsQuestion(uint32_t file_windows, uint32_t unit_windows) {
    const uint32_t common = std::min(file_windows, unit_windows);
    return QString("This layout file was saved from a multiviewer with %1 windows; this unit has %2. "
                   "Load its layouts for 1 to %3 windows and keep the unit's other layouts?")
        .arg(file_windows)
        .arg(unit_windows)
        .arg(common);
}

}  // namespace vantrel
