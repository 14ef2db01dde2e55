// A unit unplugged at each phase of "Update Firmware", for a two-wire unit, a four-line unit, a unit
// with an MCU and a unit with ROM images: the program says what failed, closes the unit and releases
// the link, the polling worker goes on, the next scan finds the unit once it is plugged back, and the
// update run again leaves the container's image in its flash.
#include "commands_test_base.h"

namespace vantrel::testing_support {
namespace {

struct Row {
    const char* phase;
    const char* serial;
    // The status text of the phase: the unit is unplugged at its next write after the text shows.
    const char* status;
    bool verify;
    QStringList boxes;
    // The whole image was written before the unit went: run again, the update asks first.
    bool imageComplete = false;
};

QStringList FlashFailed() { return {"PROGRAMMING OF FLASH FAILED!"}; }
// The layout or ROM write and then the release both fail, each with its box.
QStringList FlashFailedTwice() { return {"PROGRAMMING OF FLASH FAILED!", "PROGRAMMING OF FLASH FAILED!"}; }

TEST_F(CommandsTest, UnitUnpluggedAtEachUpdatePhaseIsFoundAgainAndUpdates) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    // KJB: two-wire, the smallest image of the catalogue. RHF: four-line. UKA: two-wire with an MCU
    // and the factory layouts written after the image. YRA: two-wire with its eight ROM images written
    // after the image.
    const Row rows[] = {
        {"erase", "KJB20001", "Erasing Flash KJB20001", false, FlashFailed()},
        {"program", "KJB20001", "Programming Flash KJB20001", false, FlashFailed()},
        {"verify", "KJB20001", "Verifying FPGA KJB20001", true, FlashFailed()},
        {"load wait", "KJB20001", "Loading KJB20001", false, {"Device KJB20001 did not start!"}, true},
        {"erase", "RHF00001", "Erasing Flash RHF00001", false, FlashFailed()},
        {"program", "RHF00001", "Programming Flash RHF00001", false, FlashFailed()},
        {"verify", "RHF00001", "Verifying FPGA RHF00001", true, FlashFailed()},
        {"load wait", "RHF00001", "Loading RHF00001", false, {"Device RHF00001 did not start!"}, true},
        {"MCU upload", "UKA10001", "Programming MCU UKA10001", false, {"PROGRAMMING OF MCU FAILED!"}},
        {"erase", "UKA10001", "Erasing Flash UKA10001", false, FlashFailed()},
        {"program", "UKA10001", "Programming Flash UKA10001", false, FlashFailed()},
        {"layout write", "UKA10001", "Programming Layouts UKA10001", false, FlashFailedTwice()},
        {"load wait", "UKA10001", "Loading UKA10001", false, {"Device UKA10001 did not start!"}, true},
        {"ROM write", "YRA10001", "Programming YRA10001 ROM 1 of 8", false, FlashFailedTwice()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.serial) + " unplugged at " + r.phase);
        Fresh();
        // A long load time makes the load wait look at the unit more than once (and show "Loading").
        emu::Device& d = Unit(r.serial, kOld, [](emu::DeviceConfig& c) { c.fpga_load_ms = 5000; });
        Start();
        form->MM_VerifyProgram->setChecked(r.verify);
        OnStatus(r.status, [&d] { d.UnplugAtWrite(1); });
        dialogs.answers = {Button::Yes};

        Commands().UpdateDeviceButtonClick();

        EXPECT_TRUE(StatusSeen(r.status)) << "the phase was reached";
        EXPECT_FALSE(d.Present()) << "unplugged";
        EXPECT_EQ(ShownSteps(), r.boxes);
        for (const auto& box : dialogs.shown) {
            if (!IsUpdateQuestion(box.text)) {
                EXPECT_EQ(box.kind, DialogKind::Error);
            }
        }
        EXPECT_FALSE(d.IsOpen());
        // What the update replaced was kept before the unit was touched.
        EXPECT_EQ(form->MFStatusLabel->text(), QString(r.serial) + " " + SavedText({r.serial}));
        ExpectReleased();

        // Plugged back: the worker's next scan lists it again.
        d.Replug();
        Cycles(2);
        ASSERT_EQ(form->DevicesComboBox->count(), 1);
        EXPECT_TRUE(form->DevicesComboBox->itemText(0).contains(r.serial))
            << form->DevicesComboBox->itemText(0).toStdString();

        dialogs.shown.clear();
        // Yes to the question, and to the one on the layouts of a multiviewer already up to date.
        dialogs.answers = {Button::Yes, Button::Yes};
        Commands().UpdateDeviceButtonClick();

        const QStringList asked = {QString("Device ") + r.serial +
                                   " already has the latest firmware, are you sure you wish to continue?"};
        EXPECT_EQ(ShownSteps(), r.imageComplete ? asked : QStringList{});
        EXPECT_TRUE(HoldsLatestImage(d));
        EXPECT_TRUE(SameVersion(Running(d), Latest(std::string(r.serial).substr(0, 3))));
        ExpectReleased();
        Cycles(1);
    }
}

}  // namespace
}  // namespace vantrel::testing_support
