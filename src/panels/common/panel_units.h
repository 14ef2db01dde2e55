// What a panel works on: the program's session (the unit list, the hold on the link, the register
// mirror it reads) and the link's unit face (register and flash traffic, the custom name, the status
// line). Panels never see the link itself.
#pragma once

#include "link/unit_io.h"
#include "session/unit_session.h"

namespace vantrel {

struct PanelUnits {
    UnitSession& session;
    UnitIo& io;
};

}  // namespace vantrel
