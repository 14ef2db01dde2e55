// The main window's controls, menu, actions, scaling and status reporting; the user-interface clock;
// the single-instance lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <thread>

#include "app/commands.h"
#include "app/generator_command.h"
#include "app/single_instance.h"
#include "app/ui_clock.h"
#include "firmware/catalogue.h"
#include "firmware/container_images.h"
#include "panels/common/design_geometry.h"
#include "platform/program_directory.h"
#include "../common/file_size_limit.h"
#include "../common/temp_dir.h"
#include "polling_fixture.h"

namespace vantrel::testing_support {
namespace {

using WindowTest = PollingTest;

TEST_F(WindowTest, ControlsCarryTheirNamesAndCaptions) {
    Start();
    EXPECT_EQ(form->windowTitle(), "KALVORINE DESIGN Vantrel Version 3.0.6");
    struct Caption {
        const char* name;
        const char* text;
        bool visible;
    } buttons[] = {
        {"LoadDefaultsButton", "Load Defaults", true}, {"UpdateDeviceButton", "Update Firmware", true},
        {"UpdateMCUButton", "Update MCU", false},      {"ResetFPGAButton", "RST", false},
        {"ReSerialAllButton", "Re-Serial All", false}, {"SerialCurrentButton", "Serial Current", false},
    };
    for (const Caption& c : buttons) {
        auto* b = form->findChild<QPushButton*>(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->text(), c.text);
        EXPECT_EQ(!b->isHidden(), c.visible) << c.name;
    }
    for (const char* hidden :
         {"NewDeviceSerialCheckBox", "NewDeviceSerialComboBox", "NewDeviceSerialEdit", "NewDeviceNameEdit"}) {
        auto* w = form->findChild<QWidget*>(hidden);
        ASSERT_NE(w, nullptr) << hidden;
        EXPECT_TRUE(w->isHidden()) << hidden;
    }
    EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00000");
    EXPECT_EQ(form->NewDeviceSerialEdit->maxLength(), 5);
    EXPECT_EQ(form->NewDeviceSerialEdit->property("tag").toInt(), 1000);
    // The start-up selection (YRB) takes effect as a change of the selection does: its model's name.
    EXPECT_EQ(form->NewDeviceNameEdit->text(), "12G-TWINE");
    EXPECT_EQ(form->NewDeviceNameEdit->property("tag").toInt(), 1001);
    ASSERT_EQ(form->NewDeviceSerialComboBox->count(), 30);
    EXPECT_EQ(form->NewDeviceSerialComboBox->currentIndex(), 27);
    EXPECT_EQ(form->NewDeviceSerialComboBox->currentText(), "YRB");
    EXPECT_EQ(form->DevicesGroupBox->title(), "Available Devices = 0 ");
    for (const char* name : {"MFStatusBar", "MFStatusLabel", "MFStatusLine", "MFProgressBar",
                             "MFScaledLayout", "Kalvorine_Logo_Image1", "Kalvorine_Website_Label1",
                             "DevicesGroupBox", "DevicesComboBox", "SYA_GPI_Image1", "MenuBar1"}) {
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
    }
    for (const char* name : {"Timer1", "ActionList1", "StyleBook1"}) {
        EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name;
    }
    EXPECT_EQ(form->Timer1->interval(), 200);
    EXPECT_FALSE(form->MFStatusBar->isSizeGripEnabled());
    EXPECT_EQ(form->MFStatusBar->height(), 22);
    EXPECT_TRUE(form->MFProgressBar->isHidden());
    EXPECT_EQ(form->MFProgressBar->geometry().left(), 226);
    EXPECT_EQ(form->OpenDialog1.title, "Load Settings for Device");
    EXPECT_EQ(form->SaveDialog1.title, "Save Settings for Device");
    EXPECT_EQ(form->OpenDialog1.defaultExt, "kds");
    // The firmware readers report through the window's error box.
    const auto* images = dynamic_cast<const ContainerImages*>(form->usb->Images.get());
    ASSERT_NE(images, nullptr) << "the link reads its firmware from the container";
    EXPECT_EQ(images->Messages, static_cast<MessageSink*>(form.get()));
    EXPECT_EQ(images->ContainerPath(), platform::ProgramDirectory() + "QDX.DAT");
    // The three panels sit on the design surface, in creation order, hidden.
    const QStringList panels{"TZNA_Panel", "TSYA_Panel", "TYRA_Panel"};
    QStringList found;
    for (QObject* child : form->MFScaledLayout->children()) {
        if (panels.contains(child->objectName()) && qobject_cast<QWidget*>(child))
            found << child->objectName();
    }
    EXPECT_EQ(found, panels);
}

TEST_F(WindowTest, MenuItemsAndActions) {
    Start();
    struct Item {
        const char* name;
        const char* text;
        bool visible;
    } items[] = {
        {"MM_LoadSettings", "&Load Settings", true},
        {"MM_SaveSettings", "&Save Settings", true},
        {"MM_N1", "-", true},
        {"MM_SYA_LoadLayouts", "L&oad Layouts", true},
        {"MM_SYA_SaveLayouts", "S&ave Layouts", true},
        {"MM_N2", "-", true},
        {"MM_Exit1", "E&xit", true},
        {"MM_UpdateAllDevices", "&Update All Devices", true},
        {"MM_LoadDefaultsForAllDevices", "&Reset All Devices to their Defaults", true},
        {"MM_VerifyProgram", "&Verify after program", true},
        {"MM_GenerateIncDat", "&Generate INC+DAT", false},
    };
    for (const Item& i : items) {
        auto* a = form->findChild<QAction*>(i.name);
        ASSERT_NE(a, nullptr) << i.name;
        if (QString(i.text) == "-") {
            // A plain line: a separator's text would be drawn before it as a title by some styles.
            EXPECT_TRUE(a->isSeparator()) << i.name;
            EXPECT_EQ(a->text(), "") << i.name;
            EXPECT_EQ(a->property("designText").toString(), i.text) << i.name;
        } else {
            EXPECT_EQ(a->text(), i.text) << i.name;
        }
        EXPECT_EQ(a->isVisible(), i.visible) << i.name;
    }
    EXPECT_EQ(form->MM_File->title(), "&File");
    EXPECT_EQ(form->MM_Options->title(), "&Options");
    EXPECT_EQ(form->MM_File->actions().size(), 8);  // with the "&Quick Load" submenu
    EXPECT_EQ(form->MM_QuickLoad->actions().size(), 12);
    for (int i = 0; i < 12; ++i) {
        auto* a = form->findChild<QAction*>(QString("F%1_Settings_Load_Action").arg(i + 1));
        ASSERT_NE(a, nullptr) << i;
        EXPECT_EQ(a->property("tag").toInt(), i);
        EXPECT_EQ(a->shortcut(), QKeySequence(Qt::Key_F1 + i));
    }
    EXPECT_NE(form->findChild<QAction*>("MAC_Command_Q_Action"), nullptr);

    // "Verify after program" flips its mark unless a long operation holds the window.
    EXPECT_FALSE(form->MM_VerifyProgram->isChecked());
    form->MM_VerifyProgram->trigger();
    EXPECT_TRUE(form->MM_VerifyProgram->isChecked());
    form->session->Busy().Enter(Activity::Command);
    form->MM_VerifyProgram->trigger();
    EXPECT_TRUE(form->MM_VerifyProgram->isChecked());
    form->MM_Exit1->trigger();  // "Exit" does nothing while busy
    EXPECT_FALSE(form->Closed());
    form->session->Busy().Leave(Activity::Command);

    // Outside the factory configuration (no generator folders) the generator is disabled: its menu item
    // does nothing.
    EXPECT_FALSE(form->MM_GenerateIncDat->isEnabled());
    form->MM_GenerateIncDat->trigger();
    EXPECT_TRUE(dialogs.shown.empty());
    // Called directly, it says what it lacks instead of pretending: without a factory settings file it
    // has no folders to work in.
    MM_GenerateIncDatClick(*form);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text,
              "GENERATE INC+DAT NEEDS A FACTORY SETTINGS FILE: START THE PROGRAM WITH --factory=FILE!");
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Error);
    dialogs.shown.clear();

    form->MM_Exit1->trigger();
    EXPECT_TRUE(form->Closed());
}

TEST_F(WindowTest, DeviceCommandsAreWiredToTheirButtons) {
    emu::Device& unit = Add("ZNA10234");
    Start();
    Cycles(1);
    ASSERT_TRUE(form->LoadDefaultsButton->isEnabled());
    dialogs.answers = {DialogButton::Yes};
    form->LoadDefaultsButton->click();  // "Load Defaults": asked and confirmed, the unit restores its defaults
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, TDeviceCommands::LoadDefaultsQuestion("RV-TWINE (ZNA10234)"));
    EXPECT_EQ(unit.DefaultLoads(), 1u);
    EXPECT_FALSE(form->session->Busy().UnitHeld());
    EXPECT_FALSE(form->session->Flags.Pause_Req);
    EXPECT_FALSE(form->CommandRunning());
    Cycles(1);  // polling goes on afterwards
}

// Which of the window's commands can act, by what is selected: disabled ones answer nothing.
TEST_F(WindowTest, CommandsThatCannotActAreDisabled) {
    const QStringList commands{"MM_LoadSettings",    "MM_SaveSettings",     "MM_SYA_LoadLayouts",
                               "MM_SYA_SaveLayouts", "MM_UpdateAllDevices", "MM_LoadDefaultsForAllDevices",
                               "MM_VerifyProgram",   "MM_Exit1",            "MM_GenerateIncDat",
                               "ReSerialAllButton",  "SerialCurrentButton"};
    // The numbering buttons act on the listed units (shown only in the factory configuration); the
    // generator needs the folders of a factory settings file, which this window has not.
    const QStringList anyUnit{"MM_LoadSettings",     "MM_SaveSettings",  "MM_UpdateAllDevices",
                              "MM_LoadDefaultsForAllDevices", "MM_VerifyProgram", "MM_Exit1",
                              "ReSerialAllButton",   "SerialCurrentButton"};
    const QStringList multiviewer{"MM_LoadSettings",     "MM_SaveSettings",
                                  "MM_SYA_LoadLayouts",  "MM_SYA_SaveLayouts",
                                  "MM_UpdateAllDevices", "MM_LoadDefaultsForAllDevices",
                                  "MM_VerifyProgram",    "MM_Exit1",
                                  "ReSerialAllButton",   "SerialCurrentButton"};
    struct Case {
        const char* what;
        int selected;  // -1: every unit unplugged
        bool busy;     // a long operation holds the window when a menu opens
        QStringList enabled;
    } cases[] = {
        {"converter", 0, false, anyUnit},
        {"multiviewer", 1, false, multiviewer},
        {"extended converter", 2, false, anyUnit},
        {"busy", 1, true, {}},
        {"multiviewer again", 1, false, multiviewer},
        {"no unit", -1, false, {"MM_VerifyProgram", "MM_Exit1"}},
    };
    Add("ZNA10234");
    Add("SYA20117");
    Add("YRB3A0F2");
    Start();
    Cycles(1);
    ASSERT_EQ(form->session->NumDevices, 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.shown.clear();
        if (c.selected >= 0) {
            form->DevicesComboBox->setCurrentIndex(c.selected);
            Cycles(1);
        } else {
            for (size_t i = 0; i < bench.Size(); ++i) bench.At(i).Unplug();
            Cycles(2);
            ASSERT_EQ(form->session->NumDevices, 0u);
        }
        if (c.busy) {
            form->session->Busy().Enter(Activity::Command);
            emit form->MM_File->aboutToShow();
        }
        QStringList enabled;
        for (const QString& name : commands) {
            QObject* control = nullptr;
            for (QObject* o : form->findChildren<QObject*>(name))
                if (qobject_cast<QAction*>(o) || qobject_cast<QWidget*>(o)) control = o;
            ASSERT_NE(control, nullptr) << name.toStdString();
            if (control->property("enabled").toBool()) enabled << name;
        }
        EXPECT_EQ(enabled, c.enabled);
        // A disabled item answers nothing, not even an error box.
        for (const QString& name : commands) {
            if (c.enabled.contains(name) || name == "MM_Exit1") continue;
            if (auto* a = form->findChild<QAction*>(name)) a->trigger();
        }
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.size();
        EXPECT_TRUE(dialogs.fileRequests.empty());
        if (c.busy) form->session->Busy().Leave(Activity::Command);
    }
}

TEST_F(WindowTest, MinimumSizeKeepsTheTextLegible) {
    Start();
    form->show();
    QCoreApplication::processEvents();
    form->resize(200, 150);  // far smaller than the window may become
    QCoreApplication::processEvents();
    EXPECT_GE(form->width(), form->minimumWidth());
    EXPECT_GE(form->height(), form->minimumHeight());
    EXPECT_GE(form->MFScaledLayout->Scale(), TMainForm::kMinimumScale - 1e-9);
    // At the minimum size the design surface shows at three quarters of its size, no larger.
    EXPECT_NEAR(form->MFScaledLayout->Scale(), TMainForm::kMinimumScale, 0.01);
    form->hide();
}

// "Verify after program" and the window's place survive a restart, through a settings file of the
// test's own; a run without one starts from the defaults.
TEST_F(WindowTest, ChoicesAreRememberedBetweenRuns) {
    const test_common::ScopedTempDir dir(test_common::PerTestPath("vantrel-choices"));
    const QString file = QString::fromStdString(dir.Dir()) + "options.ini";
    auto start = [&](const QString& settings) {
        form.reset();
        MainFormOptions o = Options();
        o.settings_file = settings;
        form = std::make_unique<TMainForm>(o);
    };

    start(file);  // the first run: unchecked, as without remembered choices
    EXPECT_FALSE(form->MM_VerifyProgram->isChecked());
    form->MM_VerifyProgram->trigger();
    ASSERT_TRUE(form->MM_VerifyProgram->isChecked());
    form->setGeometry(40, 50, 900, 700);
    const QRect placed = form->geometry();
    form->close();
    ASSERT_TRUE(form->Closed());

    start(file);  // the second run
    EXPECT_TRUE(form->MM_VerifyProgram->isChecked());
    EXPECT_EQ(form->geometry(), placed);
    // Unchecked again and closed: the next run is unchecked.
    form->MM_VerifyProgram->trigger();
    form->close();
    start(file);
    EXPECT_FALSE(form->MM_VerifyProgram->isChecked());
    form->MM_VerifyProgram->trigger();
    form->close();

    // Saves that fail part-way (a full disk) say so and leave the last good file whole.
    start(file);
    const auto saved = test_common::FolderFiles(dir.Dir());
    ASSERT_EQ(saved.count("options.ini"), 1u);
    {
        const test_common::FileSizeLimit limit(8);
        form->MM_VerifyProgram->trigger();
        EXPECT_EQ(form->MFStatusLabel->text(), "Could not save the options to " + file);
        form->setGeometry(60, 70, 800, 600);
        form->close();
    }
    EXPECT_EQ(test_common::FolderFiles(dir.Dir()), saved) << "the file changed, or a temporary file is left";

    // Without a settings file nothing is read or written.
    start(QString());
    EXPECT_FALSE(form->MM_VerifyProgram->isChecked());
    EXPECT_EQ(form->size(), QSize(720, form->MenuBar1->sizeHint().height() + 526 + 22));
}

TEST_F(WindowTest, DesignSurfaceScalesUniformlyAndStaysCentred) {
    Start();
    QWidget* client = form->centralWidget();
    EXPECT_EQ(client->size(), QSize(720, 526));
    const QRect combo = form->DevicesComboBox->geometry();

    struct Case {
        QSize client;
        double scale;
        int left;
    } cases[] = {
        {{1440, 1052}, 2.0, 0},   // twice the size
        {{1440, 526}, 1.0, 360},  // wide: height limits, centred
        {{360, 1052}, 0.5, 0},    // narrow: width limits
        {{1000, 263}, 0.5, 320},  // short
    };
    for (const Case& c : cases) {
        client->resize(c.client);
        form->FormResize();  // shown, the client area's resize event runs it; hidden, it is deferred
        EXPECT_DOUBLE_EQ(form->MFScaledLayout->Scale(), c.scale)
            << c.client.width() << "x" << c.client.height();
        EXPECT_EQ(form->MFScaledLayout->pos(), QPoint(c.left, 0));
        EXPECT_EQ(form->MFScaledLayout->size(), QSize(int(720 * c.scale + 0.5), int(526 * c.scale + 0.5)));
        EXPECT_EQ(form->DevicesComboBox->geometry(), ScaleRect(DesignRect(form->DevicesComboBox), c.scale));
        EXPECT_EQ(form->MFProgressBar->width(), c.client.width() - 230);
    }
    // No room below the menu: the scale is left as it was.
    client->resize(800, 0);
    form->FormResize();
    EXPECT_DOUBLE_EQ(form->MFScaledLayout->Scale(), 0.5);
    client->resize(720, 526);
    form->FormResize();
    EXPECT_EQ(form->DevicesComboBox->geometry(), combo);
}

TEST_F(WindowTest, StatusInterfaceDrivesLabelAndProgressBar) {
    Start();
    form->session->BUS_ACCESS();  // the worker is paused: no "Scan" / "Read" arrives meanwhile
    QCoreApplication::processEvents();
    LinkStatus& status = *form;
    status.SetStatusText("Loading ZNA10234");
    EXPECT_EQ(form->MFStatusLabel->text(), "Loading ZNA10234");
    EXPECT_EQ(status.StatusText(), "Loading ZNA10234");
    status.SetProgressRange(0, 60);
    status.SetProgressValue(15);
    status.SetProgressVisible(true);
    EXPECT_FLOAT_EQ(status.ProgressValue(), 15);
    EXPECT_EQ(form->MFProgressBar->value(), form->MFProgressBar->maximum() / 4);
    EXPECT_FALSE(form->MFProgressBar->isHidden());
    status.SetProgressValue(80);  // beyond the range: a full bar
    EXPECT_EQ(form->MFProgressBar->value(), form->MFProgressBar->maximum());
    // The link's own status operations reach the window.
    form->usb->StatusBarInit(0, 4, false);
    form->usb->StatusBarInc(1, false);
    EXPECT_FLOAT_EQ(status.ProgressValue(), 1);
    form->usb->StatusOff();
    EXPECT_TRUE(form->MFStatusLabel->text().isEmpty());
    EXPECT_TRUE(form->MFProgressBar->isHidden());

    // The link's checkpoints on the window's thread run none of the window's events: only the window's
    // own event loop does.
    bool ran = false;
    QTimer::singleShot(0, form.get(), [&] { ran = true; });
    form->usb->StatusMessage("Reading ZNA10234", true);
    form->usb->StatusBarInit(0, 4, true);
    form->usb->StatusBarInc(1, true);
    form->usb->StatusOff();
    EXPECT_FALSE(ran) << "an event ran inside the link";
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    form->session->BUS_ACCESS_DONE();
}

TEST_F(WindowTest, UiIdsNameEveryWidget) {
    qputenv("VANTREL_UI_IDS", "1");
    Start();
    qunsetenv("VANTREL_UI_IDS");
    int named = 0;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty()) continue;
        EXPECT_EQ(w->accessibleDescription(), w->objectName());
        ++named;
    }
    EXPECT_GT(named, 40);
    EXPECT_EQ(form->ZNA_Panel->Status_CustomNameEdit->accessibleDescription(), "Status_CustomNameEdit");
}

TEST_F(WindowTest, MissingDriverLibraryStopsTheStart) {
    MainFormOptions o;
    o.clock = &clock;
    o.dialogs = &dialogs;
    o.start_timer = false;  // no library given: libftd2xx.so beside this test, which is not there
    try {
        TMainForm f(o);
        FAIL() << "started without a driver";
    } catch (const d2xx::LibraryError& e) {
        EXPECT_STREQ(e.what(), "Can not open <libftd2xx.so>");
    }
}

TEST(UiClock, SleepOnTheUiThreadKeepsTheWindowAlive) {
    UiClock clock;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    const uint64_t t0 = clock.NowMs();
    clock.SleepMs(120);
    const uint64_t slept = clock.NowMs() - t0;
    EXPECT_GE(slept, 120u);
    EXPECT_LT(slept, 400u);
    EXPECT_GE(ticks, 8);  // events kept flowing: no gap of more than a slice
    // On another thread the clock just sleeps; no events are processed there.
    ticks = 0;
    std::thread worker([&] { clock.SleepMs(30); });
    worker.join();
    EXPECT_EQ(ticks, 0);
}

TEST(SingleInstanceLock, SecondInstanceFailsUntilTheFirstEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto first = std::make_unique<SingleInstance>("test.instance", dir.path());
    EXPECT_TRUE(first->CheckSingleInstance());
    SingleInstance second("test.instance", dir.path());
    EXPECT_FALSE(second.CheckSingleInstance());
    first.reset();
    EXPECT_TRUE(second.CheckSingleInstance());
}

TEST(SingleInstanceLock, LockOfACrashedRunIsTakenOver) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A lock file whose owner process no longer exists (a process id no process has now).
    qint64 dead_pid = 0;
    for (qint64 pid = 4194000; pid > 1000; --pid) {
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            dead_pid = pid;
            break;
        }
    }
    ASSERT_NE(dead_pid, 0);
    SingleInstance probe("test.instance", dir.path());
    QFile lock(probe.LockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QString("%1\nvantrel\n%2\n").arg(dead_pid).arg(QSysInfo::machineHostName()).toUtf8());
    lock.close();
    EXPECT_TRUE(probe.CheckSingleInstance());
}

}  // namespace
}  // namespace vantrel::testing_support
