#include "app/serial_numbering.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/main_form.h"
#include "firmware/catalogue.h"
#include "link/bridge_record.h"
#include "session/link_hold.h"
#include "platform/log.h"
#include "panels/common/cutils.h"

namespace vantrel {

namespace {

constexpr uint16_t kUnitVendorId = 0x2E9B;
constexpr uint16_t kUnitProductId = 0x6000;

// Position of `c` among the first `radix` characters of the alphabet, or -1.
int DigitValue(char c, int radix) {
    std::string_view symbols = kSerialAlphabet.substr(0, static_cast<size_t>(std::clamp(radix, 0, 33)));
    size_t at = symbols.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}


}  // namespace

bool ValidSerialDigits(std::string_view digits, int radix) {
    if (digits.size() != kSerialDigits) return false;
    for (char c : digits)
        if (DigitValue(c, radix) < 0) return false;
    return true;
}

std::string NextSerialDigits(std::string_view digits, int radix) {
    std::string next(digits);
    for (size_t i = next.size(); i-- > 0;) {
        int value = DigitValue(next[i], radix);
        if (value + 1 < radix) {
            next[i] = kSerialAlphabet[static_cast<size_t>(value + 1)];
            return next;
        }
        next[i] = '0';  // carries into the digit before; out of the first one it is dropped
    }
    return next;
}

// ---------------------------------------------------------------------------------------------------
// Controls

void TSerialNumbering::NewDeviceSerialComboBoxChange() {
    if (form_.session->Busy().CommandRunning()) return;
    const int row = form_.NewDeviceSerialComboBox->currentIndex();
    if (row < 0 || static_cast<size_t>(row) >= DEVICE_CODE_TABLE.size()) return;
    form_.NewDeviceNameEdit->setText(DEVICE_CODE_TABLE[static_cast<size_t>(row)].model_name);
    TakeRadixOfSelectedCode();
}

void TSerialNumbering::TakeRadixOfSelectedCode() {
    const int row = form_.NewDeviceSerialComboBox->currentIndex();
    if (row < 0 || static_cast<size_t>(row) >= DEVICE_CODE_TABLE.size()) return;
    const uint8_t radix = DEVICE_CODE_TABLE[static_cast<size_t>(row)].serial_radix;
    SetTag(form_.NewDeviceSerialCheckBox, radix);
    form_.NewDeviceSerialCheckBox->setChecked(radix != 10);
}

void TSerialNumbering::NewDeviceSerialEditChange() {
    if (form_.session->Busy().CommandRunning()) return;
    Identity id;
    if (TakeIdentity(id)) form_.NewDeviceNameEdit->setText(QString::fromStdString(id.model_name));
}

bool TSerialNumbering::TakeIdentity(Identity& id) const {
    const int row = form_.NewDeviceSerialComboBox->currentIndex();
    id.radix = Tag(form_.NewDeviceSerialCheckBox);
    id.digits = form_.NewDeviceSerialEdit->text().toStdString();
    if (row < 0 || static_cast<size_t>(row) >= DEVICE_CODE_TABLE.size() || !ValidSerialDigits(id.digits, id.radix)) {
        form_.NewDeviceNameEdit->setText("INVALID!");
        return false;
    }
    id.code = DEVICE_CODE_TABLE[static_cast<size_t>(row)].code;
    id.model_name = DEVICE_CODE_TABLE[static_cast<size_t>(row)].model_name;
    return true;
}

TSerialNumbering::Texts TSerialNumbering::TextsOf(const Identity& id) {
    Texts t;
    std::string serial = id.code + id.digits;
    std::memcpy(t.serial, serial.data(), std::min(serial.size(), sizeof t.serial - 1));
    std::memcpy(t.description, id.model_name.data(), std::min(id.model_name.size(), sizeof t.description - 1));
    return t;
}

void TSerialNumbering::SetDigits(const std::string& digits) {
    form_.NewDeviceSerialEdit->setText(QString::fromStdString(digits));
}

// ---------------------------------------------------------------------------------------------------
// Commands

void TSerialNumbering::SerialCurrentButtonClick() {
    TUSB* usb = form_.usb;
    if (!usb || form_.session->Busy().UnitHeld() || form_.session->NumDevices == 0) return;
    const int selected = form_.DevicesComboBox->currentIndex();
    const BusyState::Scope command(form_.session->Busy(), Activity::Command, selected > 0 ? uint32_t(selected) : 0u);
    LinkHold hold(*form_.session);
    try {
        const int item = form_.DevicesComboBox->currentIndex();
        const uint32_t index = item > 0 ? static_cast<uint32_t>(item) : 0u;
        Identity id;
        if (!TakeIdentity(id)) return;
        const Texts t = TextsOf(id);
        char present[10] = {};
        std::memcpy(present, form_.session->DevInfo[index].Serial, 9);
        const QString serial = QString::fromLatin1(t.serial);

        // The MCU and the bridge EEPROM are written off the window's thread (its boxes are shown by the
        // window's thread meanwhile); the digits and the device list follow on the window's thread.
        bool numbered = false;
        form_.RunOperation([&] {
            if (usb->USB_AVR_PROGRAM_SERIAL(present, reinterpret_cast<const uint8_t*>(t.serial)) ==
                TUSB::PROGRAM_FAILED) {
                form_.Dialogs().Error("Failed writing MCU serial to " + serial);
                return;
            }
            bool written = false;
            const bool done = usb->USB_Program_EEPROM(present, kUnitVendorId, kUnitProductId, t.description,
                                                      t.serial, true, &written);
            if (!done) form_.Dialogs().Error("Failed writing serial to " + serial);
            // A unit whose EEPROM took the serial has it, whatever failed after: the next unit gets the
            // next.
            numbered = done || written;
        });
        if (numbered) {
            SetDigits(NextSerialDigits(id.digits, id.radix));
            form_.DevicesOff(true);
        }
    } catch (const d2xx::LibraryError& e) {
        form_.Dialogs().Error(QString::fromStdString(e.what()));
    }
}

void TSerialNumbering::ReSerialAllButtonClick() {
    TUSB* usb = form_.usb;
    if (!usb || form_.session->Busy().UnitHeld() || form_.session->NumDevices == 0) return;
    const BusyState::Scope command(form_.session->Busy(), Activity::Command);
    LinkHold hold(*form_.session);
    Identity id;
    if (!TakeIdentity(id)) return;
    const uint32_t count = form_.session->NumDevices;
    if (!form_.Dialogs().AskYesNo(ReSerialAllQuestion(count, id.code, id.digits, id.radix), DialogKind::Warning))
        return;
    // The units are numbered off the window's thread, which meanwhile shows the progress bar, the status
    // texts and the boxes; the digits and the device list follow on the window's thread.
    std::vector<std::array<char, 10>> present(count);
    for (uint32_t i = 0; i < count; ++i) std::memcpy(present[i].data(), form_.session->DevInfo[i].Serial, 9);
    usb->StatusBarInit(0, static_cast<float>(count), true);
    try {
        form_.RunOperation([&] {
            for (uint32_t i = 0; i < count; ++i) {
                const Texts t = TextsOf(id);
                const QString step = QString::fromLatin1(present[i].data()) + " to " + QString::fromLatin1(t.serial);
                form_.SetStatusText(step, true);
                if (usb->USB_AVR_PROGRAM_SERIAL(present[i].data(), reinterpret_cast<const uint8_t*>(t.serial)) ==
                    TUSB::PROGRAM_FAILED)
                    form_.Dialogs().Error("Failed writing MCU serial to " + step);
                bool written = false;
                if (usb->USB_Program_EEPROM(present[i].data(), kUnitVendorId, kUnitProductId, t.description,
                                            t.serial, true, &written) ||
                    written)
                    id.digits = NextSerialDigits(id.digits, id.radix);
                usb->StatusBarInc(1, false);
                form_.SetStatusText(QString(), false);
            }
        });
    } catch (const d2xx::LibraryError& e) {
        form_.Dialogs().Error(QString::fromStdString(e.what()));
    }
    SetDigits(id.digits);
    usb->StatusBarOff(true);
    form_.DevicesOff(true);
}

QString TSerialNumbering::ReSerialAllQuestion(uint32_t units, const std::string& code, const std::string& digits,
                                              int radix) {
    std::string last = digits;
    for (uint32_t i = 1; i < units; ++i) last = NextSerialDigits(last, radix);
    const QString first = QString::fromStdString(code + digits);
    const QString range = units == 1 ? first : first + " to " + QString::fromStdString(code + last);
    return (units == 1 ? QString("Do you wish to give the 1 attached device the new serial %1?").arg(range)
                       : QString("Do you wish to give all %1 attached devices new serials, %2?").arg(units).arg(range)) +
           "\r\nTheir custom names are cleared.";
}

QString TSerialNumbering::FreshChipRefusal(const FT_DEVICE_LIST_INFO_NODE& node, const Identity* id) {
    const QString chip = QString::fromLatin1(node.SerialNumber, int(strnlen(node.SerialNumber, 16)));
    const QString description = QString::fromLatin1(node.Description, int(strnlen(node.Description, 64)));
    const QString named = description.isEmpty() ? chip : chip + " (" + description + ")";
    // A unit's bridge is a FIFO chip; a UART is somebody's serial cable.
    if (description.contains("UART", Qt::CaseInsensitive))
        return "The USB serial adapter " + named + " is not a device's bridge: it is left alone.";
    if (!id) return "The fresh bridge chip " + named + " was not numbered: the new serial's digits are INVALID!";
    const std::string serial = id->code + id->digits;
    const BridgeChip needed = BridgeChipOfSerial(serial);
    if (node.Type != BridgeDeviceType(needed)) {
        const char* fitted = "an unknown bridge chip";
        for (const BridgeChip chip : {BridgeChip::FT245R, BridgeChip::FT240X})
            if (node.Type == BridgeDeviceType(chip)) fitted = BridgeTypeName(chip);
        return QString("The fresh bridge chip %1 is an %2, but a %3 needs an %4: it was not numbered.")
            .arg(named, fitted, QString::fromStdString(serial), BridgeTypeName(needed));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Fresh bridge chips met by a scan

void TSerialNumbering::InstallFactoryNumbering(TUSB& usb) {
    usb.FactoryNumberingContext = this;
    usb.FactoryNumbering = [](TUSB&, const FT_DEVICE_LIST_INFO_NODE& node, void* context) {
        auto* self = static_cast<TSerialNumbering*>(context);
        // The worker touches no control and opens no box: the window's thread numbers the chip while
        // the worker, which holds the link for its scan, waits.
        self->form_.RunOnWindowThread([self, &node] { self->NumberFreshChip(node); });
    };
}

void TSerialNumbering::NumberFreshChip(const FT_DEVICE_LIST_INFO_NODE& node) {
    TUSB* usb = form_.usb;
    if (!usb || form_.Closed()) return;
    // The scan holds the link; every command and panel handler stays out until the chip is done.
    const BusyState::Scope command(form_.session->Busy(), Activity::Command);
    char present[17] = {};
    std::memcpy(present, node.SerialNumber, strnlen(node.SerialNumber, 16));
    Identity id;
    const bool valid = TakeIdentity(id);
    const QString refusal = FreshChipRefusal(node, valid ? &id : nullptr);
    if (!refusal.isEmpty()) {
        // Said once a chip and run: the scan goes on listing the units, and the next scans leave the
        // chip alone without a word.
        if (refused_chips_.insert(present).second) {
            log::Write(log::Kind::Device, refusal.toStdString());
            form_.SetStatusText(refusal, false);
            form_.Dialogs().Error(refusal);
        }
        return;
    }
    const Texts t = TextsOf(id);
    try {
        usb->USB_AVR_PROGRAM_SERIAL(present, reinterpret_cast<const uint8_t*>(t.serial));
        bool written = false;
        if (usb->USB_Program_EEPROM(present, kUnitVendorId, kUnitProductId, t.description, t.serial, true,
                                    &written) ||
            written)
            id.digits = NextSerialDigits(id.digits, id.radix);
    } catch (const d2xx::LibraryError& e) {
        form_.Dialogs().Error(QString::fromStdString(e.what()));
    }
    SetDigits(id.digits);
}

}  // namespace vantrel
