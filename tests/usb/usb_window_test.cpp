// The main window (offscreen) on units behind emulated bridge chips: the program's own path to a unit
// on the desk, through our driver library on libftdi1, libusb and usbdevfs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "../common/temp_dir.h"
#include "../common/window_ticks.h"
#include "app/commands.h"
#include "app/main_form.h"
#include "emulated_chip.h"
#include "emulator/parts/serial_flash.h"
#include "firmware/catalogue.h"
#include "firmware/device_table.h"
#include "fpga_build_output.h"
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
    chip.Inspect([&](emu::Device& unit) { EXPECT_EQ(unit.Register(u.address) & u.mask, u.value); });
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

// --- Firmware updates -------------------------------------------------------------------------------
//
// "Update Firmware" on the window, its question answered yes, in the factory configuration's way of
// taking the unit's FPGA image from its build output: a small image (fpga_build_output.h) of the unit's
// type carrying the catalogue's version, so that the program, verify included, takes seconds. Neither
// unit has an MCU (only UJA and UKA do), so the update is the flash alone.

constexpr uint32_t kImageSize = 12000;  // not a whole number of flash pages, nor of verify reads

// The unit runs firmware 1.0. Its flash erases in 0.4 s and its FPGA loads in 0.5 s (the bench's parts
// take 8 s and 2 s), so that the waits for both are there but short.
emu::DeviceConfig OldUnit(const WindowUnit& u) {
    emu::DeviceConfig c;
    c.serial = u.serial;
    c.firmware = emu::FirmwareVersion{1, 0};
    c.chip_erase_ms = 400;
    c.fpga_load_ms = 500;
    return c;
}

std::vector<uint8_t> UnitImage(const WindowUnit& u) {
    Identity id;
    id.serial = u.serial;
    id.description = u.description;
    return u.kind == ChipKind::FT245R ? Ft245rImage(id) : Ft240xImage(id);
}

size_t Executed(emu::Device& unit, uint8_t opcode) {
    const std::vector<emu::FlashCommand>& log = unit.Parts().flash->Log();
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const emu::FlashCommand& c) {
        return c.executed && c.opcode == opcode;
    }));
}

class UsbUpdate : public UsbWindow {
  protected:
    // The window on the unit, its build output in the scratch folder, verify after program on; every
    // text the status line shows is kept.
    void Start(const WindowUnit& u) {
        const uint32_t record = DEVICE_CODE_TABLE.at(*FindDeviceCode(std::string(u.serial, 3))).fw_index;
        const FIRMWARE_TYPE& fw = FIRMWARE_TABLE.at(record);
        version = QString("%1.%2").arg(fw.fw_major).arg(fw.fw_minor);
        image = SmallFpgaImage(static_cast<uint16_t>(record), static_cast<uint16_t>(fw.fw_major),
                               static_cast<uint16_t>(fw.fw_minor), kImageSize);
        WriteIntelHex(scratch.Path() / fw.image_path, image, fw.image_kind == 1);
        MainFormOptions o = test_common::HandDrivenOptions(d2xx::OpenSharedLibrary(VANTREL_FTDI_LIBRARY),
                                                           clock, dialogs, worker_pace);
        o.firmware_directory = scratch.Dir();
        o.backup_folder = QString::fromStdString(scratch.Dir() + "backups");
        form = std::make_unique<TMainForm>(std::move(o));
        form->Commands->ProgramFromBuildOutputs = true;
        form->MM_VerifyProgram->setChecked(true);
        test_common::RunPollingCycles(*form, 1);
        QObject::connect(form.get(), &TMainForm::StatusTextShown, form.get(),
                         [this](const QString& t) { statuses.push_back(t); });
    }
    // The unit on its old firmware behind its chip, the window listing it, and Yes ready for the update's
    // question.
    EmulatedChip& PlugOldUnit(const WindowUnit& u) {
        EmulatedChip& chip = bus.Plug(u.kind, UnitImage(u), OldUnit(u));
        Start(u);
        EXPECT_TRUE(Listed(u));
        dialogs.answers = {DialogButton::Yes};
        return chip;
    }
    // Every message box's text, for a failure's explanation.
    std::string Shown() const {
        QStringList texts;
        for (const auto& box : dialogs.shown) texts << box.text;
        return texts.join(" | ").toStdString();
    }
    bool StatusSeen(const QString& text) const {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
    bool Listed(const WindowUnit& u) const {
        return form->DevicesComboBox->count() == 1 && form->DevicesComboBox->itemText(0).contains(u.serial);
    }

    test_common::ScopedTempDir scratch{test_common::PerTestPath("vantrel-usb-update")};
    std::vector<uint8_t> image;
    QString version;  // the catalogue's, which the image carries
    std::vector<QString> statuses;  // every text the status line showed
};

TEST_P(UsbUpdate, UpdatesTheFirmwareWithVerifyAndTheUnitComesBackOnIt) {
    const WindowUnit& u = GetParam();
    EmulatedChip& chip = PlugOldUnit(u);
    ASSERT_FALSE(HasFailure());
    chip.Inspect([](emu::Device& unit) { unit.Parts().flash->ClearLog(); });

    const auto start = std::chrono::steady_clock::now();
    form->Commands->UpdateDeviceButtonClick();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: update of a %u-byte image with verify: %.1f s, %llu pin bytes\n", u.name, kImageSize,
                seconds, static_cast<unsigned long long>(chip.PinBytes()));

    ASSERT_EQ(dialogs.shown.size(), 1u) << Shown();
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QString("Device ") + u.serial + " runs firmware 1.0"))
        << dialogs.shown[0].text.toStdString();
    // Erased, programmed and verified: the flash holds the image and nothing after it.
    chip.Inspect([&](emu::Device& unit) {
        const std::vector<uint8_t>& flash = unit.Parts().flash->Memory();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
        EXPECT_TRUE(std::all_of(flash.begin() + kImageSize, flash.begin() + 0x10000,
                                [](uint8_t b) { return b == 0xFF; }));
        EXPECT_EQ(Executed(unit, 0x02), (kImageSize + 255) / 256) << "page programs";
    });
    EXPECT_TRUE(StatusSeen(QString("Verifying FPGA ") + u.serial));
    // The unit loaded the new image and says so.
    EXPECT_TRUE(form->MFStatusLabel->text().startsWith(QString(u.serial) + " now runs firmware " + version))
        << form->MFStatusLabel->text().toStdString();

    // Polling lists it again, on its new firmware.
    EXPECT_TRUE(test_common::TickWindowUntil(
        *form, [&] { return Listed(u) && test_common::ShownPanelName(*form) == u.panel; }));
    for (TPanelBase* p : test_common::FamilyPanels(*form))
        if (p->objectName() == u.panel) {
            EXPECT_EQ(p->Status_FirmwareVersionEdit->text(), version);
        }
}

// Verify reads the flash back through the same path: a byte the flash does not take (a bit stuck at
// one) fails the update at verify, with its message.
TEST_P(UsbUpdate, AFlashByteThatDoesNotTakeItsValueFailsVerify) {
    const WindowUnit& u = GetParam();
    EmulatedChip& chip = PlugOldUnit(u);
    ASSERT_FALSE(HasFailure());
    uint32_t at = kImageSize - 100;
    while (image[at] == 0xFF) --at;  // a byte with a bit to clear
    chip.Inspect(
        [&](emu::Device& unit) { unit.Parts().flash->StickBits(at, static_cast<uint8_t>(~image[at])); });

    form->Commands->UpdateDeviceButtonClick();

    ASSERT_EQ(dialogs.shown.size(), 2u) << Shown();
    EXPECT_EQ(dialogs.shown[1].text, "PROGRAMMING OF FLASH FAILED!");
    EXPECT_TRUE(StatusSeen(QString("Verifying FPGA ") + u.serial));
    chip.Inspect([&](emu::Device& unit) {
        const std::vector<uint8_t>& flash = unit.Parts().flash->Memory();
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + at, flash.begin()));
        EXPECT_NE(flash[at], image[at]);
    });
    EXPECT_FALSE(form->CommandRunning());
}

// The unit unplugged in the middle of writing its flash: the update ends within seconds with its
// message, the status line naming the unit (and where its settings were saved), and the window free
// for the next command; plugged back, the unit is listed again.
TEST_P(UsbUpdate, AUnitUnpluggedInTheMiddleOfTheFlashWriteIsNamedAndFoundAgain) {
    const WindowUnit& u = GetParam();
    EmulatedChip& chip = PlugOldUnit(u);
    ASSERT_FALSE(HasFailure());
    chip.Inspect([](emu::Device& unit) { unit.Parts().flash->ClearLog(); });
    const size_t pages = (kImageSize + 255) / 256;
    chip.UnplugWhen([pages](emu::Device& d) { return Executed(d, 0x02) >= pages / 2; });

    const auto start = std::chrono::steady_clock::now();
    form->Commands->UpdateDeviceButtonClick();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_LT(seconds, 15.0);
    EXPECT_FALSE(chip.Present());
    chip.Inspect([&](emu::Device& unit) {
        EXPECT_GE(Executed(unit, 0x02), pages / 2);
        EXPECT_LT(Executed(unit, 0x02), pages);
    });
    ASSERT_EQ(dialogs.shown.size(), 2u) << Shown();
    EXPECT_EQ(dialogs.shown[1].text, "PROGRAMMING OF FLASH FAILED!");
    EXPECT_EQ(dialogs.shown[1].kind, DialogKind::Error);
    EXPECT_TRUE(form->MFStatusLabel->text().startsWith(QString(u.serial) + " saved before the update: "))
        << form->MFStatusLabel->text().toStdString();
    EXPECT_FALSE(form->CommandRunning());
    EXPECT_FALSE(form->session->Busy().UnitHeld());

    chip.Replug();
    EXPECT_TRUE(test_common::TickWindowUntil(*form, [&] { return Listed(u); }))
        << (form->DevicesComboBox->count() ? form->DevicesComboBox->itemText(0).toStdString() : "(empty)");
}

INSTANTIATE_TEST_SUITE_P(Chips, UsbUpdate, ::testing::ValuesIn(kUnits),
                         [](const ::testing::TestParamInfo<WindowUnit>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vantrel::usbtest
