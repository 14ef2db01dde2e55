// What a panel asks of the main window, for panels tested without one: scripted message boxes and the
// application's busy flag.
#pragma once

#include "panels/common/dialog_service.h"
#include "panels/common/panel_host.h"

namespace vantrel::test_common {

class TestHost : public PanelHost {
  public:
    DialogService& Dialogs() override { return dialogs; }
    bool AppBusy() const override { return busy; }
    void SetAppBusy(bool b) override { busy = b; }
    ScriptedDialogService dialogs;
    bool busy = false;
};

}  // namespace vantrel::test_common
