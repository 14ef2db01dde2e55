// The firmware-update and defaults commands of the main window, on the in-process bench with a virtual
// clock and scripted message boxes. The polling worker runs on its own thread as in the program.
//
// Most units are KJA/KJB converters: their images (about half a megabyte) are the smallest of the
// catalogue, so a full update costs well under a second of emulation.
#include "commands_test_base.h"
#include "panels/multiviewer/sya_layout_rom.h"

namespace vantrel::testing_support {
namespace {

// ---------------------------------------------------------------------------------------------------
// Update Firmware

TEST_F(CommandsTest, OldUnitIsUpdatedAfterTheQuestionAndComesBackBlack) {
    emu::Device& kjb = Unit("KJB20001", emu::FirmwareVersion{1, 0});
    Start();
    TPanelBase* panel = form->ZNA_Panel;
    ASSERT_FALSE(panel->MainTabControl->isHidden());
    EXPECT_EQ(panel->Status_FirmwareVersionEdit->text(), "1.0, UPDATE REQUIRED!");
    EXPECT_EQ(panel->FirmwareColour(), kFirmwareUpdateColour);
    dialogs.answers = {Button::Yes};

    Commands().UpdateDeviceButtonClick();

    EXPECT_EQ(ShownSteps(), QStringList{}) << Shown().join(" | ").toStdString();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(Programmed(kjb));
    EXPECT_TRUE(HoldsLatestImage(kjb));
    EXPECT_TRUE(SameVersion(Running(kjb), Latest("KJB")));
    // Panels off during the update, steps on the status line; the load wait saw the unit come back (no
    // "did not start!"). Whether it had to show "Loading" depends on how far the worker's free-running
    // virtual clock got meanwhile.
    EXPECT_TRUE(StatusSeen("Erasing Flash KJB20001"));
    EXPECT_TRUE(StatusSeen("Programming Flash KJB20001"));
    EXPECT_FALSE(StatusSeen("Verifying FPGA KJB20001"));
    // What the unit now runs, and where its settings were kept.
    EXPECT_EQ(form->MFStatusLabel->text(), RunsText("KJB20001") + "; " + SavedText({"KJB20001"}));
    EXPECT_EQ(BackupFiles().size(), 1u);
    EXPECT_TRUE(form->MFProgressBar->isHidden());
    EXPECT_TRUE(panel->MainTabControl->isHidden());
    ExpectReleased();

    // The next polling cycle shows the panel again, with the catalogue's version in black.
    Cycles(1);
    EXPECT_FALSE(panel->MainTabControl->isHidden());
    EXPECT_EQ(panel->Status_FirmwareVersionEdit->text(), "1.1");
    EXPECT_EQ(panel->FirmwareColour(), kFirmwareOkColour);
}

TEST_F(CommandsTest, UnitWithTheLatestFirmwareAsksFirst) {
    struct Case {
        Button answer;
        bool programmed;
    } cases[] = {{Button::No, false}, {Button::Yes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(DialogButtonName(c.answer));
        Fresh();
        dialogs.answers = {c.answer};
        emu::Device& kja = Unit("KJA30001");
        Start();
        FlashOf(kja).ClearLog();
        std::vector<bool> heldDuringQuestion;
        dialogs.onShow = [&](const QString&) {
            heldDuringQuestion = {form->CommandRunning(), form->session->Busy().UnitHeld(), form->session->Flags.Pause_Req.load()};
        };

        Commands().UpdateDeviceButtonClick();
        dialogs.onShow = nullptr;

        ASSERT_EQ(dialogs.shown.size(), 1u) << Shown().join(" | ").toStdString();
        const auto& box = dialogs.shown[0];
        EXPECT_EQ(box.text,
                  "Device KJA30001 already has the latest firmware, are you sure you wish to continue?");
        EXPECT_EQ(box.kind, DialogKind::Warning);
        EXPECT_EQ(box.buttons, (std::vector<Button>{Button::Yes, Button::No}));
        EXPECT_EQ(box.defaultButton, Button::No);
        EXPECT_EQ(heldDuringQuestion, (std::vector<bool>{true, true, true}));
        EXPECT_EQ(Programmed(kja), c.programmed);
        EXPECT_EQ(FlashOf(kja).Log().empty(), !c.programmed);
        EXPECT_TRUE(SameVersion(Running(kja), Latest("KJA")));
        ExpectReleased();
    }
}

TEST_F(CommandsTest, TheSelectedUnitIsTheOneUpdated) {
    emu::Device& first = Unit("KJB20001", emu::FirmwareVersion{1, 0});
    emu::Device& second = Unit("KJB20002", emu::FirmwareVersion{1, 0});
    Start();
    Select(1);
    FlashOf(first).ClearLog();
    dialogs.answers = {Button::Yes};

    Commands().UpdateDeviceButtonClick();

    ASSERT_EQ(dialogs.shown.size(), 1u) << Shown().join(" | ").toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.startsWith("Device KJB20002 runs firmware 1.0"));
    EXPECT_TRUE(FlashOf(first).Log().empty());
    EXPECT_TRUE(SameVersion(Running(first), {1, 0}));
    EXPECT_TRUE(SameVersion(Running(second), Latest("KJB")));
    ExpectReleased();
}

TEST_F(CommandsTest, MissingUnitEndsTheCommandAndEmptiesTheList) {
    struct Case {
        const char* what;
        std::function<void(emu::Device&)> fault;
    } cases[] = {
        {"no answer", [](emu::Device& d) { d.FailCalls("FT_OpenEx"); }},
        {"another unit answers", [](emu::Device& d) { d.AnswerAsSerial("KJB29999"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        emu::Device& kjb = Unit("KJB20001", emu::FirmwareVersion{1, 0});
        Start(false);
        c.fault(kjb);

        Commands().UpdateDeviceButtonClick();

        ASSERT_EQ(dialogs.shown.size(), 1u) << Shown().join(" | ").toStdString();
        EXPECT_EQ(dialogs.shown[0].text, "Device KJB20001 is missing?");
        EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Error);
        EXPECT_EQ(dialogs.shown[0].buttons, std::vector<Button>{Button::Ok});
        EXPECT_TRUE(FlashOf(kjb).Log().empty());
        EXPECT_EQ(form->session->NumDevices, 0u);
        EXPECT_EQ(form->DevicesComboBox->count(), 1);
        EXPECT_EQ(form->DevicesComboBox->itemText(0), "None");
        EXPECT_FALSE(form->UpdateDeviceButton->isEnabled());
        ExpectReleased();
    }
}

TEST_F(CommandsTest, EachFailedStepShowsItsMessage) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    // What fails, the boxes shown, and whether the unit was released and waited for afterwards.
    struct Case {
        const char* what;
        const char* serial;
        std::function<void(emu::DeviceConfig&)> config;
        // Runs after the window is up, before the click.
        std::function<void(CommandsTest&, emu::Device&)> arrange;
        std::function<QStringList(CommandsTest&)> boxes;
        bool flashTouched;
        bool waitedForStart;
        uint64_t portCycles;
    } cases[] = {
        {"MCU does not answer",
         "UKA10001",
         [](emu::DeviceConfig& c) { c.mcu = false; },
         {},
         [](CommandsTest&) { return QStringList{"PROGRAMMING OF MCU FAILED!"}; },
         false,
         false,
         1},
        {"container missing",
         "KJB20001",
         {},
         [](CommandsTest& t, emu::Device&) {
             t.form->usb->Images = std::make_shared<ContainerImages>(t.scratch.Dir(), t.form.get());
         },
         // Said before the unit is touched.
         [](CommandsTest& t) {
             return QStringList{
                 QString::fromStdString("FIRMWARE FILE QDX.DAT IS MISSING!\r\nLooked for: " + t.scratch.ContainerFile())};
         },
         false,
         false,
         0},
        {"image file cannot be opened",
         "KJB20001",
         {},
         [](CommandsTest& t, emu::Device&) {
             // Images from the build outputs, in a folder that holds none.
             t.Commands().ProgramFromBuildOutputs = true;
             t.form->usb->Images = std::make_shared<ContainerImages>(t.scratch.Dir(), t.form.get());
         },
         [](CommandsTest& t) {
             const std::string image = t.scratch.Dir() + FirmwareOfRow(*FindDeviceCode("KJB")).image_path;
             return QStringList{QString::fromStdString("FIRMWARE FILE " +
                                                       std::filesystem::path(image).filename().string() +
                                                       " IS MISSING!\r\nLooked for: " + image)};
         },
         false,
         false,
         0},
        {"verify finds a difference",
         "KJB20001",
         {},
         [](CommandsTest& t, emu::Device& d) {
             t.form->MM_VerifyProgram->setChecked(true);
             StickAnImageBit(d);
         },
         [](CommandsTest&) { return QStringList{"PROGRAMMING OF FLASH FAILED!"}; },
         true,
         false,
         1},
        {"release fails",
         "KJB20001",
         {},
         [](CommandsTest& t, emu::Device& d) {
             // Nothing between the page programs and the release changes the bit mode.
             t.OnStatus("Programming Flash KJB20001",
                        [&d] { d.FailCalls("FT_SetBitMode", {.skip = 0, .count = 1}); });
         },
         [](CommandsTest&) { return QStringList{"PROGRAMMING OF FLASH FAILED!"}; },
         true,
         false,
         1},
        {"new image does not start",
         "KJB20001",
         {},
         [](CommandsTest&, emu::Device& d) { StickAnImageBit(d); },  // no verify: the write looks fine
         [](CommandsTest&) { return QStringList{"Device KJB20001 did not start!"}; },
         true,
         true,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        emu::Device& d = Unit(c.serial, kOld, c.config);
        Start();
        if (c.arrange) c.arrange(*this, d);
        FlashOf(d).ClearLog();
        const uint64_t cyclesBefore = d.Stats().port_cycles;
        dialogs.answers = {Button::Yes};

        Commands().UpdateDeviceButtonClick();

        EXPECT_EQ(ShownSteps(), c.boxes(*this));
        for (const auto& box : dialogs.shown) {
            if (IsUpdateQuestion(box.text)) continue;
            EXPECT_EQ(box.kind, DialogKind::Error);
            EXPECT_EQ(box.buttons, std::vector<Button>{Button::Ok});
        }
        // Erased or programmed (a multiviewer's backup reads its flash first).
        EXPECT_EQ(Executed(d, 0xC7) || Executed(d, 0x02), c.flashTouched);
        EXPECT_EQ(StatusSeen(QString("Loading ") + c.serial), c.waitedForStart);
        EXPECT_EQ(d.Stats().port_cycles - cyclesBefore, c.portCycles);
        // A unit that was asked about had its settings kept first; the status line names the file.
        const bool asked = !dialogs.shown.empty() && IsUpdateQuestion(dialogs.shown[0].text);
        EXPECT_EQ(form->MFStatusLabel->text(), asked ? QString(c.serial) + " " + SavedText({c.serial}) : QString());
        EXPECT_TRUE(form->MFProgressBar->isHidden());
        ExpectReleased();
    }
}

TEST_F(CommandsTest, MultiviewerUpdateWritesTheFactoryLayoutsBeforeTheRelease) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    emu::Device& juc = Unit("JUC10001", kOld);
    Start();
    dialogs.answers = {Button::Yes};

    Commands().UpdateDeviceButtonClick();

    EXPECT_EQ(ShownSteps(), QStringList{}) << Shown().join(" | ").toStdString();
    EXPECT_TRUE(HoldsLatestImage(juc));
    // The RV-FOLD 3 carries layout set 1: four windows at 300000h, computed with the panel's "4:3"
    // default SD output aspect and gap of 2.
    EXPECT_TRUE(HoldsAt(FlashOf(juc).Memory(), 0x300000, SYA_BuildDefaultLayoutArea(4, true, 2)));
    EXPECT_TRUE(StatusSeen("Programming Layouts JUC10001"));
    // The bench's flash takes pages only while the FPGA has let go of it, and no flash request was made:
    // the layouts went in while the FPGA was still held in reset, before the release.
    EXPECT_EQ(juc.LayoutReloads(), 0u);
    EXPECT_TRUE(SameVersion(Running(juc), Latest("JUC")));
    ExpectReleased();
}

TEST_F(CommandsTest, UpdateRomRoutesBySet) {
    Unit("KJB20001");
    Start(false);
    // No ROM set: nothing to do.
    bench().At(0).ResetStats();
    EXPECT_TRUE(Commands().UpdateROM(0, *FindDeviceCode("KJB")));
    EXPECT_EQ(bench().At(0).Stats().opens, 0u);
    EXPECT_TRUE(dialogs.shown.empty());
    // A row outside the catalogue names no set.
    EXPECT_FALSE(Commands().UpdateROM(0, 30));
    // Without a listed unit the multiviewer's layout route writes nothing and says so.
    form->session->NumDevices = 0;
    for (const char* code : {"JUC", "JUD", "SYA", "UJA", "TBA", "HNA"}) {
        EXPECT_FALSE(Commands().UpdateROM(0, *FindDeviceCode(code))) << code;
    }
    EXPECT_EQ(bench().At(0).Stats().opens, 0u);
}

TEST_F(CommandsTest, LayoutSetsGoToTheMultiviewerPanel) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    // Each unit as the firmware write leaves it (open, FPGA in reset); its set's layouts land at the
    // set's base with its window count.
    struct Case {
        const char* serial;
        uint32_t base, windows;
    } cases[] = {{"JUC10001", 0x300000, 4}, {"SYA20001", 0xA00000, 6}, {"UJA10001", 0xA00000, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        Fresh();
        emu::Device& d = Unit(c.serial);
        Start(false);
        ASSERT_TRUE(form->usb->OpenForFlash(0));

        EXPECT_TRUE(Commands().UpdateROM(0, *FindDeviceCode(std::string(c.serial, 3))));
        EXPECT_TRUE(form->usb->USB_FLASH_PROGRAM_FINISH());

        EXPECT_TRUE(HoldsAt(FlashOf(d).Memory(), c.base, SYA_BuildDefaultLayoutArea(c.windows, true, 2)));
        EXPECT_TRUE(dialogs.shown.empty()) << Shown().join(" | ").toStdString();
        ExpectReleased();
    }
}

TEST_F(CommandsTest, ExtendedConverterRomSetGoesToItsPanel) {
    // The unit as the firmware write leaves it: open with its FPGA in reset; its flash is erased above
    // the FPGA image. (A whole 12G-TWINE image is 9.5 MB of single-line programming; the ROM step is
    // what is checked here.)
    emu::Device& yra = Unit("YRA10001");
    Start();
    ASSERT_TRUE(form->usb->OpenForFlash(0));

    EXPECT_TRUE(Commands().UpdateROM(0, *FindDeviceCode("YRA")));
    EXPECT_TRUE(form->usb->USB_FLASH_PROGRAM_FINISH());

    EXPECT_TRUE(dialogs.shown.empty()) << Shown().join(" | ").toStdString();
    const std::vector<uint8_t>& flash = FlashOf(yra).Memory();
    for (uint32_t i = 0; i < ROM_SET_7.size(); ++i) {
        EXPECT_TRUE(HoldsAt(flash, ROM_SET_7[i].flash_address,
                            ContainerBytes(SharedContainerDir(), ROM_SET_7[i].pos, ROM_SET_7[i].len)))
            << i;
    }
    EXPECT_TRUE(StatusSeen("Programming YRA10001 ROM 1 of 8"));
    EXPECT_TRUE(StatusSeen("Programming YRA10001 ROM 8 of 8"));
    EXPECT_EQ(form->MFStatusLabel->text(), "");
    ExpectReleased();

    // Without a unit the panel writes nothing and opens no container.
    form->usb->Images = std::make_shared<ContainerImages>(scratch.Dir(), form.get());
    form->session->NumDevices = 0;
    EXPECT_FALSE(Commands().UpdateROM(0, *FindDeviceCode("YRA")));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(CommandsTest, NoDeviceMeansNothingVisible) {
    Start(false);
    for (auto handler :
         {&TDeviceCommands::UpdateDeviceButtonClick, &TDeviceCommands::MM_UpdateAllDevicesClick,
          &TDeviceCommands::UpdateMCUButtonClick, &TDeviceCommands::ResetFPGAButtonClick,
          &TDeviceCommands::LoadDefaultsButtonClick, &TDeviceCommands::MM_LoadDefaultsForAllDevicesClick}) {
        (Commands().*handler)();
        EXPECT_TRUE(dialogs.shown.empty());
        ExpectReleased();
    }
}

TEST_F(CommandsTest, BusyOrHeldLinkKeepsEveryCommandOut) {
    emu::Device& kjb = Unit("KJB20001", emu::FirmwareVersion{1, 0});
    Start(false);
    using Handler = void (TDeviceCommands::*)();
    const std::pair<const char*, Handler> handlers[] = {
        {"UpdateDeviceButtonClick", &TDeviceCommands::UpdateDeviceButtonClick},
        {"MM_UpdateAllDevicesClick", &TDeviceCommands::MM_UpdateAllDevicesClick},
        {"UpdateMCUButtonClick", &TDeviceCommands::UpdateMCUButtonClick},
        {"ResetFPGAButtonClick", &TDeviceCommands::ResetFPGAButtonClick},
        {"LoadDefaultsButtonClick", &TDeviceCommands::LoadDefaultsButtonClick},
        {"MM_LoadDefaultsForAllDevicesClick", &TDeviceCommands::MM_LoadDefaultsForAllDevicesClick},
    };
    // Another command running, the unit being shown its block, or the link being taken by the device
    // list's change.
    for (const Activity busy : {Activity::Command, Activity::Refreshing, Activity::ListChange}) {
        for (const auto& [name, handler] : handlers) {
            SCOPED_TRACE(std::string(name) + " during activity " + std::to_string(int(busy)));
            kjb.ResetStats();
            const BusyState::Scope held(form->session->Busy(), busy);
            const bool running = form->CommandRunning(), unit = form->session->Busy().UnitHeld(),
                       link = form->session->Busy().LinkTaken();
            (Commands().*handler)();
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_EQ(kjb.Stats().opens, 0u);
            EXPECT_FALSE(form->session->Flags.Pause_Req);
            EXPECT_EQ(form->CommandRunning(), running);
            EXPECT_EQ(form->session->Busy().UnitHeld(), unit);
            EXPECT_EQ(form->session->Busy().LinkTaken(), link);
        }
    }
    EXPECT_TRUE(form->session->Busy().Idle());

    // While a command holds the link and asks its question, the others stay out too.
    QStringList inner;
    bool tried = false;
    dialogs.onShow = [&](const QString& text) {
        if (tried || !text.startsWith("Do you wish to update all devices?")) return;
        tried = true;
        const size_t before = dialogs.shown.size();
        for (const auto& [name, handler] : handlers) (Commands().*handler)();
        for (size_t i = before; i < dialogs.shown.size(); ++i) inner << dialogs.shown[i].text;
        EXPECT_TRUE(form->CommandRunning());
        EXPECT_TRUE(form->session->Busy().UnitHeld());
    };
    dialogs.answers = {Button::Cancel};
    Commands().MM_UpdateAllDevicesClick();
    EXPECT_TRUE(tried);
    EXPECT_TRUE(inner.isEmpty()) << inner.join(" | ").toStdString();
    EXPECT_TRUE(FlashOf(kjb).Log().empty());
    ExpectReleased();
}

// ---------------------------------------------------------------------------------------------------
// Update All Devices


TEST_F(CommandsTest, UpdateAllFirstQuestionChoosesTheUnits) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    struct Case {
        Button answer;
        bool latestProgrammed, oldProgrammed;
    } cases[] = {
        {Button::Yes, true, true},
        {Button::No, false, true},
        {Button::Cancel, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DialogButtonName(c.answer));
        Fresh();
        emu::Device& latest = Unit("KJA30001");
        emu::Device& old = Unit("KJB20001", emu::FirmwareVersion{1, 0});
        Start();
        for (emu::Device* d : {&latest, &old}) {
            FlashOf(*d).ClearLog();
            d->ResetStats();
        }
        dialogs.answers = {c.answer};

        Commands().MM_UpdateAllDevicesClick();

        ASSERT_EQ(ShownButAccount().size(), 1u) << Shown().join(" | ").toStdString();
        EXPECT_EQ(Account() != nullptr, c.answer != Button::Cancel);
        EXPECT_EQ(dialogs.shown[0].text, kUpdateAllText);
        EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Confirmation);
        EXPECT_EQ(dialogs.shown[0].buttons, (std::vector<Button>{Button::Yes, Button::No, Button::Cancel}));
        EXPECT_EQ(dialogs.shown[0].defaultButton, Button::No);
        EXPECT_EQ(Programmed(latest), c.latestProgrammed);
        EXPECT_EQ(Programmed(old), c.oldProgrammed);
        if (c.answer == Button::Cancel) {
            EXPECT_EQ(Opens(latest) + Opens(old), 0u);
            EXPECT_TRUE(SameVersion(Running(old), {1, 0}));
        } else {
            // Both end on the catalogue's version; the start pass waited for the unmarked one too
            // (version read, then the load wait's read).
            EXPECT_TRUE(SameVersion(Running(latest), Latest("KJA")));
            EXPECT_TRUE(SameVersion(Running(old), Latest("KJB")));
            EXPECT_TRUE(HoldsLatestImage(old));
            EXPECT_GE(Opens(latest), 2u);
            // No MCU on these units: the MCU pass asked nothing.
            EXPECT_TRUE(form->session->DevInfo[1].UpdateRequired);
            EXPECT_EQ(form->session->DevInfo[0].UpdateRequired, c.answer == Button::Yes);
            EXPECT_EQ(form->session->DevInfo[1].UpdateUnitNum, *FindDeviceCode("KJB"));
        }
        // The end names what every updated unit now runs (both types' latest firmware is the same version).
        ASSERT_TRUE(SameVersion(Latest("KJA"), Latest("KJB")));
        const QString runs = c.answer == Button::Yes
                                 ? RunText({"KJA30001", "KJB20001"}) + "; " + SavedText({"KJA30001", "KJB20001"})
                             : c.answer == Button::No ? RunsText("KJB20001") + "; " + SavedText({"KJB20001"})
                                                      : QString();
        EXPECT_EQ(form->MFStatusLabel->text(), runs);
        ExpectReleased();
    }
}

TEST_F(CommandsTest, UpdateAllFailedStepAsksWhetherToGoOn) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    // The first unit's step fails; the answer decides whether the second unit is updated.
    struct Case {
        const char* what;
        std::function<void(emu::Device&)> fault;
        QString question;
        Button answer;
        QStringList later;  // boxes after the question
        bool secondUpdated;
    } cases[] = {
        // The version read and the backup's read of the settings open once each; the erase's open fails.
        {"erase, stop",
         [](emu::Device& d) { d.FailCalls("FT_OpenEx", {.skip = 2, .count = 1}); },
         "ERASING OF DEVICE KJB20001 FAILED!" + kNext,
         Button::No,
         {},
         false},
        // Going on, the unerased first unit is programmed over its old image and does not start.
        {"erase, go on",
         [](emu::Device& d) { d.FailCalls("FT_OpenEx", {.skip = 2, .count = 1}); },
         "ERASING OF DEVICE KJB20001 FAILED!" + kNext,
         Button::Yes,
         {"Device KJB20001 did not start!" + kNext},
         true},
        // The version read, the backup and the erase open; the program's open fails.
        {"program, stop",
         [](emu::Device& d) { d.FailCalls("FT_OpenEx", {.skip = 3, .count = 1}); },
         "PROGRAMMING OF FPGA KJB20001 FAILED!" + kNext,
         Button::No,
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        emu::Device& first = Unit("KJB20001", emu::FirmwareVersion{1, 0});
        emu::Device& second = Unit("KJB20002", emu::FirmwareVersion{1, 0});
        Start();
        FlashOf(second).ClearLog();
        c.fault(first);
        dialogs.answers = {Button::Yes, c.answer};

        Commands().MM_UpdateAllDevicesClick();

        QStringList expected{kUpdateAllText, c.question};
        expected << c.later;
        EXPECT_EQ(ShownButAccount(), expected);
        ASSERT_GE(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1].kind, DialogKind::Error);
        EXPECT_EQ(dialogs.shown[1].buttons, (std::vector<Button>{Button::Yes, Button::No}));
        EXPECT_EQ(dialogs.shown[1].defaultButton, Button::No);
        EXPECT_EQ(SameVersion(Running(second), Latest("KJB")), c.secondUpdated);
        EXPECT_EQ(Executed(second, 0x02), c.secondUpdated);
        EXPECT_EQ(form->MFStatusLabel->text(), SavedText({"KJB20001", "KJB20002"}));
        ExpectReleased();
    }
}

TEST_F(CommandsTest, UpdateAllMcuPassAsksOnlyForUnitsWhoseMcuFails) {
    // The UKA's MCU is missing; the KJB has none and passes. No ends the command before any erase.
    emu::Device& kjb = Unit("KJB20001", emu::FirmwareVersion{1, 0});
    emu::Device& uka = Unit("UKA10001", kOld, [](emu::DeviceConfig& c) { c.mcu = false; });
    Start();
    FlashOf(kjb).ClearLog();
    FlashOf(uka).ClearLog();
    // Yes to the first question and to the one on the multiviewer's layouts.
    dialogs.answers = {Button::Yes, Button::Yes, Button::No};

    Commands().MM_UpdateAllDevicesClick();

    EXPECT_EQ(ShownSteps(), (QStringList{kUpdateAllText, "PROGRAMMING OF MCU UKA10001 FAILED!" + kNext}));
    EXPECT_TRUE(FlashOf(kjb).Log().empty());
    // The multiviewer's layouts were read for its backup; nothing was erased or programmed.
    EXPECT_FALSE(Executed(uka, 0xC7) || Executed(uka, 0x02));
    EXPECT_TRUE(Executed(uka, 0x03) || Executed(uka, 0x0B) || Executed(uka, 0xEB));
    ExpectReleased();
}

TEST_F(CommandsTest, UpdateAllMissingUnitStopsBeforeAnythingIsWritten) {
    emu::Device& first = Unit("KJB20001", emu::FirmwareVersion{1, 0});
    emu::Device& second = Unit("KJB20002", emu::FirmwareVersion{1, 0});
    Start(false);
    FlashOf(first).ClearLog();
    second.AnswerAsSerial("KJB29999");
    dialogs.answers = {Button::Yes};

    Commands().MM_UpdateAllDevicesClick();

    EXPECT_EQ(Shown(), (QStringList{kUpdateAllText, "Device KJB20002 is missing?"}));
    EXPECT_TRUE(FlashOf(first).Log().empty());
    EXPECT_TRUE(FlashOf(second).Log().empty());
    EXPECT_EQ(form->DevicesComboBox->itemText(0), "None");
    ExpectReleased();
}

TEST_F(CommandsTest, UpdateAllReleaseAndRomQuestions) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    struct Case {
        const char* what;
        const char* serial;
        QString question;
    } cases[] = {
        {"release fails", "KJB20001", "RELEASING KJB20001 FAILED!" + kNext},
        // A stop after the ROM step still lets the unit go: it is not left open with its FPGA in reset.
        {"layout write fails", "JUC10001", "PROGRAMMING OF ROM JUC10001 FAILED!" + kNext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        emu::Device& d = Unit(c.serial, kOld);
        Start();
        // The status line names the unit's place among the units updated.
        const QString programming = QString("Unit 1 of 1: Programming Flash ") + c.serial;
        if (std::string(c.serial) == "KJB20001")
            OnStatus(programming, [&d] { d.FailCalls("FT_SetBitMode", {.skip = 0, .count = 1}); });
        else
            OnStatus("Unit 1 of 1: Programming Layouts JUC10001",
                     [&d] { d.FailCalls("FT_Write", {.skip = 0, .count = 1}); });
        // The multiviewer's layouts are asked about before anything is written.
        dialogs.answers = {Button::Yes};
        if (std::string(c.serial) == "JUC10001") dialogs.answers.push_back(Button::Yes);
        dialogs.answers.push_back(Button::No);

        Commands().MM_UpdateAllDevicesClick();

        EXPECT_EQ(ShownSteps(), (QStringList{kUpdateAllText, c.question}));
        EXPECT_FALSE(StatusSeen(QString("Loading ") + c.serial));  // no start pass after No
        ExpectReleased();
        if (std::string(c.serial) == "JUC10001") {
            // Released: its FPGA boots the image written before the ROM step.
            clock.AdvanceUs(5'000'000);
            EXPECT_TRUE(SameVersion(Running(d), Latest("JUC")));
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Update MCU and RST

TEST_F(CommandsTest, UpdateMcuWritesTheContainersMcuImage) {
    emu::Device& uka = Unit("UKA10001");
    Start();
    const FIRMWARE_TYPE& fw = FirmwareOfRow(*FindDeviceCode("UKA"));

    Commands().UpdateMCUButtonClick();

    EXPECT_TRUE(dialogs.shown.empty()) << Shown().join(" | ").toStdString();
    std::vector<uint8_t> image = ContainerBytes(SharedContainerDir(), fw.avr_pos, fw.avr_size);
    EXPECT_TRUE(HoldsAt(uka.Parts().mcu->Flash(), 0, image));
    EXPECT_TRUE(StatusSeen("Programming MCU UKA10001"));
    EXPECT_EQ(form->MFStatusLabel->text(), "");
    EXPECT_TRUE(form->MFProgressBar->isHidden());
    ExpectReleased();
}

TEST_F(CommandsTest, UpdateMcuFailureAndUnitsWithoutMcu) {
    emu::Device& uka = Unit("UKA10001", std::nullopt, [](emu::DeviceConfig& c) { c.mcu = false; });
    emu::Device& kjb = Unit("KJB20001");
    Start();

    Commands().UpdateMCUButtonClick();
    EXPECT_EQ(Shown(), QStringList{"PROGRAMMING OF MCU FAILED!"});
    ExpectReleased();

    dialogs.shown.clear();
    Select(1);
    kjb.ResetStats();
    Commands().UpdateMCUButtonClick();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(kjb.Stats().opens, 1u);  // the version read only
    ExpectReleased();
    (void)uka;
}

TEST_F(CommandsTest, RstRestartsTheSelectedFpga) {
    // The units' flashes get another image; only a restart makes an FPGA load it.
    emu::Device& first = Unit("KJB20001");
    emu::Device& second = Unit("KJB20002");
    Start(false);
    Select(1);
    first.SetFirmwareVersion({1, 0});
    second.SetFirmwareVersion({1, 0});

    Commands().ResetFPGAButtonClick();
    clock.AdvanceUs(5'000'000);  // the load time

    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(SameVersion(Running(first), Latest("KJB")));
    EXPECT_TRUE(SameVersion(Running(second), {1, 0}));
    ExpectReleased();
}

// ---------------------------------------------------------------------------------------------------
// Load Defaults and Reset All

TEST_F(CommandsTest, LoadDefaultsWritesTheSelectedUnit) {
    emu::Device& first = Unit("KJB20001");
    emu::Device& second = Unit("KJB20002");
    Start(false);
    Select(1);
    form->session->rx_reg[0] = 0;
    const QString question = TDeviceCommands::LoadDefaultsQuestion("RV-KJ (KJB20002)");
    dialogs.answers = {Button::Yes};  // asked first

    Commands().LoadDefaultsButtonClick();

    EXPECT_EQ(Shown(), QStringList{question});
    EXPECT_EQ(first.DefaultLoads(), 0u);
    EXPECT_EQ(second.DefaultLoads(), 1u);
    EXPECT_EQ(form->session->rx_reg[0], 1);
    ExpectReleased();

    second.FailCalls("FT_OpenEx");
    form->session->rx_reg[0] = 0;
    dialogs.shown.clear();
    dialogs.answers = {Button::Yes};
    Commands().LoadDefaultsButtonClick();
    ASSERT_EQ(Shown(), (QStringList{question, "PROGRAMMING OF DEVICE FAILED!"}));
    EXPECT_EQ(dialogs.shown[1].kind, DialogKind::Error);
    EXPECT_EQ(dialogs.shown[1].buttons, std::vector<Button>{Button::Ok});
    EXPECT_EQ(form->session->rx_reg[0], 0);
    ExpectReleased();
}

TEST_F(CommandsTest, ResetAllWritesEveryUnitAndAsksAfterAFailure) {
    struct Case {
        Button answer;
        bool thirdWritten;
        QString statusAfter;
    } cases[] = {{Button::No, false, "Reseting KJB20002"},
                 {Button::Yes, true, "2 of 3 devices were reset to their defaults"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(DialogButtonName(c.answer));
        Fresh();
        emu::Device& a = Unit("KJB20001");
        emu::Device& b = Unit("KJB20002");
        emu::Device& z = Unit("KJB20003");
        Start(false);
        b.FailCalls("FT_OpenEx");
        dialogs.answers = {Button::Yes, c.answer};  // asked first
        bool busyDuringQuestion = true;
        dialogs.onShow = [&](const QString&) { busyDuringQuestion = form->CommandRunning(); };

        Commands().MM_LoadDefaultsForAllDevicesClick();
        dialogs.onShow = nullptr;

        ASSERT_EQ(Shown(), (QStringList{TDeviceCommands::ResetAllQuestion(3),
                                        "PROGRAMMING OF DEVICE KJB20002 FAILED!" + kNext}));
        EXPECT_EQ(dialogs.shown[1].buttons, (std::vector<Button>{Button::Yes, Button::No}));
        EXPECT_EQ(dialogs.shown[1].defaultButton, Button::No);
        EXPECT_FALSE(busyDuringQuestion);  // Reset All runs without the command state
        EXPECT_EQ(a.DefaultLoads(), 1u);
        EXPECT_EQ(b.DefaultLoads(), 0u);
        EXPECT_EQ(z.DefaultLoads(), c.thirdWritten ? 1u : 0u);
        EXPECT_TRUE(StatusSeen("Reseting KJB20001"));
        EXPECT_EQ(StatusSeen("Reseting KJB20003"), c.thirdWritten);
        EXPECT_EQ(form->MFStatusLabel->text(), c.statusAfter);
        EXPECT_EQ(form->session->rx_reg[0], 1);
        ExpectReleased();
    }
}

}  // namespace
}  // namespace vantrel::testing_support
