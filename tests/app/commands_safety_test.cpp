// What keeps a firmware update from surprising a unit: the question naming both versions (a downgrade
// named as such), the backup of the unit's settings and a multiviewer's layouts before anything is
// erased (and no erase when the backup cannot be written), the account at the end of "Update All
// Devices", and closing the window while an update runs.
#include <QFile>
#include <chrono>

#include "app/layout_commands.h"
#include "commands_test_base.h"
#include "panels/multiviewer/sya_layout_rom.h"

namespace vantrel::testing_support {
namespace {

QString Text(const emu::FirmwareVersion& v) { return QString("%1.%2").arg(v.major).arg(v.minor); }

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---------------------------------------------------------------------------------------------------
// The question before "Update Firmware"

TEST_F(CommandsTest, UpdateQuestionNamesBothVersionsAndNoLeavesTheFlashUntouched) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    const emu::FirmwareVersion latest = Latest("KJB");
    const emu::FirmwareVersion newer{uint16_t(latest.major + 1), 0};
    enum class Standing { Older, Same, Newer, NoSignature };
    struct Case {
        const char* what;
        Standing standing;
        Button answer;
    } cases[] = {
        {"older, No", Standing::Older, Button::No},       {"older, Yes", Standing::Older, Button::Yes},
        {"same, No", Standing::Same, Button::No},         {"same, Yes", Standing::Same, Button::Yes},
        {"newer, No", Standing::Newer, Button::No},       {"newer, Yes", Standing::Newer, Button::Yes},
        {"no signature, No", Standing::NoSignature, Button::No},
        {"no signature, Yes", Standing::NoSignature, Button::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        emu::Device& kjb = Unit("KJB20001", std::nullopt, [&](emu::DeviceConfig& d) {
            if (c.standing == Standing::Older) d.firmware = emu::FirmwareVersion{1, 0};
            if (c.standing == Standing::Newer) d.firmware = newer;
        });
        Start();
        if (c.standing == Standing::NoSignature) {
            // The FPGA answers, but without its signature.
            kjb.SetRegisters(0, {0, 0});
        }
        FlashOf(kjb).ClearLog();
        dialogs.answers = {c.answer};

        Commands().UpdateDeviceButtonClick();

        ASSERT_GE(dialogs.shown.size(), 1u);
        const auto& box = dialogs.shown[0];
        const QString folder = BackupFolder();
        QString text;
        DialogKind kind = DialogKind::Confirmation;
        switch (c.standing) {
            case Standing::Older:
                text = "Device KJB20001 runs firmware 1.0; the firmware file holds " + Text(latest) +
                       ".\r\nIts flash will be erased and programmed.\r\nIts settings are saved first in " +
                       folder + ".\r\n\r\nDo you wish to update it?";
                break;
            case Standing::Same:
                text = "Device KJB20001 already has the latest firmware, are you sure you wish to continue?";
                kind = DialogKind::Warning;
                break;
            case Standing::Newer:
                text = "Device KJB20001 runs firmware " + Text(newer) + ", newer than the " + Text(latest) +
                       " of the firmware file: updating it is a DOWNGRADE to " + Text(latest) +
                       ".\r\nIts flash will be erased and programmed.\r\nIts settings are saved first in " +
                       folder + ".\r\n\r\nDo you wish to update it?";
                kind = DialogKind::Warning;
                break;
            case Standing::NoSignature:
                text = "Device KJB20001 answers without a firmware version; the firmware file holds " +
                       Text(latest) +
                       ".\r\nIts flash will be erased and programmed.\r\nNothing of it can be read to be saved "
                       "first.\r\n\r\nDo you wish to update it?";
                break;
        }
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.kind, kind);
        EXPECT_EQ(box.buttons, (std::vector<Button>{Button::Yes, Button::No}));
        EXPECT_EQ(box.defaultButton, Button::No);
        EXPECT_EQ(dialogs.shown.size(), 1u) << Shown().join(" | ").toStdString();
        if (c.answer == Button::No) {
            EXPECT_TRUE(FlashOf(kjb).Log().empty()) << "No leaves the flash untouched";
            EXPECT_TRUE(BackupFiles().isEmpty());
        } else {
            EXPECT_TRUE(Programmed(kjb));
            EXPECT_TRUE(SameVersion(Running(kjb), latest));
            // A unit without a signature has nothing to keep; the others their settings.
            EXPECT_EQ(BackupFiles().size(), c.standing == Standing::NoSignature ? 0 : 1)
                << BackupFiles().join(" ").toStdString();
        }
        ExpectReleased();
    }
}

// ---------------------------------------------------------------------------------------------------
// Backups

TEST_F(CommandsTest, MultiviewerBackupIsWrittenBeforeTheEraseAndLoadsItsLayoutsBack) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    // The RV-FOLD 3 holds layouts of its own: the factory ones laid out without gaps between windows.
    const std::vector<uint8_t> custom = SYA_BuildDefaultLayoutArea(4, true, 0);
    ASSERT_NE(custom, SYA_BuildDefaultLayoutArea(4, true, 2));
    emu::Device& juc = Unit("JUC10001", kOld, [&](emu::DeviceConfig& c) { c.flash_bytes[0x300000] = custom; });
    Start();
    const std::vector<uint8_t> settings = juc.Registers(0, 512);
    QStringList keptAtErase;
    OnStatus("Erasing Flash JUC10001", [&] { keptAtErase = BackupFiles(); });
    dialogs.answers = {Button::Yes};

    Commands().UpdateDeviceButtonClick();

    ASSERT_EQ(dialogs.shown.size(), 1u) << Shown().join(" | ").toStdString();
    EXPECT_EQ(dialogs.shown[0].text,
              "Device JUC10001 runs firmware 0.9; the firmware file holds " + Text(Latest("JUC")) +
                  ".\r\nIts flash will be erased and programmed.\r\nIts layouts will return to the factory ones; "
                  "its settings and layouts are saved first in " +
                  BackupFolder() + ".\r\n\r\nDo you wish to update it?");
    // Both files were there when the erase began.
    ASSERT_EQ(keptAtErase.size(), 2) << keptAtErase.join(" ").toStdString();
    EXPECT_TRUE(keptAtErase[0].startsWith("JUC10001_") && keptAtErase[0].endsWith(".kds"));
    EXPECT_TRUE(keptAtErase[1].startsWith("JUC10001_") && keptAtErase[1].endsWith(".mvl"));
    EXPECT_EQ(form->MFStatusLabel->text(), RunsText("JUC10001") + "; saved before the update: " +
                                               keptAtErase.join(", "));
    // The settings file: the header of a JUC and the block the unit held before the update.
    QByteArray expected("KDUQDX\x01\x00\x00JUC", 12);
    expected.append(reinterpret_cast<const char*>(settings.data()), 512);
    EXPECT_EQ(ReadAll(BackupFolder() + "/" + keptAtErase[0]), expected);
    // The update brought the factory layouts back ...
    EXPECT_TRUE(HoldsAt(FlashOf(juc).Memory(), 0x300000, SYA_BuildDefaultLayoutArea(4, true, 2)));
    ExpectReleased();

    // ... and "L&oad Layouts" with the backup brings the unit's own layouts back.
    Cycles(2);
    dialogs.shown.clear();
    dialogs.fileAnswers = {BackupFolder() + "/" + keptAtErase[1]};
    MM_SYA_LoadLayoutsClick(*form);
    EXPECT_TRUE(dialogs.shown.empty()) << Shown().join(" | ").toStdString();
    EXPECT_TRUE(HoldsAt(FlashOf(juc).Memory(), 0x300000, custom));
    ExpectReleased();
}

TEST_F(CommandsTest, BackupThatCannotBeWrittenStopsTheUpdateBeforeAnyErase) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    const QString refusal = "THE BACKUP OF DEVICE KJB20001 COULD NOT BE WRITTEN: the folder %1 cannot be "
                            "created!\r\nNothing was written to any device.";
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "Update All Devices" : "Update Firmware");
        Fresh();
        // A file where the backup folder should be: the folder cannot be made, even by the superuser.
        ASSERT_TRUE(QFile(BackupFolder()).open(QIODevice::WriteOnly));
        emu::Device& first = Unit("KJB20001", kOld);
        emu::Device& second = Unit("KJB20002", kOld);
        Start();
        FlashOf(first).ClearLog();
        FlashOf(second).ClearLog();
        dialogs.answers = {Button::Yes};

        if (all)
            Commands().MM_UpdateAllDevicesClick();
        else
            Commands().UpdateDeviceButtonClick();

        ASSERT_EQ(dialogs.shown.size(), 2u) << Shown().join(" | ").toStdString();
        EXPECT_EQ(dialogs.shown[1].text, refusal.arg(BackupFolder()));
        EXPECT_EQ(dialogs.shown[1].kind, DialogKind::Error);
        EXPECT_TRUE(FlashOf(first).Log().empty());
        EXPECT_TRUE(FlashOf(second).Log().empty());
        EXPECT_TRUE(SameVersion(Running(first), kOld));
        EXPECT_EQ(Account(), nullptr) << "no unit was touched";
        ExpectReleased();
    }
}

// ---------------------------------------------------------------------------------------------------
// Update All Devices: what it replaces and its account

TEST_F(CommandsTest, UpdateAllAsksAboutDowngradesAndLayoutsAndAccountsForEachUnit) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    const emu::FirmwareVersion latest = Latest("KJB");
    const emu::FirmwareVersion newer{uint16_t(latest.major + 1), 0};
    struct Case {
        const char* what;
        Button second;  // the answer to the question on what the update replaces
    } cases[] = {{"No", Button::No}, {"Yes", Button::Yes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        emu::Device& kja = Unit("KJA30001");  // up to date: left alone after No to the first question
        emu::Device& kjb = Unit("KJB20001", newer);
        emu::Device& juc = Unit("JUC10001", kOld);
        Start();
        for (emu::Device* d : {&kja, &kjb, &juc}) FlashOf(*d).ClearLog();
        // Only the units whose version differs.
        dialogs.answers = {Button::No, c.second};

        Commands().MM_UpdateAllDevicesClick();

        ASSERT_GE(dialogs.shown.size(), 2u) << Shown().join(" | ").toStdString();
        EXPECT_EQ(dialogs.shown[1].text,
                  "Device KJB20001 runs firmware newer than the firmware file's: updating it is a DOWNGRADE.\r\n"
                  "The layouts of JUC10001 will return to the factory ones.\r\n"
                  "The settings (and layouts) of every device updated are saved first in " +
                      BackupFolder() + ".\r\n\r\nDo you wish to continue?");
        EXPECT_EQ(dialogs.shown[1].kind, DialogKind::Warning);
        EXPECT_EQ(dialogs.shown[1].defaultButton, Button::No);
        EXPECT_TRUE(FlashOf(kja).Log().empty());
        if (c.second == Button::No) {
            EXPECT_EQ(dialogs.shown.size(), 2u);
            EXPECT_TRUE(FlashOf(kjb).Log().empty());
            EXPECT_TRUE(FlashOf(juc).Log().empty());
            EXPECT_TRUE(BackupFiles().isEmpty());
            ExpectReleased();
            continue;
        }
        EXPECT_TRUE(SameVersion(Running(kjb), latest));
        EXPECT_TRUE(SameVersion(Running(juc), Latest("JUC")));
        const QStringList files = BackupFiles();
        ASSERT_EQ(files.size(), 3) << files.join(" ").toStdString();  // JUC: .kds .mvl; KJB: .kds
        const ScriptedDialogService::Shown* account = Account();
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(account->buttons, std::vector<Button>{Button::Ok});
        EXPECT_EQ(account->text, "Update All Devices:\r\n"
                                 "KJA30001: not updated, runs " + Text(Latest("KJA")) + "\r\n"
                                 "KJB20001: " + Text(newer) + " -> " + Text(latest) + "; saved in " + files[2] + "\r\n"
                                 "JUC10001: 0.9 -> " + Text(Latest("JUC")) + "; saved in " + files[0] + ", " + files[1]);
        ExpectReleased();
    }
}

TEST_F(CommandsTest, UpdateAllShowsWhichUnitOfHowManyAndAccountsForAFailure) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    emu::Device& first = Unit("KJB20001", emu::FirmwareVersion{1, 0});
    emu::Device& second = Unit("KJB20002", emu::FirmwareVersion{1, 0});
    Start();
    FlashOf(second).ClearLog();
    // The version read and the backup open the first unit once each; its erase's open fails.
    first.FailCalls("FT_OpenEx", {.skip = 2, .count = 1});
    // Yes to all, Yes to going on after the failed erase, No after it does not start.
    dialogs.answers = {Button::Yes, Button::Yes, Button::No};

    Commands().MM_UpdateAllDevicesClick();

    EXPECT_TRUE(StatusSeen("Unit 1 of 2: Saving the settings of KJB20001"));
    EXPECT_TRUE(StatusSeen("Unit 2 of 2: Programming Flash KJB20002"));
    const QStringList files = BackupFiles();
    ASSERT_EQ(files.size(), 2);
    const ScriptedDialogService::Shown* account = Account();
    ASSERT_NE(account, nullptr) << Shown().join(" | ").toStdString();
    EXPECT_EQ(account->text, "Update All Devices:\r\n"
                             "KJB20001: FAILED at the erase (was 1.0); saved in " + files[0] + "\r\n"
                             "KJB20002: 1.0 -> " + Text(Latest("KJB")) + "; saved in " + files[1]);
    EXPECT_TRUE(SameVersion(Running(second), Latest("KJB")));
    ExpectReleased();
}

// ---------------------------------------------------------------------------------------------------
// Closing the window during an update

TEST_F(CommandsTest, ClosingDuringAnUpdateAsksAndNeverQuitsSilently) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    const QString question =
        "A command is still working on the devices.\r\n - Click Yes to close the window when it has finished\r\n"
        " - Click No to keep the window open";
    for (const Button answer : {Button::No, Button::Yes}) {
        SCOPED_TRACE(DialogButtonName(answer));
        Fresh();
        emu::Device& kjb = Unit("KJB20001", kOld);
        Start();
        bool closedDuring = true;
        OnStatus("Programming Flash KJB20001", [&] {
            form->close();
            closedDuring = form->Closed();
        });
        dialogs.answers = {Button::Yes, answer};

        Commands().UpdateDeviceButtonClick();

        EXPECT_FALSE(closedDuring) << "the window stays while the update runs";
        ASSERT_EQ(dialogs.shown.size(), 2u) << Shown().join(" | ").toStdString();
        EXPECT_EQ(dialogs.shown[1].text, question);
        EXPECT_EQ(dialogs.shown[1].defaultButton, Button::No);
        EXPECT_TRUE(SameVersion(Running(kjb), Latest("KJB"))) << "the update went through";
        EXPECT_EQ(form->ClosesWhenDone(), answer == Button::Yes);
        if (answer == Button::Yes) {
            EXPECT_TRUE(StatusSeen("The window closes when the running command has finished"));
        }
        // Afterwards: closed with Yes, still there (and asking nothing more) with No.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (!form->Closed() && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(form->Closed(), answer == Button::Yes);
        EXPECT_EQ(dialogs.shown.size(), 2u);
        if (answer == Button::No) ExpectReleased();
    }
}

}  // namespace
}  // namespace vantrel::testing_support
