// The File menu's layout commands of a multiviewer: "S&ave Layouts" writes every layout of the selected
// unit (every output mode, window count and layout number) to a layout file (".mvl"), "L&oad Layouts"
// writes the layouts of such a file into the unit's flash, keeping the layouts the file does not name.
//
// Both follow the window's pattern for device commands: nothing while a command runs or the unit is
// held (the session's busy state); otherwise the link held, a command running on the unit and the
// multiviewer panel's tab control disabled for the duration, then all given back. A
// file is refused with its message before anything reaches the unit; a unit that is not a multiviewer
// is refused before the link is taken. The file dialog, the file, the questions and the messages belong
// to the window's thread; the read or rewrite of the unit's layout area runs as the host's operation
// (PanelHost::RunOperation), off that thread on the main window.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "app/unit_layouts.h"
#include "link/tusb.h"
#include "session/unit_session.h"
#include "panels/common/panel_host.h"

namespace vantrel {

// What the commands need from the window that runs them.
struct LayoutCommandHost {
    UnitSession& session;
    TUSB& usb;
    PanelHost& host;                         // dialogs and the operation runner
    std::function<uint32_t()> selected;      // the selected unit's index (0 when none is selected)
    std::function<bool()> dev_loading;       // the multiviewer panel is refreshing itself
    std::function<void(bool)> panel_enable;  // the multiviewer panel's tab control enabled or not
    std::function<bool()> sd43;              // "4:3" is the editor's default SD output aspect
    // Reads the layout the editor selects again and shows it; runs with the link held. May be empty.
    std::function<void()> reload_editor;
};

// "S&ave Layouts".
void SaveLayouts(LayoutCommandHost& h);
// "L&oad Layouts".
void OpenLayouts(LayoutCommandHost& h);

class TMainForm;
// The main window's menu handlers: the commands on the window's link, session and dialogs, the
// multiviewer panel's device selection, its switch and its editor.
void MM_SYA_LoadLayoutsClick(TMainForm& form);
void MM_SYA_SaveLayoutsClick(TMainForm& form);

}  // namespace vantrel
