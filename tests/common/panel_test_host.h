// What a panel asks of the main window, for panels tested without one: scripted message boxes and the
// status notes.
#pragma once

#include <QStringList>

#include "panels/common/dialog_service.h"
#include "panels/common/panel_host.h"

namespace vantrel::test_common {

class TestHost : public PanelHost {
  public:
    DialogService& Dialogs() override { return dialogs; }
    void ShowStatus(const QString& text) override { statuses << text; }
    ScriptedDialogService dialogs;
    QStringList statuses;  // every status note, in order
};

}  // namespace vantrel::test_common
