// The multiviewer panel's tabs as the panel framework builds them: the twelve tabs in order, and the
// rows of the tabs that are plain rows of a caption and one control (Control, Multi-View, Routing,
// Colours, Setup), each row shown for the models its control is shown for. The per-window grids (UMDs,
// Audio Meters, Graticules, Flip), the GPI pins and the Layouts tab's lists are built by the panel
// itself. No widgets here.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "panels/common/panel_layout.h"

namespace vantrel::sya {

// Tab positions, in build order.
enum SyaTab : int {
    kStatusTab,
    kControlTab,
    kMultiViewTab,
    kLayoutsTab,
    kRoutingTab,
    kUMDsTab,
    kAudioMetersTab,
    kGraticulesTab,
    kFlipTab,
    kColoursTab,
    kGPITab,
    kSetupTab,
    kTabCount,
};

// The twelve tabs with their rows and conditions (model bits; a per-window row also needs the window).
std::span<const TabDef> PanelTabs();

// The output modes of the layout editor's "Mode" list.
extern const std::array<std::string_view, 4> kLayoutModeItems;
// The editor's mode Panel_On and Panel_Off select (1920x1080).
constexpr int kLayoutModePreselect = 3;

}  // namespace vantrel::sya
