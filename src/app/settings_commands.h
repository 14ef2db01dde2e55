// The File menu's settings commands and the quick load on F1 to F12:
//  - "&Save Settings" reads the selected unit's register block and stores it in a settings file
//    (settings_file.h) named after the unit's serial;
//  - "&Load Settings" writes the block of a file that fits the unit back to it (registers 6 to 511) and
//    asks the polling loop for an immediate read, so the panel shows the result at once;
//  - F1 to F12 load "<code>_F<n>.kds" without any dialog and without any message, looked for beside
//    the program and then in the user's data folder for the program.
//
// Each command runs on the user-interface thread with the link taken from the polling worker; nothing
// happens while a command runs or the unit is held (the session's busy state). The unit's reads and writes (and the quick
// load's pause) run as operations off that thread, which meanwhile goes on painting and answering; the
// dialogs, the files and the register mirror stay on it. Failures of the menu commands are shown in
// error boxes while the link is still held; the quick load stays silent on every path.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "app/settings_file.h"

namespace vantrel {

class TMainForm;
class TUSB;

class TSettingsCommands {
  public:
    explicit TSettingsCommands(TMainForm& form) : form_(form) {}
    TSettingsCommands(const TSettingsCommands&) = delete;
    TSettingsCommands& operator=(const TSettingsCommands&) = delete;

    // "&Save Settings".
    void MM_SaveSettingsClick();
    // "&Load Settings".
    void MM_LoadSettingsClick();
    // F1 to F12: `sender` is the key's action, whose "tag" property 0 to 11 selects key tag + 1.
    void Settings_Load_Action(const QObject* sender);

    // The folders a quick-load file is looked for in, in order: the program's directory (or
    // ProgramDirectory when set), then the user's data folder for the program.
    QStringList QuickLoadFolders() const;
    // The quick-load file of key `n` for a unit of code `code`: the first of QuickLoadFolders that holds
    // it, or nothing.
    std::optional<QString> FindQuickLoadFile(const QString& code, int n) const;
    // "<code>_F<n>.kds".
    static QString QuickLoadFileName(const QString& code, int n);

    // Overrides the program's directory as the first quick-load folder (empty: the program's own).
    QString ProgramDirectory;

    static constexpr int kReadAttempts = 4;

  private:
    // Reads the unit's block into the register mirror, up to kReadAttempts times (the reads as an
    // operation); 0 when a block with the signature came back, else the last result (1 failed, 2
    // another unit answered, 3 no signature). Window's thread.
    uint8_t ReadBlock(TUSB& usb, uint32_t index);
    // The opening Save and Load share: "NO DEVICES PRESENT!" without units, then the selected unit's
    // block read; a failed read empties or refreshes the device list. The unit's index, or nothing.
    std::optional<uint32_t> ReadSelectedUnit(TUSB& usb);
    // Copies `block` into the mirror and writes registers 6 to 511 of unit `index` from it (the bits a
    // load never sets cleared first; the write as an operation); a failed write is not reported.
    // Window's thread.
    void WriteBlock(TUSB& usb, uint32_t index, uint32_t row, const SettingsBlock& block);
    // Asks the polling loop to read unit `index` next.
    void RequestRead(TUSB& usb, uint32_t index);
    // Writes the file for `block` at `path` through a temporary file renamed over the old one only when
    // every byte is written; the error text, or an empty string on success.
    static QString SaveFile(const QString& path, const SettingsHeader& header, const SettingsBlock& block);

    uint32_t Selected() const;
    QString SerialOf(TUSB& usb, uint32_t index) const;
    void Error(const QString& text);

    TMainForm& form_;
};

}  // namespace vantrel
