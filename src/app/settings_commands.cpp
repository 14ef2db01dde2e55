#include "app/settings_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <array>
#include <cstring>
#include <exception>
#include <string>

#include "app/main_form.h"
#include "firmware/catalogue.h"
#include "session/link_hold.h"

namespace vantrel {

static_assert(kSettingsBlockSize == kRegisterBlockSize, "a settings file holds one register block");

namespace {

const char* const kFilter = "Settings (*.kds)|*.kds";

// The link for one command: nothing happens while a long operation, another command or the device
// list's change holds it; otherwise the link is taken from the polling worker with the unit marked
// (LinkHold) for `work`, and given back afterwards, also when `work` ends by an error.
template <typename Work>
void WithLink(TMainForm& form, Work&& work) {
    if (form.usb == nullptr) return;  // the window has closed
    TUSB& usb = *form.usb;
    if (!form.session->Busy().UnitsFree()) return;
    LinkHold hold(*form.session);
    work(usb);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Shared steps

uint32_t TSettingsCommands::Selected() const {
    const int item = form_.DevicesComboBox->currentIndex();
    return item > 0 ? static_cast<uint32_t>(item) : 0u;
}

QString TSettingsCommands::SerialOf(TUSB& usb, uint32_t index) const {
    const char* serial = form_.session->DevInfo[index].Serial;
    return QString::fromLatin1(serial, static_cast<int>(strnlen(serial, 8)));
}

void TSettingsCommands::Error(const QString& text) {
    form_.Dialogs().Error(text);
}

uint8_t TSettingsCommands::ReadBlock(TUSB& usb, uint32_t index) {
    // The unit's answer comes into a copy of the mirror, read off the window's thread; the mirror, which
    // the panels read at any time, takes it afterwards (also what a failed attempt left, as when the
    // link read into the mirror itself).
    std::array<uint8_t, kRegisterBlockSize> block = form_.session->rx_reg;
    uint8_t result = READ_FAILED;
    form_.RunOperation([&] {
        for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
            try {
                result = usb.FPGA_READ_BYTES(index, block.data(), 0, kRegisterBlockSize, true);
            } catch (const std::exception&) {
                result = READ_FAILED;  // a driver error counts as a failed attempt
            }
            if (result != READ_DONE) continue;
            if (block[0] == 'G' && block[1] == 'W') break;
            result = 3;  // block read, signature missing
        }
    });
    form_.session->rx_reg = block;
    return result;
}

void TSettingsCommands::WriteBlock(TUSB& usb, uint32_t index, uint32_t row, const SettingsBlock& block) {
    const SettingsBlock safe = BlockForUnit(block, row);
    std::copy(safe.begin(), safe.end(), form_.session->rx_reg.begin());
    // The registers are written off the window's thread, from the block rather than from the mirror.
    form_.RunOperation([&] {
        try {
            usb.FPGA_WRITE_BYTES(index, safe.data() + kSettingsWriteAddress, kSettingsWriteAddress,
                                 kSettingsWriteCount);
        } catch (const std::exception&) {
            // Not reported, like a failed write: the read that follows shows what the unit holds.
        }
    });
}

void TSettingsCommands::RequestRead(TUSB& usb, uint32_t index) {
    form_.session->Flags.Read_Index_Req = index;
    form_.session->Read_Now = true;
    form_.session->Flags.Read_Req = true;
}

QString TSettingsCommands::SaveFile(const QString& path, const SettingsHeader& header,
                                    const SettingsBlock& block) {
    // Unbuffered, so that each part fails where it is written; nothing replaces the old file before
    // commit, and a write that stops short counts as failed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return "COULD NOT CREATE FILE!";
    const auto write = [&](const uint8_t* data, size_t size) {
        return file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
               static_cast<qint64>(size);
    };
    if (!write(header.data(), header.size())) {
        file.cancelWriting();
        return "COULD NOT WRITE HEADER!";
    }
    if (!write(block.data(), block.size()) || !file.commit()) {
        file.cancelWriting();
        return "COULD NOT WRITE SETTINGS!";
    }
    return {};
}

std::optional<uint32_t> TSettingsCommands::ReadSelectedUnit(TUSB& usb) {
    if (form_.session->NumDevices == 0) {
        Error("NO DEVICES PRESENT!");
        return std::nullopt;
    }
    const uint32_t index = Selected();
    if (index >= form_.session->NumDevices) return std::nullopt;
    const uint8_t result = ReadBlock(usb, index);
    if (result != READ_DONE) {
        form_.DevicesOff(result != READ_NO_SIGNATURE);
        return std::nullopt;
    }
    return index;
}

// ---------------------------------------------------------------------------------------------------
// Save Settings

void TSettingsCommands::MM_SaveSettingsClick() {
    WithLink(form_, [&](TUSB& usb) {
        const std::optional<uint32_t> found = ReadSelectedUnit(usb);
        if (!found) return;
        const uint32_t index = *found;
        form_.SaveDialog1.title = "Save Settings for Device";
        form_.SaveDialog1.fileName = SerialOf(usb, index);
        form_.SaveDialog1.filter = kFilter;
        form_.SaveDialog1.defaultExt = "kds";
        const std::optional<SettingsHeader> header = SettingsHeaderForSerial(form_.session->DevInfo[index].Serial);
        if (!header) {
            Error("Uknown Device?");
            return;
        }
        const std::optional<QString> path = form_.Dialogs().SaveFile(form_.SaveDialog1);
        if (!path) return;
        SettingsBlock block;
        std::copy(form_.session->rx_reg.begin(), form_.session->rx_reg.end(), block.begin());
        const QString failure = SaveFile(*path, *header, block);
        if (!failure.isEmpty())
            Error(failure);
        else
            form_.SetStatusText(QString("Settings of %1 saved to %2").arg(SerialOf(usb, index), *path), false);
    });
}

// ---------------------------------------------------------------------------------------------------
// Load Settings

void TSettingsCommands::MM_LoadSettingsClick() {
    WithLink(form_, [&](TUSB& usb) {
        const std::optional<uint32_t> found = ReadSelectedUnit(usb);
        if (!found) return;
        const uint32_t index = *found;
        form_.OpenDialog1.title = "Load Settings for Device";
        form_.OpenDialog1.fileName.clear();
        form_.OpenDialog1.filter = kFilter;
        form_.OpenDialog1.defaultExt = "kds";
        const std::optional<SettingsHeader> header = SettingsHeaderForSerial(form_.session->DevInfo[index].Serial);
        if (!header) {
            Error("Uknown Device?");
            return;
        }
        if (const std::optional<QString> path = form_.Dialogs().OpenFile(form_.OpenDialog1)) {
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly)) {
                Error("COULD NOT OPEN FILE!");
                return;
            }
            const QByteArray bytes = file.read(kSettingsFileSize);
            file.close();
            const ParsedSettings parsed = ParseSettingsFile(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                            static_cast<size_t>(bytes.size()), *header);
            if (parsed.error == SettingsFileError::Short) {
                Error("COULD NOT READ SETTINGS!");
                return;
            }
            if (parsed.error == SettingsFileError::HeaderDiffers) {
                Error("FILE IS NOT COMPATIABLE WITH DEVICE!");
                return;
            }
            WriteBlock(usb, index, *FindDeviceRowForSerial(form_.session->DevInfo[index].Serial), parsed.block);
            form_.SetStatusText(QString("Settings from %1 loaded into %2").arg(*path, SerialOf(usb, index)), false);
        }
        RequestRead(usb, index);  // also after a cancelled dialog
    });
}

// ---------------------------------------------------------------------------------------------------
// Quick load

QString TSettingsCommands::QuickLoadFileName(const QString& code, int n) {
    return QString("%1_F%2.kds").arg(code).arg(n);
}

QStringList TSettingsCommands::QuickLoadFolders() const {
    QStringList folders;
    folders << (ProgramDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramDirectory);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty()) folders << data;
    return folders;
}

std::optional<QString> TSettingsCommands::FindQuickLoadFile(const QString& code, int n) const {
    const QString name = QuickLoadFileName(code, n);
    for (const QString& folder : QuickLoadFolders()) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile()) return path;
    }
    return std::nullopt;
}

void TSettingsCommands::Settings_Load_Action(const QObject* sender) {
    if (sender == nullptr) return;
    WithLink(form_, [&](TUSB& usb) {
        if (form_.session->NumDevices == 0) return;
        const uint32_t index = Selected();
        if (index >= form_.session->NumDevices) return;
        const char* serial = form_.session->DevInfo[index].Serial;
        const std::optional<SettingsHeader> header = SettingsHeaderForSerial(serial);
        if (!header) return;
        const int n = sender->property("tag").toInt() + 1;
        const QString code = QString::fromLatin1(serial, 3);
        const std::optional<QString> path = FindQuickLoadFile(code, n);
        // No box on any path; the status line says why nothing was loaded.
        const QString key = QString("F%1: ").arg(n);
        if (!path) {
            form_.SetStatusText(key + "no " + QuickLoadFileName(code, n) + " beside the program or in " +
                                    QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                false);
            return;
        }
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) {
            form_.SetStatusText(key + "cannot open " + *path, false);
            return;
        }
        const QByteArray bytes = file.read(kSettingsFileSize);
        file.close();
        const ParsedSettings parsed = ParseSettingsFile(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                        static_cast<size_t>(bytes.size()), *header);
        if (!parsed.ok()) {
            form_.SetStatusText(key + *path +
                                    (parsed.error == SettingsFileError::Short
                                         ? QString(" is not a settings file")
                                         : " is the file of another model, not of a " + code),
                                false);
            return;
        }
        const std::string name = QString("%1_F%2").arg(code).arg(n).toStdString();
        form_.RunOperation([&] {
            usb.StatusMessage(name, true);
            usb.Sleep(100);
        });
        WriteBlock(usb, index, *FindDeviceRowForSerial(serial), parsed.block);
        RequestRead(usb, index);
    });
}

}  // namespace vantrel
