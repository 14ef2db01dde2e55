// What stands between a click and a unit's flash: how the firmware a unit runs compares with the
// container's, the question that names both, the backup of what an update replaces (the unit's settings
// as a settings file, a multiviewer's layouts as a layouts file) and the account of an update over
// several units.
//
// No widget here: the pieces take the link, texts and times and give texts and files back, so that
// they can run wherever the command runs.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

class TUSB;

struct FirmwareVersionNumber {
    uint16_t major = 0;
    uint16_t minor = 0;
    QString Text() const { return QString("%1.%2").arg(major).arg(minor); }
};

// How the unit's firmware stands against the container's.
enum class VersionStanding { Older, Same, Newer, NoSignature };

// From FPGA_FIND_VERSION's result (0 = same, 3 = no signature, 4 = another version) and both versions.
// Not for the "is missing?" results 1 and 2.
VersionStanding CompareFirmware(uint8_t find_result, FirmwareVersionNumber running,
                                FirmwareVersionNumber container);

// What a backup of a unit covers before its update.
struct BackupScope {
    bool settings = false;  // the register block, as a settings file (".kds")
    bool layouts = false;   // a multiviewer's layout area, as a layouts file (".mvl")
};
// A unit whose firmware answers with its signature has settings to keep; a multiviewer also its
// layouts. A unit without a signature has nothing readable: nothing is kept, and the update goes on.
BackupScope BackupScopeOf(const char* serial, VersionStanding standing);

// The question before "Update Firmware" writes to a unit whose version differs from the container's
// (or that answers without a signature): the unit, the version it runs and the container's, a
// downgrade named as such, what is kept and where, and that a multiviewer's layouts return to the
// factory ones.
QString UpdateQuestion(const QString& unit, VersionStanding standing, FirmwareVersionNumber running,
                       FirmwareVersionNumber container, BackupScope scope, const QString& folder);
// What an update replaces beyond the firmware, as a question of its own: the units it downgrades (they
// run a newer version than the file's) and the multiviewers whose layouts return to the factory ones,
// and where their settings and layouts are saved first. Asked after the long-standing questions (a
// unit already on the file's version, the first question of "Update All"), when either list is not
// empty.
QString ReplacedQuestion(const QStringList& downgrades, const QStringList& multiviewers, const QString& folder);

// The files a backup wrote (empty paths for what it did not cover).
struct UnitBackup {
    QString settings;
    QString layouts;
    QStringList Names() const;  // the file names, settings first
};

struct BackupResult {
    bool ok = false;
    UnitBackup files;
    QString error;  // why it could not be written (when !ok)
};

// The file name of a backup: "<serial>_<yyyyMMdd-HHmmss>.<ext>".
QString BackupFileName(const QString& serial, const QDateTime& when, const QString& ext);

// Reads what `scope` covers from unit `index` (its register block; its layout area) and writes it into
// `folder` (created when missing), each file through a temporary file renamed into place. Nothing is
// written to the unit. Fails, with the reason, when a read or a write fails; a file already written
// for this unit is then removed again, so a failed backup leaves nothing half done.
// Writes `bytes` to `path` through a temporary file renamed into place; false, with the reason in
// `error`, when it cannot, and then any earlier file at `path` is as it was.
bool WriteAtomically(const QString& path, std::span<const uint8_t> bytes, QString& error);

// How the files are named: Dated, "<serial>_<yyyyMMdd-HHmmss>.<ext>" (a backup before an update, never
// replacing another); BySerial, "<serial>.<ext>", replacing the one of an earlier run (the command line's
// backup of a rack). A failed BySerial backup leaves what it already replaced in place.
enum class BackupNaming { Dated, BySerial };
BackupResult BackUpUnit(TUSB& usb, uint32_t index, const QString& folder, const QDateTime& when,
                        BackupScope scope, BackupNaming naming = BackupNaming::Dated);

// The account of an update over several units: per unit the version before and after, the backup and
// why it failed.
class UpdateAccount {
  public:
    struct Entry {
        QString serial;
        std::optional<FirmwareVersionNumber> before;  // nothing: it answered without a firmware version
        std::optional<FirmwareVersionNumber> after;   // what it runs after the update, once read
        QString after_note;                           // why `after` was not read ("no answer", ...)
        QString failure;                              // "" when the unit went through
        UnitBackup backup;
        bool updated = false;         // marked for the update
        bool stopped_before = false;  // marked, but the update stopped before it was programmed
        bool Finished() const { return after.has_value() || !after_note.isEmpty(); }
        QString BeforeText() const { return before ? before->Text() : QString("no firmware version"); }
        QString AfterText() const { return after ? after->Text() : after_note; }
    };
    Entry& Add(const QString& serial, std::optional<FirmwareVersionNumber> before, bool updated);
    Entry* Find(const QString& serial);
    // The first failure of a unit is the one named.
    void Fail(const QString& serial, const QString& why);
    const std::vector<Entry>& Entries() const { return entries_; }
    // One line a unit: "<serial>: <before> -> <after>", ": not updated, runs <before>", ": FAILED at <step>
    // (was <before>)", ": <before>, not updated (the update stopped before it)"; then the backup's files.
    QString Text() const;

  private:
    std::vector<Entry> entries_;
};

}  // namespace vantrel
