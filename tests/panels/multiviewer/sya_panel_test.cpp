// The multiviewer panel on the bench: what each model group shows, every encoding from the register
// block to the control and from the control to exactly the bytes written, the guards that keep a
// write from happening, and the GPI pin labels.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <cmath>
#include <QLabel>
#include <QScrollBar>
#include <QScrollArea>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <functional>

#include "panels/common/design_geometry.h"
#include "panels/multiviewer/sya_format.h"
#include "panels/multiviewer/sya_panel_layout.h"
#include "sya_bench_fixture.h"

namespace vantrel::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<std::pair<uint32_t, Bytes>>;

// Builds the object name of one element of a control array: At("Flip_HF_CheckBox", 3) gives
// "Flip_HF_CheckBox[3]". Find and Radios look controls up by names in this form.
QString At(const char* base, int i) {
    return QString("%1[%2]").arg(base).arg(i);
}

// --- per model group: tabs, rows, window rows ---

struct GroupCase {
    const char* serial;
    // The model's window count. Every per-window row with an index below it must be shown and
    // every row at or above it hidden, and the window lists must hold this many items.
    int windows;
    // Status, Control, M.V., Layouts, Routing, UMDs, A.M., Grat., Flip, Colours, GPI, Setup
    std::array<bool, 12> tabs;
    std::vector<int> control_rows;  // Control tab rows shown, top to bottom
    bool fs_scaled;                 // "Full Screen is Scaled"
    bool apply_tally;               // "Apply Tally to" and "Tally Transparency"
    bool tsl;                       // TSL address column
    bool meter_five;                // meter pair buttons 3 and 4
    bool lcd_times;                 // the two Setup time rows
    // The instances below use 21 items on the two lite models (GEA, EWA) and 26 on all the others.
    int out_formats;                // items of the output-format list
};

class SyaGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(SyaGroups, ShowsTheModelsTabsRowsAndWindows) {
    const GroupCase& c = GetParam();
    // This is a one-device bench. Poll runs a refresh and returns whether it succeeded. The
    // old-firmware test shows it returning false when the panel stays disabled.
    SyaBench b({{.serial = c.serial}});
    ASSERT_TRUE(b.Poll());
    TSYA_Panel& p = *b.panel;
    EXPECT_TRUE(p.MainTabControl->isEnabled());
    EXPECT_EQ(p.Num_Windows, c.windows);
    // Tab indices 0 to 11 follow the order of the tabs comment in GroupCase. The streamed message
    // names the tab that fails.
    for (int t = 0; t < 12; ++t) EXPECT_EQ(p.MainTabControl->isTabVisible(t), c.tabs[size_t(t)]) << "tab " << t;

    // Control rows: the shown ones from the top, 26 apart, without gaps.
    std::vector<int> shown;
    // All 14 Control rows are scanned. The visible ones must be exactly c.control_rows, and the
    // i-th visible row must sit at RowGeometry::Y(i). For JUC, rows 0, 10, 11, 12 and 13 land at
    // Y(0) to Y(4), so hidden rows leave no gaps.
    for (int r = 0; r < 14; ++r)
        if (!p.Control_Labels[size_t(r)]->isHidden()) shown.push_back(r);
    EXPECT_EQ(shown, c.control_rows);
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(DesignRect(p.Control_Labels[size_t(shown[i])]).y(), RowGeometry::Y(int(i))) << "row " << shown[i];

    // Multi-View rows stacked too.
    std::vector<float> ys;
    // The same stacking rule applies to the Multi-View rows without fixing which ones show. Labels
    // 6, 9 and 10 are then checked against the model's flags.
    for (QLabel* l : p.MultiView_Labels)
        if (!l->isHidden()) ys.push_back(float(DesignRect(l).y()));
    for (size_t i = 0; i < ys.size(); ++i) EXPECT_EQ(ys[i], RowGeometry::Y(int(i)));
    EXPECT_EQ(!p.MultiView_Labels[6]->isHidden(), c.fs_scaled);
    EXPECT_EQ(!p.MultiView_Labels[9]->isHidden(), c.apply_tally);
    EXPECT_EQ(!p.MultiView_Labels[10]->isHidden(), c.apply_tally);
    EXPECT_EQ(!p.Setup_Labels[0]->isHidden(), c.lcd_times);
    // Auto Save moves up two rows when the two LCD time rows are hidden. It sits at Y(2) with
    // those rows and at Y(0) without them.
    EXPECT_EQ(DesignRect(p.Setup_Labels[2]).y(), RowGeometry::Y(c.lcd_times ? 2 : 0));  // "Auto Save"

    // Window rows on every per-window tab: exactly the model's windows.
    for (int n = 0; n < 16; ++n) {
        // 16 is the largest window count among the cases, so this loop covers both the rows that
        // must show and the rows that must stay hidden.
        const bool in = n < c.windows;
        EXPECT_EQ(!p.Status_InputStatusEdits[size_t(n)]->isHidden(), in) << n;
        EXPECT_EQ(!p.Routing_WindowSourceComboBox[size_t(n)]->isHidden(), in) << n;
        EXPECT_EQ(!b.Find<QCheckBox>(At("UMDs_EnableCheckBox", n))->isHidden(), in) << n;
        EXPECT_EQ(!p.UMDs_TextEdit[size_t(n)]->isHidden(), in) << n;
        // The TSL address box also depends on the model's tsl flag. In these cases that flag is
        // false only on the two lite models.
        EXPECT_EQ(!b.Find<QSpinBox>(At("UMDs_TSL_Address_SpinBox", n))->isHidden(), in && c.tsl) << n;
        // TSL transmit buttons are hidden on every model. The TslTestTransmitWindow10 write case
        // clicks one directly.
        EXPECT_TRUE(p.UMDs_TSL_TX_Button[size_t(n)]->isHidden());
        EXPECT_EQ(!b.Find<QCheckBox>(At("Flip_HF_CheckBox", n))->isHidden(), in) << n;
        EXPECT_EQ(!b.Find<QCheckBox>(At("Graticules_SA_CheckBox", n))->isHidden(), in) << n;
        const auto left = b.Radios(At("AudioMeters_Left_Enable_RadioButtons", n));
        // Each window has five radio buttons per side, for pairs 0 to 4. Button 2 follows the
        // window count, and button 4 also needs the five-pair flag.
        ASSERT_EQ(left.size(), 5u);
        EXPECT_EQ(!left[2]->isHidden(), in) << n;
        EXPECT_EQ(!left[4]->isHidden(), in && c.meter_five) << n;
    }
    // The left "all" button 3 also depends on meter_five.
    EXPECT_EQ(!p.AudioMeters_Left_Button[3]->isHidden(), c.meter_five);
    // Lists filled for the window count.
    EXPECT_EQ(p.MultiView_NumWindowsComboBox->count(), c.windows);
    // The output select list has one item more than there are windows, unlike the other window
    // lists.
    EXPECT_EQ(p.MultiView_OutputSelectComboBox->count(), c.windows + 1);
    EXPECT_EQ(p.Layouts_WindowsComboBox->count(), c.windows);
    EXPECT_EQ(p.Routing_WindowSourceComboBox[0]->count(), c.windows);
    EXPECT_EQ(p.MultiView_OutFormatComboBox->count(), c.out_formats);
}

// Status, Control, M.V., Layouts, Routing, UMDs, Colours and Setup are visible on every model.
// Only Audio Meters, Graticules, Flip and GPI vary.
constexpr std::array<bool, 12> Tabs(bool am, bool grat, bool flip, bool gpi) {
    return {true, true, true, true, true, true, am, grat, flip, true, gpi, true};
}

// Each row gives, in GroupCase order: the serial, the window count, the tabs, the Control rows,
// then the fs_scaled, apply_tally, tsl, meter_five and lcd_times flags, then the output-format
// count. Instance names are the first three characters of the serial, which gtest needs to be
// distinct. All nine prefixes here are distinct.
INSTANTIATE_TEST_SUITE_P(
    Models, SyaGroups,
    ::testing::Values(
        // PAIR, FLIP, GPI: output 1 type, the test pattern rows, 3G level
        GroupCase{"JUC00011", 4, Tabs(true, false, true, true), {0, 10, 11, 12, 13}, true, true, true, false, false, 26},
        GroupCase{"JUD00012", 4, Tabs(true, false, true, true), {0, 13}, true, true, true, false, true, 26},
        // LITE, FLIP: four outputs with sources and loops, no 3G level, no full screen scaling
        GroupCase{"GEA00007", 4, Tabs(true, false, true, false), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, false, false,
                  false, true, 21},
        // CARD, FLIP: no output type
        GroupCase{"UKA00013", 4, Tabs(true, false, true, false), {13}, true, true, true, false, false, 26},
        // GRAT, FIVE, GPI
        GroupCase{"SYA20001", 6, Tabs(true, true, false, true), {0, 13}, true, true, true, true, true, 26},
        // CARD, GRAT, FIVE
        GroupCase{"UJA40001", 9, Tabs(true, true, false, false), {13}, true, true, true, true, false, 26},
        GroupCase{"TBA00014", 12, Tabs(true, true, false, true), {0, 13}, true, true, true, true, true, 26},
        GroupCase{"HNA00015", 16, Tabs(true, true, false, true), {0, 13}, true, true, true, false, true, 26},
        // LITE without meters
        GroupCase{"EWA00016", 16, Tabs(false, false, false, false), {0}, true, false, false, false, true, 21}),
    [](const auto& info) { return std::string(info.param.serial).substr(0, 3); });

// Only some tabs carry a tooltip beside their short text. Flip's tooltip is empty.
TEST(SyaPanel, TabsCarryTheirHints) {
    SyaBench b({{.serial = "SYA20001"}});
    QTabWidget* tabs = b.panel->MainTabControl;
    EXPECT_EQ(tabs->tabText(2), "M.V.");
    EXPECT_EQ(tabs->tabToolTip(2), "Multi-View");
    EXPECT_EQ(tabs->tabToolTip(6), "Audio Meters");
    EXPECT_EQ(tabs->tabToolTip(7), "Graticules");
    EXPECT_EQ(tabs->tabText(8), "Flip");
    EXPECT_EQ(tabs->tabToolTip(8), "");
}

TEST(SyaPanel, ARevisionChangeArrangesAgainAndSwitchesTheSectorSize) {
    // The bench holds two devices. Switching the device list to the second one and polling again
    // must rearrange the panel and swap the sector flags from 64K to 4K.
    SyaBench b({{.serial = "SYA20001"}, {.serial = "SYB20002"}});
    ASSERT_TRUE(b.Poll());
    EXPECT_TRUE(b.panel->SECTOR_64K);
    EXPECT_FALSE(b.panel->SECTOR_4K);
    b.devices->setCurrentIndex(1);
    ASSERT_TRUE(b.Poll());
    EXPECT_TRUE(b.panel->SECTOR_4K);
    EXPECT_FALSE(b.panel->SECTOR_64K);
    // Current_Rev follows the device now selected.
    EXPECT_EQ(b.panel->Current_Rev, 1);
    EXPECT_TRUE(b.panel->MainTabControl->isEnabled());
}

TEST(SyaPanel, PanelOnReadsTheEditorsLayoutFromTheFlashHoldingTheLink) {
    SyaBench b({{.serial = "HNA00015"}});
    b.Watch();
    ASSERT_TRUE(b.Poll());
    // mode 1920x1080, all 16 windows, the first layout: asked for with the flash handshake (byte 6)
    EXPECT_TRUE(b.panel->LayoutEditor->LastRead().Is(3, 16, 0));
    // The layout lists show what was read: mode item 3, and windows item 15 for 16 windows (item =
    // windows minus one).
    EXPECT_EQ(b.panel->Layouts_ModeComboBox->currentIndex(), 3);
    EXPECT_EQ(b.panel->Layouts_WindowsComboBox->currentIndex(), 15);
    // After Panel_On the link is released and the unit no longer grants flash access.
    EXPECT_FALSE(b.session->Busy().UnitHeld());
    EXPECT_FALSE(b.Unit().FlashGranted());
    // while another operation holds the link, Panel_On reads nothing (and still arranges the panel)
    SyaBench held({{.serial = "HNA00015"}});
    {
        // The Scope holds Activity::Holding until the closing brace, so this Poll runs while
        // another operation owns the link.
        const BusyState::Scope holding(held.session->Busy(), Activity::Holding);
        ASSERT_TRUE(held.Poll());
        EXPECT_FALSE(held.panel->LayoutEditor->LastRead().Is(3, 16, 0));
        EXPECT_TRUE(held.session->Busy().UnitHeld());
    }
    // Once the scope has ended, window 16's routing list still holds 16 items. This shows the
    // panel was arranged even though the layout read was skipped.
    EXPECT_EQ(held.panel->Routing_WindowSourceComboBox[15]->count(), 16);
}

// Panel_Enable switches the tab control only; the command around it is the session's busy state.
TEST(SyaPanel, PanelEnableSwitchesTheTabControlOnly) {
    SyaBench b({{.serial = "SYA20001"}});
    ASSERT_TRUE(b.Poll());
    // Disabling touches only the tab control and leaves the session's busy state idle.
    b.panel->Panel_Enable(false);
    EXPECT_FALSE(b.panel->MainTabControl->isEnabled());
    EXPECT_TRUE(b.session->Busy().Idle());
    b.panel->Panel_Enable(true);
    EXPECT_TRUE(b.panel->MainTabControl->isEnabled());
}

TEST(SyaPanel, OldFirmwareLeavesThePanelDisabledWithTheWarning) {
    // With firmware 1.4, Poll returns false. The panel stays disabled, the version box carries the
    // warning, and no input status is filled in.
    SyaBench b({{.serial = "SYA20001", .firmware = emu::FirmwareVersion{1, 4}}});
    EXPECT_FALSE(b.Poll());
    EXPECT_FALSE(b.panel->MainTabControl->isEnabled());
    EXPECT_EQ(b.panel->Status_FirmwareVersionEdit->text(), "1.4, UPDATE REQUIRED!");
    EXPECT_EQ(b.panel->Status_InputStatusEdits[0]->text(), "");
}

// --- register -> control ---

TEST(SyaPanel, ShowsEveryEncodingFromTheRegisterBlock) {
    SyaBench b({{.serial = "SYA20001"}});
    // A full 512-byte register image, zero except for the bytes set below, so every control reads
    // from a known value.
    Bytes block(512, 0);
    block[16] = 0x85; block[17] = 0x06;           // input 1: HD 1920x1080i59.94
    block[18] = 0x00; block[19] = 0x00;           // input 2: unlocked
    block[49] = 5;                                // output select: window 3
    block[51] = 1;                                // reference: window 1
    block[56] = 0x21;                             // window 1 input 2, window 2 input 3
    block[81] = 12;                               // format status foreground: overlay code 12
    block[90] = 6;                                // LCD off time: "30 minutes"
    block[93] = 29;                               // demo cycle time 30 s
    block[99] = 0x05;                             // UMDs of windows 1 and 3 on
    block[111] = 2;                               // tally transparency 25 %
    block[112] = 0x47;                            // window 1: left nibble 7 (shown as 4), right 4
    block[124] = 0x10 | 0x04;                     // meter transparency code 2 (25 %), float only
    block[126] = 81;                              // yellow start 40.5
    block[128] = 20; block[130] = 150;            // window 1 safe action X start 10, X end 75
    // Window 1's UMD text starts at 256. The six letters are followed by the block's zeros, which
    // end the text.
    std::copy_n("STUDIO", 6, block.begin() + 256);
    // Only bytes 6 to 511 are loaded into the unit. Its first six registers keep their own values.
    b.Unit().SetRegisters(6, Bytes(block.begin() + 6, block.end()));
    ASSERT_TRUE(b.Poll());
    TSYA_Panel& p = *b.panel;
    // Helper: the current item of a combo box found by object name.
    auto combo = [&](const QString& n) { return b.Find<QComboBox>(n)->currentIndex(); };
    EXPECT_EQ(p.Status_InputStatusEdits[0]->text(), "HD 1920x1080i59.94");
    EXPECT_EQ(p.Status_InputStatusEdits[1]->text(), "Unlocked");
    // Code 5 shows item 3. OutputSelectWindow3 checks the other direction: item 3 writes 5.
    EXPECT_EQ(combo("MultiView_OutputSelectComboBox"), 3);
    EXPECT_EQ(combo("MultiView_ReferenceComboBox"), 1);
    // Byte 56 = 0x21. The low nibble 1 gives window 1 item 1, and the high nibble 2 gives window 2
    // item 2, so the item equals the nibble.
    EXPECT_EQ(combo(At("Routing_WindowSourceComboBox", 0)), 1);
    EXPECT_EQ(combo(At("Routing_WindowSourceComboBox", 1)), 2);
    // Overlay code 12 shows item 5. OverlayColour writes item 5 back as 12.
    EXPECT_EQ(combo("Colours_OSFormatForegroundComboBox"), 5);
    EXPECT_EQ(combo("Setup_LCDOffTimeComboBox"), 6);
    // Register 93 holds 29 and the box shows 30. The stored value is the time less one.
    EXPECT_EQ(b.Find<QSpinBox>("Setup_DemoCycleTimeSpinBox")->value(), 30);
    EXPECT_TRUE(b.Find<QCheckBox>(At("UMDs_EnableCheckBox", 0))->isChecked());
    EXPECT_FALSE(b.Find<QCheckBox>(At("UMDs_EnableCheckBox", 1))->isChecked());
    EXPECT_TRUE(b.Find<QCheckBox>(At("UMDs_EnableCheckBox", 2))->isChecked());
    // Code 2 shows item 1, and TallyTransparency0 writes code 3 for item 0, so this list runs
    // opposite to its codes.
    EXPECT_EQ(combo("MultiView_TallyTransparencyComboBox"), 1);
    // Window 1's left nibble 7 lies past buttons 0 to 4 and checks button 4. Its right nibble 4
    // checks button 4 on the right as well.
    EXPECT_TRUE(b.Radios(At("AudioMeters_Left_Enable_RadioButtons", 0))[4]->isChecked());
    EXPECT_TRUE(b.Radios(At("AudioMeters_Right_Enable_RadioButtons", 0))[4]->isChecked());
    EXPECT_EQ(combo("AudioMeters_TransparencyComboBox"), 1);
    EXPECT_EQ(combo("AudioMeters_CombinationComboBox"), 2);
    // Bar registers count half units: 81 / 2 = 40.5.
    EXPECT_EQ(b.Find<TComboTrackBar>("AudioMeters_Yellow_ComboTrackBar")->Value(), 40.5);
    auto* xs = b.Find<TComboTrackBar>(At("Graticules_SA_XS_ComboTrackBar", 0));
    auto* xe = b.Find<TComboTrackBar>(At("Graticules_SA_XE_ComboTrackBar", 0));
    // Bytes 20 and 150 halve to 10 and 75. The partner limits keep the pair at least 10 apart: XS
    // max = 75 − 10 = 65 and XE min = 10 + 10 = 20.
    EXPECT_EQ(xs->Value(), 10);
    EXPECT_EQ(xe->Value(), 75);
    EXPECT_EQ(xs->Max(), 65);
    EXPECT_EQ(xe->Min(), 20);
    EXPECT_EQ(p.UMDs_TextEdit[0]->text(), "STUDIO");
}

// On the lite model, code 24 shows item 17. Item 16 writes code 23, and code 12 shows item 7, so
// items and codes differ.
TEST(SyaPanel, LiteOutputFormatsMapToTheirCodes) {
    SyaBench b({{.serial = "GEA00007"}});
    b.Unit().SetRegisters(50, {24});
    ASSERT_TRUE(b.Poll());
    QComboBox* format = b.panel->MultiView_OutFormatComboBox;
    EXPECT_EQ(format->currentIndex(), 17);
    // a code the short list has no item for shows no item and writes nothing
    b.SetAndPoll(50, {29});
    EXPECT_EQ(format->currentIndex(), -1);
    b.Watch();
    // Even after the -1 display, a later real pick of item 16 still writes its code 23.
    format->setCurrentIndex(16);
    b.ExpectWrites({{50, {23}}});
}

// --- control -> register ---

struct WriteCase {
    const char* name;
    const char* serial;
    std::vector<std::pair<uint32_t, Bytes>> preset;  // unit registers before the first poll
    std::function<void(SyaBench&)> act;
    Writes writes;
};

class SyaWrites : public ::testing::TestWithParam<WriteCase> {};

// Every case runs the same steps: load the presets, poll, snapshot the unit, run the action, and
// check the exact writes and the resulting registers.
TEST_P(SyaWrites, WritesExactlyTheseBytes) {
    const WriteCase& c = GetParam();
    SyaBench b({{.serial = c.serial}});
    // Presets go in before the first poll, so the panel shows them before the action changes
    // anything.
    for (const auto& [address, bytes] : c.preset) b.Unit().SetRegisters(address, bytes);
    ASSERT_TRUE(b.Poll());
    // Snapshot taken after the poll, as the baseline the written bytes are laid onto.
    const Bytes before = b.Unit().Block();
    // Watch follows the poll and the snapshot. The expected write lists contain only what the
    // action produces.
    b.Watch();
    c.act(b);
    b.ExpectWrites(c.writes);
    // The unit's block differs from before exactly at the written bytes, and the mirror agrees.
    Bytes expected = before;
    // Writes that end past byte 512 are skipped. The TSL test writes at 769, which is outside both
    // the block and the mirror.
    for (const auto& [address, bytes] : c.writes)
        if (address + bytes.size() <= 512) std::copy(bytes.begin(), bytes.end(), expected.begin() + address);
    const Bytes after = b.Unit().Block();
    // The comparison starts at byte 6, so the first six registers are excluded, matching how
    // presets are loaded elsewhere in this file.
    EXPECT_EQ(Bytes(after.begin() + 6, after.end()), Bytes(expected.begin() + 6, expected.end()));
    for (const auto& [address, bytes] : c.writes) {
        if (address + bytes.size() <= 512) {
            // session->rx_reg must hold the written bytes at the same addresses, so the panel's
            // view matches the unit without a new read.
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), b.session->rx_reg.begin() + address)) << address;
        }
    }
}

// Builds an action that looks the widget up by name on the bench it is given, at the moment it
// runs. This is needed because the Values tables are built before any bench exists.
template <class T>
std::function<void(SyaBench&)> Set(QString name, std::function<void(T*)> f) {
    return [name, f](SyaBench& b) { f(b.Find<T>(name)); };
}
std::function<void(SyaBench&)> Pick(QString name, int item) {
    return Set<QComboBox>(name, [item](QComboBox* c) { c->setCurrentIndex(item); });
}
std::function<void(SyaBench&)> Check(QString name, bool on) {
    return Set<QCheckBox>(name, [on](QCheckBox* c) { c->setChecked(on); });
}
// Checks the k-th button of a named radio group. Checking a button in a group unchecks the others.
std::function<void(SyaBench&)> Radio(QString name, int k) {
    return [name, k](SyaBench& b) { b.Radios(name)[size_t(k)]->setChecked(true); };
}
// Bar calls SetValue and then emits Change itself. The expected writes follow that signal.
std::function<void(SyaBench&)> Bar(QString name, double v) {
    return Set<TComboTrackBar>(name, [v](TComboTrackBar* bar) {
        bar->SetValue(v);
        emit bar->Change();
    });
}
std::function<void(SyaBench&)> Click(QString name) {
    return Set<QPushButton>(name, [](QPushButton* p) { p->click(); });
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, SyaWrites,
    ::testing::Values(
        // window bit sets over two bytes, other bits kept
        WriteCase{"UmdEnableWindow3", "SYA20001", {{99, {0x01}}}, Check(At("UMDs_EnableCheckBox", 2), true),
                  {{99, {0x05}}}},
        WriteCase{"UmdEnableWindow10", "TBA00014", {{100, {0x0F}}}, Check(At("UMDs_EnableCheckBox", 9), false),
                  {{100, {0x0D}}}},
        WriteCase{"GraticuleOnWindow12", "TBA00014", {{108, {0x00}}}, Check(At("Graticules_ST_CheckBox", 11), true),
                  {{108, {0x08}}}},
        WriteCase{"FlipVerticalWindow2", "GEA00007", {{12, {0x01}}}, Check(At("Flip_VF_CheckBox", 1), true),
                  {{12, {0x03}}}},
        WriteCase{"UmdAllOn", "SYA20001", {}, Click("UMDs_All_On_Button"), {{99, {0xFF, 0xFF}}}},
        WriteCase{"FlipAllOffHorizontal", "JUC00011", {{10, {0x0F, 0x00}}}, Click(At("Flip_All_Buttons", 2)),
                  {{10, {0x00, 0x00}}}},
        WriteCase{"GraticuleAllCentreCrossOff", "HNA00015", {{109, {0xFF, 0xFF}}},
                  Click("Graticules_All_CC_Off_Button"), {{109, {0x00, 0x00}}}},
        // half units on the 0.5 grid
        WriteCase{"YellowStartTypedAlmost41", "SYA20001", {}, Bar("AudioMeters_Yellow_ComboTrackBar", 40.9999),
                  {{126, {82}}}},
        WriteCase{"GraticuleXStart", "SYA20001", {{128, {0, 0, 200, 200}}},
                  Bar(At("Graticules_SA_XS_ComboTrackBar", 0), 40.7), {{128, {81}}}},
        WriteCase{"GraticuleWindow2YEnd", "SYA20001", {}, Bar(At("Graticules_ST_YE_ComboTrackBar", 1), 90),
                  {{143, {180}}}},
        WriteCase{"GraticulePresetWindow2", "SYA20001", {}, Click(At("Graticules_LB_Button", 1)),
                  {{136, {10, 32, 190, 167, 20, 40, 180, 160}}}},
        // colour codes, transparency, time list
        WriteCase{"OverlayColour", "SYA20001", {}, Pick("Colours_UMDForegroundComboBox", 5), {{96, {12}}}},
        WriteCase{"OverlayColourNone", "SYA20001", {{97, {20}}}, Pick("Colours_UMDBackgroundComboBox", 0),
                  {{97, {0}}}},
        WriteCase{"TallyTransparency0", "SYA20001", {{111, {1}}}, Pick("MultiView_TallyTransparencyComboBox", 0),
                  {{111, {3}}}},
        WriteCase{"MeterTransparencyKeepsTheByte", "SYA20001", {{124, {0xE7}}},
                  Pick("AudioMeters_TransparencyComboBox", 1), {{124, {0xF7}}}},
        WriteCase{"TimeList", "SYA20001", {}, Pick("Setup_ReturnToStatusTimeComboBox", 7), {{91, {7}}}},
        WriteCase{"DemoCycleTime", "SYA20001", {}, Set<QSpinBox>("Setup_DemoCycleTimeSpinBox", [](QSpinBox* s) {
                      // 256 is the top of the range and is stored less one, as 255.
                      s->setValue(256);
                  }),
                  {{93, {255}}}},
        // lists whose items are not their codes
        WriteCase{"OutputSelectWindow3", "SYA20001", {}, Pick("MultiView_OutputSelectComboBox", 3), {{49, {5}}}},
        WriteCase{"LiteOutputFormat", "GEA00007", {}, Pick("MultiView_OutFormatComboBox", 16), {{50, {23}}}},
        WriteCase{"LongOutputFormat", "SYA20001", {}, Pick("MultiView_OutFormatComboBox", 16), {{50, {16}}}},
        WriteCase{"RoutingWindow3KeepsWindow4", "SYA20001", {{57, {0x30}}},
                  Pick(At("Routing_WindowSourceComboBox", 2), 4), {{57, {0x34}}}},
        WriteCase{"GeaOutputSourceKeepsType", "GEA00007", {{33, {0xE8}}},
                  Radio(At("Control_HO_Source_RadioButtons", 1), 2), {{33, {0x2A}}}},
        // the same control, one row per encoding: only the one for the model writes
        WriteCase{"ApplyTallyPair", "JUC00011", {{87, {1}}}, Pick("MultiView_ApplyTallyToComboBox", 0), {{87, {0}}}},
        WriteCase{"ApplyTallyTwoBits", "SYA20001", {}, Pick("MultiView_ApplyTallyToComboBox", 2), {{87, {2}}}},
        WriteCase{"OutputTypeOne", "SYA20001", {}, Pick(At("Control_HO_Type_ComboBox", 0), 4), {{48, {4}}}},
        WriteCase{"OutputTypeGea", "GEA00007", {{32, {0x04}}}, Pick(At("Control_HO_Type_ComboBox", 0), 5),
                  {{32, {0x2C}}}},
        // meter fields: 2 bits (4 and 16 windows), nibbles (6, 9, 12)
        WriteCase{"MeterTwoBitWindow4Right", "HNA00015", {{113, {0x1B}}},
                  Radio(At("AudioMeters_Right_Enable_RadioButtons", 3), 2), {{113, {0x9B}}}},
        WriteCase{"MeterTwoBitButton4WritesTwo", "JUC00011", {}, Radio(At("AudioMeters_Left_Enable_RadioButtons", 0), 4),
                  {{112, {0x02}}}},
        WriteCase{"MeterNibbleWindow2Right", "SYA20001", {{113, {0x12}}},
                  Radio(At("AudioMeters_Right_Enable_RadioButtons", 1), 4), {{113, {0x42}}}},
        WriteCase{"MeterAllRight3", "TBA00014", {{112, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
                  Click(At("AudioMeters_Right_Button", 3)),
                  {{112, {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C}}}},
        WriteCase{"MeterAllLeftTwoBit", "JUC00011", {{112, {0xFF, 0xFF}}}, Click(At("AudioMeters_Left_Button", 1)),
                  {{112, {0xDD, 0xDD}}}},
        // whole bytes at their addresses (codes worked out from the item lists)
        WriteCase{"TestAudio", "JUC00011", {{15, {0}}}, Pick("Control_Test_Audio_ComboBox", 3), {{15, {3}}}},
        WriteCase{"Layout32", "SYA20001", {{54, {0}}}, Pick("MultiView_LayoutComboBox", 31), {{54, {31}}}},
        WriteCase{"OnScreenInputFormatAlways", "SYA20001", {{80, {0}}},
                  Pick("MultiView_OSINFormatEnableComboBox", 2), {{80, {2}}}},
        WriteCase{"BackgroundYellow", "SYA20001", {{84, {0}}}, Pick("Colours_BackgroundComboBox", 6), {{84, {6}}}},
        WriteCase{"SafeActionWhite0", "SYA20001", {{102, {0}}}, Pick("Colours_SA_Colour_ComboBox", 24),
                  {{102, {31}}}},
        WriteCase{"SafeTitleBlack50", "TBA00014", {{103, {0}}}, Pick("Colours_ST_Colour_ComboBox", 1), {{103, {8}}}},
        WriteCase{"CentreCrossCyan25", "HNA00015", {{104, {0}}}, Pick("Colours_CC_Colour_ComboBox", 12),
                  {{104, {19}}}},
        WriteCase{"SafeActionOnWindow1", "SYA20001", {{105, {0x80, 0x00}}}, Check(At("Graticules_SA_CheckBox", 0), true),
                  {{105, {0x81}}}},
        WriteCase{"SafeActionOffWindow10", "TBA00014", {{105, {0xFF, 0x03}}},
                  Check(At("Graticules_SA_CheckBox", 9), false), {{106, {0x01}}}},
        WriteCase{"FlipHorizontalWindow4", "GEA00007", {{10, {0x01, 0x00}}}, Check(At("Flip_HF_CheckBox", 3), true),
                  {{10, {0x09}}}},
        WriteCase{"FlipHorizontalOffWindow1", "JUC00011", {{10, {0x0F, 0xF0}}}, Check(At("Flip_HF_CheckBox", 0), false),
                  {{10, {0x0E}}}},
        // every "All" button: both bytes of a window bit set, always (also when the unit holds them)
        WriteCase{"UmdAllOnAlways", "SYA20001", {{99, {0xFF, 0xFF}}}, Click("UMDs_All_On_Button"), {{99, {0xFF, 0xFF}}}},
        WriteCase{"UmdAllOff", "HNA00015", {{99, {0x3F, 0x81}}}, Click("UMDs_All_Off_Button"), {{99, {0x00, 0x00}}}},
        WriteCase{"FlipAllOnHorizontal", "GEA00007", {{10, {0x01, 0x00}}}, Click(At("Flip_All_Buttons", 0)),
                  {{10, {0xFF, 0xFF}}}},
        WriteCase{"FlipAllOnVertical", "UKA00013", {{12, {0x00, 0x00}}}, Click(At("Flip_All_Buttons", 1)),
                  {{12, {0xFF, 0xFF}}}},
        WriteCase{"FlipAllOffVertical", "JUD00012", {{12, {0x0F, 0x00}}}, Click(At("Flip_All_Buttons", 3)),
                  {{12, {0x00, 0x00}}}},
        WriteCase{"GraticuleAllSafeActionOn", "SYA20001", {}, Click("Graticules_All_SA_On_Button"),
                  {{105, {0xFF, 0xFF}}}},
        WriteCase{"GraticuleAllSafeTitleOn", "UJA40001", {}, Click("Graticules_All_ST_On_Button"),
                  {{107, {0xFF, 0xFF}}}},
        WriteCase{"GraticuleAllCentreCrossOn", "TBA00014", {}, Click("Graticules_All_CC_On_Button"),
                  {{109, {0xFF, 0xFF}}}},
        WriteCase{"GraticuleAllSafeActionOff", "SYA20001", {{105, {0x3F, 0x00}}}, Click("Graticules_All_SA_Off_Button"),
                  {{105, {0x00, 0x00}}}},
        WriteCase{"GraticuleAllSafeTitleOff", "HNA00015", {{107, {0xFF, 0xFF}}}, Click("Graticules_All_ST_Off_Button"),
                  {{107, {0x00, 0x00}}}},
        // the "All" presets: 8 bytes a shown window from 128, in one transfer
        WriteCase{"GraticuleAllAnamorphic", "SYA20001", {}, Click("Graticules_All_AN_Button"),
                  {{128, {10, 10, 190, 190, 20, 20, 180, 180, 10, 10, 190, 190, 20, 20, 180, 180,
                          10, 10, 190, 190, 20, 20, 180, 180, 10, 10, 190, 190, 20, 20, 180, 180,
                          10, 10, 190, 190, 20, 20, 180, 180, 10, 10, 190, 190, 20, 20, 180, 180}}}},
        WriteCase{"GraticuleAllLetterbox", "UJA40001", {}, Click("Graticules_All_LB_Button"),
                  {{128, {10, 32, 190, 167, 20, 40, 180, 160, 10, 32, 190, 167, 20, 40, 180, 160,
                          10, 32, 190, 167, 20, 40, 180, 160, 10, 32, 190, 167, 20, 40, 180, 160,
                          10, 32, 190, 167, 20, 40, 180, 160, 10, 32, 190, 167, 20, 40, 180, 160,
                          10, 32, 190, 167, 20, 40, 180, 160, 10, 32, 190, 167, 20, 40, 180, 160,
                          10, 32, 190, 167, 20, 40, 180, 160}}}},
        WriteCase{"GraticuleAllPillarbox", "SYA20001", {}, Click("Graticules_All_PB_Button"),
                  {{128, {32, 10, 167, 190, 40, 20, 160, 180, 32, 10, 167, 190, 40, 20, 160, 180,
                          32, 10, 167, 190, 40, 20, 160, 180, 32, 10, 167, 190, 40, 20, 160, 180,
                          32, 10, 167, 190, 40, 20, 160, 180, 32, 10, 167, 190, 40, 20, 160, 180}}}},
        // the meter "All" buttons: the whole pair block from 112, always
        WriteCase{"MeterAllLeft0Nibbles", "SYA20001", {{112, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}},
                  Click(At("AudioMeters_Left_Button", 0)), {{112, {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0}}}},
        WriteCase{"MeterAllLeft4Nibbles", "UJA40001", {{112, {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98}}},
                  Click(At("AudioMeters_Left_Button", 4)),
                  {{112, {0x14, 0x24, 0x34, 0x44, 0x54, 0x64, 0x74, 0x84, 0x94}}}},
        WriteCase{"MeterAllRight0Nibbles", "SYA20001", {{112, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}},
                  Click(At("AudioMeters_Right_Button", 0)), {{112, {0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C}}}},
        WriteCase{"MeterAllRight2TwoBit", "HNA00015", {{112, {0x00, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}}},
                  Click(At("AudioMeters_Right_Button", 2)),
                  {{112, {0x88, 0xBB, 0x99, 0xAA, 0xBB, 0x88, 0x99, 0xAA}}}},
        WriteCase{"MeterAllLeft2TwoBit", "GEA00007", {{112, {0xFF, 0x00}}}, Click(At("AudioMeters_Left_Button", 2)),
                  {{112, {0xEE, 0x22}}}},
        WriteCase{"MeterAllRight4TwoBitUnchanged", "JUC00011", {{112, {0x5A, 0xA5}}},
                  Click(At("AudioMeters_Right_Button", 4)), {{112, {0x5A, 0xA5}}}},
        // GPI configuration
        WriteCase{"GpiConfiguration", "HNA00015", {{86, {0}}}, Pick("GPI_ConfigComboBox", 2), {{86, {2}}}},
        WriteCase{"GpiFold", "JUD00012", {{86, {0}}}, Pick("GPI_ConfigComboBox", 1), {{86, {1}}}},
        // the never-shown test addresses outside the block
        WriteCase{"TslTestTransmitWindow10", "HNA00015", {}, Click(At("UMDs_TSL_TX_Button", 9)), {{769, {0x02}}}},
        // UMD text, on Enter
        WriteCase{"UmdText", "SYA20001", {},
                  [](SyaBench& b) {
                      // Window 5's box. Return triggers the write: 16 bytes at 320, the four
                      // letters followed by zero padding.
                      QLineEdit* e = b.panel->UMDs_TextEdit[4];
                      e->setText("NEWS");
                      QTest::keyClick(e, Qt::Key_Return);
                  },
                  {{320, {'N', 'E', 'W', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- no write ---

struct HeldCase {
    const char* name;
    const char* serial;
    std::vector<std::pair<uint32_t, Bytes>> preset;
    std::function<void(SyaBench&)> act;
};

class SyaNoWrite : public ::testing::TestWithParam<HeldCase> {};

// Each case must end with no write at all, whether through the unit already holding the value,
// dev_loading, or a held link.
TEST_P(SyaNoWrite, WritesNothingWhenTheUnitHoldsTheValue) {
    const HeldCase& c = GetParam();
    SyaBench b({{.serial = c.serial}});
    for (const auto& [address, bytes] : c.preset) b.Unit().SetRegisters(address, bytes);
    ASSERT_TRUE(b.Poll());
    b.Watch();
    c.act(b);
    b.ExpectNoWrite();
}

INSTANTIATE_TEST_SUITE_P(
    Held, SyaNoWrite,
    ::testing::Values(
        // the unit already holds what the user picks again (through another control's change)
        // bits 0-1 already hold configuration 2
        HeldCase{"GpiTwoHeldAsSix", "HNA00015", {{86, {6}}},
                 [](SyaBench& b) {
                     // HNA reads only bits 0-1 of register 86, so 6 shows as configuration 2.
                     // Calling the change handler directly with that same selection writes
                     // nothing.
                     ASSERT_EQ(b.panel->GPI_ConfigComboBox->currentIndex(), 2);
                     b.panel->GPI_ConfigComboBoxChange();
                 }},
        HeldCase{"HalfUnitsSameByte", "SYA20001", {{126, {81}}}, Bar("AudioMeters_Yellow_ComboTrackBar", 40.7)},
        HeldCase{"WindowBitAlreadySet", "SYA20001", {{99, {0x04}}},
                 [](SyaBench& b) {
                     // the box shows the bit; toggling it off and on in one go ends where the unit is
                     auto* box = b.Find<QCheckBox>(At("UMDs_EnableCheckBox", 2));
                     // With dev_loading set, the uncheck changes the box without a write. Checking
                     // it again then asks for bit 2, which 0x04 already holds.
                     b.panel->dev_loading = true;
                     box->setChecked(false);
                     b.panel->dev_loading = false;
                     box->setChecked(true);
                 }},
        HeldCase{"WhileRefreshing", "SYA20001", {},
                 [](SyaBench& b) {
                     // dev_loading covers the whole burst: a combo change and two "All" buttons.
                     // Each stays silent, although "All" buttons otherwise write even when the
                     // unit already holds their bytes.
                     b.panel->dev_loading = true;
                     b.Find<QComboBox>("Colours_BackgroundComboBox")->setCurrentIndex(5);
                     b.panel->UMDs_All_On_Button->click();
                     b.panel->Graticules_All_AN_Button->click();
                     b.panel->dev_loading = false;
                 }},
        HeldCase{"WhileTheLinkIsHeld", "SYA20001", {},
                 [](SyaBench& b) {
                     // Enter and Leave are paired by hand around the actions. Leave must run so
                     // the session is idle again afterwards.
                     b.session->Busy().Enter(Activity::Holding);
                     b.Find<QComboBox>("Colours_BackgroundComboBox")->setCurrentIndex(5);
                     b.panel->Flip_All_Buttons[0]->click();
                     b.session->Busy().Leave(Activity::Holding);
                 }},
        HeldCase{"RoutingSameInput", "SYA20001", {{56, {0x21}}},
                 [](SyaBench& b) {
                     // window 2 shows input 3; picking it again through a quiet detour writes nothing
                     QComboBox* c = b.panel->Routing_WindowSourceComboBox[1];
                     // Window 2 moves quietly to item 0, then back to item 2, which matches the
                     // high nibble 2 of 0x21, so nothing is written.
                     b.panel->dev_loading = true;
                     c->setCurrentIndex(0);
                     b.panel->dev_loading = false;
                     c->setCurrentIndex(2);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A number typed into a spin box below its range becomes the lowest value the unit takes, is written
// as that, and the status bar says so once; a number in range (leading zeros included) just goes in.
TEST(SyaPanel, TypedSpinBoxValueBelowTheRangeIsClampedWrittenAndReported) {
    // One typed entry per case: what is typed, what the box then holds, what register 93 ends
    // with, and whether the status bar reports it.
    struct Case {
        const char* typed;
        int held;
        uint8_t stored;  // register 93 holds the time less one
        bool reported;
    } cases[] = {
        {"0", 1, 0, true},
        {"45", 45, 44, false},
        {"007", 7, 6, false},
        {"256", 256, 255, false},
    };
    SyaBench b({{.serial = "SYA20001"}});
    ASSERT_TRUE(b.Poll());
    QSpinBox* spin = b.Find<QSpinBox>("Setup_DemoCycleTimeSpinBox");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Statuses are cleared per case, so each report is checked on its own.
        b.host.statuses.clear();
        // Selecting all makes the typed keys replace the current text instead of appending to it.
        spin->selectAll();
        QTest::keyClicks(spin, c.typed);
        QTest::keyClick(spin, Qt::Key_Return);
        // "0" is below the range and becomes 1, stored as 0. "007" reads as 7, and "256" is taken
        // as is.
        EXPECT_EQ(spin->value(), c.held);
        EXPECT_EQ(spin->text(), QString::number(c.held)) << "the box shows what is stored at once";
        EXPECT_EQ(b.Unit().Block()[93], c.stored);
        if (c.reported) {
            // Exactly one message, built from the typed text and the value set, for example "0 is
            // out of range, 1 was set".
            EXPECT_EQ(b.host.statuses, QStringList{QString("%1 is out of range, %2 was set").arg(c.typed).arg(c.held)});
        } else {
            EXPECT_TRUE(b.host.statuses.isEmpty()) << b.host.statuses.join("|").toStdString();
        }
    }
}

TEST(SyaPanel, TheShortOutputListsPreselectionWritesNothing) {
    SyaBench b({{.serial = "GEA00007"}});
    b.Unit().SetRegisters(50, {12});
    // Panel_On preselects beyond the 21-item list (no item), the refresh then shows code 12 as item 7
    ASSERT_TRUE(b.Poll());
    EXPECT_EQ(b.panel->MultiView_OutFormatComboBox->currentIndex(), 7);
    // The register still holds 12 after the poll, so the preselection made during Panel_On wrote
    // nothing.
    EXPECT_EQ(b.Unit().Block()[50], 12);
    // a change to no item writes nothing either
    b.Watch();
    // Moving to no item (-1) must not write a code either.
    b.panel->MultiView_OutFormatComboBox->setCurrentIndex(-1);
    b.ExpectNoWrite();
}

TEST(SyaPanel, GraticuleBarMovesOnlyItsOwnPartnersLimit) {
    SyaBench b({{.serial = "HNA00015"}});
    // Every window's graticule bytes come from preset 0 for 16 windows, so all limits start from
    // known values.
    b.Unit().SetRegisters(128, sya::GraticulePresetBlock(0, 16));
    ASSERT_TRUE(b.Poll());
    std::vector<std::array<double, 2>> before;
    // Records min and max of all 128 bars, 16 windows × 8 bars, at index n*8+k. The second loop
    // below uses the same order.
    for (int n = 0; n < 16; ++n)
        for (int k = 0; k < 8; ++k) {
            auto* bar = b.Find<TComboTrackBar>(At(
                std::array{"Graticules_SA_XS_ComboTrackBar", "Graticules_SA_YS_ComboTrackBar",
                           "Graticules_SA_XE_ComboTrackBar", "Graticules_SA_YE_ComboTrackBar",
                           "Graticules_ST_XS_ComboTrackBar", "Graticules_ST_YS_ComboTrackBar",
                           "Graticules_ST_XE_ComboTrackBar", "Graticules_ST_YE_ComboTrackBar"}[size_t(k)],
                n));
            before.push_back({bar->Min(), bar->Max()});
        }
    // Window 2's SA XS is set to 40.7 and lands on the half grid as 40.5. XE's minimum then
    // becomes 40.5 + 10 = 50.5.
    Bar(At("Graticules_SA_XS_ComboTrackBar", 1), 40.7)(b);
    auto* xs = b.Find<TComboTrackBar>(At("Graticules_SA_XS_ComboTrackBar", 1));
    auto* xe = b.Find<TComboTrackBar>(At("Graticules_SA_XE_ComboTrackBar", 1));
    EXPECT_EQ(xs->Value(), 40.5);
    EXPECT_EQ(xe->Min(), 50.5);
    int changed = 0;
    for (int n = 0; n < 16; ++n)
        for (int k = 0; k < 8; ++k) {
            auto* bar = b.Find<TComboTrackBar>(At(
                std::array{"Graticules_SA_XS_ComboTrackBar", "Graticules_SA_YS_ComboTrackBar",
                           "Graticules_SA_XE_ComboTrackBar", "Graticules_SA_YE_ComboTrackBar",
                           "Graticules_ST_XS_ComboTrackBar", "Graticules_ST_YS_ComboTrackBar",
                           "Graticules_ST_XE_ComboTrackBar", "Graticules_ST_YE_ComboTrackBar"}[size_t(k)],
                n));
            if (before[size_t(n * 8 + k)] != std::array<double, 2>{bar->Min(), bar->Max()}) ++changed;
        }
    // Only one bar's limits may differ: window 2's SA XE. The moved bar keeps its own limits, and
    // no other window's bars change.
    EXPECT_EQ(changed, 1);
}

TEST(SyaPanel, UmdTextEditIsLeftAloneWhileEditedAndWritesWhenLeft) {
    SyaBench b({{.serial = "SYA20001"}});
    // The window is shown so the edits can take and lose keyboard focus.
    b.window.show();
    b.Unit().SetRegisters(256, {'A', 0});
    ASSERT_TRUE(b.Poll());
    QLineEdit* e = b.panel->UMDs_TextEdit[0];
    EXPECT_EQ(e->text(), "A");
    // The UMDs tab is made current so window 1's box is visible and can hold the focus.
    b.panel->MainTabControl->setCurrentIndex(sya::kUMDsTab);
    e->setFocus();
    QApplication::processEvents();
    // using_dev_UMDEdit(0) reports window 1's box as in use while it holds the focus.
    ASSERT_TRUE(b.panel->using_dev_UMDEdit(0));
    e->setText("TYPED TEXT THAT IS TOO LONG");
    EXPECT_EQ(e->text(), "TYPED TEXT THAT ");  // 16 characters
    // A refresh during the edit leaves the typed text in place instead of restoring the register's
    // "A".
    b.Poll();
    EXPECT_EQ(e->text(), "TYPED TEXT THAT ");
    b.Watch();
    // Moving focus to window 2's box ends the edit. The write carries all 16 characters with no
    // zero byte, since the text fills the field.
    b.panel->UMDs_TextEdit[1]->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(b.panel->using_dev_UMDEdit(0));
    b.ExpectWrites({{256, {'T', 'Y', 'P', 'E', 'D', ' ', 'T', 'E', 'X', 'T', ' ', 'T', 'H', 'A', 'T', ' '}}});
}

// --- GPI labels ---

struct GpiCase {
    const char* serial;
    uint8_t byte86;
    int config_items;  // 0: the list is hidden
    std::vector<std::pair<int, const char*>> pins;  // pin, label
    int pins_shown;
    bool connector37;  // the 37-pin connector drawing
    bool terminal8;    // the 8-pin terminal block
};

class SyaGpi : public ::testing::TestWithParam<GpiCase> {};

TEST_P(SyaGpi, LabelsThePinsOnTheTab) {
    const GpiCase& c = GetParam();
    SyaBench b({{.serial = c.serial}});
    // Register 86 selects the GPI configuration read at the first poll.
    b.Unit().SetRegisters(86, {c.byte86});
    ASSERT_TRUE(b.Poll());
    TSYA_Panel& p = *b.panel;
    // The configuration list is shown only where the case expects items; a count of 0 means
    // hidden.
    EXPECT_EQ(!p.GPI_ConfigComboBox->isHidden(), c.config_items > 0);
    if (c.config_items > 0) {
        EXPECT_EQ(p.GPI_ConfigComboBox->count(), c.config_items);
    }
    EXPECT_EQ(!p.GPIImage->isHidden(), c.connector37);
    EXPECT_EQ(!p.GPI_TerminalBlockImage->isHidden(), c.terminal8);
    // Pins 1 to pins_shown are visible and the rest hidden: 37 on the connector models, 8 on the
    // terminal block models.
    for (int pin = 1; pin <= 37; ++pin) EXPECT_EQ(!p.GPI_PinNameLabels[size_t(pin - 1)]->isHidden(), pin <= c.pins_shown);
    // Pin 12's name label reads "PIN 12 =" on every model, even where only 8 pins show and it is
    // hidden.
    EXPECT_EQ(p.GPI_PinNameLabels[11]->text(), "PIN 12 =");
    for (const auto& [pin, label] : c.pins) EXPECT_EQ(p.GPI_PinDescLabels[size_t(pin - 1)]->text(), label) << pin;
}

// SYA has no configuration list. HNA offers three configurations and TBA two. JUD and JUC use the
// 8-pin terminal block, with labels depending on register 86.
INSTANTIATE_TEST_SUITE_P(
    Configurations, SyaGpi,
    ::testing::Values(
        GpiCase{"SYA20001", 0, 0,
                {{3, "Window 1 Tally Green"}, {22, "Window 2 Tally Green"}, {18, "MultiView Select"},
                 {37, "Output Select Toggle"}, {1, "Ground"}, {2, "RS485+"}},
                37, true, false},
        GpiCase{"HNA00015", 2, 3, {{10, "Window 1 Select"}, {29, "Window 2 Select"}}, 37, true, false},
        GpiCase{"TBA00014", 1, 2,
                {{9, "Not Used"}, {28, "Not Used"}, {10, "Not Used"}, {29, "Not Used"}, {11, "Not Used"},
                 {30, "Not Used"}},
                37, true, false},
        GpiCase{"JUD00012", 1, 2, {{7, "MultiView Select"}, {8, "Ground"}}, 8, false, true},
        GpiCase{"JUC00011", 0, 2, {{7, "Toggle Outputs between MultiView, In1, In2, In3 and In4"}}, 8, false, true}),
    [](const auto& info) { return std::string(info.param.serial).substr(0, 3); });

// The RV-FOLD 3's terminal block shows the pins' functions: another configuration redraws it.
TEST(SyaPanel, TheTerminalBlockDrawsThePinsOfTheConfigurationInForce) {
    SyaBench b({{.serial = "JUC00011"}});
    b.Unit().SetRegisters(86, {0});
    ASSERT_TRUE(b.Poll());
    // The GPI tab is made current so the terminal block is laid out at its real size before it is
    // grabbed.
    b.panel->MainTabControl->setCurrentIndex(sya::kGPITab);
    QWidget* block = b.panel->GPI_TerminalBlockImage;
    ASSERT_FALSE(block->isHidden());
    EXPECT_GE(block->width(), 200);
    const QImage config0 = block->grab().toImage();
    b.SetAndPoll(86, {1});
    ASSERT_EQ(b.panel->GPI_PinDescLabels[0]->text(), "Input 1 Select");
    const QImage config1 = block->grab().toImage();
    // Configuration 1 relabels pin 1 and must also draw differently from configuration 0.
    EXPECT_NE(config0, config1);
    b.SetAndPoll(86, {0});
    // Going back to configuration 0 must reproduce the first image pixel for pixel.
    EXPECT_EQ(block->grab().toImage(), config0);
}

TEST(SyaPanel, AGpiValueBeyondTheListShowsNoItemAndRelabelsOnce) {
    SyaBench b({{.serial = "TBA00014"}});
    b.Unit().SetRegisters(86, {0});
    ASSERT_TRUE(b.Poll());
    // configuration 1 relabels; TBA reads bit 0 only, so 3 is configuration 1 as well
    b.SetAndPoll(86, {3});
    EXPECT_EQ(b.panel->GPI_ConfigComboBox->currentIndex(), 1);
    EXPECT_EQ(b.panel->GPI_Current_Config, 1);
    EXPECT_EQ(b.panel->GPI_PinDescLabels[8]->text(), "Not Used");
    // HNA: configuration 3 lies beyond "0", "1", "2"
    SyaBench h({{.serial = "HNA00015"}});
    h.Unit().SetRegisters(86, {3});
    ASSERT_TRUE(h.Poll());
    // HNA's list has no item for 3, so it shows -1. GPI_Current_Config still records 3.
    EXPECT_EQ(h.panel->GPI_ConfigComboBox->currentIndex(), -1);
    EXPECT_EQ(h.panel->GPI_Current_Config, 3);
    // The marker survives the next poll because the configuration has not changed, so labels are
    // rewritten only on a change.
    h.panel->GPI_PinDescLabels[9]->setText("marker");
    h.Poll();
    EXPECT_EQ(h.panel->GPI_PinDescLabels[9]->text(), "marker");  // not relabelled on the next poll
}

}  // namespace
}  // namespace vantrel::test

namespace vantrel::test {
namespace {

// --- readable and accessible ---

// Per-window controls whose column caption stands far above them carry their own accessible name.
TEST(SyaPanel, PerWindowControlsHaveAccessibleNames) {
    SyaBench b({{.serial = "HNA00015"}});
    ASSERT_TRUE(b.Poll());
    // Returns an empty string when the widget has no accessible interface, so a missing name fails
    // the checks below.
    auto name = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a ? a->text(QAccessible::Name) : QString();
    };
    // Names use the 1-based window number: index 4 is "Window 5".
    EXPECT_EQ(name(b.panel->UMDs_TextEdit[4]), "Window 5 UMD text");
    EXPECT_EQ(name(b.Find<QSpinBox>(At("UMDs_TSL_Address_SpinBox", 15))), "Window 16 TSL address");
    EXPECT_EQ(name(b.Find<QCheckBox>(At("UMDs_EnableCheckBox", 0))), "Window 1 UMD enable");
    EXPECT_EQ(name(b.Find<QCheckBox>(At("Graticules_CC_CheckBox", 2))), "Window 3 centre cross on");
    EXPECT_EQ(name(b.Radios(At("AudioMeters_Right_Enable_RadioButtons", 1))[2]), "Window 2 2 pairs on the right");
    // The layout editor's combo box carries its name directly as accessibleName.
    EXPECT_EQ(b.panel->LayoutEditor->Layouts_Aspects_SDInAspect_ComboBox[3]->accessibleName(),
              "Window 4 Aspects SD In Aspect");
    // every UMD text and TSL address of every window has one
    for (int n = 0; n < 16; ++n) {
        EXPECT_FALSE(name(b.panel->UMDs_TextEdit[size_t(n)]).isEmpty()) << n;
        EXPECT_FALSE(name(b.Find<QSpinBox>(At("UMDs_TSL_Address_SpinBox", n))).isEmpty()) << n;
    }
}

// Texts whole: the editor's column captions fit their labels (the two "Aspects" captions used to read
// "D In Aspe"), and the A.M. tab has headings over its per-window buttons.
TEST(SyaPanel, CaptionsFitAndTheMeterColumnsHaveHeadings) {
    SyaBench b({{.serial = "SYA20001"}});
    ASSERT_TRUE(b.Poll());
    int captions = 0;
    // Every label in the editor whose object name ends with "Caption" must fit its text within its
    // own width. 22 such captions are expected.
    for (QLabel* l : b.panel->LayoutEditor->findChildren<QLabel*>()) {
        if (!l->objectName().endsWith("Caption")) continue;
        ++captions;
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->objectName().toStdString();
    }
    EXPECT_EQ(captions, 22);
    // the captions beside the preview ("Default SD Output Aspect" used to lose its first letters)
    for (const char* side : {"Layouts_ShowInputAspectLabel", "Layouts_DefaultSDOutAspectLabel", "Layouts_DefaultGapLabel"}) {
        QLabel* l = b.Find<QLabel>(side);
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << side;
    }
    EXPECT_EQ(b.Find<QLabel>("Layouts_Aspects_HDInAspect_ComboBoxCaption")->text(), "HD In Aspect");
    EXPECT_EQ(b.Find<QLabel>("AudioMeters_LeftColumnCaption")->text(), "Left Pairs");
    EXPECT_EQ(b.Find<QLabel>("AudioMeters_RightColumnCaption")->text(), "Right Pairs");
    // The pair numbers 0 to 4 head window 1's left buttons and are all visible on the six-window
    // model.
    for (int k = 0; k < 5; ++k) {
        QLabel* number = b.Find<QLabel>(At("AudioMeters_LeftPairCaptions", k));
        EXPECT_EQ(number->text(), QString::number(k));
        EXPECT_FALSE(number->isHidden()) << k;  // five pairs a side on the six-window model
        // over its column of buttons
        QRadioButton* button = b.Radios(At("AudioMeters_Left_Enable_RadioButtons", 0))[size_t(k)];
        // Each number is centred within one button width of its button's centre and ends above the
        // button's top.
        EXPECT_LT(std::abs(number->geometry().center().x() - button->geometry().center().x()), button->width());
        EXPECT_LT(number->geometry().bottom(), button->geometry().top());
    }
}

// The Graticules tab scrolls sideways; the window numbers stay at the left edge of its view.
TEST(SyaPanel, GraticuleWindowNumbersStayInViewWhenScrolledSideways) {
    SyaBench b({{.serial = "SYA20001"}});
    ASSERT_TRUE(b.Poll());
    b.panel->MainTabControl->setCurrentIndex(sya::kGraticulesTab);
    QScrollArea* box = b.panel->Graticules_ScrollBox;
    // 300 px is narrower than the tab's columns, so a horizontal scroll range appears.
    box->resize(300, box->height());  // narrower than its columns
    QApplication::processEvents();
    QScrollBar* h = box->horizontalScrollBar();
    ASSERT_GT(h->maximum(), 0);
    h->setValue(h->maximum());
    QApplication::processEvents();
    for (int n = 0; n < 6; ++n) {
        QLabel* number = b.Find<QLabel>(At("Graticules_WindowLabels", n));
        // Each label's left edge is mapped into viewport coordinates. Scrolled fully right, it
        // must still lie between 0 and 7 px.
        const QPoint left = number->mapTo(box->viewport(), QPoint(0, 0));
        EXPECT_GE(left.x(), 0) << n;
        EXPECT_LT(left.x(), 8) << n;
        EXPECT_EQ(number->text(), QString::number(n + 1));
    }
    h->setValue(0);
    // Scrolled back to the start, window 1's number sits exactly at the viewport's left edge.
    EXPECT_EQ(b.Find<QLabel>(At("Graticules_WindowLabels", 0))->mapTo(box->viewport(), QPoint(0, 0)).x(), 0);
}

}  // namespace
}  // namespace vantrel::test

namespace vantrel::test {
namespace {

// The Layouts tab's lists with unwritten edits in the editor: the question comes first, No puts the
// lists back without reading, Yes reads the layout chosen.
TEST(SyaPanel, TheLayoutListsAskBeforeDroppingUnwrittenEdits) {
    SyaBench b({{.serial = "SYA20001"}});
    ASSERT_TRUE(b.Poll());
    TSYA_LayoutEditor& editor = *b.panel->LayoutEditor;
    // The first poll read mode 3, 6 windows and layout 0 into the editor.
    ASSERT_TRUE(editor.LastRead().Is(3, 6, 0));
    editor.Layouts_DefaultButton->click();  // the factory layout in the editor, not written
    ASSERT_TRUE(editor.Edited());
    // The queued answers serve the next dialogs, one answer each.
    b.host.dialogs.answers = {DialogButton::No};
    // Choosing layout 4 with unwritten edits asks once. No returns the list to layout 0, reads
    // nothing and keeps the edits.
    b.panel->Layouts_LayoutsComboBox->setCurrentIndex(4);
    ASSERT_EQ(b.host.dialogs.shown.size(), 1u);
    EXPECT_EQ(b.panel->Layouts_LayoutsComboBox->currentIndex(), 0);
    EXPECT_TRUE(editor.LastRead().Is(3, 6, 0));
    EXPECT_TRUE(editor.Edited());
    // A refresh also leaves the unwritten edits in the editor.
    b.Poll();  // the refresh leaves the edits alone
    EXPECT_TRUE(editor.Edited());
    b.host.dialogs.answers = {DialogButton::Yes};
    // A mode change asks again. Yes reads mode 1 with the current windows and layout, which drops
    // the edits.
    b.panel->Layouts_ModeComboBox->setCurrentIndex(1);
    EXPECT_EQ(b.host.dialogs.shown.size(), 2u);
    EXPECT_TRUE(editor.LastRead().Is(1, 6, 0));
    EXPECT_FALSE(editor.Edited());
}

}  // namespace
}  // namespace vantrel::test
