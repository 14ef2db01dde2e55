// The polling loop end to end: the worker thread scans and reads the in-process bench, the timer hands
// the results to the device list and the family panels.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QTest>
#include <QTimer>
#include <atomic>

#include "firmware/device_table.h"
#include "polling_fixture.h"

namespace vantrel::testing_support {
namespace {

void Focus(QWidget* w, QEvent::Type type) {
    QFocusEvent e(type, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(PollingTest, NoDeviceShowsNoneAndDisablesTheButtons) {
    Start();
    Cycles(2);
    EXPECT_EQ(Items(), QStringList{"None"});
    EXPECT_EQ(form->DevicesComboBox->currentIndex(), 0);
    EXPECT_EQ(form->DevicesGroupBox->title(), "Available Devices = 0 ");
    EXPECT_FALSE(form->UpdateDeviceButton->isEnabled());
    EXPECT_FALSE(form->LoadDefaultsButton->isEnabled());
    EXPECT_EQ(ShownPanel(), "");
}

TEST_F(PollingTest, ListTextWithAndWithoutCustomName) {
    Add("ZNA10234", "Studio A");
    Add("SYA20117");
    Start();
    Cycles(1);
    EXPECT_EQ(Items(), (QStringList{"RV-TWINE (ZNA10234 / Studio A)", "VGRD-6W (SYA20117)"}));
    EXPECT_EQ(form->DevicesGroupBox->title(), "Available Devices = 2 ");
    EXPECT_EQ(ShownPanel(), "TZNA_Panel");
    EXPECT_TRUE(form->UpdateDeviceButton->isEnabled());
    EXPECT_TRUE(form->LoadDefaultsButton->isEnabled());
}

TEST_F(PollingTest, SelectionFollowsTheSerialAcrossRescans) {
    Add("ZNA10234");
    Add("SYA20117");
    Start();
    Cycles(1);
    form->DevicesComboBox->setCurrentIndex(1);
    Cycles(1);
    ASSERT_EQ(ShownPanel(), "TSYA_Panel");

    // Another unit plugged in before both: the selection stays on SYA20117, now item 2.
    bench.InsertDevice(0, Config("YRB3A0F2"));
    Cycles(2);
    ASSERT_EQ(Items().size(), 3);
    EXPECT_EQ(form->DevicesComboBox->currentIndex(), 2);
    EXPECT_TRUE(form->DevicesComboBox->currentText().contains("SYA20117"));

    // That unit unplugged again: still on SYA20117, item 1.
    bench.Find("YRB3A0F2")->Unplug();
    Cycles(2);
    ASSERT_EQ(Items().size(), 2);
    EXPECT_EQ(form->DevicesComboBox->currentIndex(), 1);
    EXPECT_TRUE(form->DevicesComboBox->currentText().contains("SYA20117"));
    EXPECT_EQ(ShownPanel(), "TSYA_Panel");

    // The selected unit disappears: the first unit is selected and shown.
    bench.Find("SYA20117")->Unplug();
    Cycles(2);
    EXPECT_EQ(Items(), QStringList{"RV-TWINE (ZNA10234)"});
    EXPECT_EQ(form->DevicesComboBox->currentIndex(), 0);
    EXPECT_EQ(ShownPanel(), "TZNA_Panel");
}

TEST_F(PollingTest, OneBlockReadPerCycleAndTheWorkerSaysWhatItDoes) {
    emu::Device& unit = Add("ZNA10234", "Studio A");
    Add("SYA20117");
    Start();
    Cycles(1);
    const emu::DeviceStats before = unit.Stats();
    const emu::DeviceStats other = bench.Find("SYA20117")->Stats();
    Cycles(3);
    const emu::DeviceStats after = unit.Stats();
    EXPECT_EQ(after.opens - before.opens, 3u);                      // the unchanged list costs no transfer
    EXPECT_EQ(bench.Find("SYA20117")->Stats().opens, other.opens);  // only the selected unit is read
    // A two-wire read of 512 bytes clocks 32 pin bytes per data byte, plus its framing.
    const uint64_t per_cycle = (after.pin_bytes - before.pin_bytes) / 3;
    EXPECT_GE(per_cycle, 32u * 512);
    EXPECT_LT(per_cycle, 33u * 512);
    const QString label = form->MFStatusLabel->text();
    EXPECT_TRUE(label == "Scan" || label == "Read") << label.toStdString();
}

TEST_F(PollingTest, UnchangedListIsNotRebuilt) {
    Add("ZNA10234", "Studio A");
    Add("SYA20117");
    Start();
    Cycles(1);
    // A mark on an item survives only as long as the list is not rebuilt.
    form->DevicesComboBox->setItemData(1, "mark");
    form->DevicesGroupBox->setTitle("stale");
    Cycles(3);
    EXPECT_EQ(form->DevicesComboBox->itemData(1).toString(), "mark");
    EXPECT_EQ(form->DevicesGroupBox->title(), "Available Devices = 2 ");  // only the text is rewritten
    bench.AddDevice(Config("UJA40512"));
    Cycles(2);
    EXPECT_FALSE(form->DevicesComboBox->itemData(1).isValid());
    EXPECT_EQ(Items().size(), 3);
}

TEST_F(PollingTest, ReadFailureEmptiesTheListUntilTheNextScan) {
    emu::Device& unit = Add("ZNA10234", "Studio A");
    Start();
    Cycles(1);
    ASSERT_EQ(ShownPanel(), "TZNA_Panel");
    // Every attempt of the next read fails its serial check; the unit stays attached.
    unit.FailCalls("FT_GetDeviceInfo", {0, 4});
    Cycles(1);
    EXPECT_EQ(Items(), QStringList{"None"});
    EXPECT_FALSE(form->UpdateDeviceButton->isEnabled());
    EXPECT_FALSE(form->LoadDefaultsButton->isEnabled());
    EXPECT_EQ(ShownPanel(), "");
    EXPECT_EQ(unit.Stats().port_cycles, 0u);
    // The next scan finds it again.
    UntilScanDone();
    EXPECT_EQ(Items(), QStringList{"RV-TWINE (ZNA10234 / Studio A)"});
    Cycles(1);
    EXPECT_EQ(ShownPanel(), "TZNA_Panel");
}

TEST_F(PollingTest, BlockWithoutSignatureTakesFourAttemptsAndIsStillShown) {
    emu::DeviceConfig c = Config("ZNA10234");
    c.fpga_running = false;  // still loading for weeks of clock time: the FPGA does not answer
    c.fpga_load_ms = 0xFFFFFFFF;
    bench.AddDevice(c);
    emu::Device& unit = *bench.Find("ZNA10234");
    Start();
    UntilScanDone();
    const uint64_t opens = unit.Stats().opens;
    Cycles(1);
    EXPECT_EQ(unit.Stats().opens - opens, 4u);  // one transfer per attempt
    EXPECT_EQ(form->session->Flags.Read_Result.load(), 3);
    ASSERT_EQ(ShownPanel(), "TZNA_Panel");
    EXPECT_EQ(form->ZNA_Panel->Status_FirmwareVersionEdit->text(), "UNKNOWN, UPDATE REQUIRED!");
    EXPECT_FALSE(form->ZNA_Panel->MainTabControl->isEnabled());
    EXPECT_EQ(Items(), QStringList{"RV-TWINE (ZNA10234)"});
}

TEST_F(PollingTest, ErrorRaisedInsideAReadCountsAsAFailedAttempt) {
    Add("ZNA10234");
    Start(emu::InProcessLibrary(bench, {"FT_GetDeviceInfo"}));  // the serial check cannot be made
    Cycles(1);
    EXPECT_EQ(form->session->Flags.Read_Result.load(), READ_FAILED);
    EXPECT_EQ(Items(), QStringList{"None"});
    Cycles(1);  // polling goes on
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(PollingTest, UnknownCodeIsListedButShowsNoPanel) {
    Add("ZNA10234");
    Start();
    Cycles(1);
    ASSERT_EQ(ShownPanel(), "TZNA_Panel");
    // A listed unit whose code no panel knows, as a read hands it over.
    form->session->BUS_ACCESS();
    std::memcpy(form->session->DevInfo[0].Serial, "QQQ10234", 9);
    form->session->BUS_ACCESS_DONE();
    form->ShowDevicePanel({0, READ_DONE});
    EXPECT_EQ(Items().size(), 1);
    EXPECT_EQ(ShownPanel(), "");
    EXPECT_FALSE(form->UpdateDeviceButton->isEnabled());
    EXPECT_FALSE(form->LoadDefaultsButton->isEnabled());
    EXPECT_EQ(FindDevice("QQQ"), nullptr);
}

TEST_F(PollingTest, DispatchTableCoversEverySupportedCode) {
    struct Row {
        const char* code;
        PanelFamily family;
        uint8_t a, b, c;
    } rows[] = {
        {"RHA", PanelFamily::Converter, 0, 0, 0},   {"RHC", PanelFamily::Converter, 2, 0, 0},
        {"RHE", PanelFamily::Extended, 6, 0, 0},    {"ZNE", PanelFamily::Converter, 9, 0, 0},
        {"KJD", PanelFamily::Converter, 13, 0, 0},  {"JUD", PanelFamily::Multiviewer, 4, 2, 0},
        {"GEB", PanelFamily::Multiviewer, 4, 1, 1}, {"EWB", PanelFamily::Multiviewer, 16, 1, 1},
        {"UKA", PanelFamily::Multiviewer, 4, 4, 0}, {"YRB", PanelFamily::Extended, 1, 0, 0},
    };
    for (const Row& r : rows) {
        const DeviceRow* d = FindDevice(r.code);
        ASSERT_NE(d, nullptr) << r.code;
        EXPECT_EQ(d->family, r.family) << r.code;
        if (d->family == PanelFamily::Multiviewer) {
            EXPECT_EQ(d->mv, (MultiviewerModel{r.a, r.b, r.c})) << r.code;
        } else {
            EXPECT_EQ(d->unit_version, r.a) << r.code;
        }
    }
    // Every code the link lists has a row.
    for (const DEVICE_CODE_TYPE& row : DEVICE_CODE_TABLE) EXPECT_NE(FindDevice(row.code), nullptr) << row.code;
}

TEST_F(PollingTest, SelectingAnotherUnitReadsItAtOnce) {
    Add("ZNA10234");
    Add("SYA20117");
    Start();
    Cycles(1);
    ASSERT_EQ(ShownPanel(), "TZNA_Panel");
    UntilScanDone();  // the cycle is now in its read phase of ZNA10234 or about to be
    Cycles(1);
    const auto scans = bench.Calls()["FT_CreateDeviceInfoList"];
    form->DevicesComboBox->setCurrentIndex(1);
    EXPECT_TRUE(form->session->Read_Now);
    EXPECT_TRUE(form->session->Flags.Read_Req);
    EXPECT_EQ(form->session->Flags.Read_Index_Req.load(), 1u);
    ASSERT_TRUE(TickUntil([&] { return ShownPanel() == "TSYA_Panel"; }));
    EXPECT_EQ(bench.Calls()["FT_CreateDeviceInfoList"], scans);  // no scan in between
}

TEST_F(PollingTest, SelectionChangeWhileACommandHoldsTheLinkLeavesItHeld) {
    Add("ZNA10234");
    Add("SYA20117");
    Start();
    Cycles(1);
    form->session->Busy().Enter(Activity::Holding);  // a command holds the unit and processes events meanwhile
    form->session->BUS_ACCESS();
    form->DevicesComboBox->setCurrentIndex(1);
    EXPECT_TRUE(form->session->Flags.Pause_Req);  // not given back under the command's feet
    EXPECT_TRUE(form->session->Busy().LinkTaken());
    EXPECT_FALSE(form->session->Flags.Read_Req);
    form->session->BUS_ACCESS_DONE();
    form->session->Busy().Leave(Activity::Holding);
    Cycles(2);  // the next cycle reads the new selection
    EXPECT_EQ(ShownPanel(), "TSYA_Panel");
}

TEST_F(PollingTest, CloseDuringACommandThatHoldsTheLinkAsksAndWaitsForIt) {
    Add("ZNA10234");
    Start();
    Cycles(1);
    form->session->Busy().Enter(Activity::Holding);
    // No: the window stays, also once the command has finished.
    dialogs.answers = {DialogButton::No};
    form->close();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "A command is still working on the devices.\r\n - Click Yes to close the window "
                                     "when it has finished\r\n - Click No to keep the window open");
    EXPECT_EQ(dialogs.shown[0].defaultButton, DialogButton::No);
    EXPECT_FALSE(form->Closed());
    form->session->Busy().Leave(Activity::Holding);
    Cycles(2);
    EXPECT_FALSE(form->Closed());
    // Yes: it closes when the command has finished, and not before.
    form->session->Busy().Enter(Activity::Holding);
    dialogs.answers = {DialogButton::Yes};
    form->close();
    form->close();  // asked once
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(form->ClosesWhenDone());
    EXPECT_EQ(form->MFStatusLabel->text(), "The window closes when the running command has finished");
    EXPECT_FALSE(form->Closed());
    EXPECT_NE(form->usb, nullptr);
    form->session->Busy().Leave(Activity::Holding);
    ASSERT_TRUE(TickUntil([&] { return form->Closed(); }));
    EXPECT_EQ(form->usb, nullptr);
}

struct FirmwareCase {
    const char* serial;
    emu::FirmwareVersion version;
    const char* panel;
    const char* text;
    uint32_t colour;
};

class FirmwareTextTest : public PollingTest, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareTextTest, ShowsVersionTextAndColour) {
    const FirmwareCase& c = GetParam();
    Add(c.serial, "", c.version);
    Start();
    Cycles(1);
    ASSERT_EQ(ShownPanel(), c.panel);
    TPanelBase* p = Panel(c.panel);
    EXPECT_EQ(p->Status_FirmwareVersionEdit->text(), c.text);
    EXPECT_EQ(p->FirmwareColour(), c.colour);
    EXPECT_EQ(p->Status_FirmwareVersionEdit->palette().color(QPalette::Text).rgba(), c.colour);
    EXPECT_EQ(p->MainTabControl->isEnabled(), c.colour == kFirmwareOkColour);
}

INSTANTIATE_TEST_SUITE_P(
    Polling, FirmwareTextTest,
    ::testing::Values(
        FirmwareCase{"ZNA10234", {1, 7}, "TZNA_Panel", "1.7", kFirmwareOkColour},
        FirmwareCase{"ZNA10234", {1, 6}, "TZNA_Panel", "1.6, UPDATE REQUIRED!", kFirmwareUpdateColour},
        FirmwareCase{"ZNA10234", {1, 10}, "TZNA_Panel", "1.10, UPDATE REQUIRED!", kFirmwareUpdateColour},
        FirmwareCase{"ZNA10234", {256, 7}, "TZNA_Panel", "256.7, UPDATE REQUIRED!", kFirmwareUpdateColour},
        FirmwareCase{"KJC00A17", {1, 1}, "TZNA_Panel", "1.1", kFirmwareOkColour},
        FirmwareCase{"SYB20118", {1, 5}, "TSYA_Panel", "1.5", kFirmwareOkColour},
        FirmwareCase{"GEA00007", {2, 2}, "TSYA_Panel", "2.2, UPDATE REQUIRED!", kFirmwareUpdateColour},
        FirmwareCase{"YRB3A0F2", {1, 5}, "TYRA_Panel", "1.5", kFirmwareOkColour},
        FirmwareCase{"RHE00123", {2, 0}, "TYRA_Panel", "2.0", kFirmwareOkColour}));

TEST_F(PollingTest, CustomNameEditSurvivesPollingAndIsStoredOnLeaving) {
    emu::Device& unit = Add("ZNA10234", "Studio A");
    Start();
    Cycles(1);
    QLineEdit* edit = form->ZNA_Panel->Status_CustomNameEdit;
    ASSERT_EQ(edit->text(), "Studio A");
    Focus(edit, QEvent::FocusIn);
    edit->setText("Edit Bay 3");
    Cycles(2);
    EXPECT_EQ(edit->text(), "Edit Bay 3");  // polling leaves it alone
    EXPECT_EQ(unit.CustomName(), "Studio A");

    // While the panel refreshes itself or the link is held, leaving stores nothing.
    form->ZNA_Panel->dev_loading = true;
    form->ZNA_Panel->Status_CustomNameEditKeyUp(13);
    form->ZNA_Panel->dev_loading = false;
    form->session->Busy().Enter(Activity::Holding);
    form->ZNA_Panel->Status_CustomNameEditKeyUp(13);
    form->session->Busy().Leave(Activity::Holding);
    EXPECT_EQ(unit.CustomName(), "Studio A");

    Focus(edit, QEvent::FocusOut);
    const std::vector<uint8_t> area = unit.UserArea();
    EXPECT_EQ(std::string(area.begin(), area.begin() + 11), std::string("Edit Bay 3\0", 11));
    for (int i = 10; i < 17; ++i) EXPECT_EQ(area[i], 0) << i;  // 17 bytes: the name, then zeros
    UntilScanDone();
    EXPECT_EQ(Items(), QStringList{"RV-TWINE (ZNA10234 / Edit Bay 3)"});
    EXPECT_FALSE(form->session->Scanned().custom_name_written);
}

// A driver whose enumeration waits at a gate, so a scan can be caught in flight.
std::atomic<bool> g_gate_open{true};
std::atomic<bool> g_in_scan{false};
FT_STATUS (*g_real_create)(DWORD*) = nullptr;

FT_STATUS GatedCreateDeviceInfoList(DWORD* n) {
    g_in_scan = true;
    while (!g_gate_open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_real_create(n);
}

class GatedLibrary : public d2xx::SymbolSource {
  public:
    explicit GatedLibrary(std::shared_ptr<d2xx::SymbolSource> inner) : inner_(std::move(inner)) {
        g_real_create = reinterpret_cast<FT_STATUS (*)(DWORD*)>(inner_->Find("FT_CreateDeviceInfoList"));
    }
    void* Find(const char* name) override {
        if (std::strcmp(name, "FT_CreateDeviceInfoList") == 0) {
            return reinterpret_cast<void*>(&GatedCreateDeviceInfoList);
        }
        return inner_->Find(name);
    }

  private:
    std::shared_ptr<d2xx::SymbolSource> inner_;
};

TEST_F(PollingTest, ClosingWhileAScanIsInFlightWaitsForThePause) {
    Add("ZNA10234");
    g_gate_open = false;
    g_in_scan = false;
    Start(std::make_shared<GatedLibrary>(emu::InProcessLibrary(bench)));
    ASSERT_TRUE(TickUntil([] { return g_in_scan.load(); }));  // the worker is inside the scan
    std::atomic<bool> released{false};
    QTimer::singleShot(50, [&] {
        released = true;
        g_gate_open = true;
    });
    const auto started = std::chrono::steady_clock::now();
    form->FormClose();
    EXPECT_TRUE(released);  // FormClose returned only after the scan could finish
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(40));
    EXPECT_TRUE(form->Closed());
    EXPECT_EQ(form->MyThread, nullptr);
    EXPECT_EQ(form->usb, nullptr);
    EXPECT_GE(bench.Calls()["FT_CreateDeviceInfoList"], 1u);
    g_gate_open = true;
}

}  // namespace
}  // namespace vantrel::testing_support
