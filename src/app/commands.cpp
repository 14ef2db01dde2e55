#include "app/commands.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_form.h"
#include "app/unit_update.h"
#include "app/update_safety.h"
#include "firmware/catalogue.h"
#include "firmware/device_table.h"
#include "session/link_hold.h"
#include "panels/extended/yra_panel.h"
#include "panels/multiviewer/sya_layout_editor.h"
#include "panels/multiviewer/sya_layout_flash.h"
#include "panels/multiviewer/sya_panel.h"

namespace vantrel {

namespace {

const char* const kNextDevice = "Do you wish to continue to the next device?";

const char* const kUpdateAllQuestion =
    "Do you wish to update all devices?\r\n"
    " - Click Yes to update all devices\r\n"
    " - Click No to update only devices with different versions\r\n"
    " - Click Cancel to abort operation\r\n"
    "\r\n"
    "Please do not disconnect any devices until programming is complete.";

bool Missing(uint8_t version_result) {
    return version_result == VERSION_READ_FAILED || version_result == VERSION_OTHER_UNIT;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Shared steps

bool TDeviceCommands::MayRun(bool needDevice) const {
    const UnitSession& units = *form_.session;
    // Not while another command runs or a handler holds the units; nor while the device list's change is
    // taking the link right now (it processes events while it waits): a command started then would hand
    // the link back under it.
    if (!units.Busy().UnitsFree()) return false;
    return !needDevice || units.NumDevices != 0;
}

class TDeviceCommands::Hold {
  public:
    // `unit`: the unit a command works on (BusyState::kEveryUnit: all of them).
    Hold(TMainForm& form, bool setBusy, uint32_t unit) : list_{form, form.DevicesComboBox->isEnabled()} {
        // The unit being worked on stays the selected one: the list cannot be switched meanwhile.
        form.DevicesComboBox->setEnabled(false);
        if (setBusy) command_.emplace(form.session->Busy(), Activity::Command, unit);
        link_.emplace(*form.session);
    }

  private:
    // Declared first, so destroyed last: the list and the commands follow the selection again once
    // everything else is given back.
    struct ListOnExit {
        TMainForm& form;
        bool enabled;
        ~ListOnExit() {
            form.DevicesComboBox->setEnabled(enabled);
            form.UpdateCommandStates();
        }
    } list_;
    // Declared before the link hold, so left after it: the link is given back, then the command ends.
    std::optional<BusyState::Scope> command_;
    std::optional<LinkHold> link_;
};

void TDeviceCommands::ClearStatus() {
    form_.usb->StatusBarOff(false);
    form_.usb->StatusMessage("", true);
}

template <typename Work>
void TDeviceCommands::Guarded(Work&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        // Only the driver binding raises (a function missing from the library); the unit has been
        // closed by the link already.
        ClearStatus();
        Error(QString::fromLocal8Bit(e.what()));
    }
}

template <typename Work>
void TDeviceCommands::OnSelectedUnit(bool setBusy, Work&& work) {
    if (!MayRun(false)) return;
    const Hold hold(form_, setBusy, Selected());
    TUSB& usb = *form_.usb;
    if (form_.session->NumDevices == 0) return;
    const uint32_t index = Selected();
    if (index >= form_.session->NumDevices) return;
    // The unit's work runs off the window's thread; the window keeps painting and answering.
    form_.RunOperation([&] { Guarded([&] { work(usb, index); }); });
}

uint32_t TDeviceCommands::Selected() const {
    const int item = form_.DevicesComboBox->currentIndex();
    return item > 0 ? static_cast<uint32_t>(item) : 0u;
}

QString TDeviceCommands::SerialOf(uint32_t index) const {
    const char* serial = form_.session->DevInfo[index].Serial;
    return QString::fromLatin1(serial, static_cast<int>(strnlen(serial, 9)));
}

bool TDeviceCommands::VerifyAfterProgram() const {
    return form_.OnWindow([this] { return form_.MM_VerifyProgram->isChecked(); });
}

void TDeviceCommands::Error(const QString& text) {
    form_.Dialogs().Error(text);
}

bool TDeviceCommands::AskContinue(const QString& text) {
    return form_.Dialogs().AskYesNo(text + "\r\n" + kNextDevice, DialogKind::Error);
}

bool TDeviceCommands::ImagesPresent(uint32_t index) {
    TUSB& usb = *form_.usb;
    if (!usb.Images) return true;  // the reader says so itself when asked for an image
    const std::optional<UnitFirmware> unit = usb.FirmwareOfUnit(index);
    if (!unit) return true;  // no catalogue type: the link refuses the write without touching the flash
    const std::optional<std::string> missing = usb.Images->MissingImages(*unit, ProgramFromBuildOutputs);
    if (!missing) return true;
    Error(QString::fromStdString(*missing));
    return false;
}

std::optional<FirmwareVersionNumber> TDeviceCommands::RunningVersionNumber(uint32_t index) {
    return RunningFirmware(*form_.usb, index);
}

QString TDeviceCommands::RunningVersion(uint32_t index) {
    const std::optional<FirmwareVersionNumber> version = RunningVersionNumber(index);
    return version ? version->Text() : QString();
}

FirmwareVersionNumber TDeviceCommands::ContainerVersion(uint32_t index, uint32_t unit_num) const {
    if (const std::optional<UnitFirmware> unit = form_.usb->FirmwareOfUnit(index)) return {unit->major, unit->minor};
    const FIRMWARE_TYPE& fw = FirmwareOfRow(unit_num);
    return {uint16_t(fw.fw_major), uint16_t(fw.fw_minor)};
}

QString TDeviceCommands::BackupText(const QStringList& names) {
    return names.isEmpty() ? QString() : "saved before the update: " + names.join(", ");
}

bool TDeviceCommands::BackUp(uint32_t index, BackupScope scope, UnitBackup& files) {
    const BackupResult backup =
        BackUpUnit(*form_.usb, index, form_.BackupFolder(), QDateTime::currentDateTime(), scope);
    if (backup.ok) {
        files = backup.files;
        return true;
    }
    ClearStatus();
    Error("THE BACKUP OF DEVICE " + SerialOf(index) + " COULD NOT BE WRITTEN: " + backup.error +
          "!\r\nNothing was written to any device.");
    return false;
}

QString TDeviceCommands::UpdatedText(const std::vector<std::pair<QString, QString>>& serialVersions) {
    std::vector<std::pair<QString, QStringList>> groups;  // version, serials
    for (const auto& [serial, version] : serialVersions) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == version; });
        if (group == groups.end()) group = groups.insert(groups.end(), {version, {}});
        group->second << serial;
    }
    QStringList parts;
    for (const auto& [version, serials] : groups) {
        parts << QString("%1 now %2 firmware %3")
                     .arg(serials.join(", "), serials.size() == 1 ? "runs" : "run", version);
    }
    return parts.join("; ");
}

QString TDeviceCommands::LoadDefaultsQuestion(const QString& unit) {
    return "Do you wish to load the defaults into " + unit +
           "?\r\nEvery setting of the device will be replaced by its default.";
}

QString TDeviceCommands::ResetAllQuestion(uint32_t units) {
    return (units == 1 ? QString("Do you wish to reset the 1 attached device to its defaults?")
                       : QString("Do you wish to reset all %1 attached devices to their defaults?").arg(units)) +
           "\r\nEvery setting of every device will be replaced by its default.";
}

bool TDeviceCommands::StepQuestion(const char* step, uint32_t index) {
    return AskContinue(step + SerialOf(index) + " FAILED!");
}

// ---------------------------------------------------------------------------------------------------
// ROM images

bool TDeviceCommands::UpdateROM(uint32_t CBIndex, uint32_t unit_num) {
    RomDefaults defaults;
    if (unit_num < DEVICE_TABLE.size() && RomSetOwner(RomSetOf(DEVICE_TABLE[unit_num])) == PanelFamily::Multiviewer) {
        // The layout defaults the factory layouts are written with are the editor's controls.
        defaults = form_.OnWindow([this] {
            return RomDefaults{form_.SYA_Panel->LayoutEditor->DefaultSD43(), form_.SYA_Panel->LayoutEditor->DefaultGap()};
        });
    }
    return WriteRomImages(*form_.usb, CBIndex, unit_num, defaults, form_.Messages());
}

// ---------------------------------------------------------------------------------------------------
// Update Firmware

void TDeviceCommands::UpdateDeviceButtonClick() {
    OnSelectedUnit(true, [&](TUSB& usb, uint32_t index) {
        const QString serial = SerialOf(index);
        uint16_t major = 0, minor = 0;
        uint32_t unit_num = 0;
        const uint8_t version = usb.FPGA_FIND_VERSION(index, major, minor, unit_num);
        if (Missing(version)) {
            Error("Device " + serial + " is missing?");
            form_.DevicesOff(true);
            return;
        }
        // Only the unit's version has been read: nothing is asked or written while the images its
        // update needs are not all there.
        if (!ImagesPresent(index)) {
            ClearStatus();
            return;
        }
        // The question names the unit, what it runs and what the file holds; the one for a unit already
        // on the file's version is the long-standing one, followed by what the update replaces.
        const FirmwareVersionNumber running{major, minor};
        const FirmwareVersionNumber container = ContainerVersion(index, unit_num);
        const VersionStanding standing = CompareFirmware(version, running, container);
        const BackupScope scope = BackupScopeOf(form_.session->DevInfo[index].Serial, standing);
        const QString folder = form_.BackupFolder();
        if (standing == VersionStanding::Same) {
            if (!form_.Dialogs().AskYesNo(
                    "Device " + serial + " already has the latest firmware, are you sure you wish to continue?",
                    DialogKind::Warning))
                return;
            if (scope.layouts && !form_.Dialogs().AskYesNo(ReplacedQuestion({}, {serial}, folder), DialogKind::Warning))
                return;
        } else if (!form_.Dialogs().AskYesNo(UpdateQuestion(serial, standing, running, container, scope, folder),
                                             standing == VersionStanding::Newer ? DialogKind::Warning
                                                                                : DialogKind::Confirmation)) {
            return;
        }
        // What the update replaces is kept before anything is written; a backup that cannot be written
        // stops the update here.
        UnitBackup backup;
        if (!BackUp(index, scope, backup)) return;
        form_.DevicesOff(false);

        QString done;
        const UnitUpdateResult result = UpdateUnitFirmware(
            usb, index, unit_num, {ProgramFromBuildOutputs, VerifyAfterProgram()},
            [&] { return UpdateROM(index, unit_num); },
            [&](UpdateStep step) {
                switch (step) {
                    case UpdateStep::Mcu:
                        Error("PROGRAMMING OF MCU FAILED!");
                        break;
                    case UpdateStep::Flash:
                    case UpdateStep::Rom:
                    case UpdateStep::Release:
                        Error("PROGRAMMING OF FLASH FAILED!");
                        break;
                    case UpdateStep::Start:
                        Error("Device " + serial + " did not start!");
                        break;
                }
            });
        if (!result.failed && result.version) done = UpdatedText({{SerialOf(index), result.version->Text()}});
        ClearStatus();
        const QString saved = BackupText(backup.Names());
        if (!done.isEmpty())
            form_.SetStatusText(saved.isEmpty() ? done : done + "; " + saved, false);
        else if (!saved.isEmpty())
            form_.SetStatusText(serial + " " + saved, false);
    });
}

// ---------------------------------------------------------------------------------------------------
// Update All Devices

void TDeviceCommands::MM_UpdateAllDevicesClick() {
    if (!MayRun(true)) return;
    const Hold hold(form_, true, BusyState::kEveryUnit);
    TUSB& usb = *form_.usb;
    // Clean-up of every way out but two: the "is missing?" end and a No after a failed FPGA write, which
    // leave the status line as it is.
    bool clearStatus = true;
    // What the units updated without a failed step run now, for the status line at the end.
    std::vector<std::pair<QString, QString>> done;
    // Per unit: the version before and after, its backup, or why it failed; shown at the end once the
    // first unit was touched.
    UpdateAccount account;
    bool touched = false;
    std::vector<bool> programmed;
    const auto prefix = [&](uint32_t k, uint32_t n) {
        form_.OnWindow([&] { form_.StatusPrefix = QString("Unit %1 of %2: ").arg(k).arg(n); });
    };
    const auto tell = [&](const QString& serial, const QString& what, bool running) {
        if (UpdateAllProgress) form_.OnWindow([&] { UpdateAllProgress(account, serial, what, running); });
    };
    // The units' work runs off the window's thread; the window keeps painting and answering.
    form_.RunOperation([&] {
        Guarded([&] {
            const DialogButton answer =
                form_.Dialogs().AskYesNoCancel(kUpdateAllQuestion, DialogKind::Confirmation);
            if (answer == DialogButton::Cancel) return;
            const bool all = answer == DialogButton::Yes;
            form_.DevicesOff(false);
            const uint32_t n = form_.session->NumDevices;

            // Versions: which units to update. The first missing unit ends the command before anything is
            // written.
            std::vector<VersionStanding> standing(n, VersionStanding::Same);
            for (uint32_t i = 0; i < n; ++i) {
                uint16_t major = 0, minor = 0;
                uint32_t unit_num = 0;
                const uint8_t version = usb.FPGA_FIND_VERSION(i, major, minor, unit_num);
                if (Missing(version)) {
                    Error("Device " + SerialOf(i) + " is missing?");
                    form_.DevicesOff(true);
                    clearStatus = false;
                    return;
                }
                form_.OnWindow([&] {  // the list is the window's: it reads it at any time
                    form_.session->DevInfo[i].UpdateRequired = all || version != VERSION_LATEST;
                    form_.session->DevInfo[i].UpdateUnitNum = unit_num;
                });
                standing[i] = CompareFirmware(version, {major, minor}, ContainerVersion(i, unit_num));
                account.Add(SerialOf(i),
                            standing[i] == VersionStanding::NoSignature
                                ? std::nullopt
                                : std::optional<FirmwareVersionNumber>(FirmwareVersionNumber{major, minor}),
                            form_.session->DevInfo[i].UpdateRequired);
            }
            // Every image of every unit to update is there before the first unit is touched.
            for (uint32_t i = 0; i < n; ++i) {
                if (form_.session->DevInfo[i].UpdateRequired && !ImagesPresent(i)) return;
            }
            // What the update replaces beyond the firmware is asked for before anything is read or written.
            std::vector<uint32_t> marked;
            QStringList downgrades, multiviewers;
            std::vector<BackupScope> scope(n);
            for (uint32_t i = 0; i < n; ++i) {
                if (!form_.session->DevInfo[i].UpdateRequired) continue;
                marked.push_back(i);
                scope[i] = BackupScopeOf(form_.session->DevInfo[i].Serial, standing[i]);
                if (standing[i] == VersionStanding::Newer) downgrades << SerialOf(i);
                if (scope[i].layouts) multiviewers << SerialOf(i);
            }
            if ((!downgrades.isEmpty() || !multiviewers.isEmpty()) &&
                !form_.Dialogs().AskYesNo(ReplacedQuestion(downgrades, multiviewers, form_.BackupFolder()),
                                          DialogKind::Warning))
                return;
            const auto step = [&](uint32_t i, const char* what) {
                const auto at = std::find(marked.begin(), marked.end(), i);
                prefix(uint32_t(at - marked.begin()) + 1, uint32_t(marked.size()));
                tell(SerialOf(i), what, true);
            };
            // Backups of every unit to update before the first one is written to.
            for (uint32_t i : marked) {
                step(i, "saving settings");
                form_.SetStatusText(form_.StatusPrefix + QString("Saving the settings of %1").arg(SerialOf(i)), true);
                if (!BackUp(i, scope[i], account.Find(SerialOf(i))->backup)) return;
            }
            touched = true;
            programmed.assign(n, false);
            // A unit's first failed step is its account's failure; a unit without one went through clean.
            const auto failed = [&](uint32_t i, const char* what) {
                account.Fail(SerialOf(i), what);
                tell(SerialOf(i), {}, true);
            };

            // MCUs (a unit without one answers "not applicable" and passes).
            for (uint32_t i = 0; i < n; ++i) {
                if (!form_.session->DevInfo[i].UpdateRequired) continue;
                step(i, DEVICE_CODE_TABLE[form_.session->DevInfo[i].UpdateUnitNum].has_mcu ? "programming the MCU" : "");
                if (ProgramMcuImage(usb, i, ProgramFromBuildOutputs) == TUSB::PROGRAM_FAILED) {
                    failed(i, "the MCU");
                    if (!StepQuestion("PROGRAMMING OF MCU ", i)) return;
                }
            }

            // Chip erases, only started: the units erase at the same time.
            for (uint32_t i = 0; i < n; ++i) {
                if (!form_.session->DevInfo[i].UpdateRequired) continue;
                step(i, "erasing");
                if (!usb.FPGA_ERASE(i, false)) {
                    failed(i, "the erase");
                    if (!StepQuestion("ERASING OF DEVICE ", i)) return;
                }
            }

            // Programs: each waits for its erase, programs, verifies, writes the ROM images and releases.
            for (uint32_t i = 0; i < n; ++i) {
                if (!form_.session->DevInfo[i].UpdateRequired) continue;
                step(i, "programming");
                if (ProgramFpgaImage(usb, i, ProgramFromBuildOutputs, false, true, VerifyAfterProgram()) ==
                    TUSB::PROGRAM_DONE) {
                    programmed[i] = true;
                    if (!UpdateROM(i, form_.session->DevInfo[i].UpdateUnitNum)) {
                        failed(i, "the ROM images");
                        if (!StepQuestion("PROGRAMMING OF ROM ", i)) {
                            // The unit is still open with its FPGA held in reset: let it go before stopping.
                            usb.USB_FLASH_PROGRAM_FINISH();
                            return;
                        }
                    }
                    if (!usb.USB_FLASH_PROGRAM_FINISH()) {
                        failed(i, "the release");
                        if (!StepQuestion("RELEASING ", i)) return;
                    }
                } else {
                    failed(i, "the FPGA image");
                    const bool next = StepQuestion("PROGRAMMING OF FPGA ", i);
                    ClearStatus();
                    if (!next) {
                        clearStatus = false;
                        return;
                    }
                }
            }

            // Starts: every unit, marked or not, must answer again.
            for (uint32_t i = 0; i < n; ++i) {
                prefix(i + 1, n);
                if (form_.session->DevInfo[i].UpdateRequired) tell(SerialOf(i), "starting", true);
                if (!usb.FPGA_LOAD_WAIT(i)) {
                    failed(i, "the start");
                    if (!AskContinue("Device " + SerialOf(i) + " did not start!")) return;
                }
            }
            form_.OnWindow([this] { form_.StatusPrefix.clear(); });
            for (uint32_t i = 0; i < n; ++i) {
                if (!form_.session->DevInfo[i].UpdateRequired || !account.Find(SerialOf(i))->failure.isEmpty()) continue;
                UpdateAccount::Entry& e = *account.Find(SerialOf(i));
                e.after = RunningVersionNumber(i);
                if (e.after)
                    done.emplace_back(SerialOf(i), e.after->Text());
                else
                    e.after_note = "no answer";
            }
        });
        form_.OnWindow([this] { form_.StatusPrefix.clear(); });
        // A run that stopped early: what the units it reached run now.
        if (touched) {
            Guarded([&] {
                for (uint32_t i = 0; i < account.Entries().size() && i < programmed.size(); ++i) {
                    UpdateAccount::Entry& e = *account.Find(SerialOf(i));
                    if (!e.updated || !e.failure.isEmpty() || e.Finished() || e.stopped_before) continue;
                    if (!programmed[i]) {
                        e.stopped_before = true;
                        continue;
                    }
                    e.after = RunningVersionNumber(i);
                    if (!e.after) e.after_note = "programmed, not started yet";
                }
            });
        }
    });
    if (clearStatus) ClearStatus();
    QStringList saved;
    for (const UpdateAccount::Entry& e : account.Entries()) saved << e.backup.Names();
    if (!done.empty())
        form_.SetStatusText(UpdatedText(done) + (saved.isEmpty() ? QString() : "; " + BackupText(saved)), false);
    else if (!saved.isEmpty())
        form_.SetStatusText(BackupText(saved), false);
    if (!account.Entries().empty()) tell({}, {}, false);
    if (touched) form_.Dialogs().MessageDlg("Update All Devices:\r\n" + account.Text(), DialogKind::Information,
                                            {DialogButton::Ok}, DialogButton::Ok);
}

// ---------------------------------------------------------------------------------------------------
// Update MCU and RST (factory buttons)

void TDeviceCommands::UpdateMCUButtonClick() {
    OnSelectedUnit(false, [&](TUSB& usb, uint32_t index) {
        uint16_t major = 0, minor = 0;
        uint32_t unit_num = 0;
        usb.FPGA_FIND_VERSION(index, major, minor, unit_num);  // for the catalogue row only
        if (DEVICE_CODE_TABLE[unit_num].has_mcu &&
            ProgramMcuImage(usb, index, ProgramFromBuildOutputs) == TUSB::PROGRAM_FAILED) {
            Error("PROGRAMMING OF MCU FAILED!");
        } else {
            ClearStatus();
        }
    });
}

void TDeviceCommands::ResetFPGAButtonClick() {
    OnSelectedUnit(false, [](TUSB& usb, uint32_t index) { usb.FPGA_RESET(index); });
}

// ---------------------------------------------------------------------------------------------------
// Defaults

void TDeviceCommands::LoadDefaultsButtonClick() {
    OnSelectedUnit(true, [&](TUSB& usb, uint32_t index) {
        const QString unit = form_.OnWindow([&] { return form_.DevicesComboBox->itemText(int(index)); });
        if (!form_.Dialogs().AskYesNo(LoadDefaultsQuestion(unit), DialogKind::Warning))
            return;
        const uint8_t load = 1;
        if (usb.FPGA_WRITE_BYTES(index, &load, 0, 1)) {
            form_.OnWindow([&] { form_.session->rx_reg[0] = load; });  // the panels read the mirror
            form_.SetStatusText(SerialOf(index) + " was reset to its defaults", false);
        } else {
            Error("PROGRAMMING OF DEVICE FAILED!");
        }
    });
}

void TDeviceCommands::MM_LoadDefaultsForAllDevicesClick() {
    if (!MayRun(true)) return;
    const Hold hold(form_, false, BusyState::kEveryUnit);
    TUSB& usb = *form_.usb;
    form_.RunOperation([&] {
        Guarded([&] {
            if (!form_.Dialogs().AskYesNo(ResetAllQuestion(form_.session->NumDevices), DialogKind::Warning)) return;
            const uint8_t load = 1;
            uint32_t reset = 0;
            for (uint32_t i = 0; i < form_.session->NumDevices; ++i) {
                const QString serial = SerialOf(i);
                form_.SetStatusText("Reseting " + serial, true);
                if (usb.FPGA_WRITE_BYTES(i, &load, 0, 1)) {
                    form_.OnWindow([&] { form_.session->rx_reg[0] = load; });  // the panels read the mirror
                    ++reset;
                } else if (!AskContinue("PROGRAMMING OF DEVICE " + serial + " FAILED!")) {
                    return;  // the status line keeps naming the unit that failed
                }
            }
            form_.SetStatusText(reset == form_.session->NumDevices
                                    ? (reset == 1 ? QString("1 device was reset to its defaults")
                                                  : QString("%1 devices were reset to their defaults").arg(reset))
                                    : QString("%1 of %2 devices were reset to their defaults")
                                          .arg(reset)
                                          .arg(form_.session->NumDevices),
                                false);
        });
    });
}

}  // namespace vantrel
