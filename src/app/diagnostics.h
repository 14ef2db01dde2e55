// What the window adds to the diagnostic log (platform/log.h): every message box and file dialog with
// the user's answer, and the texts for a unit the system will not let this user open.
#pragma once

#include <QString>

#include "panels/common/dialog_service.h"

namespace vantrel {

// Passes every box and dialog on to `inner` and logs it: the box's text and the button pressed; of a
// chosen file only its name (the folders above it may name the user).
class LoggingDialogService : public DialogService {
  public:
    explicit LoggingDialogService(DialogService& inner) : inner_(inner) {}
    DialogButton MessageDlg(const QString& text, DialogKind kind, const std::vector<DialogButton>& buttons,
                            DialogButton defaultButton) override;
    std::optional<QString> OpenFile(const FileDialogRequest& request) override;
    std::optional<QString> SaveFile(const FileDialogRequest& request) override;

  private:
    DialogService& inner_;
};

// The error box for a unit that is attached but that this user may not open: which unit, and what to
// do about it.
QString RefusedUnitText(const QString& model, const QString& serial);

}  // namespace vantrel
