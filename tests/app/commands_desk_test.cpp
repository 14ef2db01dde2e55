// What the user at the desk meets around the device commands: the defaults commands ask first, the
// device list cannot be switched while a command works on a unit, the end of an update says what the
// unit now runs, and an update whose firmware files are not all there says which and where before
// anything is written to the unit (only its version is read).
#include <QTest>
#include <filesystem>
#include <fstream>

#include "../common/ui_gaps.h"
#include "commands_test_base.h"
#include "firmware/rom_tables.h"

namespace vantrel::testing_support {
namespace {

// ---------------------------------------------------------------------------------------------------
// Confirmations

TEST(UpdatedTextTest, UnitsOnOneVersionAreNamedTogether) {
    using Units = std::vector<std::pair<QString, QString>>;
    // Each case lists units with the version each now runs, plus the expected text. Units sharing
    // a version are named together: one unit "runs", several "run". Groups follow the order in
    // which their version first appears, so 2.0 (KJA30001) comes before 3.4 (KJB20001).
    const struct {
        Units units;
        const char* text;
    } cases[] = {
        {{{"KJB20001", "3.4"}}, "KJB20001 now runs firmware 3.4"},
        {{{"KJB20001", "3.4"}, {"KJB20002", "3.4"}}, "KJB20001, KJB20002 now run firmware 3.4"},
        {{{"KJA30001", "2.0"}, {"KJB20001", "3.4"}, {"KJA30002", "2.0"}},
         "KJA30001, KJA30002 now run firmware 2.0; KJB20001 now runs firmware 3.4"},
        // 3.4 and 3.40 are different versions, and a version is never matched by prefix.
        {{{"A", "3.4"}, {"B", "3.40"}, {"C", "13.4"}},
         "A now runs firmware 3.4; B now runs firmware 3.40; C now runs firmware 13.4"},
    };
    for (const auto& c : cases) EXPECT_EQ(TDeviceCommands::UpdatedText(c.units), c.text);
}

// Load Defaults acts on the selected unit only, and Reset All acts on both. A No leaves both
// units' blocks, the mirror and the status line as they were.
TEST_F(CommandsTest, DefaultsCommandsAskFirstAndNoChangesNothing) {
    enum class Command { LoadDefaults, ResetAll };
    struct Case {
        Command command;
        Button answer;
        QString question;
        std::array<uint32_t, 2> loads;  // default loads of the two units afterwards
        QString status;
    } cases[] = {
        {Command::LoadDefaults, Button::No,
         TDeviceCommands::LoadDefaultsQuestion("RV-KJ (KJB20002)"), {0, 0}, "before"},
        {Command::LoadDefaults, Button::Yes,
         TDeviceCommands::LoadDefaultsQuestion("RV-KJ (KJB20002)"), {0, 1}, "KJB20002 was reset to its defaults"},
        {Command::ResetAll, Button::No, TDeviceCommands::ResetAllQuestion(2), {0, 0}, "before"},
        {Command::ResetAll, Button::Yes, TDeviceCommands::ResetAllQuestion(2), {1, 1},
         "2 devices were reset to their defaults"},
    };
    // The wording follows the count: 2 gives "all 2 attached devices … their defaults", and 1
    // gives "the 1 attached device … its defaults".
    EXPECT_EQ(TDeviceCommands::ResetAllQuestion(2),
              "Do you wish to reset all 2 attached devices to their defaults?\r\n"
              "Every setting of every device will be replaced by its default.");
    EXPECT_EQ(TDeviceCommands::ResetAllQuestion(1),
              "Do you wish to reset the 1 attached device to its defaults?\r\n"
              "Every setting of every device will be replaced by its default.");
    for (const Case& c : cases) {
        // The trace names the command and the answer, so a failure shows which of the four cases
        // it came from.
        SCOPED_TRACE(std::string(c.command == Command::ResetAll ? "Reset All " : "Load Defaults ") +
                     DialogButtonName(c.answer));
        Fresh();
        emu::Device& first = Unit("KJB20001");
        emu::Device& second = Unit("KJB20002");
        Start(false);
        // Index 1 makes KJB20002 the unit Load Defaults works on, which the combo box text
        // confirms next.
        Select(1);
        ASSERT_EQ(form->DevicesComboBox->currentText(), "RV-KJ (KJB20002)");
        // A known status text lets a No case show that the command left the line untouched.
        form->SetStatusText("before", false);
        const std::vector<uint8_t> firstBefore = first.Block(), secondBefore = second.Block();
        // Zeroing the mirror's first byte lets a No case show that nothing was stored into the
        // mirror.
        form->session->rx_reg[0] = 0;
        dialogs.answers = {c.answer};
        bool heldDuringQuestion = false;
        // This is recorded when the question appears: the unit must already be held, so the list
        // cannot change while the user decides.
        dialogs.onShow = [&](const QString&) { heldDuringQuestion = form->session->Busy().UnitHeld(); };

        if (c.command == Command::LoadDefaults)
            Commands().LoadDefaultsButtonClick();
        else
            Commands().MM_LoadDefaultsForAllDevicesClick();

        // Exactly one dialog appears whatever the answer, so no further confirmation or error
        // follows.
        ASSERT_EQ(Shown(), QStringList{c.question});
        EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Warning);
        EXPECT_EQ(dialogs.shown[0].buttons, (std::vector<Button>{Button::Yes, Button::No}));
        // No is the default button, so pressing Enter at the question changes nothing.
        EXPECT_EQ(dialogs.shown[0].defaultButton, Button::No);
        EXPECT_TRUE(heldDuringQuestion) << "the list cannot change under the question";
        // A Yes to Load Defaults loads only the second, selected unit; a Yes to Reset All loads
        // each unit once.
        EXPECT_EQ(first.DefaultLoads(), c.loads[0]);
        EXPECT_EQ(second.DefaultLoads(), c.loads[1]);
        if (c.answer == Button::No) {
            EXPECT_EQ(first.Block(), firstBefore);
            EXPECT_EQ(second.Block(), secondBefore);
            EXPECT_EQ(form->session->rx_reg[0], 0);
        }
        // After a Yes, Load Defaults names the unit, and Reset All gives the number of units
        // reset.
        EXPECT_EQ(form->MFStatusLabel->text(), c.status);
        ExpectReleased();
    }
}

// ---------------------------------------------------------------------------------------------------
// The device list during a long command

TEST_F(CommandsTest, DeviceListCannotBeSwitchedWhileACommandWorks) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    enum class Command { Update, UpdateAll, ResetAll };
    struct Case {
        const char* what;
        Command command;
        QString during;  // the status line at which the user tries to switch the list
        // These are the answers to the dialogs, in order; each case needs a single Yes.
        QStringList answers;
    } cases[] = {
        {"Update Firmware", Command::Update, "Programming Flash KJB20001", {"Yes"}},
        {"Update All Devices", Command::UpdateAll, "Unit 1 of 2: Programming Flash KJB20001", {"Yes"}},
        {"Reset All Devices", Command::ResetAll, "Reseting KJB20001", {"Yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        // The first unit runs kOld, so Update Firmware has firmware to write to it.
        emu::Device& first = Unit("KJB20001", kOld);
        emu::Device& second = Unit("KJB20002");
        Start();
        // The window is shown so that setFocus and the key clicks below act on a visible widget.
        form->show();
        ASSERT_EQ(form->DevicesComboBox->currentIndex(), 0);
        // A clean log on the second unit lets the Update case show that updating the first unit
        // never touched the second.
        FlashOf(second).ClearLog();
        for (const QString& a : c.answers) dialogs.answers.push_back(a == "Yes" ? Button::Yes : Button::No);
        std::optional<bool> enabledDuring;
        // When the status line reaches the case's text, in the middle of the command, this records
        // whether the list is enabled. It then tries Down and End as a user would.
        OnStatus(c.during, [&] {
            enabledDuring = form->DevicesComboBox->isEnabled();
            form->DevicesComboBox->setFocus();
            QTest::keyClick(form->DevicesComboBox, Qt::Key_Down);  // the user picks the next unit
            QTest::keyClick(form->DevicesComboBox, Qt::Key_End);
        });

        if (c.command == Command::Update) Commands().UpdateDeviceButtonClick();
        if (c.command == Command::UpdateAll) Commands().MM_UpdateAllDevicesClick();
        if (c.command == Command::ResetAll) Commands().MM_LoadDefaultsForAllDevicesClick();

        // If the status text never appeared, the checks below would prove nothing, so the test
        // stops here.
        ASSERT_TRUE(enabledDuring.has_value()) << "the command never showed " << c.during.toStdString();
        EXPECT_FALSE(*enabledDuring);
        // While the list is disabled the key clicks have no effect, so the selection stays on the
        // first unit.
        EXPECT_EQ(form->DevicesComboBox->currentIndex(), 0) << "the selection moved during the command";
        EXPECT_TRUE(form->DevicesComboBox->isEnabled()) << "the list is given back afterwards";
        if (c.command == Command::Update) {
            EXPECT_TRUE(SameVersion(Running(first), Latest("KJB")));
            EXPECT_TRUE(FlashOf(second).Log().empty());
            // Update Firmware reports what KJB20001 now runs, joined by "; " to the note that its
            // settings were saved.
            EXPECT_EQ(form->MFStatusLabel->text(), RunsText("KJB20001") + "; " + SavedText({"KJB20001"}));
        }
        if (c.command == Command::UpdateAll) {
            EXPECT_EQ(form->MFStatusLabel->text(),
                      RunText({"KJB20001", "KJB20002"}) + "; " + SavedText({"KJB20001", "KJB20002"}));
            // The joined line for two units can be long, so its tool tip carries the same full
            // text.
            EXPECT_EQ(form->MFStatusLabel->toolTip(), form->MFStatusLabel->text()) << "hover shows it whole";
        }
        ExpectReleased();
        form->hide();
    }
}

// The window keeps processing its events during a whole update: the unit's work runs on an operation
// thread, and no stretch of the window thread's processor time longer than 33 ms passes without a pass of
// its event loop (processor time of that thread, so that the operation's own work and other programs on
// the machine do not count).
TEST_F(CommandsTest, WindowKeepsRepaintingDuringAnUpdate) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    Unit("KJB20001", kOld);
    ProgressStatus gaps;  // only its gap measure: every pass below is on the window's thread
    // The window is built by hand rather than through Start, from the bench's in-process library
    // and the test's clock, dialogs and worker pace, with the backup folder set for the update.
    MainFormOptions o =
        test_common::HandDrivenOptions(emu::InProcessLibrary(bench()), clock, dialogs, worker_pace_);
    o.backup_folder = BackupFolder();
    form = std::make_unique<TMainForm>(o);
    // Firmware images come from the shared container folder.
    form->usb->Images = std::make_shared<ContainerImages>(SharedContainerDir(), form.get());
    Cycles(1);
    QTimer pass;
    // A zero interval fires on each pass of the event loop, so every gap measured lies between two
    // consecutive passes.
    pass.setInterval(0);
    QObject::connect(&pass, &QTimer::timeout, [&] { gaps.Yielded(); });
    pass.start();
    gaps.ResetGaps();
    dialogs.answers = {Button::Yes};

    Commands().UpdateDeviceButtonClick();
    // A last Yielded closes the final stretch, so the time after the timer's last pass is measured
    // too.
    gaps.Yielded();

    EXPECT_EQ(ShownSteps(), QStringList{}) << Shown().join(" | ").toStdString();
    EXPECT_EQ(form->MFStatusLabel->text(), RunsText("KJB20001") + "; " + SavedText({"KJB20001"}));
    EXPECT_LT(gaps.longest_gap, std::chrono::milliseconds(33));
    RecordProperty("longest_gap_us", std::to_string(gaps.longest_gap.count() / 1000));
    // The window reads its clock until it is closed: it goes before the clock does.
    form.reset();
}

// ---------------------------------------------------------------------------------------------------
// Firmware files looked up before the unit is touched

void SparseFile(const std::string& path, uint64_t size) {
    // This creates or empties the file, then extends it with zero bytes to `size`, so a container
    // of any length can be made without writing its contents.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(path, size);
}

// In each case the container or the build output is absent or too short. The update must show one
// error naming the file and stop before any flash, MCU or port traffic, with the unit still on
// kOld.
TEST_F(CommandsTest, MissingFirmwareFileIsNamedBeforeAnythingIsWritten) {
    const FIRMWARE_TYPE& kjb = FirmwareOfRow(*FindDeviceCode("KJB"));
    const FIRMWARE_TYPE& uka = FirmwareOfRow(*FindDeviceCode("UKA"));
    // For an image at position P with size S the last byte is P+S-1, so a file of P+S-1 bytes
    // lacks exactly that byte.
    const uint64_t kjbEnd = uint64_t(kjb.fpga_pos) + kjb.fpga_size;
    const uint64_t ukaMcuEnd = uint64_t(uka.avr_pos) + uka.avr_size;
    // The YRA message numbers ROM images from 1, so entry 0 of ROM_SET_7 is "ROM image 1".
    const uint64_t yraRomEnd = uint64_t(ROM_SET_7[0].pos) + ROM_SET_7[0].len;
    struct Case {
        const char* what;
        const char* serial;
        // Puts the firmware files in place (in `dir`); returns the message expected.
        std::function<std::string(CommandsTest&, const std::string& dir)> arrange;
    } cases[] = {
        {"container missing", "KJB20001",
         [](CommandsTest&, const std::string& dir) {
             // Nothing is created in dir, so the container is missing, and the message gives the
             // full path that was looked at.
             return "FIRMWARE FILE QDX.DAT IS MISSING!\r\nLooked for: " + dir + "QDX.DAT";
         }},
        {"container ends inside the FPGA image", "KJB20001",
         [&](CommandsTest&, const std::string& dir) {
             // The file is one byte short of the FPGA image's end. A 1000-byte image at 0 would
             // give "holds 999 bytes … ends at byte 1000".
             SparseFile(dir + "QDX.DAT", kjbEnd - 1);
             return "FIRMWARE FILE QDX.DAT IS INCOMPLETE!\r\n" + dir + "QDX.DAT holds " +
                    std::to_string(kjbEnd - 1) + " bytes; the FPGA image of KJB ends at byte " +
                    std::to_string(kjbEnd) + ".";
         }},
        {"container ends inside the MCU image", "UKA10001",
         [&](CommandsTest&, const std::string& dir) {
             // Here the file ends one byte before the MCU image's end, and the expected message
             // names the MCU image.
             SparseFile(dir + "QDX.DAT", ukaMcuEnd - 1);
             return "FIRMWARE FILE QDX.DAT IS INCOMPLETE!\r\n" + dir + "QDX.DAT holds " +
                    std::to_string(ukaMcuEnd - 1) + " bytes; the MCU image of UKA ends at byte " +
                    std::to_string(ukaMcuEnd) + ".";
         }},
        {"container ends before the ROM images", "YRA10001",
         [&](CommandsTest&, const std::string& dir) {
             SparseFile(dir + "QDX.DAT", yraRomEnd - 1);
             return "FIRMWARE FILE QDX.DAT IS INCOMPLETE!\r\n" + dir + "QDX.DAT holds " +
                    std::to_string(yraRomEnd - 1) + " bytes; the ROM image 1 of YRA ends at byte " +
                    std::to_string(yraRomEnd) + ".";
         }},
        {"build output missing", "KJB20001",
         [&](CommandsTest& t, const std::string& dir) {
             // With build outputs switched on, the update looks for KJB's own image file under dir
             // instead of in the container.
             t.Commands().ProgramFromBuildOutputs = true;
             const std::string path = dir + kjb.image_path;
             // The message names the file by its last path component and gives the full path after
             // it.
             return "FIRMWARE FILE " + std::filesystem::path(path).filename().string() +
                    " IS MISSING!\r\nLooked for: " + path;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        emu::Device& d = Unit(c.serial, kOld);
        Start(false);  // firmware from the test's own folder
        const std::string message = c.arrange(*this, scratch.Dir());
        // Logs and stats are cleared after Start, so whatever Start did is not counted; only the
        // update's own traffic is checked.
        FlashOf(d).ClearLog();
        if (d.Parts().mcu) d.Parts().mcu->ClearLog();
        d.ResetStats();

        Commands().UpdateDeviceButtonClick();

        EXPECT_EQ(Shown(), QStringList{QString::fromStdString(message)});
        EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Error);
        EXPECT_TRUE(FlashOf(d).Log().empty()) << "nothing erased or written";
        if (d.Parts().mcu) {
            EXPECT_TRUE(d.Parts().mcu->Log().empty()) << "the MCU was not touched";
        }
        // Zero port cycles means the update stopped before any traffic reached the unit.
        EXPECT_EQ(d.Stats().port_cycles, 0u);
        // The status line stays empty, and the error is reported only through the dialog.
        EXPECT_EQ(form->MFStatusLabel->text(), "");
        EXPECT_TRUE(SameVersion(Running(d), kOld));
        ExpectReleased();
    }
}

// With no container, Update All stops after its confirmation, before either unit's flash or UKA's
// MCU is touched.
TEST_F(CommandsTest, UpdateAllLooksForTheFirmwareFileBeforeAnyErase) {
    emu::Device& a = Unit("KJB20001", kOld);
    emu::Device& b = Unit("UKA10001", kOld);
    Start(false);  // no container in the firmware folder
    for (emu::Device* d : {&a, &b}) FlashOf(*d).ClearLog();
    ASSERT_NE(b.Parts().mcu, nullptr);
    b.Parts().mcu->ClearLog();
    dialogs.answers = {Button::Yes};

    Commands().MM_UpdateAllDevicesClick();

    // Two dialogs appear in order: the confirmation, then the missing-file error with the scratch
    // container's path.
    EXPECT_EQ(Shown(), (QStringList{kUpdateAllText, "FIRMWARE FILE QDX.DAT IS MISSING!\r\nLooked for: " +
                                                        QString::fromStdString(scratch.ContainerFile())}));
    for (emu::Device* d : {&a, &b}) {
        EXPECT_TRUE(FlashOf(*d).Log().empty()) << d->Serial();
        EXPECT_TRUE(SameVersion(Running(*d), kOld)) << d->Serial();
    }
    EXPECT_TRUE(b.Parts().mcu->Log().empty()) << "the MCU was not touched";
    EXPECT_EQ(form->MFStatusLabel->text(), "");
    ExpectReleased();
}

}  // namespace
}  // namespace vantrel::testing_support
