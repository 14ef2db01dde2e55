// Scripted UI checks: with VANTREL_UI_IDS=1 in the environment every widget's accessible description
// is its objectName, so a running program can be inspected and driven over the desktop accessibility
// bus by the names the code uses. Without the variable nothing changes.
#pragma once

#include <QWidget>

namespace vantrel {

// True when VANTREL_UI_IDS=1.
bool UiIdsEnabled();
// Gives `root` and every widget below it its objectName as accessible description (when enabled).
void ApplyUiIds(QWidget* root);
// Watches the whole application, so widgets created later (pop-ups, dialogs) get it too when shown.
void InstallUiIds();

}  // namespace vantrel
