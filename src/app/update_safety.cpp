#include "app/update_safety.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <cstring>
#include <exception>
#include <string>

#include "app/unit_layouts.h"
#include "app/settings_file.h"
#include "firmware/file_io.h"
#include "link/tusb.h"
#include "panels/multiviewer/sya_layout_file.h"
#include "panels/multiviewer/sya_layout_flash.h"

namespace vantrel {

namespace {

constexpr int kBlockReadAttempts = 4;

QString SerialText(const char* serial) {
    return QString::fromLatin1(serial, static_cast<int>(strnlen(serial, 8)));
}

// A name in `folder` not taken yet: the backup's own name, or with "-2", "-3", ... before the
// extension when the unit was backed up twice within one second.
QString FreePath(const QDir& folder, const QString& name) {
    QString path = folder.filePath(name);
    const QFileInfo info(name);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QString("%1-%2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    return path;
}

}  // namespace

bool WriteAtomically(const QString& path, std::span<const uint8_t> bytes, QString& error) {
    std::string why;
    if (fileio::WriteFileAtomically(QFile::encodeName(path).toStdString(), bytes, &why)) return true;
    error = QString::fromStdString(why);
    return false;
}

VersionStanding CompareFirmware(uint8_t find_result, FirmwareVersionNumber running,
                                FirmwareVersionNumber container) {
    if (find_result == VERSION_NO_SIGNATURE) return VersionStanding::NoSignature;
    if (find_result == VERSION_LATEST) return VersionStanding::Same;
    if (running.major != container.major) {
        return running.major > container.major ? VersionStanding::Newer : VersionStanding::Older;
    }
    if (running.minor != container.minor) {
        return running.minor > container.minor ? VersionStanding::Newer : VersionStanding::Older;
    }
    return VersionStanding::Same;
}

BackupScope BackupScopeOf(const char* serial, VersionStanding standing) {
    if (standing == VersionStanding::NoSignature) return {};
    return {true, SyaUnitLayoutsOf(std::string_view(serial, strnlen(serial, 8))).has_value()};
}

QString UpdateQuestion(const QString& unit, VersionStanding standing, FirmwareVersionNumber running,
                       FirmwareVersionNumber container, BackupScope scope, const QString& folder) {
    QString text;
    switch (standing) {
        case VersionStanding::Newer:
            text = QString("Device %1 runs firmware %2, newer than the %3 of the firmware file: updating it is a "
                           "DOWNGRADE to %3.")
                       .arg(unit, running.Text(), container.Text());
            break;
        case VersionStanding::Older:
        case VersionStanding::Same:
            text = QString("Device %1 runs firmware %2; the firmware file holds %3.")
                       .arg(unit, running.Text(), container.Text());
            break;
        case VersionStanding::NoSignature:
            text = QString("Device %1 answers without a firmware version; the firmware file holds %2.")
                       .arg(unit, container.Text());
            break;
    }
    text += "\r\nIts flash will be erased and programmed.";
    if (scope.layouts) {
        text += "\r\nIts layouts will return to the factory ones; its settings and layouts are saved first in " +
                QDir::toNativeSeparators(folder) + ".";
    } else if (scope.settings) {
        text += "\r\nIts settings are saved first in " + QDir::toNativeSeparators(folder) + ".";
    } else {
        text += "\r\nNothing of it can be read to be saved first.";
    }
    return text + "\r\n\r\nDo you wish to update it?";
}

QString ReplacedQuestion(const QStringList& downgrades, const QStringList& multiviewers, const QString& folder) {
    QStringList lines;
    if (downgrades.size() == 1)
        lines << "Device " + downgrades.front() +
                     " runs firmware newer than the firmware file's: updating it is a DOWNGRADE.";
    else if (!downgrades.isEmpty())
        lines << "Devices " + downgrades.join(", ") +
                     " run firmware newer than the firmware file's: updating them is a DOWNGRADE.";
    if (!multiviewers.isEmpty())
        lines << "The layouts of " + multiviewers.join(", ") + " will return to the factory ones.";
    lines << "The settings (and layouts) of every device updated are saved first in " +
                 QDir::toNativeSeparators(folder) + ".";
    return lines.join("\r\n") + "\r\n\r\nDo you wish to continue?";
}

QStringList UnitBackup::Names() const {
    QStringList names;
    for (const QString& path : {settings, layouts})
        if (!path.isEmpty()) names << QFileInfo(path).fileName();
    return names;
}

QString BackupFileName(const QString& serial, const QDateTime& when, const QString& ext) {
    return QString("%1_%2.%3").arg(serial, when.toString("yyyyMMdd-HHmmss"), ext);
}

BackupResult BackUpUnit(TUSB& usb, uint32_t index, const QString& folder, const QDateTime& when,
                        BackupScope scope, BackupNaming naming) {
    BackupResult result;
    if (!scope.settings && !scope.layouts) {
        result.ok = true;
        return result;
    }
    if (index >= usb.Units().NumDevices || index >= usb.Units().DevInfo.size()) {
        result.error = "the device is no longer listed";
        return result;
    }
    const char* serial = usb.Units().DevInfo[index].Serial;
    const QString name = SerialText(serial);
    const QDir dir(folder);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        result.error = "the folder " + QDir::toNativeSeparators(folder) + " cannot be created";
        return result;
    }
    const auto path_for = [&](const char* ext) {
        return naming == BackupNaming::Dated ? FreePath(dir, BackupFileName(name, when, ext))
                                             : dir.filePath(name + "." + ext);
    };
    // Whatever fails after a first file was written takes that file away again.
    auto fail = [&](const QString& why) {
        // A file named by serial alone has replaced the one of an earlier run: it stays.
        if (naming == BackupNaming::Dated)
            for (const QString& path : {result.files.settings, result.files.layouts})
                if (!path.isEmpty()) QFile::remove(path);
        result.files = {};
        result.error = why;
        return result;
    };

    if (scope.settings) {
        const std::optional<SettingsHeader> header = SettingsHeaderForSerial(serial);
        if (!header) return fail("the device's type is not known");
        SettingsBlock block{};
        uint8_t read = READ_FAILED;
        for (int attempt = 0; attempt < kBlockReadAttempts; ++attempt) {
            try {
                read = usb.FPGA_READ_BYTES(index, block.data(), 0, kRegisterBlockSize, true);
            } catch (const std::exception&) {
                read = READ_FAILED;
            }
            if (read == READ_DONE && block[0] == 'G' && block[1] == 'W') break;
            if (read == READ_DONE) read = READ_NO_SIGNATURE;
        }
        if (read != READ_DONE) return fail("its settings could not be read");
        const SettingsImage image = ComposeSettingsFile(*header, block);
        const QString path = path_for("kds");
        QString error;
        if (!WriteAtomically(path, image, error)) return fail(error);
        result.files.settings = path;
    }
    if (scope.layouts) {
        const std::optional<SyaUnitLayouts> unit = SyaUnitLayoutsOf(std::string_view(serial, strnlen(serial, 8)));
        if (!unit) return fail("the device keeps no layouts");
        std::vector<uint8_t> area;
        bool read = false;
        try {
            read = SYA_ReadLayoutArea(usb, index, unit->num_windows, unit->juc, area, true);
        } catch (const std::exception&) {
            read = false;
        }
        if (!read) return fail("its layouts could not be read");
        const std::string text = SYA_LayoutFileText(area, unit->num_windows);
        const QString path = path_for("mvl");
        QString error;
        if (!WriteAtomically(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                             error))
            return fail(error);
        result.files.layouts = path;
    }
    result.ok = true;
    return result;
}

UpdateAccount::Entry& UpdateAccount::Add(const QString& serial, std::optional<FirmwareVersionNumber> before,
                                         bool updated) {
    Entry& e = entries_.emplace_back();
    e.serial = serial;
    e.before = before;
    e.updated = updated;
    return e;
}

UpdateAccount::Entry* UpdateAccount::Find(const QString& serial) {
    for (Entry& e : entries_)
        if (e.serial == serial) return &e;
    return nullptr;
}

void UpdateAccount::Fail(const QString& serial, const QString& why) {
    Entry* e = Find(serial);
    if (e && e->failure.isEmpty()) e->failure = why;
}

QString UpdateAccount::Text() const {
    QStringList lines;
    for (const Entry& e : entries_) {
        QString line = e.serial + ": ";
        if (!e.failure.isEmpty()) {
            line += QString("FAILED at %1 (was %2)").arg(e.failure, e.BeforeText());
        } else if (e.stopped_before) {
            line += QString("%1, not updated (the update stopped before it)").arg(e.BeforeText());
        } else if (!e.updated) {
            line += QString("not updated, runs %1").arg(e.BeforeText());
        } else {
            line += QString("%1 -> %2").arg(e.BeforeText(), e.AfterText());
        }
        if (!e.backup.Names().isEmpty()) line += "; saved in " + e.backup.Names().join(", ");
        lines << line;
    }
    return lines.join("\r\n");
}

}  // namespace vantrel
