// The panel framework against a unit on the bench: refresh from the register field table, the write
// procedure and its guards, free-text fields, the custom-name edit, the frame's accessibility.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSet>
#include <QTabBar>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QSlider>
#include <QFocusEvent>
#include <QTest>

#include "panel_fixture.h"
#include "panels/common/ui_ids.h"

namespace vantrel::testing_support {
namespace {

void Focus(QWidget* w, QEvent::Type type) {
    QFocusEvent e(type, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(PanelTest, RefreshSetsEveryKindOfControlThroughItsCodec) {
    ASSERT_TRUE(panel->Update(0));
    EXPECT_EQ(panel->Colour->currentIndex(), 24);  // code 31
    EXPECT_FALSE(panel->Enable->isChecked());
    EXPECT_TRUE(panel->Source[2]->isChecked());  // 3 is shown as the last button
    EXPECT_DOUBLE_EQ(panel->Yellow->Value(), 12.5);
    EXPECT_EQ(panel->Yellow->Text(), FormatNumber(12.5, 1));
    EXPECT_DOUBLE_EQ(panel->Motion->Value(), 0);  // byte 39 bits 0-1 and byte 40 are 0
    EXPECT_EQ(panel->CycleTime->value(), 10);
    EXPECT_EQ(panel->OnlyB->currentIndex(), 0);  // a variant-B row is left alone for variant A
    EXPECT_TRUE(panel->MainTabControl->isVisible() || !panel->MainTabControl->isHidden());
    EXPECT_TRUE(panel->MainTabControl->isEnabled());

    panel->variant = kVarB;
    panel->Update(0);
    EXPECT_EQ(panel->OnlyB->currentIndex(), 2);

    // Colour codes 1 to 7 show as "None"; a refresh never writes.
    Dev().SetRegister(70, 5);
    Poll();
    const uint64_t transfers = Transfers();
    panel->Update(0);
    EXPECT_EQ(panel->Colour->currentIndex(), 0);
    EXPECT_EQ(Transfers(), transfers);
}

TEST_F(PanelTest, ChangeWritesFieldKeepingBitsAndStoresMirror) {
    panel->Update(0);
    panel->Enable->setChecked(true);  // keeps bits 1-5 of byte 80
    EXPECT_EQ(Dev().Register(80), 0x3F);
    EXPECT_EQ(session->rx_reg[80], 0x3F);

    panel->Colour->setCurrentIndex(1);  // "Black (Transparent 50%)" = code 8
    EXPECT_EQ(Dev().Register(70), 8);
    EXPECT_EQ(session->rx_reg[70], 8);

    panel->Source[1]->click();
    EXPECT_EQ(Dev().Register(49), 1);

    // The mirror already holds the value: nothing is written.
    const uint64_t transfers = Transfers();
    panel->FieldChange(panel->FieldRow("T_Colour_ComboBox"));
    EXPECT_EQ(Transfers(), transfers);
}

TEST_F(PanelTest, TenBitFieldGoesOutInOneTransferKeepingByte39High) {
    panel->Update(0);
    const uint64_t opens = Dev().Stats().opens;
    QTest::keyClicks(panel->Motion->Edit(), "1023");
    EXPECT_EQ(Dev().Stats().opens, opens);  // nothing while typing
    QTest::keyClick(panel->Motion->Edit(), Qt::Key_Return);
    EXPECT_EQ(Dev().Stats().opens, opens + 1);  // one transfer for both bytes
    EXPECT_EQ(Dev().Register(39), 0xAB);
    EXPECT_EQ(Dev().Register(40), 0xFF);
}

TEST_F(PanelTest, HalfUnitBarWritesTruncatedAndShowsWhatTheUnitHolds) {
    panel->Update(0);
    panel->Yellow->SetText(FormatNumber(12.34, 2));
    QTest::keyClick(panel->Yellow->Edit(), Qt::Key_Return);
    EXPECT_EQ(Dev().Register(101), 24);
    EXPECT_DOUBLE_EQ(panel->Yellow->Value(), 12);
    EXPECT_EQ(panel->Yellow->Text(), FormatNumber(12, 1));
}

TEST_F(PanelTest, NumericControlsTellRangeUnitAndStepFromTheirRow) {
    EXPECT_EQ(panel->Yellow->Step(), 0.5);  // stored in half units
    EXPECT_EQ(panel->Yellow->toolTip(), QString("%1 to %2 -dBFS, in steps of %3")
                                            .arg(FormatNumber(0, 1), FormatNumber(100, 1), FormatNumber(0.5, 1)));
    EXPECT_EQ(panel->Motion->toolTip(), "0 to 1023");
    EXPECT_EQ(panel->CycleTime->toolTip(), "1 to 256 seconds");
}

// A typed value the unit cannot hold: what the register holds, what the bar shows and the status note.
struct TypedCase {
    const char* what;
    bool half;  // the half-unit bar, else the ten-bit bar
    QString typed;
    double held;
    const char* note;  // empty: no note; otherwise the value held as the bar shows it follows
};

TEST_F(PanelTest, TypedValueThatIsClampedOrSnappedShowsWhatIsStoredAndSaysSoOnce) {
    const TypedCase cases[] = {
        {"above the range", false, "5000", 1023, "5000"},
        {"below the range", false, "-4", 0, "-4"},
        {"in range", false, "250", 250, ""},
        {"between half steps", true, FormatNumber(12.34, 2), 12, "12.34"},
        {"on a half step", true, FormatNumber(12.5, 1), 12.5, ""},
        {"beyond and between", true, FormatNumber(250.25, 2), 100, "250.25"},
    };
    panel->Update(0);
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.what);
        host.statuses.clear();
        TComboTrackBar* bar = c.half ? panel->Yellow : panel->Motion;
        bar->Edit()->selectAll();
        QTest::keyClicks(bar->Edit(), c.typed);
        QTest::keyClick(bar->Edit(), Qt::Key_Return);
        EXPECT_DOUBLE_EQ(bar->Value(), c.held);
        EXPECT_EQ(bar->Text(), FormatNumber(c.held, c.half ? 1 : 0));
        if (c.half) {
            EXPECT_EQ(Dev().Register(101), uint8_t(c.held * 2));
        } else {
            EXPECT_EQ(((Dev().Register(39) & 3) << 8) | Dev().Register(40), int(c.held));
        }
        if (*c.note) {
            EXPECT_EQ(host.statuses, QStringList{QString("%1 is out of range, %2 was set").arg(c.note, bar->Text())});
        } else {
            EXPECT_TRUE(host.statuses.isEmpty());
        }
    }
}

TEST_F(PanelTest, HalfUnitDropDownMovesOneStoredStepPerArrowKey) {
    panel->Update(0);  // 12.5 held
    panel->Yellow->DropDown();
    auto* slider = panel->Yellow->findChild<QSlider*>("TrackBar");
    ASSERT_NE(slider, nullptr);
    for (int press = 1; press <= 10; ++press) {
        QTest::keyClick(slider, Qt::Key_Right);
        EXPECT_DOUBLE_EQ(panel->Yellow->Value(), 12.5 + press * 0.5) << press;
        EXPECT_EQ(Dev().Register(101), 25 + press) << press;
    }
    for (int press = 1; press <= 3; ++press) QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(Dev().Register(101), 32);
    EXPECT_TRUE(host.statuses.isEmpty());  // a step of the bar is never an adjustment
}

TEST_F(PanelTest, SpinBoxWritesOnceOnEnter) {
    panel->Update(0);
    const uint64_t transfers = Transfers();
    panel->CycleTime->selectAll();
    QTest::keyClicks(panel->CycleTime, "250");
    EXPECT_EQ(Transfers(), transfers);  // not 2, not 25
    QTest::keyClick(panel->CycleTime, Qt::Key_Return);
    EXPECT_EQ(Dev().Register(93), 249);
    EXPECT_EQ(Transfers(), transfers + 1);
}

TEST_F(PanelTest, WholeByteCompareWritesWhenOtherBitsDiffer) {
    Dev().SetRegister(47, 0x81);  // set elsewhere: bit 7 is not the check box's
    Poll();
    panel->Update(0);
    ASSERT_TRUE(panel->AutoSave->isChecked());
    panel->FieldChange(panel->FieldRow("T_AutoSave_CheckBox"));
    EXPECT_EQ(Dev().Register(47), 0x01);  // written whole although bit 0 was already set
}

TEST_F(PanelTest, GuardsStopEveryWrite) {
    panel->Update(0);
    const uint64_t transfers = Transfers();
    const uint64_t pauses = acker->Pauses();

    panel->dev_loading = true;  // the panel is setting its own controls
    panel->Colour->setCurrentIndex(3);
    panel->dev_loading = false;
    session->Busy().Enter(Activity::Holding);  // another operation holds the unit
    panel->Colour->setCurrentIndex(4);
    panel->Enable->setChecked(true);
    session->Busy().Leave(Activity::Holding);
    EXPECT_EQ(Transfers(), transfers);
    EXPECT_EQ(acker->Pauses(), pauses);  // the worker was not even paused
    EXPECT_EQ(session->rx_reg[70], 0x1F);

    // No unit listed: the worker is paused and given back, nothing is written.
    session->NumDevices = 0;
    panel->Colour->setCurrentIndex(5);
    EXPECT_EQ(Transfers(), transfers);
    EXPECT_EQ(acker->Pauses(), pauses + 1);
    EXPECT_FALSE(session->Flags.Pause_Req);
    EXPECT_FALSE(session->Busy().UnitHeld());
}

TEST_F(PanelTest, DriverErrorInsideWriteIsShownAndTheLinkGivenBack) {
    panel->Update(0);
    usb.reset();  // a second link on a driver without FT_Write
    acker.reset();
    usb = std::make_unique<TUSB>(status, clock, *session, emu::InProcessLibrary(bench, {"FT_Write"}));
    ASSERT_TRUE(usb->USB_Find_Devices(false, scan));
    session->NumDevices = scan.count;
    session->DevInfo[0] = scan.units[0];
    session->rx_reg = {};
    acker = std::make_unique<PauseAcker>(*session);
    auto* other = new FixturePanel(owner.get(), {*session, *usb}, devices, host);
    other->Colour->setCurrentIndex(2);
    ASSERT_EQ(host.dialogs.shown.size(), 1u);
    EXPECT_EQ(host.dialogs.shown[0].text, "USB LIBRARY ERROR (Write)");
    EXPECT_EQ(host.dialogs.shown[0].kind, DialogKind::Error);
    EXPECT_FALSE(session->Flags.Pause_Req);
    EXPECT_FALSE(session->Busy().LinkTaken());
    EXPECT_FALSE(session->Busy().UnitHeld());
}

TEST_F(PanelTest, TextFieldWritesOnEnterAndIsNotRefreshedWhileEdited) {
    panel->Update(0);
    Focus(panel->Umd, QEvent::FocusIn);
    EXPECT_TRUE(panel->TextFieldInUse(panel->Umd));
    QTest::keyClicks(panel->Umd, "CAM 9");
    panel->Update(0);  // a poll meanwhile
    EXPECT_EQ(panel->Umd->text(), "CAM 9");
    QTest::keyClick(panel->Umd, Qt::Key_Return);
    const std::vector<uint8_t> stored = Dev().Registers(192, 16);
    EXPECT_EQ(std::string(stored.begin(), stored.begin() + 5), "CAM 9");
    for (int i = 5; i < 16; ++i) EXPECT_EQ(stored[i], 0) << i;
    Focus(panel->Umd, QEvent::FocusOut);
    EXPECT_FALSE(panel->TextFieldInUse(panel->Umd));
    Dev().SetRegisters(192, {'P', 'G', 'M', 0});
    Poll();
    panel->Update(0);
    EXPECT_EQ(panel->Umd->text(), "PGM");
}

TEST_F(PanelTest, CustomNameEditStoresSeventeenBytesOnLeaving) {
    panel->Update(0);
    EXPECT_EQ(panel->Status_CustomNameEdit->text(), "Studio A");
    Focus(panel->Status_CustomNameEdit, QEvent::FocusIn);
    EXPECT_TRUE(panel->using_Status_CustomNameEdit);
    panel->Status_CustomNameEdit->setText("0123456789ABCDEF");
    panel->Update(0);  // polling leaves the edit alone
    EXPECT_EQ(panel->Status_CustomNameEdit->text(), "0123456789ABCDEF");
    Focus(panel->Status_CustomNameEdit, QEvent::FocusOut);
    EXPECT_FALSE(panel->using_Status_CustomNameEdit);
    const std::vector<uint8_t> area = Dev().UserArea();
    EXPECT_EQ(std::string(area.begin(), area.begin() + 16), "0123456789ABCDEF");
    EXPECT_EQ(area[16], 0);  // the terminator is stored too
    EXPECT_EQ(std::string(session->DevInfo[0].CustomName), "0123456789ABCDEF");
    EXPECT_TRUE(session->Scanned().custom_name_written);

    // An emptied edit stores 17 zero bytes.
    panel->Status_CustomNameEdit->clear();
    QTest::keyClick(panel->Status_CustomNameEdit, Qt::Key_Return);
    const std::vector<uint8_t> cleared = Dev().UserArea();
    for (int i = 0; i < 17; ++i) EXPECT_EQ(cleared[i], 0) << i;
    EXPECT_EQ(Dev().CustomName(), "");
}

// What a byte-text edit keeps of typed or pasted text, and the bytes the unit then holds.
enum class Entry { Typed, Composed, Pasted, MenuPasted, MiddleClicked };

struct ByteTextCase {
    const char* what;
    Entry entry;
    QString input;
    QString kept;
};

const ByteTextCase kByteTextCases[] = {
    {"ascii", Entry::Typed, "CAM 9", "CAM 9"},
    {"latin-1", Entry::Typed, QString::fromUtf8("é Studio ÿ"), QString::fromUtf8("é Studio ÿ")},
    {"greek", Entry::Typed, QString::fromUtf8("Ωé Studio"), QString::fromUtf8("é Studio")},
    {"over-long", Entry::Typed, "0123456789ABCDEFGH", "0123456789ABCDEF"},
    {"greek composed", Entry::Composed, QString::fromUtf8("Ωé"), QString::fromUtf8("é")},
    {"emoji composed", Entry::Composed, QString::fromUtf8("A😀B"), "AB"},
    {"pasted latin-1", Entry::Pasted, QString::fromUtf8("Ωé Studio"), QString::fromUtf8("é Studio")},
    {"pasted emoji", Entry::Pasted, QString::fromUtf8("A😀B"), "AB"},
    // Foreign characters are dropped before the length limit cuts, so nothing that fits is lost.
    {"pasted foreign then fitting", Entry::Pasted, QString(18, QChar(0x03A9)) + "Studio", "Studio"},
    {"pasted control characters", Entry::Pasted, "Cam\t1\n", "Cam1"},
    {"pasted over-long", Entry::Pasted, "0123456789ABCDEFGH", "0123456789ABCDEF"},
    {"menu pasted foreign then fitting", Entry::MenuPasted, QString(18, QChar(0x03A9)) + "Studio", "Studio"},
    {"menu pasted over-long", Entry::MenuPasted, "0123456789ABCDEFGH", "0123456789ABCDEF"},
    // Only where the desktop has a selection clipboard (X11); elsewhere the middle button pastes nothing.
    {"middle-clicked foreign then fitting", Entry::MiddleClicked, QString(18, QChar(0x03A9)) + "Studio",
     "Studio"},
};

bool Applies(const ByteTextCase& c) {
    return c.entry != Entry::MiddleClicked || QGuiApplication::clipboard()->supportsSelection();
}

std::vector<uint8_t> Latin1Bytes(const QString& s, size_t n) {
    std::vector<uint8_t> bytes(n, 0);
    for (qsizetype i = 0; i < s.size() && size_t(i) < n; ++i) bytes[size_t(i)] = uint8_t(s[i].unicode());
    return bytes;
}

void Enter(QLineEdit* edit, const ByteTextCase& c) {
    Focus(edit, QEvent::FocusIn);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    switch (c.entry) {
        case Entry::Typed:
            // One key event per character, carrying the character as a keyboard layout sends it.
            for (QChar ch : c.input) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QCoreApplication::sendEvent(edit, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QCoreApplication::sendEvent(edit, &release);
            }
            break;
        case Entry::Composed: {
            QInputMethodEvent commit;
            commit.setCommitString(c.input);
            QCoreApplication::sendEvent(edit, &commit);
            break;
        }
        case Entry::Pasted:
            QGuiApplication::clipboard()->setText(c.input);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            break;
        case Entry::MenuPasted: {
            QGuiApplication::clipboard()->setText(c.input);
            QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
            QCoreApplication::sendEvent(edit, &open);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "the edit's context menu did not open";
                return;
            }
            QAction* paste = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->text().startsWith(QLatin1String("&Paste"))) paste = action;
            }
            if (!paste) ADD_FAILURE() << "the context menu has no Paste";
            if (paste) paste->trigger();
            menu->close();
            break;
        }
        case Entry::MiddleClicked:
            QGuiApplication::clipboard()->setText(c.input, QClipboard::Selection);
            QTest::mouseClick(edit, Qt::MiddleButton, Qt::NoModifier, QPoint(2, 2));
            break;
    }
}

TEST_F(PanelTest, ByteTextEditsKeepAndStoreOnlyWhatTheUnitHolds) {
    // The run on an X server sets this, so that its middle-button rows cannot pass by not running.
    if (qEnvironmentVariableIsSet("VANTREL_EXPECT_SELECTION")) {
        ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    }
    panel->Update(0);
    for (const ByteTextCase& c : kByteTextCases) {
        if (!Applies(c)) continue;
        SCOPED_TRACE(c.what);
        // Custom name: 16 characters and the terminator in the bridge's user area.
        Enter(panel->Status_CustomNameEdit, c);
        EXPECT_EQ(panel->Status_CustomNameEdit->text(), c.kept);
        QTest::keyClick(panel->Status_CustomNameEdit, Qt::Key_Return);
        const std::vector<uint8_t> area = Dev().UserArea();
        EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + 17), Latin1Bytes(c.kept, 17));
        Focus(panel->Status_CustomNameEdit, QEvent::FocusOut);
        // The list shows what was stored, and the edit shows it unchanged after a scan.
        EXPECT_EQ(BytesToStr(session->DevInfo[0].CustomName, 16), c.kept);

        // Overlay text: 16 bytes in the register block.
        Enter(panel->Umd, c);
        EXPECT_EQ(panel->Umd->text(), c.kept);
        QTest::keyClick(panel->Umd, Qt::Key_Return);
        EXPECT_EQ(Dev().Registers(192, 16), Latin1Bytes(c.kept, 16));
        Focus(panel->Umd, QEvent::FocusOut);
        Poll();
        panel->Update(0);
        EXPECT_EQ(panel->Umd->text(), c.kept);
    }
}

TEST_F(PanelTest, StoredTextWithUnshowableBytesIsNotRewrittenByLeavingTheEdit) {
    // A unit whose text holds a control character: the edit shows the rest, and passing through the
    // edit without changing it writes nothing.
    Dev().SetRegisters(192, {'P', 0x01, 'G', 'M', 0});
    Poll();
    panel->Update(0);
    EXPECT_EQ(panel->Umd->text(), "PGM");
    const uint64_t transfers = Transfers();
    Focus(panel->Umd, QEvent::FocusIn);
    Focus(panel->Umd, QEvent::FocusOut);
    EXPECT_EQ(Transfers(), transfers);
    EXPECT_EQ(Dev().Register(193), 0x01);

    // Editing it stores what the edit shows.
    Focus(panel->Umd, QEvent::FocusIn);
    QTest::keyClick(panel->Umd, Qt::Key_End);
    QTest::keyClicks(panel->Umd, "2");
    Focus(panel->Umd, QEvent::FocusOut);
    EXPECT_EQ(Dev().Registers(192, 16), Latin1Bytes("PGM2", 16));
}

TEST_F(PanelTest, CustomNameWritesNothingWhileTheLinkIsHeldOrUnchanged) {
    panel->Update(0);
    const uint64_t opens = Dev().Stats().opens;
    panel->Status_CustomNameEditKeyUp(13);  // same name: nothing to store
    session->Busy().Enter(Activity::Holding);
    panel->Status_CustomNameEdit->setText("Other");
    panel->Status_CustomNameEditKeyUp(13);
    session->Busy().Leave(Activity::Holding);
    panel->dev_loading = true;
    panel->Status_CustomNameEditKeyUp(13);
    panel->dev_loading = false;
    panel->Status_CustomNameEditKeyUp(65);  // not Enter
    EXPECT_EQ(Dev().Stats().opens, opens);
    EXPECT_EQ(Dev().CustomName(), "Studio A");
}

TEST_F(PanelTest, FirmwareMismatchDisablesTheFrameButKeepsTheStatusTab) {
    Dev().SetFirmwareVersion({1, 8});
    session->rx_reg[5] = 8;  // the block as a unit with 1.8 reports it
    EXPECT_FALSE(panel->Update(0));
    EXPECT_EQ(panel->Status_FirmwareVersionEdit->text(), "1.8, UPDATE REQUIRED!");
    EXPECT_EQ(panel->FirmwareColour(), kFirmwareUpdateColour);
    EXPECT_EQ(panel->Status_FirmwareVersionEdit->palette().color(QPalette::Text).rgba(),
              kFirmwareUpdateColour);
    EXPECT_FALSE(panel->MainTabControl->isEnabled());
    EXPECT_FALSE(panel->MainTabControl->isHidden());
    EXPECT_EQ(panel->MainTabControl->currentIndex(), 0);
    EXPECT_TRUE(panel->dev_init);

    session->rx_reg[5] = 7;
    EXPECT_TRUE(panel->Update(0));
    EXPECT_EQ(panel->Status_FirmwareVersionEdit->text(), "1.7");
    EXPECT_EQ(panel->Status_FirmwareVersionEdit->palette().color(QPalette::Text).rgba(), kFirmwareOkColour);
    EXPECT_TRUE(panel->MainTabControl->isEnabled());

    panel->Panel_Off();
    EXPECT_TRUE(panel->MainTabControl->isHidden());
    EXPECT_TRUE(panel->Frame->isHidden());
    EXPECT_TRUE(panel->Status_FirmwareVersionEdit->text().isEmpty());
}

TEST_F(PanelTest, CaptionsAreBuddiesSoControlsAreAnnouncedByThem) {
    for (int i = 0; i < 9; ++i) {
        auto* label = panel->MainTabControl->findChild<QLabel*>(QString("Test_Labels[%1]").arg(i));
        ASSERT_NE(label, nullptr) << i;
        ASSERT_NE(label->buddy(), nullptr) << i;
        EXPECT_EQ(label->buddy()->parentWidget(), label->parentWidget());
    }
    // A list is labelled by its caption (the name a screen reader announces with the list's value).
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(panel->Colour);
    ASSERT_NE(a, nullptr);
    QStringList labels;
    for (const auto& [other, relation] : a->relations(QAccessible::Label))
        labels << other->text(QAccessible::Name);
    EXPECT_EQ(labels, QStringList{"Text Foreground Colour"});
    QAccessibleInterface* name = QAccessible::queryAccessibleInterface(panel->Status_CustomNameEdit);
    EXPECT_EQ(name->text(QAccessible::Name), "Custom Name");
}

TEST_F(PanelTest, UiIdsGiveEveryWidgetItsNameAsDescription) {
    qputenv("VANTREL_UI_IDS", "1");
    ApplyUiIds(owner.get());
    qunsetenv("VANTREL_UI_IDS");
    EXPECT_EQ(panel->Colour->accessibleDescription(), "T_Colour_ComboBox");
    EXPECT_EQ(panel->Source[1]->accessibleDescription(), "T_Source_RadioButtons[1]");
    EXPECT_EQ(panel->MainTabControl->accessibleDescription(), "MainTabControl");
    EXPECT_EQ(panel->Frame->accessibleDescription(), "TTest_Panel");
}

// A panel laid out from tab definitions: a tab shown only for variant B between two always shown.
constexpr std::string_view kOutputItems[] = {"a", "b", "c", "d"};
constexpr RowDef kStatusRows[] = {
    {.caption = "Custom Name", .kind = Kind::Edit, .control = "Status_CustomNameEdit", .max_length = 16},
    {.caption = "Firmware Version", .kind = Kind::ReadOnlyEdit, .control = "Status_FirmwareVersionEdit"},
};
constexpr RowDef kOnlyBRows[] = {
    {.caption = "Output", .kind = Kind::ComboBox, .control = "B_Output_ComboBox", .items = kOutputItems},
};
constexpr RowDef kSetupRows[] = {
    {.caption = "Auto Save Settings Enable", .kind = Kind::CheckBox, .control = "S_AutoSave_CheckBox"},
};
constexpr TabDef kTabs[] = {
    {"Status_TabItem", "Status", "Status_Labels", kStatusRows},
    {"B_TabItem", "Only B", "B_Labels", kOnlyBRows, kVarB},
    {"S_TabItem", "Setup", "S_Labels", kSetupRows},
};
const RegisterField kTabRows[] = {
    {55, 1, 0x03, codec::Direct, 0x00, "B_Output_ComboBox", kVarB},
    {47, 1, 0x01, codec::Direct, 0x00, "S_AutoSave_CheckBox"},
};

class TabsPanel : public TPanelBase {
  public:
    TabsPanel(QWidget* owner, PanelUnits units, QComboBox* devices, PanelHost& host)
        : TPanelBase(owner, units, devices, host, "TTabs_Panel", VariantTaking::AtOnce) {
        BuildTabs(kTabs);
        DeclareFields(kTabRows);
    }
    bool Update(uint32_t variant) { return RefreshPanel(0, {variant, variant, &FIRMWARE_TABLE[4]}); }
};

// Every widget an accessibility client finds below `root` through children that are not invisible.
void CollectReachable(QAccessibleInterface* root, QSet<QObject*>& reached) {
    if (!root || root->state().invisible) return;
    if (root->object()) reached.insert(root->object());
    for (int i = 0; i < root->childCount(); ++i) CollectReachable(root->child(i), reached);
}

TEST_F(PanelTest, TabHiddenForTheVariantIsReachedNeitherByKeysNorByAccessibility) {
    auto* tabs_panel = new TabsPanel(owner.get(), {*session, *usb}, devices, host);
    QTabWidget* tabs = tabs_panel->MainTabControl;
    owner->show();
    ASSERT_TRUE(tabs_panel->Update(kVarB));
    auto* output = tabs->findChild<QComboBox*>("B_Output_ComboBox");
    EXPECT_EQ(output->currentIndex(), 2);
    tabs->setCurrentIndex(1);
    ASSERT_EQ(tabs->currentIndex(), 1);

    // Another unit, of variant A: the tab goes, and the control that shows the other unit's value with it.
    ASSERT_TRUE(tabs_panel->Update(kVarA));
    EXPECT_FALSE(tabs->isTabVisible(1));
    EXPECT_NE(tabs->currentIndex(), 1);

    // Keyboard: Ctrl+Tab both ways and the tab bar's arrows pass over it.
    tabs->setCurrentIndex(0);
    QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 2);
    QTest::keyClick(tabs, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
    QTabBar* bar = tabs->tabBar();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(tabs->currentIndex(), 2);
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(tabs->currentIndex(), 0);

    // Accessibility: pressing the tab's button selects nothing hidden; the page's controls are not found.
    QAccessibleInterface* bar_iface = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(bar_iface, nullptr);
    for (int i = 0; i < bar_iface->childCount(); ++i) {
        QAccessibleInterface* button = bar_iface->child(i);
        if (!button || !button->actionInterface() || button->text(QAccessible::Name) != "Only B") continue;
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_NE(tabs->currentIndex(), 1);
    tabs->setCurrentIndex(1);  // any other way of selecting it
    EXPECT_EQ(tabs->currentIndex(), 0);
    QSet<QObject*> reached;
    CollectReachable(QAccessible::queryAccessibleInterface(tabs), reached);
    EXPECT_FALSE(reached.contains(output));
    EXPECT_TRUE(reached.contains(tabs_panel->Status_CustomNameEdit));

    // Back to a variant-B unit: the tab returns, refreshed from that unit.
    Dev().SetRegister(55, 1);
    Poll();
    ASSERT_TRUE(tabs_panel->Update(kVarB));
    EXPECT_TRUE(tabs->isTabVisible(1));
    EXPECT_TRUE(tabs->isTabEnabled(1));
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(output->currentIndex(), 1);
}

TEST_F(PanelTest, UnknownControlInTheTableIsAProgrammingError) {
    const RegisterField bad[] = {{1, 1, 1, codec::Direct, 0, "No_Such_ComboBox"}};
    EXPECT_THROW(panel->DeclareFields(bad), std::logic_error);
}

}  // namespace
}  // namespace vantrel::testing_support
