// The main window's commands that reprogram units or restore their settings: "Update Firmware",
// "&Update All Devices", the hidden "Update MCU" and "RST", "Load Defaults" and "&Reset All Devices to
// their Defaults", and UpdateROM, which hands a unit's ROM images to the panel that writes them.
//
// Every command starts on the window's thread and follows the window's pattern: nothing happens unless
// the session's busy state leaves the units free; otherwise, for the update commands and "Load
// Defaults", a command runs on the unit (BusyState, Activity::Command), and the link is taken from the
// polling worker with the unit marked (LinkHold); at the end the link is given back, then the command
// ends. The unit's work runs on an operation thread while the window goes on painting and answering;
// the busy state keeps every other command, the device list and the F-keys out meanwhile.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/update_safety.h"

namespace vantrel {

class TMainForm;

class TDeviceCommands {
  public:
    explicit TDeviceCommands(TMainForm& form) : form_(form) {}
    TDeviceCommands(const TDeviceCommands&) = delete;
    TDeviceCommands& operator=(const TDeviceCommands&) = delete;

    // "Update Firmware": the selected unit (MCU where the model has one, chip erase, FPGA image,
    // optional verify, ROM images, release, wait until the FPGA answers).
    void UpdateDeviceButtonClick();
    // "&Update All Devices": every attached unit, pass by pass (versions, MCUs, erases started together,
    // programs, starts), asking after each failed step whether to go on.
    void MM_UpdateAllDevicesClick();
    // "Update MCU": the selected unit's MCU only.
    void UpdateMCUButtonClick();
    // "RST": restarts the selected unit's FPGA.
    void ResetFPGAButtonClick();
    // "Load Defaults": asks first (naming the unit, No the default), then writes 1 to register 0 of the
    // selected unit and says so on the status line.
    void LoadDefaultsButtonClick();
    // "&Reset All Devices to their Defaults": asks first (naming the number of units), then the same for
    // every attached unit; the status line says how many were reset when the run went through.
    void MM_LoadDefaultsForAllDevicesClick();

    // The questions of the two defaults commands.
    static QString LoadDefaultsQuestion(const QString& unit);
    static QString ResetAllQuestion(uint32_t units);

    // Factory configuration: the update commands take the FPGA and MCU images from the build outputs
    // the catalogue names (Intel HEX or binary files below the image source's directory) instead of the
    // firmware container. Off in the program; nothing in the window turns it on.
    bool ProgramFromBuildOutputs = false;

    // Writes the ROM images of unit CBIndex, whose catalogue row is unit_num, into its flash while it is
    // still open after USB_FLASH_PROGRAM. True when the model carries no ROM set.
    bool UpdateROM(uint32_t CBIndex, uint32_t unit_num);

    // The status line after an update: "<serial> now runs firmware <version>", units on the same
    // version named together ("A, B now run firmware 3.4"), one group per version in the units' order,
    // so a rack of like units fits the status line.
    static QString UpdatedText(const std::vector<std::pair<QString, QString>>& serialVersions);

    // Told as "&Update All Devices" goes: its account so far, the unit it is at and what it does there
    // ("" for neither), and whether it still runs (false once, at its end, before the account's box).
    // Unset: nobody follows.
    std::function<void(const UpdateAccount& account, const QString& serial, const QString& step, bool running)>
        UpdateAllProgress;

  private:
    // The guard: false unless the busy state leaves the units free (no command, no hold, no refresh,
    // no take-over of the link), and with needDevice when no unit is listed.
    bool MayRun(bool needDevice) const;
    // A running command's hold: with setBusy a command running on the unit, and the link taken with the
    // unit marked; the device list cannot be changed meanwhile. Given back when it goes out of scope,
    // however the command ends: the link, then the command, then the device list as it was and the
    // window's commands enabled by the selection again.
    class Hold;
    // Before anything of unit `index` is programmed: whether the images its update needs are all there.
    // False after the message naming the missing file and where it was looked for.
    bool ImagesPresent(uint32_t index);
    // The firmware version unit `index` runs as read back from it ("<major>.<minor>"), or an empty
    // text when it cannot be read.
    std::optional<FirmwareVersionNumber> RunningVersionNumber(uint32_t index);
    QString RunningVersion(uint32_t index);
    // The firmware version the container holds for unit `index` (catalogue row `unit_num`).
    FirmwareVersionNumber ContainerVersion(uint32_t index, uint32_t unit_num) const;
    // Backs up what `scope` covers of unit `index` into the window's backup folder; false, after the
    // message naming the unit and the reason (nothing was written to any unit), when it cannot.
    bool BackUp(uint32_t index, BackupScope scope, UnitBackup& files);
    // "saved before the update: <files>", or nothing without files.
    static QString BackupText(const QStringList& names);
    // The status line and the progress bar cleared (the progress bar without, the text with message
    // processing).
    void ClearStatus();
    // Runs a command's work; a driver failure (a missing library function) is shown in an error box
    // instead of leaving the command half done with the link held.
    template <typename Work>
    void Guarded(Work&& work);
    // A command on the selected unit: the guard and take-over, then `work(usb, index)` (guarded) when a
    // unit is listed, then End.
    template <typename Work>
    void OnSelectedUnit(bool setBusy, Work&& work);

    // The index of the selected unit: the device list's item when greater than 0, else 0.
    uint32_t Selected() const;
    // The unit's serial as the messages show it (at most nine characters).
    QString SerialOf(uint32_t index) const;
    bool VerifyAfterProgram() const;

    void Error(const QString& text);
    // "Do you wish to continue to the next device?" after `text`; true for Yes.
    bool AskContinue(const QString& text);
    // The step question of "Update All Devices": step + serial + " FAILED!" and the question.
    bool StepQuestion(const char* step, uint32_t index);

    TMainForm& form_;
};

}  // namespace vantrel
