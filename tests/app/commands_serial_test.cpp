// Serial numbering in the factory configuration: the digits' counting rule and validation, the
// new-serial controls, "Serial Current" and "Re-Serial All" on bench units (their MCU and bridge EEPROM,
// the units coming back under the new serials), and fresh bridge chips numbered during a scan.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/serial_numbering.h"
#include "commands_test_base.h"
#include "operation_watch.h"
#include "firmware/catalogue.h"
#include "panels/common/cutils.h"

namespace vantrel::testing_support {
namespace {

TEST(SerialDigits, CountInTheRadixOfTheCode) {
    struct Case {
        const char* digits;
        int radix;
        const char* next;
    };
    const Case cases[] = {
        {"00009", 10, "00010"}, {"00000", 10, "00001"}, {"99999", 10, "00000"}, {"0000F", 16, "00010"},
        {"0009F", 16, "000A0"}, {"FFFFF", 16, "00000"}, {"0000Z", 33, "00010"}, {"ZZZZZ", 33, "00000"},
        {"0000H", 33, "0000J"},  // I is not a digit
        {"0000K", 33, "0000M"},  // nor L
        {"0000N", 33, "0000P"},  // nor O
        {"A0ZZZ", 33, "A1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.digits) + " radix " + std::to_string(c.radix));
        EXPECT_EQ(NextSerialDigits(c.digits, c.radix), c.next);
    }
}

TEST(SerialDigits, AreFiveSymbolsOfTheRadix) {
    struct Case {
        const char* digits;
        int radix;
        bool valid;
    };
    const Case cases[] = {
        {"00000", 10, true},  {"98765", 10, true},  {"0000A", 10, false}, {"0000F", 16, true},
        {"0000G", 16, false}, {"0000f", 16, false}, {"0000Z", 33, true},  {"0000I", 33, false},
        {"0000L", 33, false}, {"0000O", 33, false}, {"0000I", 16, false}, {"0000", 10, false},
        {"0000", 33, false},  {"", 10, false},      {"000000", 10, false}, {"00 00", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.digits + "\" radix " + std::to_string(c.radix));
        EXPECT_EQ(ValidSerialDigits(c.digits, c.radix), c.valid);
    }
}

class SerialNumberingTest : public CommandsTest {
  protected:
    // A unit that comes back at once after its port is cycled.
    emu::Device& QuickUnit(const std::string& serial, const std::function<void(emu::DeviceConfig&)>& tweak = {}) {
        return Unit(serial, std::nullopt, [&](emu::DeviceConfig& c) {
            c.reenumeration_ms = 0;
            c.custom_name = "Bay 1";
            if (tweak) tweak(c);
        });
    }
    void ChooseCode(const std::string& code, const QString& digits) {
        form->NewDeviceSerialComboBox->setCurrentIndex(static_cast<int>(*FindDeviceCode(code)));
        form->NewDeviceSerialEdit->setText(digits);
    }
    QStringList ListedSerials() const {
        QStringList serials;
        for (uint32_t i = 0; i < form->session->NumDevices; ++i) serials << form->session->DevInfo[i].Serial;
        return serials;
    }
    bool Listed(const QStringList& serials) {
        return TickUntil([&] { return ListedSerials() == serials; });
    }
};

TEST_F(SerialNumberingTest, TheControlsFollowTheCodeAndTheDigits) {
    factory.enabled = true;
    Start(false);
    for (QWidget* w : {static_cast<QWidget*>(form->NewDeviceSerialComboBox), static_cast<QWidget*>(form->SerialCurrentButton),
                       static_cast<QWidget*>(form->ReSerialAllButton)})
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    // Row 27 at the start, taking effect as a change does: its radix and its model's name.
    EXPECT_EQ(form->NewDeviceSerialComboBox->currentText(), "YRB");
    EXPECT_EQ(form->NewDeviceNameEdit->text(), "12G-TWINE");
    EXPECT_EQ(Tag(form->NewDeviceSerialCheckBox), 16);
    EXPECT_TRUE(form->NewDeviceSerialCheckBox->isChecked());

    struct Case {
        const char* code;
        const char* digits;
        const char* name;
        int radix;
    };
    const Case cases[] = {
        {"KJB", "0000Z", "RV-KJ", 33}, {"KJB", "0000I", "INVALID!", 33}, {"ZNA", "0000A", "INVALID!", 10},
        {"ZNA", "00100", "RV-TWINE", 10}, {"ZNA", "0010", "INVALID!", 10}, {"RHE", "000AF", "RV-PQ", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.digits);
        ChooseCode(c.code, c.digits);
        EXPECT_EQ(form->NewDeviceNameEdit->text(), c.name);
        EXPECT_EQ(Tag(form->NewDeviceSerialCheckBox), c.radix);
        EXPECT_EQ(form->NewDeviceSerialCheckBox->isChecked(), c.radix != 10);
    }
}

TEST_F(SerialNumberingTest, SerialCurrentNumbersTheSelectedUnitWhichReturnsUnderItsNewSerial) {
    QuickUnit("ZNA10234");
    emu::Device& kj = QuickUnit("KJB00007");
    factory.enabled = true;
    Start();
    ASSERT_TRUE(Listed({"ZNA10234", "KJB00007"}));
    Select(1);
    ChooseCode("KJB", "00100");
    form->SerialCurrentButton->click();
    EXPECT_EQ(Shown(), QStringList());
    EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00101");
    ExpectReleased();
    ASSERT_TRUE(Listed({"ZNA10234", "KJB00100"}));
    EXPECT_STREQ(form->session->DevInfo[1].CustomName, "");
    EXPECT_EQ(kj.Description(), "RV-KJ");
    EXPECT_TRUE(TickUntil([&] { return form->DevicesComboBox->itemText(1) == "RV-KJ (KJB00100)"; }));

    // Invalid digits write nothing.
    ChooseCode("KJB", "0010");
    form->SerialCurrentButton->click();
    EXPECT_EQ(form->NewDeviceNameEdit->text(), "INVALID!");
    EXPECT_EQ(kj.Stats().calls["FT_EEPROM_Program"], 1u);
    ExpectReleased();
}

TEST_F(SerialNumberingTest, SerialCurrentStopsAtAFailedMcuAndKeepsTheDigitsOnAFailedEeprom) {
    // A unit whose MCU is missing from the board: it never answers the programming instructions.
    emu::Device& uja = QuickUnit("UJA40512", [](emu::DeviceConfig& c) { c.mcu = false; });
    emu::Device& zna = QuickUnit("ZNA10234");
    factory.enabled = true;
    Start();
    ASSERT_TRUE(Listed({"UJA40512", "ZNA10234"}));
    zna.FailCalls("FT_EE_Program");
    ChooseCode("ZNA", "00041");

    Select(0);
    form->SerialCurrentButton->click();
    EXPECT_EQ(Shown(), QStringList{"Failed writing MCU serial to ZNA00041"});
    EXPECT_FALSE(uja.LastEepromProgram());

    dialogs.shown.clear();
    Select(1);
    form->SerialCurrentButton->click();
    EXPECT_EQ(Shown(), (QStringList{"Failed 1", "Failed writing serial to ZNA00041"}));
    EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00041");
    EXPECT_EQ(zna.CustomName(), "Bay 1");
    ExpectReleased();
}

TEST_F(SerialNumberingTest, ReSerialAllNumbersEveryUnitGoingOnPastFailures) {
    emu::Device& first = QuickUnit("ZNA10001");
    emu::Device& uja = QuickUnit("UJA40512", [](emu::DeviceConfig& c) { c.mcu = false; });
    emu::Device& third = QuickUnit("ZNA10003");
    emu::Device& fourth = QuickUnit("RHA20004");
    factory.enabled = true;
    Start();
    ASSERT_TRUE(Listed({"ZNA10001", "UJA40512", "ZNA10003", "RHA20004"}));
    first.FailCalls("FT_EE_Program");  // its EEPROM is not written: the next unit gets its serial
    // uja's MCU does not answer: its EEPROM is still written.
    ChooseCode("ZNA", "00005");
    dialogs.answers = {Button::Yes};
    form->ReSerialAllButton->click();

    EXPECT_EQ(Shown(), (QStringList{"Do you wish to give all 4 attached devices new serials, ZNA00005 to "
                                    "ZNA00008?\r\nTheir custom names are cleared.",
                                    "Failed 1", "Failed writing MCU serial to UJA40512 to ZNA00005"}));
    EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00008");
    EXPECT_TRUE(StatusSeen("ZNA10001 to ZNA00005"));
    EXPECT_TRUE(StatusSeen("UJA40512 to ZNA00005"));
    EXPECT_TRUE(StatusSeen("ZNA10003 to ZNA00006"));
    EXPECT_TRUE(StatusSeen("RHA20004 to ZNA00007"));
    EXPECT_FALSE(form->MFProgressBar->isVisible());
    EXPECT_EQ(first.PendingSerial(), "ZNA10001");
    EXPECT_EQ(uja.PendingSerial(), "ZNA00005");
    EXPECT_EQ(third.PendingSerial(), "ZNA00006");
    EXPECT_EQ(fourth.PendingSerial(), "ZNA00007");
    ExpectReleased();
    ASSERT_TRUE(Listed({"ZNA10001", "ZNA00005", "ZNA00006", "ZNA00007"}));
}

// A numbering that fails after the EEPROM took the new serial (its user area or its port cycle): the
// unit has the serial, so the digits move on and the next unit gets the next one.
TEST_F(SerialNumberingTest, ReSerialAllCountsAUnitWhoseEepromTookTheSerialBeforeALaterStepFailed) {
    struct Case {
        const char* what;
        const char* call;
        const char* message;
    } cases[] = {{"user area", "FT_EE_UAWrite", "Failed 2"}, {"port cycle", "FT_CyclePort", "Failed 3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        emu::Device& first = QuickUnit("ZNA10001");
        emu::Device& second = QuickUnit("ZNA10002");
        factory.enabled = true;
        Start();
        ASSERT_TRUE(Listed({"ZNA10001", "ZNA10002"}));
        first.FailCalls(c.call);
        ChooseCode("ZNA", "00005");
        dialogs.answers = {Button::Yes};

        form->ReSerialAllButton->click();

        EXPECT_EQ(Shown(), (QStringList{"Do you wish to give all 2 attached devices new serials, ZNA00005 to "
                                        "ZNA00006?\r\nTheir custom names are cleared.",
                                        c.message}));
        EXPECT_EQ(first.PendingSerial(), "ZNA00005");
        EXPECT_EQ(second.PendingSerial(), "ZNA00006");
        EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00007");
        ExpectReleased();
    }
}

TEST_F(SerialNumberingTest, ReSerialAllRefusesAUnitWhoseChipDoesNotFitTheCode) {
    emu::Device& kj = QuickUnit("KJB00007");
    emu::Device& zna = QuickUnit("ZNA10234");
    factory.enabled = true;
    Start();
    ASSERT_TRUE(Listed({"KJB00007", "ZNA10234"}));
    ChooseCode("ZNA", "00001");
    dialogs.answers = {Button::Yes};
    form->ReSerialAllButton->click();
    EXPECT_EQ(Shown(), (QStringList{"Do you wish to give all 2 attached devices new serials, ZNA00001 to "
                                    "ZNA00002?\r\nTheir custom names are cleared.",
                                    "KJB00007 carries FT240X, but a ZNA00001 needs an FT245R: its EEPROM was not written"}));
    EXPECT_FALSE(kj.LastEepromProgram());
    EXPECT_EQ(zna.PendingSerial(), "ZNA00001");
    EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00002");
    ExpectReleased();
}

// The units' MCU and EEPROM writes of both commands run off the window's thread: the window's event
// loop passes in the middle of them (operation_watch.h), none of the commands' traffic comes from the
// window's thread, and meanwhile the window shows Re-Serial All's steps and its progress.
TEST_F(SerialNumberingTest, WindowHandlesItsEventsWhileUnitsAreNumbered) {
    enum Command { Current, All };
    const struct {
        const char* what;
        Command command;
    } cases[] = {{"Serial Current", Current}, {"Re-Serial All", All}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        emu::Device& first = QuickUnit("UJA40512");
        emu::Device& second = QuickUnit("UJA40513");
        factory.enabled = true;
        Start();
        ASSERT_TRUE(Listed({"UJA40512", "UJA40513"}));
        ChooseCode("UJA", "00005");
        dialogs.answers = {Button::Yes};
        {
            OperationWatch watch(bench(), *form);
            (c.command == Current ? form->SerialCurrentButton : form->ReSerialAllButton)->click();

            EXPECT_TRUE(watch.WindowRanDuringUnitWork());
            EXPECT_EQ(watch.WindowBytes(), 0u) << "a unit was talked to from the window's thread";
            if (c.command == All) {
                EXPECT_TRUE(watch.Statuses().contains("UJA40512 to UJA00005")) << watch.Statuses().join(" | ").toStdString();
                EXPECT_TRUE(watch.Statuses().contains("UJA40513 to UJA00006")) << watch.Statuses().join(" | ").toStdString();
                EXPECT_FALSE(watch.Progress().empty()) << "the progress bar is up while the units are numbered";
                EXPECT_TRUE(std::is_sorted(watch.Progress().begin(), watch.Progress().end()));
            }
        }
        if (c.command == Current) {
            EXPECT_EQ(Shown(), QStringList());
            EXPECT_EQ(first.PendingSerial(), "UJA00005");
            EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00006");
        } else {
            EXPECT_EQ(Shown(), QStringList{TSerialNumbering::ReSerialAllQuestion(2, "UJA", "00005", Tag(form->NewDeviceSerialCheckBox))});
            EXPECT_EQ(first.PendingSerial(), "UJA00005");
            EXPECT_EQ(second.PendingSerial(), "UJA00006");
            EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00007");
            EXPECT_TRUE(form->MFProgressBar->isHidden());
        }
        ExpectReleased();
    }
}

TEST_F(SerialNumberingTest, FreshChipsAreNumberedDuringTheScanOnTheWindowsThread) {
    for (const char* serial : {"DK0XQ5AB", "DK0XQ5AC"}) {
        bench().AddDevice({.serial = serial, .description = "FT240X USB FIFO", .vendor_id = 0x0403,
                           .product_id = 0x6015, .reenumeration_ms = 0});
    }
    Unit("YRB00100");  // a numbered unit between them is left alone
    factory.enabled = true;
    Start(false);  // the first scan numbers them with the start-up code YRB and digits 00000
    EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00002");
    EXPECT_EQ(bench().At(0).PendingSerial(), "YRB00000");
    EXPECT_EQ(bench().At(1).PendingSerial(), "YRB00001");
    EXPECT_EQ(bench().At(0).PendingDescription(), "12G-TWINE");
    EXPECT_EQ(Shown(), QStringList());
    ASSERT_TRUE(Listed({"YRB00000", "YRB00001", "YRB00100"}));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(bench().At(i).VendorId(), 0x2E9B);
        EXPECT_EQ(bench().At(i).ProductId(), 0x6000);
        EXPECT_EQ(bench().At(i).Stats().calls["FT_EEPROM_Program"], 1u);
    }
    ExpectReleased();
}

TEST_F(SerialNumberingTest, ScanWithChipsThatCannotBeNumberedSaysSoOnceAndListsEveryUnit) {
    // Somebody's serial cable, a fresh FT245R (the start-up code YRB needs an FT240X), a fresh FT240X,
    // then two units.
    bench().AddDevice({.serial = "A10KZP3Q", .description = "FT232R USB UART", .vendor_id = 0x0403,
                       .product_id = 0x6001, .reenumeration_ms = 0});
    bench().AddDevice({.serial = "FT7QX2A1", .description = "FT245R USB FIFO", .vendor_id = 0x0403,
                       .product_id = 0x6001, .reenumeration_ms = 0});
    bench().AddDevice({.serial = "DK0XQ5AB", .description = "FT240X USB FIFO", .vendor_id = 0x0403,
                       .product_id = 0x6015, .reenumeration_ms = 0});
    Unit("ZNA10001");
    Unit("YRB00100");
    factory.enabled = true;
    Start(false);
    // The start-up selection took effect: the code's model name, not "INVALID!".
    EXPECT_EQ(form->NewDeviceSerialComboBox->currentText(), "YRB");
    EXPECT_EQ(form->NewDeviceNameEdit->text(), "12G-TWINE");
    ASSERT_TRUE(Listed({"YRB00000", "ZNA10001", "YRB00100"}));
    Cycles(5);  // scan after scan meets the two refused chips again

    const QStringList refusals{
        "The USB serial adapter A10KZP3Q (FT232R USB UART) is not a device's bridge: it is left alone.",
        "The fresh bridge chip FT7QX2A1 (FT245R USB FIFO) is an FT245R, but a YRB00000 needs an FT240X: it was "
        "not numbered."};
    EXPECT_EQ(Shown(), refusals);
    EXPECT_FALSE(bench().At(0).LastEepromProgram());
    EXPECT_FALSE(bench().At(1).LastEepromProgram());
    EXPECT_EQ(bench().At(0).Stats().calls["FT_OpenEx"], 0u) << "the cable is not even opened";
    EXPECT_EQ(bench().At(2).PendingSerial(), "YRB00000");
    EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00001");
    EXPECT_EQ(ListedSerials(), (QStringList{"YRB00000", "ZNA10001", "YRB00100"}));
    EXPECT_EQ(form->DevicesGroupBox->title(), "Available Devices = 3 ");
    ExpectReleased();
}

TEST_F(SerialNumberingTest, ReSerialAllAskedNoChangesNothing) {
    emu::Device& first = QuickUnit("ZNA10001");
    emu::Device& second = QuickUnit("SYA20002");
    factory.enabled = true;
    Start();
    ASSERT_TRUE(Listed({"ZNA10001", "SYA20002"}));
    ChooseCode("ZNA", "00005");
    dialogs.answers = {Button::No};

    form->ReSerialAllButton->click();

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Do you wish to give all 2 attached devices new serials, ZNA00005 to "
                                     "ZNA00006?\r\nTheir custom names are cleared.");
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Warning);
    EXPECT_EQ(dialogs.shown[0].defaultButton, Button::No);
    for (emu::Device* d : {&first, &second}) {
        EXPECT_FALSE(d->LastEepromProgram()) << d->Serial();
        EXPECT_EQ(d->CustomName(), "Bay 1");
    }
    EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00005");
    ExpectReleased();
    EXPECT_EQ(ListedSerials(), (QStringList{"ZNA10001", "SYA20002"}));
}

TEST_F(SerialNumberingTest, WithInvalidDigitsNoFreshChipIsNumberedAndOutsideTheFactoryNoneIs) {
    bench().AddDevice({.serial = "A10KZP3Q", .vendor_id = 0x0403, .product_id = 0x6001, .reenumeration_ms = 0});
    Start(false);  // not the factory configuration: the chip is not even looked at
    EXPECT_EQ(bench().At(0).Stats().calls["FT_OpenEx"], 0u);
    form.reset();

    factory.enabled = true;
    Start(false);
    ChooseCode("ZNA", "0000A");
    Cycles(2);
    EXPECT_EQ(form->NewDeviceNameEdit->text(), "INVALID!");
    EXPECT_EQ(form->NewDeviceSerialEdit->text(), "0000A");
    EXPECT_FALSE(bench().At(0).LastEepromProgram());
    ChooseCode("ZNA", "00009");
    Cycles(2);
    EXPECT_EQ(bench().At(0).PendingSerial(), "ZNA00009");
    EXPECT_EQ(form->NewDeviceSerialEdit->text(), "00010");
    ExpectReleased();
}

}  // namespace
}  // namespace vantrel::testing_support
