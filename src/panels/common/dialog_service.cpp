#include "panels/common/dialog_service.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "panels/common/ui_ids.h"

namespace vantrel {

namespace {

QMessageBox::StandardButton ToStandard(DialogButton b) {
    switch (b) {
        case DialogButton::Ok:
            return QMessageBox::Ok;
        case DialogButton::Yes:
            return QMessageBox::Yes;
        case DialogButton::No:
            return QMessageBox::No;
        case DialogButton::Cancel:
            return QMessageBox::Cancel;
        case DialogButton::None:
            break;
    }
    return QMessageBox::NoButton;
}

DialogButton FromStandard(int b) {
    switch (b) {
        case QMessageBox::Ok:
            return DialogButton::Ok;
        case QMessageBox::Yes:
            return DialogButton::Yes;
        case QMessageBox::No:
            return DialogButton::No;
        case QMessageBox::Cancel:
            return DialogButton::Cancel;
        default:
            return DialogButton::None;
    }
}

QMessageBox::Icon IconOf(DialogKind kind) {
    switch (kind) {
        case DialogKind::Error:
            return QMessageBox::Critical;
        case DialogKind::Warning:
            return QMessageBox::Warning;
        case DialogKind::Confirmation:
            return QMessageBox::Question;
        case DialogKind::Information:
            return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

QString TitleOf(DialogKind kind) {
    switch (kind) {
        case DialogKind::Error:
            return "Error";
        case DialogKind::Warning:
            return "Warning";
        case DialogKind::Confirmation:
            return "Confirm";
        case DialogKind::Information:
            return "Information";
    }
    return {};
}

void PrepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
    dialog.setObjectName(dialog.acceptMode() == QFileDialog::AcceptOpen ? "OpenDialog1" : "SaveDialog1");
    dialog.setWindowTitle(request.title);
    dialog.setDefaultSuffix(request.defaultExt);
    dialog.setNameFilter(QtDialogService::QtFilter(request.filter));
    if (!request.directory.isEmpty()) dialog.setDirectory(request.directory);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    ApplyUiIds(&dialog);
}

}  // namespace

const char* DialogButtonName(DialogButton b) {
    switch (b) {
        case DialogButton::Ok:
            return "OK";
        case DialogButton::Yes:
            return "Yes";
        case DialogButton::No:
            return "No";
        case DialogButton::Cancel:
            return "Cancel";
        case DialogButton::None:
            break;
    }
    return "None";
}

QString QtDialogService::QtFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList names;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        // The description usually names its pattern already; add it when it does not.
        names.append(description.contains('(') ? description
                                               : QString("%1 (%2)").arg(description, parts[i + 1]));
    }
    if (names.isEmpty() && !filter.isEmpty()) names.append(filter);
    return names.join(";;");
}

DialogButton QtDialogService::MessageDlg(const QString& text, DialogKind kind,
                                         const std::vector<DialogButton>& buttons,
                                         DialogButton defaultButton) {
    QMessageBox box(IconOf(kind), TitleOf(kind), text, QMessageBox::NoButton, parent_);
    box.setObjectName("MessageDlg");
    for (DialogButton b : buttons) {
        QPushButton* button = box.addButton(ToStandard(b));
        button->setObjectName(QString("MessageDlg_%1").arg(DialogButtonName(b)));
        if (b == defaultButton) box.setDefaultButton(button);
    }
    if (defaultButton != DialogButton::None) box.setEscapeButton(box.button(ToStandard(defaultButton)));
    ApplyUiIds(&box);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked) return defaultButton;
    const DialogButton result = FromStandard(box.standardButton(clicked));
    return result == DialogButton::None ? defaultButton : result;
}

std::optional<QString> QtDialogService::OpenFile(const FileDialogRequest& request) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    PrepareFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogService::SaveFile(const FileDialogRequest& request) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    PrepareFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

DialogButton ScriptedDialogService::MessageDlg(const QString& text, DialogKind kind,
                                               const std::vector<DialogButton>& buttons,
                                               DialogButton defaultButton) {
    shown.push_back({text, kind, buttons, defaultButton});
    if (answers.empty()) return defaultButton;
    const DialogButton answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogService::OpenFile(const FileDialogRequest& request) {
    fileRequests.push_back(request);
    if (fileAnswers.empty()) return std::nullopt;
    const bool chosen = fileAnswers.front().has_value();
    const QString path = chosen ? *fileAnswers.front() : QString();
    fileAnswers.pop_front();
    if (!chosen) return std::nullopt;
    return path;
}

std::optional<QString> ScriptedDialogService::SaveFile(const FileDialogRequest& request) {
    return OpenFile(request);
}

}  // namespace vantrel
