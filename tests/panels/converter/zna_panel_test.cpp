// The converter panel against units on the bench: what each variant shows, how the register block
// reaches the controls, and exactly which register writes the user's changes produce.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <optional>
#include <set>

#include "panels/common/design_geometry.h"
#include "panels/converter/zna_layout.h"
#include "panels/converter/zna_registers.h"
#include "zna_bench_fixture.h"

namespace vantrel::test {
namespace {

using Bytes = std::vector<uint8_t>;

emu::DeviceConfig Unit(const char* serial) {
    return emu::DeviceConfig{.serial = serial};
}

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The widgets of a row of the layout, left to right (radio arrays and button rows are several).
std::vector<QWidget*> RowControls(ZnaBench& b, const zna::RowDef& row) {
    std::vector<QWidget*> out;
    if (row.kind == zna::Kind::RadioButtons) {
        for (QRadioButton* r : b.Radios(Q(row.control))) out.push_back(r);
    } else if (row.kind == zna::Kind::Buttons) {
        for (std::string_view n : row.button_names) out.push_back(b.Find<QWidget>(Q(n)));
    } else if (row.kind != zna::Kind::Note) {
        out.push_back(b.Find<QWidget>(Q(row.control)));
    }
    return out;
}

QLabel* RowLabel(ZnaBench& b, int tab, int row) {
    return b.Find<QLabel>(QString("%1[%2]").arg(Q(zna::kTabs[tab].labels)).arg(row));
}

// The control's value as the user sees it: item, checked button, check state or bar value.
double Shown(ZnaBench& b, const QString& name) {
    if (auto* c = b.panel->MainTabControl->findChild<QComboBox*>(name)) return c->currentIndex();
    if (auto* c = b.panel->MainTabControl->findChild<QCheckBox*>(name)) return c->isChecked() ? 1 : 0;
    if (auto* c = b.panel->MainTabControl->findChild<TComboTrackBar*>(name)) {
        EXPECT_EQ(c->Text(), FormatNumber(c->Value(), c->DecimalDigits())) << name.toStdString();
        return c->Value();
    }
    const std::vector<QRadioButton*> radios = b.Radios(name);
    if (radios.empty()) ADD_FAILURE() << "no control " << name.toStdString();
    int checked = -1;
    for (size_t i = 0; i < radios.size(); ++i) {
        if (radios[i]->isChecked()) {
            EXPECT_EQ(checked, -1) << name.toStdString() << ": two buttons checked";
            checked = static_cast<int>(i);
        }
    }
    return checked;
}

// What the user does to set the control to `value`: pick the item, check the button or the box, or
// type the number into the bar and press Enter.
void Act(ZnaBench& b, const QString& name, double value) {
    if (auto* c = b.panel->MainTabControl->findChild<QComboBox*>(name)) {
        ASSERT_NE(c->currentIndex(), int(value)) << name.toStdString() << " already shows the value";
        c->setCurrentIndex(int(value));
    } else if (auto* c = b.panel->MainTabControl->findChild<QCheckBox*>(name)) {
        ASSERT_NE(c->isChecked(), value != 0) << name.toStdString();
        c->setChecked(value != 0);
    } else if (auto* c = b.panel->MainTabControl->findChild<TComboTrackBar*>(name)) {
        // one more digit than a decimal bar keeps, to see the truncation
        c->Edit()->setText(FormatNumber(value, c->DecimalDigits() ? 2 : 0));
        QTest::keyClick(c->Edit(), Qt::Key_Return);
    } else {
        const std::vector<QRadioButton*> radios = b.Radios(name);
        ASSERT_LT(size_t(value), radios.size()) << name.toStdString();
        ASSERT_FALSE(radios[size_t(value)]->isChecked()) << name.toStdString();
        radios[size_t(value)]->click();
    }
}

// ---------------------------------------------------------------------------------------------------
// Variants: tabs, rows, captions, the Control tab's stacking and the keyboard order

struct VariantCase {
    const char* serial;
    std::array<bool, 8> tabs;
    const char* scaling_caption;
    const char* source_caption;  // Control row 3
    const char* ref_caption;     // Control row 4
    std::vector<int> control_rows;
    bool test_pattern_rows;  // Scaling rows 10 to 13
    bool setup_time_rows;    // Setup rows 1 and 2
};

const VariantCase kVariantCases[] = {
    {"RHA10001",
     {1, 1, 1, 1, 0, 0, 0, 1},
     "Scaling",
     "Scaler Source",
     "Scaler Reference",
     {0, 1, 2, 3, 4, 6, 7, 8},
     false,
     true},
    {"ZNA10001",
     {1, 1, 1, 1, 1, 1, 1, 1},
     "TPG/Scaling",
     "Scaler / Test Pattern Source",
     "Scaler / Test Pattern Reference",
     {0, 1, 2, 3, 4, 5, 6, 7},
     true,
     true},
    {"ZNE10001",
     {1, 1, 1, 1, 1, 1, 1, 1},
     "TPG/Scaling",
     "Scaler / Test Pattern Source",
     "Scaler / Test Pattern Reference",
     {0, 1, 2, 3, 4, 5, 6, 7, 8},
     true,
     true},
    // the KJ keeps the captions as built; its Scaling tab is hidden anyway
    {"KJA10001",
     {1, 1, 0, 0, 0, 0, 0, 1},
     "Scaling",
     "Scaler / Test Pattern Source",
     "Scaler / Test Pattern Reference",
     {2, 7, 9},
     false,
     false},
};

// Widgets of `expected` in the order the keyboard focus visits them.
std::vector<QWidget*> FocusOrder(const std::vector<QWidget*>& expected) {
    const std::set<QWidget*> wanted(expected.begin(), expected.end());
    std::vector<QWidget*> order;
    QWidget* w = expected.front();
    for (int steps = 0; steps < 5000 && order.size() < expected.size(); ++steps) {
        if (wanted.count(w)) order.push_back(w);
        w = w->nextInFocusChain();
        if (w == expected.front()) break;
    }
    return order;
}

TEST(ZnaPanelVariants, TabsRowsCaptionsStackingAndTabOrder) {
    for (const VariantCase& c : kVariantCases) {
        SCOPED_TRACE(c.serial);
        ZnaBench b({Unit(c.serial)});
        ASSERT_TRUE(b.Poll());
        QTabWidget* tabs = b.panel->MainTabControl;
        EXPECT_FALSE(tabs->isHidden());
        EXPECT_TRUE(tabs->isEnabled());
        ASSERT_EQ(tabs->count(), 8);
        for (int t = 0; t < 8; ++t) {
            EXPECT_EQ(tabs->widget(t)->objectName(), Q(zna::kTabs[t].name));
            EXPECT_EQ(tabs->isTabVisible(t), c.tabs[t]) << zna::kTabs[t].name;
        }
        EXPECT_EQ(tabs->tabText(zna::kScalingTab), c.scaling_caption);
        EXPECT_EQ(b.panel->Control_Labels[3]->text(), c.source_caption);
        EXPECT_EQ(b.panel->Control_Labels[4]->text(), c.ref_caption);

        // Control tab: the shown rows, caption and controls together
        const zna::TabDef& control = zna::kTabs[zna::kControlTab];
        for (int r = 0; r < 10; ++r) {
            const bool shown = std::count(c.control_rows.begin(), c.control_rows.end(), r) > 0;
            EXPECT_EQ(!RowLabel(b, zna::kControlTab, r)->isHidden(), shown) << "Control row " << r;
            for (QWidget* w : RowControls(b, control.rows[r])) {
                EXPECT_EQ(!w->isHidden(), shown) << w->objectName().toStdString();
            }
        }
        // rows 0 to 2 keep their places; the shown rows follow one every 26 units in their order
        float previous = -1;
        for (size_t k = 0; k < c.control_rows.size(); ++k) {
            const int r = c.control_rows[k];
            const float y = DesignRect(RowLabel(b, zna::kControlTab, r)).y();
            if (r <= 2) {
                EXPECT_EQ(y, RowGeometry::Y(r)) << "Control row " << r;
            }
            if (k > 0) {
                EXPECT_EQ(y - previous, 26) << "Control row " << r;
            }
            for (QWidget* w : RowControls(b, control.rows[r])) {
                EXPECT_EQ(DesignRect(w).y(), y) << w->objectName().toStdString();
            }
            previous = y;
        }
        // keyboard order: the shown rows' controls from the top down
        std::vector<QWidget*> order;
        for (int r : c.control_rows)
            for (QWidget* w : RowControls(b, control.rows[r])) order.push_back(w);
        EXPECT_EQ(FocusOrder(order), order);

        // Scaling tab rows and their keyboard order (the motion detect bar last)
        const zna::TabDef& scaling = zna::kTabs[zna::kScalingTab];
        for (int r = 10; r <= 13; ++r) {
            EXPECT_EQ(!RowLabel(b, zna::kScalingTab, r)->isHidden(), c.test_pattern_rows)
                << "Scaling row " << r;
        }
        if (c.tabs[zna::kScalingTab]) {
            std::vector<QWidget*> scalingOrder;
            for (int r : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 7}) {
                if (r >= 10 && r <= 13 && !c.test_pattern_rows) continue;
                for (QWidget* w : RowControls(b, scaling.rows[r])) scalingOrder.push_back(w);
            }
            EXPECT_EQ(FocusOrder(scalingOrder), scalingOrder);
        }
        for (int r = 1; r <= 2; ++r) {
            EXPECT_EQ(!RowLabel(b, zna::kSetupTab, r)->isHidden(), c.setup_time_rows) << "Setup row " << r;
        }
        EXPECT_FALSE(RowLabel(b, zna::kSetupTab, 0)->isHidden());
    }
}

// The Control tab as the keyboard walks it: from its first shown control, Tab presses move through the
// shown rows' controls top down (the buttons of a radio-button row one after another), on every variant.
TEST(ZnaPanelVariants, ControlTabKeyboardOrderPerVariant) {
    const struct {
        const char* serial;
        std::vector<const char*> stops;
    } cases[] = {
        {"RHA10001",
         {"Control_SO_Source_RadioButtons", "Control_HO_Source_RadioButtons", "Control_HO_Type_ComboBox",
          "Control_DUC_Source_RadioButtons", "Control_DUC_Ref_RadioButtons", "Control_NoSignalBackgroundComboBox",
          "Control_OUT_3G_B_RadioButtons", "Control_Loop_Enable_CheckBox"}},
        {"ZNA10001",
         {"Control_SO_Source_RadioButtons", "Control_HO_Source_RadioButtons", "Control_HO_Type_ComboBox",
          "Control_DUC_Source_RadioButtons", "Control_DUC_Ref_RadioButtons", "Control_Overlay_RadioButtons",
          "Control_NoSignalBackgroundComboBox", "Control_OUT_3G_B_RadioButtons"}},
        {"ZNE10001",
         {"Control_SO_Source_RadioButtons", "Control_HO_Source_RadioButtons", "Control_HO_Type_ComboBox",
          "Control_DUC_Source_RadioButtons", "Control_DUC_Ref_RadioButtons", "Control_Overlay_RadioButtons",
          "Control_NoSignalBackgroundComboBox", "Control_OUT_3G_B_RadioButtons", "Control_Loop_Enable_CheckBox"}},
        {"KJA10001", {"Control_HO_Type_ComboBox", "Control_OUT_3G_B_RadioButtons", "Control_KJA_OUT_ComboBox"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        ZnaBench b({Unit(c.serial)});
        b.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&b.window));
        b.window.activateWindow();
        ASSERT_TRUE(b.Poll());
        b.panel->MainTabControl->setCurrentIndex(zna::kControlTab);
        QApplication::processEvents();
        QWidget* page = b.panel->MainTabControl->widget(zna::kControlTab);
        // the first stop: the checked button of a radio row, or the control itself
        QWidget* first = page->findChild<QWidget*>(c.stops.front());
        if (!first)
            for (QRadioButton* r : b.Radios(c.stops.front()))
                if (r->isChecked()) first = r;
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        std::vector<std::string> visited;
        for (int presses = 0; presses < 60 && visited.size() < c.stops.size(); ++presses) {
            QWidget* w = QApplication::focusWidget();
            ASSERT_NE(w, nullptr);
            // a radio button stands for its row's control
            while (w && w->parentWidget() != page) w = w->parentWidget();
            ASSERT_NE(w, nullptr) << "focus left the Control tab after " << ::testing::PrintToString(visited);
            std::string name = w->objectName().toStdString();
            if (const size_t bracket = name.find('['); bracket != std::string::npos) name.resize(bracket);
            if (visited.empty() || visited.back() != name) visited.push_back(name);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(visited, std::vector<std::string>(c.stops.begin(), c.stops.end()));
    }
}

TEST(ZnaPanelVariants, EveryControlIsBuiltUnderItsNameWithItsItems) {
    ZnaBench b({Unit("ZNA10001")});
    for (int t = 0; t < int(zna::kTabs.size()); ++t) {
        const zna::TabDef& tab = zna::kTabs[t];
        QWidget* page = b.panel->MainTabControl->widget(t);
        EXPECT_EQ(b.panel->MainTabControl->tabText(t), Q(tab.caption));
        for (int r = 0; r < int(tab.rows.size()); ++r) {
            const zna::RowDef& row = tab.rows[r];
            QLabel* label = RowLabel(b, t, r);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), Q(row.caption));
            EXPECT_EQ(label->parentWidget(), page);
            for (QWidget* w : RowControls(b, row)) {
                ASSERT_NE(w, nullptr) << row.caption;
                EXPECT_EQ(w->parentWidget(), page) << w->objectName().toStdString();
            }
            if (row.kind == zna::Kind::ComboBox) {
                auto* combo = b.Find<QComboBox>(Q(row.control));
                ASSERT_EQ(combo->count(), int(row.items.size())) << row.control;
                for (int i = 0; i < combo->count(); ++i) {
                    EXPECT_EQ(combo->itemText(i), Q(row.items[i]));
                }
                EXPECT_EQ(combo->currentIndex(), 0) << row.control;
            }
            if (row.kind == zna::Kind::RadioButtons) {
                const std::vector<QRadioButton*> radios = b.Radios(Q(row.control));
                ASSERT_EQ(radios.size(), row.items.size()) << row.control;
                for (size_t i = 0; i < radios.size(); ++i) {
                    EXPECT_EQ(radios[i]->text(), Q(row.items[i]));
                    EXPECT_EQ(radios[i]->isChecked(), i == 0);
                    EXPECT_EQ(radios[i]->property("groupName").toString(), Q(row.group));
                }
            }
            if (row.kind == zna::Kind::IntBar || row.kind == zna::Kind::DecimalBar) {
                auto* bar = b.Find<TComboTrackBar>(Q(row.control));
                EXPECT_EQ(bar->Min(), row.min) << row.control;
                EXPECT_EQ(bar->Max(), row.max) << row.control;
                EXPECT_EQ(bar->Value(), row.min) << row.control;
                EXPECT_EQ(bar->DecimalDigits(), row.kind == zna::Kind::DecimalBar ? 1 : 0) << row.control;
            }
            if (row.kind == zna::Kind::CheckBox) {
                EXPECT_TRUE(b.Find<QCheckBox>(Q(row.control))->text().isEmpty());
            }
        }
    }
    EXPECT_EQ(b.panel->Text_UMDEdit->maxLength(), 16);
    EXPECT_EQ(b.panel->Status_CustomNameEdit->maxLength(), 16);
    EXPECT_TRUE(b.panel->Status_SI_StatusEdit->isReadOnly());
    EXPECT_EQ(b.panel->Scaling_Labels[14]->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(DesignRect(b.panel->Scaling_Labels[14]).y(), DesignRect(b.panel->Scaling_Labels[5]).y());
}

TEST(ZnaPanelVariants, AnotherVariantRearrangesAndSwitchingOffKeepsTheArrangement) {
    ZnaBench b({Unit("ZNA10001"), Unit("KJA10001")});
    ASSERT_TRUE(b.Poll());
    EXPECT_TRUE(b.panel->MainTabControl->isTabVisible(zna::kGraticulesTab));
    EXPECT_EQ(b.panel->dev_VERSION, 6);
    EXPECT_TRUE(b.panel->dev_TWINE && b.panel->dev_TWINE_V1 && !b.panel->dev_KJ);

    b.devices->setCurrentIndex(1);
    ASSERT_TRUE(b.Poll());
    EXPECT_EQ(b.panel->dev_VERSION, 10);
    EXPECT_TRUE(b.panel->dev_KJ && !b.panel->dev_TWINE);
    EXPECT_FALSE(b.panel->MainTabControl->isTabVisible(zna::kGraticulesTab));
    EXPECT_FALSE(b.panel->MainTabControl->isTabVisible(zna::kScalingTab));
    EXPECT_FALSE(b.Find<QComboBox>("Control_KJA_OUT_ComboBox")->isHidden());

    // the main window switches the panel off (another family selected): hidden, disabled, emptied
    b.panel->MainTabControl->setCurrentIndex(1);
    b.panel->Panel_Off();
    EXPECT_TRUE(b.panel->MainTabControl->isHidden());
    EXPECT_FALSE(b.panel->MainTabControl->isEnabled());
    EXPECT_EQ(b.panel->MainTabControl->currentIndex(), 0);
    EXPECT_TRUE(b.panel->Status_FirmwareVersionEdit->text().isEmpty());
    EXPECT_TRUE(b.panel->Status_SI_StatusEdit->text().isEmpty());
    EXPECT_TRUE(b.panel->dev_init);
    // the same variant again: shown and enabled with the arrangement still in place
    ASSERT_TRUE(b.Poll());
    EXPECT_FALSE(b.panel->MainTabControl->isHidden());
    EXPECT_TRUE(b.panel->MainTabControl->isEnabled());
    EXPECT_FALSE(b.panel->MainTabControl->isTabVisible(zna::kScalingTab));
    EXPECT_FALSE(b.Find<QComboBox>("Control_KJA_OUT_ComboBox")->isHidden());

    b.devices->setCurrentIndex(0);
    ASSERT_TRUE(b.Poll());
    EXPECT_TRUE(b.panel->MainTabControl->isTabVisible(zna::kScalingTab));
    EXPECT_TRUE(b.Find<QComboBox>("Control_KJA_OUT_ComboBox")->isHidden());
    EXPECT_FALSE(b.panel->dev_loading);
    EXPECT_FALSE(b.panel->dev_init);
}

// ---------------------------------------------------------------------------------------------------
// Status: firmware check and input formats

struct FirmwareCase {
    const char* what;
    emu::FirmwareVersion firmware;
    uint8_t unit_version;
    bool wipe_signature;
    const char* text;
    bool match;
};

TEST(ZnaPanelStatus, FirmwareTextColourAndWhatAMismatchDisables) {
    const FirmwareCase cases[] = {
        {"ZNA runs 1.7", {1, 7}, 6, false, "1.7", true},
        {"ZNA runs 1.8", {1, 8}, 6, false, "1.8, UPDATE REQUIRED!", false},
        {"no signature", {1, 7}, 6, true, "UNKNOWN, UPDATE REQUIRED!", false},
        {"minor ten", {1, 10}, 6, false, "1.10, UPDATE REQUIRED!", false},
        {"major 256", {256, 7}, 6, false, "256.7, UPDATE REQUIRED!", false},
        {"variant 14", {1, 7}, 14, false, "1.7, UPDATE REQUIRED!", false},
        {"variant 255", {1, 7}, 255, false, "1.7, UPDATE REQUIRED!", false},
        {"ZNE runs 1.8", {1, 8}, 9, false, "1.8", true},
    };
    for (const FirmwareCase& c : cases) {
        SCOPED_TRACE(c.what);
        emu::DeviceConfig unit = Unit("ZNA10001");
        unit.firmware = c.firmware;
        unit.registers.assign(20, 0);
        unit.registers[16] = 0x20, unit.registers[17] = 0x07, unit.registers[18] = 0x85,
        unit.registers[19] = 0x06;
        ZnaBench b({unit});
        b.panel->MainTabControl->setCurrentIndex(2);
        ASSERT_EQ(b.usb->FPGA_READ_BYTES(0, b.session->rx_reg.data(), 0, kRegisterBlockSize, true), READ_DONE);
        if (c.wipe_signature) b.session->rx_reg[0] = 0;
        EXPECT_EQ(b.panel->UpdateControls(0, c.unit_version), c.match);
        EXPECT_EQ(b.panel->Status_FirmwareVersionEdit->text(), c.text);
        EXPECT_EQ(b.panel->FirmwareColour(), c.match ? 0xFF000000u : 0xFFFF0000u);
        EXPECT_FALSE(b.panel->MainTabControl->isHidden());  // the warning stays in view
        EXPECT_EQ(b.panel->MainTabControl->isEnabled(), c.match);
        if (c.match) {
            EXPECT_EQ(b.panel->Status_SI_StatusEdit->text(), "3G-A 1920x1080p60");
            EXPECT_EQ(b.panel->Status_HI_StatusEdit->text(), "HD 1920x1080i59.94");
        } else {
            EXPECT_EQ(b.panel->MainTabControl->currentIndex(), 0);
            EXPECT_TRUE(b.panel->Status_SI_StatusEdit->text().isEmpty());
            EXPECT_TRUE(b.panel->Status_HI_StatusEdit->text().isEmpty());
            EXPECT_TRUE(b.panel->dev_init);
            EXPECT_FALSE(b.panel->dev_loading);
        }
    }
}

TEST(ZnaPanelStatus, MismatchAfterAMatchEmptiesTheStatusAndAMatchEnablesAgain) {
    ZnaBench b({Unit("ZNA10001")});
    b.Unit().SetRegisters(16, {0x04, 0x06, 0x00, 0x00});
    ASSERT_TRUE(b.Poll());
    EXPECT_EQ(b.panel->Status_SI_StatusEdit->text(), "HD 1920x1080i60");
    EXPECT_EQ(b.panel->Status_HI_StatusEdit->text(), "Unlocked");
    EXPECT_EQ(b.panel->CalcFormatString(0xA1, 0x07), "3G-A 1920x1080p59.94");

    b.usb->FPGA_READ_BYTES(0, b.session->rx_reg.data(), 0, kRegisterBlockSize, true);
    b.session->rx_reg[1] = 'w';
    EXPECT_FALSE(b.panel->UpdateControls(0, 6));
    EXPECT_FALSE(b.panel->MainTabControl->isEnabled());
    EXPECT_TRUE(b.panel->Status_SI_StatusEdit->text().isEmpty());

    ASSERT_TRUE(b.Poll());
    EXPECT_TRUE(b.panel->MainTabControl->isEnabled());
    EXPECT_EQ(b.panel->Status_FirmwareVersionEdit->text(), "1.7");
    EXPECT_EQ(b.panel->Status_SI_StatusEdit->text(), "HD 1920x1080i60");
}

// ---------------------------------------------------------------------------------------------------
// Register -> control

struct ReadCase {
    const char* control;
    uint32_t address;
    Bytes bytes;
    double shown;  // item, button, check state or bar value; -1: no item
};

struct ReadUnit {
    const char* serial;
    std::vector<ReadCase> cases;
};

const ReadUnit kReadUnits[] = {
    {"ZNA10001",
     {
         // whole bytes, with the out-of-range values of the map
         {"Control_HO_Type_ComboBox", 48, {5}, 5},
         {"Control_HO_Type_ComboBox", 48, {7}, 0},
         {"Control_HO_Type_ComboBox", 48, {0xFE}, 6},
         {"Control_SO_Source_RadioButtons", 49, {3}, 2},
         {"Control_HO_Source_RadioButtons", 50, {1}, 1},
         {"Control_Overlay_RadioButtons", 52, {3}, 3},
         {"Control_OUT_3G_B_RadioButtons", 44, {1}, 1},
         {"Control_NoSignalBackgroundComboBox", 68, {7}, 7},
         {"Scaling_DUCFormatComboBox", 34, {27}, 27},
         {"Scaling_DUCFormatComboBox", 34, {28}, -1},
         {"Scaling_DUC_H2H_AspectComboBox", 38, {2}, 2},
         {"Scaling_TPG_Pattern_ComboBox", 129, {53}, 53},
         {"Scaling_SO_Test_Audio_ComboBox", 130, {3}, 3},
         {"Text_OSINFormatEnableComboBox", 64, {2}, 2},
         {"Text_NoSignalForegroundComboBox", 67, {3}, 3},
         {"Setup_LCDOffTimeComboBox", 53, {7}, 7},
         {"Setup_ReturnToStatusTimeComboBox", 54, {2}, 2},
         // bits of shared bytes
         {"Control_DUC_Source_RadioButtons", 51, {0x05}, 1},
         {"Control_DUC_Ref_RadioButtons", 51, {0x05}, 2},
         {"Scaling_DUC_HF_ComboBox", 42, {0xF2}, 0},  // 1..3 are "Auto"
         {"Scaling_DUC_HF_ComboBox", 42, {0x06}, 3},
         {"Scaling_DUC_H_FLIP_EN_CheckBox", 45, {0x02}, 0},
         {"Scaling_DUC_V_FLIP_EN_CheckBox", 45, {0x02}, 1},
         {"Scaling_TPG_EN_CheckBox", 128, {0xFF}, 1},
         {"AudioMeters_Group3_EN_CheckBox", 96, {0x04}, 1},
         {"AudioMeters_Group4_EN_CheckBox", 96, {0x07}, 0},
         {"AudioMeters_StyleComboBox", 97, {0x02}, 0},        // from bit 0 alone
         {"AudioMeters_CombinationComboBox", 97, {0x00}, 2},  // 0 is "Float only"
         {"AudioMeters_CombinationComboBox", 97, {0x08}, 1},
         {"AudioMeters_TransparencyComboBox", 97, {0x00}, 2},  // 0 is "50%"
         {"AudioMeters_TransparencyComboBox", 97, {0x60}, 0},
         {"AudioMeters_Scale_EN_CheckBox", 97, {0x80}, 1},
         {"AudioMeters_BarScaleComboBox", 98, {0x03}, 3},
         {"AudioMeters_FloatBalasticsComboBox", 98, {0x40}, 2},
         {"AudioMeters_RefComboBox", 100, {0x2F}, 2},
         {"Setup_AutoSaveCheckBox", 47, {0x02}, 0},
         {"Setup_AutoSaveCheckBox", 47, {0x01}, 1},
         {"Text_UMDEnableCheckBox", 69, {1}, 1},
         // nibbles: codes above 8 are "Off"
         {"Audio_SDI_Pair1_ComboBox", 58, {0x9F}, 8},
         {"Audio_SDI_Pair2_ComboBox", 58, {0x9F}, 8},
         {"Audio_HDMI_Pair3_ComboBox", 57, {0x35}, 5},
         {"Audio_HDMI_Pair4_ComboBox", 57, {0x35}, 3},
         // overlay colour codes: 1..7 are "None"; in bits 1-5 of the graticule bytes
         {"Graticules_SA_OutsideColourComboBox", 91, {5}, 0},
         {"Graticules_SA_OutsideColourComboBox", 91, {31}, 24},
         {"Text_UMDForegroundComboBox", 70, {8}, 1},
         {"Text_OSFormatBackgroundComboBox", 66, {0xF0}, 9},
         {"Graticules_SA_EN_CheckBox", 80, {0x3F}, 1},
         {"Graticules_SafeActionColourComboBox", 80, {0x3F}, 24},
         {"Graticules_SafeTitleColourComboBox", 85, {0x0F}, 0},
         {"Graticules_ST_EN_CheckBox", 85, {0x0F}, 1},
         {"Graticules_CentreCrossColourComboBox", 90, {0xD0}, 1},
         // half units, thickness, 10-bit level
         {"AudioMeters_Yellow_ComboTrackBar", 101, {25}, 12.5},
         {"AudioMeters_Green_ComboTrackBar", 102, {200}, 100},
         {"AudioMeters_START_ComboTrackBar", 99, {50}, 25},
         {"AudioMeters_THICKNESS_ComboTrackBar", 100, {0x2F}, 32},
         {"AudioMeters_THICKNESS_ComboTrackBar", 100, {0x30}, 2},
         {"Scaling_DUC_TH1_ComboTrackBar", 39, {0xFE, 0x10}, 528},
         {"Scaling_DUC_TH1_ComboTrackBar", 39, {0x03, 0xFF}, 1023},
         // not shown on a TWINE: not refreshed
         {"Control_Loop_Enable_CheckBox", 43, {1}, 0},
         {"Control_KJA_OUT_ComboBox", 55, {3}, 0},
     }},
    {"ZNE10001", {{"Control_Loop_Enable_CheckBox", 43, {1}, 1}, {"Scaling_TPG_EN_CheckBox", 128, {1}, 1}}},
    {"RHB10001",
     {{"Control_Loop_Enable_CheckBox", 43, {1}, 1},
      {"Scaling_DUCFormatComboBox", 34, {4}, 4},
      {"Scaling_TPG_EN_CheckBox", 128, {1}, 0},
      {"Control_Overlay_RadioButtons", 52, {2}, 0}}},
    {"KJA10001",
     {{"Control_KJA_OUT_ComboBox", 55, {3}, 3},
      {"Control_HO_Type_ComboBox", 48, {7}, 0},
      {"Control_OUT_3G_B_RadioButtons", 44, {1}, 1},
      {"Setup_AutoSaveCheckBox", 47, {1}, 1},
      {"Control_SO_Source_RadioButtons", 49, {1}, 0},
      {"Setup_LCDOffTimeComboBox", 53, {4}, 0}}},
};

TEST(ZnaPanelRegisterToControl, EveryFieldKindAndTheOutOfRangeValues) {
    for (const ReadUnit& u : kReadUnits) {
        ZnaBench b({Unit(u.serial)});
        ASSERT_TRUE(b.Poll());
        for (const ReadCase& c : u.cases) {
            SCOPED_TRACE(std::string(u.serial) + " " + c.control + " @" + std::to_string(c.address));
            b.SetAndPoll(c.address, c.bytes);
            EXPECT_EQ(Shown(b, c.control), c.shown);
        }
    }
}

TEST(ZnaPanelRegisterToControl, GraticuleBarsTakeTheirPartnersLimits) {
    ZnaBench b({Unit("ZNA10001")});
    // safe action 20 % .. 75 % horizontally, safe title 30 % .. 35 % vertically (closer than the gap:
    // both shown as held, each limit widened to take in its own bar's value)
    b.Unit().SetRegisters(81, {40, 0, 150, 200});
    b.Unit().SetRegisters(86, {0, 60, 200, 70});
    ASSERT_TRUE(b.Poll());
    struct Case {
        const char* bar;
        double value, min, max;
    } cases[] = {
        {"Graticules_SA_XS_ComboTrackBar", 20, 0, 65}, {"Graticules_SA_XE_ComboTrackBar", 75, 30, 100},
        {"Graticules_SA_YS_ComboTrackBar", 0, 0, 90},  {"Graticules_SA_YE_ComboTrackBar", 100, 10, 100},
        {"Graticules_ST_YS_ComboTrackBar", 30, 0, 30}, {"Graticules_ST_YE_ComboTrackBar", 35, 35, 100},
    };
    for (const Case& c : cases) {
        auto* bar = b.Find<TComboTrackBar>(c.bar);
        EXPECT_EQ(bar->Min(), c.min) << c.bar;
        EXPECT_EQ(bar->Max(), c.max) << c.bar;
        EXPECT_EQ(bar->Value(), c.value) << c.bar;
    }
    // a start edge moved past the old end in one refresh is shown, not held back by the old limit
    b.SetAndPoll(81, {160, 0, 190, 200});
    EXPECT_EQ(b.Find<TComboTrackBar>("Graticules_SA_XS_ComboTrackBar")->Value(), 80);
    EXPECT_EQ(b.Find<TComboTrackBar>("Graticules_SA_XS_ComboTrackBar")->Max(), 85);
    EXPECT_EQ(b.Find<TComboTrackBar>("Graticules_SA_XE_ComboTrackBar")->Value(), 95);
    EXPECT_EQ(b.Find<TComboTrackBar>("Graticules_SA_XE_ComboTrackBar")->Min(), 90);
}

// A unit whose graticule bytes are all 0 (every edge at 0.0 %) shows 0.0 on every bar, the ends too,
// and not the end bars' usual minimum of 10.0; the edit shows the same text.
TEST(ZnaPanelRegisterToControl, GraticuleEdgesAtZeroAreShownAsZero) {
    ZnaBench b({Unit("ZNA10001")});
    b.Unit().SetRegisters(81, {0, 0, 0, 0});
    b.Unit().SetRegisters(86, {0, 0, 0, 0});
    ASSERT_TRUE(b.Poll());
    for (std::string_view name : zna::kGraticuleBars) {
        auto* bar = b.Find<TComboTrackBar>(std::string(name).c_str());
        EXPECT_EQ(bar->Value(), 0.0) << name;
        EXPECT_EQ(bar->Text(), "0.0") << name;
    }
    // each limit takes in what the unit holds
    auto* start = b.Find<TComboTrackBar>("Graticules_SA_XS_ComboTrackBar");
    auto* end = b.Find<TComboTrackBar>("Graticules_SA_XE_ComboTrackBar");
    EXPECT_EQ(start->Max(), 0.0);
    EXPECT_EQ(end->Min(), 0.0);
    // the unit then takes a usual window: the limits return to the gap of 10
    b.SetAndPoll(81, {10, 10, 190, 190});
    EXPECT_EQ(start->Value(), 5.0);
    EXPECT_EQ(start->Max(), 85.0);
    EXPECT_EQ(end->Value(), 95.0);
    EXPECT_EQ(end->Min(), 15.0);
}

TEST(ZnaPanelRegisterToControl, UserAtTheControlIsLeftAlone) {
    ZnaBench b({Unit("ZNA10001")});
    b.window.show();
    ASSERT_TRUE(b.Poll());
    // a combo box whose list is open
    auto* type = b.Find<QComboBox>("Control_HO_Type_ComboBox");
    b.panel->MainTabControl->setCurrentIndex(zna::kControlTab);
    type->showPopup();
    ASSERT_TRUE(type->view()->isVisible());
    b.SetAndPoll(48, {4});
    EXPECT_EQ(type->currentIndex(), 0);
    type->hidePopup();
    b.Poll();
    EXPECT_EQ(type->currentIndex(), 4);
    // the text overlay string while the user edits it
    QLineEdit* umd = b.panel->Text_UMDEdit;
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(umd, &in);
    EXPECT_TRUE(b.panel->using_dev_UMDEdit());
    umd->setText("typing");
    b.Unit().SetRegisters(192, {'C', 'A', 'M'});
    b.Poll();
    EXPECT_EQ(umd->text(), "typing");
    // a Panel_Off (another family selected) ends the edit without writing
    b.panel->Panel_Off();
    EXPECT_FALSE(b.panel->using_dev_UMDEdit());
    b.Poll();
    EXPECT_EQ(umd->text(), "CAM");
}

TEST(ZnaPanelRegisterToControl, TextOverlayString) {
    ZnaBench b({Unit("ZNA10001")});
    const struct {
        Bytes bytes;
        QString text;
    } cases[] = {
        {{'C', 'A', 'M', 'E', 'R', 'A', ' ', '1', 0, 'X'}, "CAMERA 1"},  // up to the first zero
        {Bytes(16, 'a'), "aaaaaaaaaaaaaaaa"},                            // 16 characters, no terminator
        {{0xE9, 't', 0xE9, 0}, QString::fromUtf8("\u00e9t\u00e9")},      // bytes as character codes
        {Bytes(16, 0), ""},
    };
    b.Unit().SetRegister(208, 'Z');  // the byte after the string is not part of it
    for (const auto& c : cases) {
        Bytes block = c.bytes;
        block.resize(16, 0);
        b.SetAndPoll(192, block);
        EXPECT_EQ(b.panel->Text_UMDEdit->text(), c.text);
    }
}

// ---------------------------------------------------------------------------------------------------
// Control -> register

struct WriteCase {
    const char* control;
    uint32_t address;
    Bytes before;  // the unit's bytes before (and what the control shows)
    double value;  // what the user picks, checks or types
    Bytes after;   // the bytes written, in one transfer
    double shown;  // what the control shows afterwards
};

struct WriteUnit {
    const char* serial;
    std::vector<WriteCase> cases;
};

const WriteUnit kWriteUnits[] = {
    {"ZNA10001",
     {
         {"Control_HO_Type_ComboBox", 48, {0x0A}, 5, {0x05}, 5},  // whole byte: other bits cleared
         {"Control_HO_Type_ComboBox", 48, {0x07}, 3, {0x03}, 3},
         {"Control_SO_Source_RadioButtons", 49, {3}, 1, {1}, 1},
         {"Control_HO_Source_RadioButtons", 50, {0}, 2, {2}, 2},
         {"Control_DUC_Source_RadioButtons", 51, {0xFC}, 1, {0x05}, 1},  // keeps 1-2, clears 3-7
         {"Control_DUC_Ref_RadioButtons", 51, {0xF9}, 2, {0x05}, 2},     // keeps 0, clears 3-7
         {"Control_Overlay_RadioButtons", 52, {0}, 3, {3}, 3},
         {"Control_OUT_3G_B_RadioButtons", 44, {0xFE}, 1, {0x01}, 1},
         {"Scaling_PSFINEnableCheckBox", 32, {0xF0}, 1, {0x01}, 1},
         {"Scaling_DUC_HF_ComboBox", 42, {0xA8}, 4, {0xAF}, 4},  // "High": 7, bits 3-7 kept
         {"Scaling_DUC_HF_ComboBox", 42, {0xAE}, 0, {0xA8}, 0},  // "Auto": 0
         {"Scaling_DUC_H_FLIP_EN_CheckBox", 45, {0xF2}, 1, {0xF3}, 1},
         {"Scaling_DUC_V_FLIP_EN_CheckBox", 45, {0xF3}, 0, {0xF1}, 0},
         {"Scaling_TPG_EN_CheckBox", 128, {0xFE}, 1, {0xFF}, 1},
         {"Scaling_TPG_Pattern_ComboBox", 129, {0}, 53, {53}, 53},
         {"Audio_SDI_Pair2_ComboBox", 58, {0x35}, 8, {0x85}, 8},  // "Off" on the second pair
         {"Audio_HDMI_Pair1_ComboBox", 56, {0x35}, 0, {0x30}, 0},
         {"AudioMeters_Group2_EN_CheckBox", 96, {0xF5}, 1, {0xF7}, 1},
         {"AudioMeters_StyleComboBox", 97, {0xFA}, 1, {0xF9}, 1},
         {"AudioMeters_CombinationComboBox", 97, {0xFF}, 2, {0xF7}, 2},   // "Float only": 2
         {"AudioMeters_TransparencyComboBox", 97, {0x9F}, 1, {0xDF}, 1},  // "25%": 2
         {"AudioMeters_Scale_EN_CheckBox", 97, {0xFF}, 0, {0x7F}, 0},
         {"AudioMeters_BarBalasticsComboBox", 98, {0xFF}, 0, {0xE7}, 0},
         {"AudioMeters_RefComboBox", 100, {0xCF}, 1, {0xDF}, 1},
         {"Graticules_SafeActionColourComboBox", 80, {0xC1}, 24, {0x3F}, 24},  // code 31, enable kept
         {"Graticules_SA_EN_CheckBox", 80, {0xFE}, 1, {0x3F}, 1},
         {"Graticules_CentreCrossColourComboBox", 90, {0x00}, 1, {0x10}, 1},
         {"Text_UMDForegroundComboBox", 70, {0x00}, 24, {31}, 24},
         {"Text_OSFormatBackgroundComboBox", 66, {0x09}, 0, {0x00}, 0},
         {"Setup_AutoSaveCheckBox", 47, {0x02}, 1, {0x01}, 1},
         // bars: the value is encoded by truncation and shown back as the unit holds it
         {"AudioMeters_Yellow_ComboTrackBar", 101, {0}, 12.34, {24}, 12},
         {"AudioMeters_START_ComboTrackBar", 99, {0}, 7.3, {14}, 7},
         {"AudioMeters_THICKNESS_ComboTrackBar", 100, {0x20}, 32, {0x2F}, 32},
         {"AudioMeters_THICKNESS_ComboTrackBar", 100, {0x25}, 3, {0x20}, 2},
         {"Scaling_DUC_TH1_ComboTrackBar", 39, {0xA8, 0x00}, 1023, {0xAB, 0xFF}, 1023},
         {"Scaling_DUC_TH1_ComboTrackBar", 39, {0xFF, 0xFF}, 256, {0xFD, 0x00}, 256},
         {"Graticules_ST_YE_ComboTrackBar", 89, {180}, 80.7, {161}, 80.5},
     }},
    {"ZNE10001", {{"Control_Loop_Enable_CheckBox", 43, {0xF0}, 1, {0x01}, 1}}},
    {"KJA10001", {{"Control_KJA_OUT_ComboBox", 55, {0x0C}, 2, {0x02}, 2}}},
};

TEST(ZnaPanelControlToRegister, BytesWrittenAndBitsKept) {
    for (const WriteUnit& u : kWriteUnits) {
        ZnaBench b({Unit(u.serial)});
        ASSERT_TRUE(b.Poll());
        for (const WriteCase& c : u.cases) {
            SCOPED_TRACE(std::string(u.serial) + " " + c.control + " " + std::to_string(c.value));
            b.SetAndPoll(c.address, c.before);
            const Bytes block = b.Unit().Block();
            b.Watch();
            Act(b, c.control, c.value);
            b.ExpectWrites({{c.address, c.after}});
            Bytes expected = block;
            std::copy(c.after.begin(), c.after.end(), expected.begin() + c.address);
            EXPECT_EQ(b.Unit().Block(), expected);  // nothing else changed
            EXPECT_TRUE(std::equal(c.after.begin(), c.after.end(), b.session->rx_reg.begin() + c.address));
            EXPECT_EQ(Shown(b, c.control), c.shown);
            EXPECT_FALSE(b.session->Busy().UnitHeld());
            EXPECT_FALSE(b.session->Flags.Pause_Req);
            b.Poll();
            EXPECT_EQ(Shown(b, c.control), c.shown) << "after the next refresh";
        }
    }
}

struct HeldCase {
    const char* control;
    uint32_t address;
    Bytes shown;   // the unit's bytes, refreshed into the control
    Bytes mirror;  // what the mirror holds when the user acts (another write got there first)
    double value;
    std::optional<Bytes> written;
};

TEST(ZnaPanelControlToRegister, OnlyTheComparedBitsDecideWhetherToWrite) {
    const HeldCase cases[] = {
        {"Control_HO_Type_ComboBox", 48, {2}, {0xF5}, 5, std::nullopt},
        {"Scaling_PSFINEnableCheckBox", 32, {0}, {0x03}, 1, std::nullopt},  // bit 0 compared
        {"Setup_AutoSaveCheckBox", 47, {0}, {0x03}, 1, Bytes{0x01}},        // the whole byte compared
        {"Scaling_DUC_HF_ComboBox", 42, {0x00}, {0xF7}, 4, std::nullopt},
        {"Graticules_SafeActionColourComboBox", 80, {0x00}, {0xFF}, 24, std::nullopt},  // 6-7 not compared
        {"Graticules_SafeActionColourComboBox", 80, {0x00}, {0x7E}, 24, std::nullopt},
        {"Graticules_SA_EN_CheckBox", 80, {0x00}, {0xC1}, 1, std::nullopt},
        {"Audio_SDI_Pair1_ComboBox", 58, {0x00}, {0x38}, 8, std::nullopt},
        {"Audio_SDI_Pair1_ComboBox", 58, {0x00}, {0x3F}, 8, Bytes{0x38}},  // 15 is shown "Off" but is not 8
        {"AudioMeters_Yellow_ComboTrackBar", 101, {0}, {25}, 12.5, std::nullopt},
        {"Scaling_DUC_TH1_ComboTrackBar", 39, {0, 0}, {0xFD, 0x2C}, 300, std::nullopt},
        {"AudioMeters_THICKNESS_ComboTrackBar", 100, {0}, {0xF3}, 9, std::nullopt},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.value));
        ZnaBench b({Unit("ZNA10001")});
        b.Unit().SetRegisters(c.address, c.shown);
        ASSERT_TRUE(b.Poll());
        std::copy(c.mirror.begin(), c.mirror.end(), b.session->rx_reg.begin() + c.address);
        b.Watch();
        Act(b, c.control, c.value);
        if (c.written) {
            b.ExpectWrites({{c.address, *c.written}});
        } else {
            b.ExpectNoWrite();
            EXPECT_EQ(b.Unit().Registers(c.address, uint32_t(c.shown.size())), c.shown);
        }
    }
}

TEST(ZnaPanelControlToRegister, NothingIsWrittenWhileRefreshingOrWhileTheLinkIsHeld) {
    enum Guard { kLoading, kLinkHeld };
    for (Guard g : {kLoading, kLinkHeld}) {
        SCOPED_TRACE(g == kLoading ? "panel refreshing itself" : "unit held");
        ZnaBench b({Unit("ZNA10001")});
        b.Unit().SetRegisters(48, {2});
        b.Unit().SetRegisters(58, {0x12});
        b.Unit().SetRegisters(101, {40});
        ASSERT_TRUE(b.Poll());
        b.Watch();
        std::optional<BusyState::Scope> held;
        if (g == kLoading)
            b.panel->dev_loading = true;
        else
            held.emplace(b.session->Busy(), Activity::Holding);
        Act(b, "Control_HO_Type_ComboBox", 5);
        Act(b, "Audio_SDI_Pair2_ComboBox", 8);
        Act(b, "Control_SO_Source_RadioButtons", 2);
        Act(b, "AudioMeters_Yellow_ComboTrackBar", 3);
        b.panel->Graticule_Set(10, 10, 190, 190, 20, 20, 180, 180);
        b.panel->Text_UMDEdit->setText("NEW");
        QTest::keyClick(b.panel->Text_UMDEdit, Qt::Key_Return);
        b.ExpectNoWrite();
        EXPECT_EQ(b.session->rx_reg[48], 2);
        EXPECT_FALSE(b.session->Flags.Pause_Req);
        // the controls keep the user's choice until the next refresh puts the unit's values back
        EXPECT_EQ(Shown(b, "Control_HO_Type_ComboBox"), 5);
        b.panel->dev_loading = false;
        held.reset();
        b.Poll();
        EXPECT_EQ(Shown(b, "Control_HO_Type_ComboBox"), 2);
        EXPECT_EQ(Shown(b, "Audio_SDI_Pair2_ComboBox"), 1);
        EXPECT_EQ(Shown(b, "Control_SO_Source_RadioButtons"), 0);
        EXPECT_EQ(Shown(b, "AudioMeters_Yellow_ComboTrackBar"), 20);
        EXPECT_EQ(Shown(b, "Graticules_SA_XS_ComboTrackBar"), 0);
        EXPECT_EQ(b.panel->Text_UMDEdit->text(), "");
        EXPECT_EQ(b.Unit().Register(48), 2);
    }
}

TEST(ZnaPanelControlToRegister, WithNoUnitListedNothingIsWrittenButTheGraticuleBarsStillAdjust) {
    ZnaBench b({Unit("ZNA10001")});
    b.Unit().SetRegisters(86, {20, 20, 180, 180});
    ASSERT_TRUE(b.Poll());
    b.session->NumDevices = 0;
    b.Watch();
    Act(b, "Control_HO_Type_ComboBox", 4);
    Act(b, "AudioMeters_Yellow_ComboTrackBar", 12.34);
    Act(b, "Graticules_ST_XS_ComboTrackBar", 33.3);
    b.ExpectNoWrite();
    EXPECT_FALSE(b.session->Busy().UnitHeld());
    // the graticule bar shows what the unit would hold and moves its partner's limit
    EXPECT_EQ(Shown(b, "Graticules_ST_XS_ComboTrackBar"), 33);
    EXPECT_EQ(b.Find<TComboTrackBar>("Graticules_ST_XE_ComboTrackBar")->Min(), 43);
}

TEST(ZnaPanelControlToRegister, GraticuleBarsMoveTheirPartnersLimitBeforeWriting) {
    ZnaBench b({Unit("ZNA10001")});
    b.Unit().SetRegisters(81, {20, 20, 180, 180});
    ASSERT_TRUE(b.Poll());
    struct Case {
        const char* bar;
        double value;
        uint32_t address;
        uint8_t written;
        const char* partner;
        double min, max;  // the partner's limits afterwards
    } cases[] = {
        {"Graticules_SA_XS_ComboTrackBar", 30.2, 81, 60, "Graticules_SA_XE_ComboTrackBar", 40, 100},
        {"Graticules_SA_XE_ComboTrackBar", 70, 83, 140, "Graticules_SA_XS_ComboTrackBar", 0, 60},
        {"Graticules_SA_YE_ComboTrackBar", 95.5, 84, 191, "Graticules_SA_YS_ComboTrackBar", 0, 85.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        b.Watch();
        Act(b, c.bar, c.value);
        b.ExpectWrites({{c.address, {c.written}}});
        auto* partner = b.Find<TComboTrackBar>(c.partner);
        EXPECT_EQ(partner->Min(), c.min);
        EXPECT_EQ(partner->Max(), c.max);
    }
}

struct PresetCase {
    const char* button;
    Bytes sa, st;
};

TEST(ZnaPanelControlToRegister, GraticulePresetsWriteTwoTransfersAndSetTheLimits) {
    const PresetCase cases[] = {
        {"Graticules_LB_Button", {35, 10, 165, 190}, {45, 20, 155, 180}},
        {"Graticules_DEFAULT_Button", {10, 10, 190, 190}, {20, 20, 180, 180}},
        {"Graticules_PB_Button", {10, 35, 190, 165}, {20, 45, 180, 155}},
    };
    const char* bars[] = {"Graticules_SA_XS_ComboTrackBar", "Graticules_SA_YS_ComboTrackBar",
                          "Graticules_SA_XE_ComboTrackBar", "Graticules_SA_YE_ComboTrackBar",
                          "Graticules_ST_XS_ComboTrackBar", "Graticules_ST_YS_ComboTrackBar",
                          "Graticules_ST_XE_ComboTrackBar", "Graticules_ST_YE_ComboTrackBar"};
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.button);
        ZnaBench b({Unit("ZNA10001")});
        ASSERT_TRUE(b.Poll());
        for (int round = 0; round < 2; ++round) {  // written again although the unit already holds it
            b.Watch();
            b.Find<QPushButton>(c.button)->click();
            b.ExpectWrites({{81, c.sa}, {86, c.st}});
        }
        EXPECT_EQ(b.Unit().Registers(81, 4), c.sa);
        EXPECT_EQ(b.Unit().Registers(86, 4), c.st);
        EXPECT_TRUE(std::equal(c.sa.begin(), c.sa.end(), b.session->rx_reg.begin() + 81));
        EXPECT_TRUE(std::equal(c.st.begin(), c.st.end(), b.session->rx_reg.begin() + 86));
        Bytes all = c.sa;
        all.insert(all.end(), c.st.begin(), c.st.end());
        for (int i = 0; i < 8; ++i) {
            auto* bar = b.Find<TComboTrackBar>(bars[i]);
            EXPECT_EQ(bar->Value(), all[i] / 2.0) << bars[i];
            const bool start = i % 4 < 2;
            const int partner = start ? i + 2 : i - 2;
            if (start) {
                EXPECT_EQ(bar->Max(), all[partner] / 2.0 - 10) << bars[i];
            } else {
                EXPECT_EQ(bar->Min(), all[partner] / 2.0 + 10) << bars[i];
            }
        }
    }
    // "16:9 LB a 4:3": safe action horizontal start at most 72.5 %, end at least 27.5 %
    ZnaBench b({Unit("ZNA10001")});
    ASSERT_TRUE(b.Poll());
    b.panel->Graticules_LB_Button->click();
    EXPECT_EQ(b.Find<TComboTrackBar>("Graticules_SA_XS_ComboTrackBar")->Max(), 72.5);
    EXPECT_EQ(b.Find<TComboTrackBar>("Graticules_SA_XE_ComboTrackBar")->Min(), 27.5);
}

TEST(ZnaPanelControlToRegister, TextOverlayStringOnEnterAndOnLeavingTheEdit) {
    ZnaBench b({Unit("ZNA10001")});
    b.Unit().SetRegisters(192, {'O', 'L', 'D'});
    ASSERT_TRUE(b.Poll());
    QLineEdit* umd = b.panel->Text_UMDEdit;
    ASSERT_EQ(umd->text(), "OLD");
    auto padded = [](const char* s) {
        Bytes out(16, 0);
        for (size_t i = 0; s[i] && i < 16; ++i) out[i] = uint8_t(s[i]);
        return out;
    };

    // Enter writes all 16 bytes in one transfer
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(umd, &in);
    umd->setText("CAM 2");
    b.Watch();
    QTest::keyClick(umd, Qt::Key_Return);
    b.ExpectWrites({{192, padded("CAM 2")}});
    EXPECT_EQ(b.Unit().Registers(192, 16), padded("CAM 2"));
    EXPECT_TRUE(b.panel->using_dev_UMDEdit());

    // Enter again without a change writes nothing; other keys write nothing
    b.Watch();
    QTest::keyClick(umd, Qt::Key_Return);
    umd->setText("STUDIO B");
    QTest::keyClick(umd, Qt::Key_A);
    b.ExpectNoWrite();

    // leaving the edit writes as Enter would and ends the edit
    umd->setText("STUDIO B");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(umd, &out);
    b.ExpectWrites({{192, padded("STUDIO B")}});
    EXPECT_FALSE(b.panel->using_dev_UMDEdit());

    // an emptied edit writes 16 zero bytes; 16 characters fill the string without a terminator
    for (const char* text : {"", "0123456789ABCDEF"}) {
        umd->setText(text);
        b.Watch();
        QTest::keyClick(umd, Qt::Key_Return);
        b.ExpectWrites({{192, padded(text)}});
    }
    b.Poll();
    EXPECT_EQ(umd->text(), "0123456789ABCDEF");
}

}  // namespace
}  // namespace vantrel::test
