// Every message box and file dialog of the program goes through a DialogService, so the commands and
// panels can be driven by tests: ScriptedDialogService answers from a queue and records what was shown.
//
// Message boxes are modal. Errors carry an OK button (or Yes/No when they ask whether to go on);
// warnings and confirmations carry Yes/No or Yes/No/Cancel with No as the default.
#pragma once

#include <QString>
#include <QWidget>
#include <deque>
#include <optional>
#include <vector>

namespace vantrel {

enum class DialogKind { Error, Warning, Confirmation, Information };
enum class DialogButton { None, Ok, Yes, No, Cancel };

struct FileDialogRequest {
    QString title;       // "Load Settings for Device"
    QString defaultExt;  // "kds", without the dot
    QString filter;      // "Settings (*.kds)|*.kds" (description|pattern pairs)
    QString fileName;    // proposed name
    QString directory;   // starting folder; empty = current
};

class DialogService {
  public:
    virtual ~DialogService() = default;
    // Shows a modal box and returns the button pressed (the default when the box is dismissed).
    virtual DialogButton MessageDlg(const QString& text, DialogKind kind,
                                    const std::vector<DialogButton>& buttons, DialogButton defaultButton) = 0;
    // The chosen path, or nothing when the user cancels.
    virtual std::optional<QString> OpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> SaveFile(const FileDialogRequest& request) = 0;

    // Shortcuts for the program's boxes.
    void Error(const QString& text) {
        MessageDlg(text, DialogKind::Error, {DialogButton::Ok}, DialogButton::Ok);
    }
    // Yes/No with No as the default; true for Yes.
    bool AskYesNo(const QString& text, DialogKind kind) {
        return MessageDlg(text, kind, {DialogButton::Yes, DialogButton::No}, DialogButton::No) ==
               DialogButton::Yes;
    }
    DialogButton AskYesNoCancel(const QString& text, DialogKind kind) {
        return MessageDlg(text, kind, {DialogButton::Yes, DialogButton::No, DialogButton::Cancel},
                          DialogButton::No);
    }
};

// Real modal boxes and file dialogs, parented to the main window. With VANTREL_UI_IDS set, the box and
// its buttons carry object names ("MessageDlg", "MessageDlg_Yes", ...) so they can be found by name.
class QtDialogService : public DialogService {
  public:
    explicit QtDialogService(QWidget* parent) : parent_(parent) {}
    DialogButton MessageDlg(const QString& text, DialogKind kind, const std::vector<DialogButton>& buttons,
                            DialogButton defaultButton) override;
    std::optional<QString> OpenFile(const FileDialogRequest& request) override;
    std::optional<QString> SaveFile(const FileDialogRequest& request) override;

    // "Settings (*.kds)|*.kds" -> "Settings (*.kds)" as Qt spells name filters.
    static QString QtFilter(const QString& filter);

  private:
    QWidget* parent_;
};

// For tests: answers come from queues; every request is recorded. An empty answer queue gives the
// box's default button and a cancelled file dialog.
class ScriptedDialogService : public DialogService {
  public:
    struct Shown {
        QString text;
        DialogKind kind;
        std::vector<DialogButton> buttons;
        DialogButton defaultButton;
    };

    DialogButton MessageDlg(const QString& text, DialogKind kind, const std::vector<DialogButton>& buttons,
                            DialogButton defaultButton) override;
    std::optional<QString> OpenFile(const FileDialogRequest& request) override;
    std::optional<QString> SaveFile(const FileDialogRequest& request) override;

    std::deque<DialogButton> answers;
    std::deque<std::optional<QString>> fileAnswers;
    std::vector<Shown> shown;
    std::vector<FileDialogRequest> fileRequests;
};

const char* DialogButtonName(DialogButton b);

}  // namespace vantrel
