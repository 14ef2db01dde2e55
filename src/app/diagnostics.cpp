#include "app/diagnostics.h"

#include <QFileInfo>

#include "platform/log.h"

namespace vantrel {

namespace {

const char* KindText(DialogKind kind) {
    switch (kind) {
        case DialogKind::Error: return "error";
        case DialogKind::Warning: return "warning";
        case DialogKind::Confirmation: return "confirmation";
        case DialogKind::Information: return "information";
    }
    return "box";
}

const char* ButtonText(DialogButton button) {
    switch (button) {
        case DialogButton::None: return "none";
        case DialogButton::Ok: return "OK";
        case DialogButton::Yes: return "Yes";
        case DialogButton::No: return "No";
        case DialogButton::Cancel: return "Cancel";
    }
    return "none";
}

void LogFileChoice(const FileDialogRequest& request, const std::optional<QString>& chosen) {
    const QString what = chosen ? "chose " + QFileInfo(*chosen).fileName() : QString("cancelled");
    log::Write(log::Kind::Command, QString("file dialog \"%1\": %2").arg(request.title, what).toStdString());
}

}  // namespace

DialogButton LoggingDialogService::MessageDlg(const QString& text, DialogKind kind,
                                              const std::vector<DialogButton>& buttons,
                                              DialogButton defaultButton) {
    QString oneLine = text;
    oneLine.replace('\n', ' ');
    log::Write(log::Kind::Command, QString("%1 box: %2").arg(KindText(kind), oneLine).toStdString());
    const DialogButton answer = inner_.MessageDlg(text, kind, buttons, defaultButton);
    if (buttons.size() > 1) log::Write(log::Kind::Command, std::string("answered ") + ButtonText(answer));
    return answer;
}

std::optional<QString> LoggingDialogService::OpenFile(const FileDialogRequest& request) {
    std::optional<QString> chosen = inner_.OpenFile(request);
    LogFileChoice(request, chosen);
    return chosen;
}

std::optional<QString> LoggingDialogService::SaveFile(const FileDialogRequest& request) {
    std::optional<QString> chosen = inner_.SaveFile(request);
    LogFileChoice(request, chosen);
    return chosen;
}

QString RefusedUnitText(const QString& model, const QString& serial) {
    return QString("The unit %1 (%2) is attached, but the system does not let this user open it.\n\n"
                   "Install the device rule that comes with the program (60-vantrel.rules; a package puts "
                   "it in /usr/lib/udev/rules.d), then run \"sudo udevadm control --reload-rules\" and "
                   "\"sudo udevadm trigger\". The rule gives the user at the desk access; to use the unit "
                   "from another session as well, add your user to the group plugdev (\"sudo adduser "
                   "$USER plugdev\") and log in again.\n\n"
                   "Then unplug the unit and plug it in again.")
        .arg(model, serial);
}

}  // namespace vantrel
