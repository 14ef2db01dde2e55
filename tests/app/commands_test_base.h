// The window with its device commands on an in-process bench with a virtual clock and scripted message
// boxes; the polling worker runs on its own thread as in the program.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "app/commands.h"
#include "app/main_form.h"
#include "../common/window_ticks.h"
#include "commands_fixture.h"
#include "emulator/in_process.h"
#include "emulator/parts/avr_mcu.h"
#include "emulator/parts/serial_flash.h"
#include "firmware/container_images.h"
#include "firmware/rom_tables.h"
#include "panels/common/dialog_service.h"
#include "panels/converter/zna_panel.h"
#include "panels/extended/yra_panel.h"
#include "panels/multiviewer/sya_panel.h"

#include "emulator/bench_file.h"

namespace vantrel::testing_support {

using Button = DialogButton;

// The first question of "Update All Devices".
inline const QString kUpdateAllText =
    "Do you wish to update all devices?\r\n - Click Yes to update all devices\r\n - Click No to update only "
    "devices with different versions\r\n - Click Cancel to abort operation\r\n\r\nPlease do not disconnect "
    "any devices until programming is complete.";
inline const QString kNext = "\r\nDo you wish to continue to the next device?";
// A version older than any the catalogue names.
constexpr emu::FirmwareVersion kOld{0, 9};

// Scripted boxes that also let a test act at the moment a box is shown (the command is then in the
// middle of its work, holding the link).
class HookedDialogs : public ScriptedDialogService {
  public:
    DialogButton MessageDlg(const QString& text, DialogKind kind, const std::vector<DialogButton>& buttons,
                            DialogButton defaultButton) override {
        if (onShow) onShow(text);
        return ScriptedDialogService::MessageDlg(text, kind, buttons, defaultButton);
    }
    std::function<void(const QString&)> onShow;
};

class CommandsTest : public ::testing::Test {
  public:
    void TearDown() override {
        form.reset();
    }
    // A new bench and window for the next case of a table.
    void Fresh() {
        TearDown();
        bench_ = std::make_unique<emu::Bench>(clock);
        QDir(BackupFolder()).removeRecursively();  // each case its own backups
        dialogs.shown.clear();
        dialogs.answers.clear();
        dialogs.onShow = nullptr;
        seen_.clear();
        triggers_.clear();
    }
    emu::Bench& bench() { return session_ ? session_->bench() : *bench_; }
    // The bench of a bench file, as the demo's driver library builds it (its saved state included).
    void FromBenchFile(const std::filesystem::path& file, emu::BenchSession::BoardBuilder build = nullptr) {
        session_ = std::make_unique<emu::BenchSession>(clock, file, std::nullopt, std::move(build));
    }

    // A catalogue unit with its flash (holding the image of `firmware`, default the latest) and, where
    // the catalogue says so, its MCU.
    emu::Device& Unit(const std::string& serial, std::optional<emu::FirmwareVersion> firmware = std::nullopt,
                      const std::function<void(emu::DeviceConfig&)>& tweak = {}) {
        emu::DeviceConfig c;
        c.serial = serial;
        c.firmware = firmware;
        if (tweak) tweak(c);
        return bench().AddDevice(c);
    }

    // The window, its firmware from the shared container (or, for a command that must not read any,
    // from an empty folder, where a read would show "Opening ..."), and one polling cycle (device list
    // and panel).
    void Start(bool container = true) {
        const std::string firmwareDir = container ? SharedContainerDir() : scratch.Dir();
        MainFormOptions o =
            test_common::HandDrivenOptions(emu::InProcessLibrary(bench()), clock, dialogs, worker_pace_);
        o.factory = factory;
        o.backup_folder = BackupFolder();
        o.documents_folder = documents;
        o.settings_file = optionsFile;
        form = std::make_unique<TMainForm>(o);
        form->usb->Images = std::make_shared<ContainerImages>(firmwareDir, form.get());
        Cycles(1);
        // Every text the status line shows is looked at as it is shown (a long command waits for it).
        QObject::connect(form.get(), &TMainForm::StatusTextShown, form.get(), [this] { Watch(); });
    }

    bool TickUntil(const std::function<bool()>& done) { return test_common::TickWindowUntil(*form, done); }
    void Cycles(int n) { test_common::RunPollingCycles(*form, n); }
    void Select(int item) {
        form->DevicesComboBox->setCurrentIndex(item);
        Cycles(1);
        ASSERT_EQ(form->DevicesComboBox->currentIndex(), item);
    }

    TDeviceCommands& Commands() { return *form->Commands; }
    // --- what the user saw ---
    QStringList Shown() const {
        QStringList texts;
        for (const auto& s : dialogs.shown) texts << s.text;
        return texts;
    }
    bool StatusSeen(const QString& text) const {
        return std::find(seen_.begin(), seen_.end(), text) != seen_.end();
    }
    // Runs `act` once, when the status line first shows `text`.
    void OnStatus(const QString& text, std::function<void()> act) {
        triggers_.emplace_back(text, std::move(act));
    }
    void Watch() {
        if (!form || !form->MFStatusLabel) return;
        const QString t = form->MFStatusLabel->text();
        if (seen_.empty() || seen_.back() != t) seen_.push_back(t);
        for (auto& [text, act] : triggers_) {
            if (act && t == text) std::exchange(act, nullptr)();
        }
    }

    // --- backups of the updates ---
    QString BackupFolder() const { return QString::fromStdString(scratch.Dir() + "backups"); }
    // The files in the backup folder, by name.
    QStringList BackupFiles() const {
        return QDir(BackupFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The status line's "saved before the update: ..." for these units, in their order, as the folder
    // holds their files.
    QString SavedText(const std::vector<std::string>& serials) const {
        QStringList names;
        for (const std::string& s : serials)
            for (const QString& f : BackupFiles())
                if (f.startsWith(QString::fromStdString(s) + "_")) names << f;
        return "saved before the update: " + names.join(", ");
    }
    // The boxes shown but the account at the end of "Update All Devices".
    QStringList ShownButAccount() const {
        QStringList texts;
        for (const auto& s : dialogs.shown)
            if (!IsAccount(s)) texts << s.text;
        return texts;
    }
    // The boxes shown but the questions before an update writes (the unit's versions and backup; what
    // "Update All" replaces) and the account at its end: the steps' own boxes.
    QStringList ShownSteps() const {
        QStringList texts;
        for (const auto& s : dialogs.shown)
            if (!IsAccount(s) && !IsUpdateQuestion(s.text) && !IsReplacedQuestion(s.text)) texts << s.text;
        return texts;
    }
    static bool IsUpdateQuestion(const QString& text) { return text.endsWith("\r\n\r\nDo you wish to update it?"); }
    static bool IsReplacedQuestion(const QString& text) {
        return text.contains("saved first in") && text.endsWith("\r\n\r\nDo you wish to continue?");
    }
    static bool IsAccount(const ScriptedDialogService::Shown& s) {
        return s.kind == DialogKind::Information && s.text.startsWith("Update All Devices:\r\n");
    }
    const ScriptedDialogService::Shown* Account() const {
        for (const auto& s : dialogs.shown)
            if (IsAccount(s)) return &s;
        return nullptr;
    }

    // --- the state after a command ---
    void ExpectReleased() {
        // A command may end by asking for an immediate read; the worker, woken by the request, serves it
        // at once. Wait for that read to finish (without ticking the window) before looking at the units.
        const UnitSession& session = *form->session;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (session.Flags.Read_Req && !session.Flags.Read_Ack && !session.Flags.Pause_Req &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        EXPECT_FALSE(form->CommandRunning());
        EXPECT_FALSE(form->session->Busy().UnitHeld());
        EXPECT_FALSE(form->session->Flags.Pause_Req);
        EXPECT_FALSE(form->session->Busy().LinkTaken());
        for (size_t i = 0; i < bench().Size(); ++i) EXPECT_FALSE(bench().At(i).IsOpen()) << bench().At(i).Serial();
    }
    // The version the unit's FPGA runs now, or nothing when it does not answer.
    static std::optional<emu::FirmwareVersion> Running(const emu::Device& d) {
        if (d.FpgaStatus() != emu::FpgaState::Running) return std::nullopt;
        std::vector<uint8_t> b = d.Registers(0, 6);
        if (b[0] != 'G' || b[1] != 'W') return std::nullopt;
        return emu::FirmwareVersion{uint16_t(b[2] << 8 | b[3]), uint16_t(b[4] << 8 | b[5])};
    }
    static emu::FirmwareVersion Latest(const std::string& code) {
        const FIRMWARE_TYPE& fw = FirmwareOfRow(*FindDeviceCode(code));
        return {uint16_t(fw.fw_major), uint16_t(fw.fw_minor)};
    }
    static emu::SerialFlash& FlashOf(emu::Device& d) { return *d.Parts().flash; }
    static bool Executed(emu::Device& d, uint8_t opcode) {
        for (const emu::FlashCommand& c : FlashOf(d).Log())
            if (c.executed && c.opcode == opcode) return true;
        return false;
    }
    // Chip erase and page programs reached the unit's flash.
    static bool Programmed(emu::Device& d) { return Executed(d, 0xC7) && Executed(d, 0x02); }
    static bool HoldsLatestImage(emu::Device& d) {
        const std::string code = d.Serial().substr(0, 3);
        return HoldsAt(FlashOf(d).Memory(), 0, ContainerFpgaImage(SharedContainerDir(), code));
    }
    // The status line at the end of a successful update of the unit: the version it now runs.
    static QString RunsText(const std::string& serial) {
        const emu::FirmwareVersion v = Latest(serial.substr(0, 3));
        return QString("%1 now runs firmware %2.%3").arg(QString::fromStdString(serial)).arg(v.major).arg(v.minor);
    }
    // The same for several units that all run their type's latest firmware, one version among them.
    static QString RunText(const std::vector<std::string>& serials) {
        const emu::FirmwareVersion v = Latest(serials.front().substr(0, 3));
        QStringList names;
        for (const std::string& s : serials) names << QString::fromStdString(s);
        return QString("%1 now run firmware %2.%3").arg(names.join(", ")).arg(v.major).arg(v.minor);
    }
    static bool SameVersion(std::optional<emu::FirmwareVersion> a, emu::FirmwareVersion b) {
        return a && a->major == b.major && a->minor == b.minor;
    }
    static uint64_t Opens(emu::Device& d) { return d.Stats().calls["FT_OpenEx"]; }
    // Makes one bit of the latest image's first bytes unprogrammable in the unit's flash, so that the
    // written image differs from the container's in one byte.
    static void StickAnImageBit(emu::Device& d) {
        std::vector<uint8_t> image = ContainerFpgaImage(SharedContainerDir(), d.Serial().substr(0, 3));
        for (uint32_t a = 0; a < 4096; ++a) {
            if (image[a] != 0xFF) {
                FlashOf(d).StickBits(a, uint8_t(~image[a]));
                return;
            }
        }
        FAIL() << "no programmable byte";
    }

    VirtualClock clock;
    SystemClock worker_pace_;  // the idle worker's pauses take real time, not the units' time
    std::unique_ptr<emu::Bench> bench_ = std::make_unique<emu::Bench>(clock);  // outlives the window
    std::unique_ptr<emu::BenchSession> session_;                               // likewise
    HookedDialogs dialogs;
    CommandsScratch scratch;
    // The configuration Start builds the window in (not the factory configuration by default).
    FactoryConfig factory;
    // Where file dialogs start the first time (empty: the user's documents folder), and the file of the
    // remembered choices (empty: none).
    QString documents;
    QString optionsFile;
    std::unique_ptr<TMainForm> form;

  private:
    std::vector<QString> seen_;
    std::vector<std::pair<QString, std::function<void()>>> triggers_;
};

}  // namespace vantrel::testing_support
