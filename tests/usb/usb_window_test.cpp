// The main window (offscreen) on units behind emulated bridge chips: the program's own path to a unit
// on the desk, through our driver library on libftdi1, libusb and usbdevfs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <chrono>
#include <cstdio>

#include "../common/window_ticks.h"
#include "app/main_form.h"
#include "emulated_chip.h"
#include "firmware/device_table.h"
#include "link/d2xx_binding.h"
#include "panels/common/dialog_service.h"
#include "panels/common/panel_base.h"

namespace vantrel::usbtest {
namespace {

struct WindowUnit {
    const char* name;
    ChipKind kind;
    const char* serial;
    const char* description;
    const char* panel;
    // One setting: a combo box set to an index, or the n-th of a row of radio buttons, and the register
    // bits it lands in.
    const char* control;
    int index;
    uint32_t address;
    uint8_t mask, value;
};

void PrintTo(const WindowUnit& u, std::ostream* os) { *os << u.name; }

const WindowUnit kUnits[] = {
    {"FT245R", ChipKind::FT245R, "ZNA10017", "RV-TWINE", "TZNA_Panel", "Control_HO_Type_ComboBox", 5, 48, 0xFF, 5},
    {"FT240X", ChipKind::FT240X, "YRB00042", "RV-QUAD4K", "TYRA_Panel", "Control_DUC_Genlock_Enable_RadioButtons[1]",
     -1, 51, 0x18, 0x08},
};

void Focus(QWidget* w, QEvent::Type type) {
    QFocusEvent e(type, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &e);
}

class UsbWindow : public ::testing::TestWithParam<WindowUnit> {
  protected:
    void TearDown() override { form.reset(); }

    UsbBus bus;
    SystemClock clock, worker_pace;
    ScriptedDialogService dialogs;
    std::unique_ptr<TMainForm> form;
};

TEST_P(UsbWindow, ListsNamesAndSetsTheUnitAndFindsItAgainAfterAReplug) {
    const WindowUnit& u = GetParam();
    Identity id;
    id.serial = u.serial;
    id.description = u.description;
    EmulatedChip& chip = bus.Plug(u.kind, u.kind == ChipKind::FT245R ? Ft245rImage(id) : Ft240xImage(id), u.serial);

    const auto start = std::chrono::steady_clock::now();
    form = std::make_unique<TMainForm>(test_common::HandDrivenOptions(
        d2xx::OpenSharedLibrary(VANTREL_FTDI_LIBRARY), clock, dialogs, worker_pace));
    test_common::RunPollingCycles(*form, 1);
    std::printf("%s: window created to first register block shown: %.0f ms\n", u.name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3);
    ASSERT_EQ(form->DevicesComboBox->count(), 1);
    EXPECT_TRUE(form->DevicesComboBox->itemText(0).contains(u.serial)) << form->DevicesComboBox->itemText(0).toStdString();
    ASSERT_EQ(test_common::ShownPanelName(*form), u.panel);
    TPanelBase* panel = nullptr;
    for (TPanelBase* p : test_common::FamilyPanels(*form))
        if (p->objectName() == u.panel) panel = p;
    ASSERT_NE(panel, nullptr);

    // The custom name, stored when the edit is left, lands in the chip's EEPROM user area.
    QLineEdit* edit = panel->Status_CustomNameEdit;
    ASSERT_NE(edit, nullptr);
    Focus(edit, QEvent::FocusIn);
    edit->setText("Studio A");
    Focus(edit, QEvent::FocusOut);
    test_common::RunPollingCycles(*form, 2);
    const std::vector<uint8_t> image = chip.Eeprom();
    EXPECT_TRUE(ImageChecksumValid(u.kind, image));
    const size_t area = u.kind == ChipKind::FT245R ? 0x18 + (2 + 2 * 16) + (2 + 2 * std::strlen(u.description)) + 18
                                                   : 0x24;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + area)), "Studio A");
    EXPECT_TRUE(form->DevicesComboBox->itemText(0).contains("Studio A"));

    // A setting, written through the register bus and read back by the polling.
    if (u.index >= 0) {
        auto* combo = panel->MainTabControl->findChild<QComboBox*>(u.control);
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(u.index);
    } else {
        auto* button = panel->MainTabControl->findChild<QAbstractButton*>(u.control);
        ASSERT_NE(button, nullptr);
        button->setChecked(true);
    }
    test_common::RunPollingCycles(*form, 2);
    EXPECT_EQ(chip.Unit()->Register(u.address) & u.mask, u.value);
    if (u.index >= 0)
        EXPECT_EQ(panel->MainTabControl->findChild<QComboBox*>(u.control)->currentIndex(), u.index);
    else
        EXPECT_TRUE(panel->MainTabControl->findChild<QAbstractButton*>(u.control)->isChecked());

    // Unplugged, the unit leaves the list; plugged back, it is found again under its name.
    chip.Unplug();
    EXPECT_TRUE(test_common::TickWindowUntil(*form, [&] {
        return form->DevicesComboBox->count() == 0 || !form->DevicesComboBox->itemText(0).contains(u.serial);
    }));
    chip.Replug();
    EXPECT_TRUE(test_common::TickWindowUntil(*form, [&] {
        return form->DevicesComboBox->count() == 1 && form->DevicesComboBox->itemText(0).contains("Studio A");
    })) << (form->DevicesComboBox->count() ? form->DevicesComboBox->itemText(0).toStdString() : "(empty)");
}

// In the factory configuration a scan meets a fresh chip (the chip maker's identity), numbers it with
// the code and digits chosen, and the unit comes back at a new address under its new serial.
TEST_P(UsbWindow, TheFactoryConfigurationNumbersAFreshChip) {
    const WindowUnit& u = GetParam();
    EmulatedChip& chip = bus.Plug(u.kind, FreshImage(u.kind, "FT7QX2A1"), u.serial);
    const int fresh_address = chip.Address();
    MainFormOptions options = test_common::HandDrivenOptions(d2xx::OpenSharedLibrary(VANTREL_FTDI_LIBRARY), clock,
                                                             dialogs, worker_pace);
    options.factory.enabled = true;
    form = std::make_unique<TMainForm>(std::move(options));
    const std::string code(u.serial, 3), digits(u.serial + 3);
    int row = -1;
    for (size_t i = 0; i < DEVICE_CODE_TABLE.size(); ++i)
        if (code == DEVICE_CODE_TABLE[i].code) row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    form->NewDeviceSerialComboBox->setCurrentIndex(row);
    form->NewDeviceSerialEdit->setText(QString::fromStdString(digits));

    EXPECT_TRUE(test_common::TickWindowUntil(*form, [&] {
        return form->DevicesComboBox->count() == 1 && form->DevicesComboBox->itemText(0).contains(u.serial);
    })) << (form->DevicesComboBox->count() ? form->DevicesComboBox->itemText(0).toStdString() : "(empty)");
    const Identity now = chip.Enumerated();
    EXPECT_EQ(now.serial, u.serial);
    EXPECT_EQ(now.vendor, 0x2E9B);
    EXPECT_EQ(now.product, 0x6000);
    EXPECT_NE(chip.Address(), fresh_address);
    EXPECT_TRUE(ImageChecksumValid(u.kind, chip.Eeprom()));
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Chips, UsbWindow, ::testing::ValuesIn(kUnits),
                         [](const ::testing::TestParamInfo<WindowUnit>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::usbtest
