// What a panel asks of the main window, for panels tested without one: scripted message boxes and the
// application's busy flag.
#pragma once

#include <QStringList>

#include "panels/common/dialog_service.h"
#include "panels/common/panel_host.h"

namespace vantrel::test_common {

class TestHost : public PanelHost {
  public:
    DialogService& Dialogs() override { return dialogs; }
    bool AppBusy() const override { return busy; }
    void SetAppBusy(bool b) override { busy = b; }
    void ShowStatus(const QString& text) override { statuses << text; }
    ScriptedDialogService dialogs;
    bool busy = false;
    QStringList statuses;  // every status note, in order
};

}  // namespace vantrel::test_common
