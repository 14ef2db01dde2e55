// The dialog service: scripted answers for tests, and the real boxes' buttons, default and names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "panels/common/dialog_service.h"

namespace vantrel {
namespace {

TEST(ScriptedDialogs, AnswersFromTheQueueThenTheDefault) {
    ScriptedDialogService d;
    d.answers = {DialogButton::Yes};
    EXPECT_TRUE(
        d.AskYesNo("Device ZNA10234 already has the latest firmware, are you sure you wish to continue?",
                   DialogKind::Warning));
    EXPECT_FALSE(d.AskYesNo("again?", DialogKind::Warning));  // queue empty: the default No
    EXPECT_EQ(d.AskYesNoCancel("Do you wish to update all devices?", DialogKind::Confirmation),
              DialogButton::No);
    d.Error("NO DEVICES PRESENT!");
    ASSERT_EQ(d.shown.size(), 4u);
    EXPECT_EQ(d.shown[0].buttons, (std::vector<DialogButton>{DialogButton::Yes, DialogButton::No}));
    EXPECT_EQ(d.shown[0].defaultButton, DialogButton::No);
    EXPECT_EQ(d.shown[2].buttons,
              (std::vector<DialogButton>{DialogButton::Yes, DialogButton::No, DialogButton::Cancel}));
    EXPECT_EQ(d.shown[3].kind, DialogKind::Error);
    EXPECT_EQ(d.shown[3].buttons, (std::vector<DialogButton>{DialogButton::Ok}));

    d.fileAnswers = {QString("/tmp/a.kds"), std::nullopt};
    EXPECT_EQ(d.OpenFile({"Load Settings for Device", "kds", "Settings (*.kds)|*.kds", "", ""}),
              "/tmp/a.kds");
    EXPECT_FALSE(d.SaveFile({"Save Settings for Device", "kds", "", "ZNA10234", ""}).has_value());
    EXPECT_FALSE(d.OpenFile({}).has_value());
    ASSERT_EQ(d.fileRequests.size(), 3u);
    EXPECT_EQ(d.fileRequests[1].fileName, "ZNA10234");
}

TEST(QtDialogs, FilterTranslation) {
    EXPECT_EQ(QtDialogService::QtFilter("Settings (*.kds)|*.kds"), "Settings (*.kds)");
    EXPECT_EQ(QtDialogService::QtFilter("Layouts|*.mvl|All|*.*"), "Layouts (*.mvl);;All (*.*)");
}

// Presses a button of the modal box once it is up and records what the box looked like.
struct BoxProbe {
    QString defaultName;
    QStringList buttons;
    QString description;
    void PressWhenShown(const char* button) {
        QTimer::singleShot(0, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            description = box->accessibleDescription();
            for (QAbstractButton* b : box->buttons()) buttons << b->objectName();
            if (box->defaultButton()) defaultName = box->defaultButton()->objectName();
            box->findChild<QPushButton*>(button)->click();
        });
    }
};

TEST(QtDialogs, MessageBoxHasTheButtonsDefaultNoAndNames) {
    qputenv("VANTREL_UI_IDS", "1");
    QtDialogService d(nullptr);
    BoxProbe probe;
    probe.PressWhenShown("MessageDlg_Yes");
    EXPECT_EQ(d.AskYesNoCancel("Do you wish to update all devices?", DialogKind::Confirmation),
              DialogButton::Yes);
    EXPECT_EQ(probe.defaultName, "MessageDlg_No");
    EXPECT_EQ(probe.description, "MessageDlg");
    probe.buttons.sort();
    EXPECT_EQ(probe.buttons, (QStringList{"MessageDlg_Cancel", "MessageDlg_No", "MessageDlg_Yes"}));

    BoxProbe ok;
    ok.PressWhenShown("MessageDlg_OK");
    d.Error("PROGRAMMING OF FLASH FAILED!");
    EXPECT_EQ(ok.buttons, QStringList{"MessageDlg_OK"});
    qunsetenv("VANTREL_UI_IDS");
}

}  // namespace
}  // namespace vantrel
