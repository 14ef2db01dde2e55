// TMainForm: the program's one window. It owns the device link, the three family panels and the
// polling worker; a 200 ms timer alternates a scan phase (the worker rescans the bus, the device list
// follows) and a read phase (the worker reads the selected unit's register block, the panel of the
// unit's family shows it). Commands that talk to a unit take the link from the worker with BUS_ACCESS.
//
// Everything of the window lives on a 720 x 526 design surface (MFScaledLayout) that scales uniformly
// with the window and stays centred under the menu. The window is the link's status reporter
// (LinkStatus), the panels' host (dialogs, status notes, operations) and the firmware readers' message
// sink. It owns the session with its units (session/unit_session.h), whose busy state its rules read.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/factory_config.h"
#include "app/my_thread.h"
#include "firmware/messages.h"
#include "link/clock.h"
#include "link/d2xx_binding.h"
#include "link/link_status.h"
#include "link/tusb.h"
#include "session/unit_session.h"
#include "panels/common/dialog_service.h"
#include "panels/common/panel_host.h"
#include "panels/common/scaled_layout.h"
#include "platform/log.h"

namespace vantrel {

class TDeviceCommands;
class FolderMemoryDialogService;
class TSettingsCommands;
class TSerialNumbering;
class TUnitsOverview;
class TUnitsWindow;
class TZNA_Panel;
class TSYA_Panel;
class TYRA_Panel;

struct MainFormOptions {
    // The driver: nullptr loads libftd2xx.so from the program's directory.
    std::shared_ptr<d2xx::SymbolSource> library;
    // The link's clock: nullptr gives the user-interface-aware system clock.
    Clock* clock = nullptr;
    // Message boxes and file dialogs: nullptr gives the real modal ones.
    DialogService* dialogs = nullptr;
    // Whether FormCreate enables Timer1 (tests drive Timer1Timer themselves).
    bool start_timer = true;
    // Where the firmware container is read from: empty = the program's directory.
    std::string firmware_directory;
    // The diagnostic log "Save Diagnostic Log…" copies; nullptr: this run keeps none.
    std::shared_ptr<log::RotatingFile> log_file;
    // The clock the polling worker waits for its next request through: nullptr uses the link's clock.
    // (The idle worker waits without a time limit, which takes no time on a virtual clock either.)
    Clock* worker_pace = nullptr;
    // The factory configuration: its controls shown, the worker scanning with its test features, the
    // container generator's folders;
    // fresh bridge chips met by a scan are numbered.
    FactoryConfig factory;
    // Where the user's choices are remembered between runs ("&Verify after program", the window's size
    // and position), as an INI file written through a temporary file renamed into place. Empty: they
    // live in memory only and every run starts from the defaults.
    QString settings_file;
    // Where a firmware update keeps the settings and layouts it replaces: empty = "backups" in the
    // user's data folder for the program.
    QString backup_folder;
    // Where a file dialog starts the first time: empty = the user's documents folder.
    QString documents_folder;
};

class TMainForm : public QMainWindow, public LinkStatus, public PanelHost, public MessageSink {
    Q_OBJECT
  public:
    // Builds the window and runs FormCreate. Throws d2xx::LibraryError when the driver cannot be
    // loaded ("Can not open <libftd2xx.so>"); nothing else of FormCreate runs then.
    explicit TMainForm(MainFormOptions options = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- program-wide state ---
    // A long command runs (the session's busy state says so; see session/busy_state.h).
    bool CommandRunning() const { return session && session->Busy().CommandRunning(); }

    // --- polling ---
    void Timer1Timer();
    bool ScanStep();
    bool ReadStep();
    void FillDeviceList(uint32_t select);
    void DevicesComboBoxChange();
    void DevicesOff(bool noDevice);
    // Hands the block just read (the mirror) to the panel of the unit it came from.
    void ShowDevicePanel(const UnitSession::BlockRead& read);
    // Stops the timer, pauses the worker (processing events until it acknowledges), ends it, and
    // frees the link and the panels. Idempotent.
    void FormClose();
    void FormResize();
    bool Closed() const { return closed_; }
    // Closing was asked for while a long command ran, and the window closes once it has finished.
    bool ClosesWhenDone() const { return close_when_done_; }

    // Sets MFStatusLabel when the text differs; lets the window process events when `process`. A text
    // that is not empty stays at least five seconds before the worker's "Scan" / "Read" replace it.
    void SetStatusText(const QString& text, bool process);

    // --- menu, buttons and actions ---
    void MM_Exit1Click();
    void MM_VerifyProgramClick();
    // Help > "Save Diagnostic Log…": copies the log to a file the user picks.
    void MM_SaveDiagnosticLogClick();
    void MAC_Command_Q_ActionExecute() {}
    // Names, for the selected unit, the file each quick-load key would load (disabled where none).
    void FillQuickLoadMenu();
    // View > "&Units": shows the Units window (created the first time) and brings it to the front.
    void MM_UnitsClick();

    // Enables each command of the window that can act now and disables the others: by whether a unit (of
    // the right family) is selected, the generator by whether it has its folders, and none while a long
    // operation holds the window. Runs whenever the selection or the device list changes, when a command ends and
    // when a menu opens.
    void UpdateCommandStates();

    // The smallest scale of the design surface the window can be made to show (its minimum size).
    static constexpr double kMinimumScale = 0.75;

    // --- LinkStatus ---
    void SetProgressRange(float min, float max) override;
    void SetProgressValue(float value) override;
    float ProgressValue() const override;
    void SetProgressVisible(bool visible) override;
    std::string StatusText() const override;
    void SetStatusText(const std::string& text) override;
    void Checkpoint() override;
    // The window's own catching up: on its thread, handles pending events (a status text shown with
    // `process`, the wait for the worker to pause); elsewhere, a checkpoint.
    void ProcessMessages();
    // --- work off the window's thread (PanelHost; OnWindow is the host's) ---
    // Runs `work` on the window's thread and returns once it has run (an exception it throws is thrown
    // again here). For the polling worker and the operation thread, which touch no control themselves:
    // the call waits in a mailbox, the window is woken and the caller waits. On the window's own thread
    // the work runs at once.
    void RunOnWindowThread(const std::function<void()>& work) override;
    bool OnWindowThread() const;
    // Runs a long command's `work` on an operation thread of its own and returns when it has finished
    // (an exception it throws is thrown again here). Meanwhile the window's thread goes on handling
    // events: it paints, answers input, shows the command's boxes and status texts (everything the
    // window offers the link and the commands passes its calls to the window's thread) and runs the
    // calls `work` hands it through RunOnWindowThread. Called on the window's thread.
    void RunOperation(const std::function<void()>& work) override;
    // An operation is running (read on the window's thread).
    bool OperationRunning() const { return operation_running_; }
    void ErrorMessage(const std::string& text) override { Error(text); }

    // --- PanelHost ---
    DialogService& Dialogs() override { return *dialogs_; }
    void ShowStatus(const QString& text) override { SetStatusText(text, false); }

    // The folder firmware updates keep their backups in.
    QString BackupFolder() const;
    // Put before every status text the link reports while set ("Unit 2 of 5: ").
    QString StatusPrefix;

    // The factory configuration the window was built with.
    const FactoryConfig& Factory() const { return options_.factory; }

    // --- MessageSink ---
    void Error(const std::string& text) override;

    // --- owned objects ---
    // The session with the units (the list shown, the register mirror, the hand-over with the worker);
    // made before the link, which addresses the session's list, and kept until after it.
    std::unique_ptr<UnitSession> session;
    TUSB* usb = nullptr;
    TZNA_Panel* ZNA_Panel = nullptr;
    TSYA_Panel* SYA_Panel = nullptr;
    TYRA_Panel* YRA_Panel = nullptr;
    TMyThread* MyThread = nullptr;
    // "Update Firmware", "Update All Devices", "Update MCU", "RST", "Load Defaults", "Reset All Devices".
    std::unique_ptr<TDeviceCommands> Commands;
    // "&Save Settings", "&Load Settings" and the quick load on F1 to F12.
    std::unique_ptr<TSettingsCommands> Settings;
    // The factory configuration's serial numbering: the new-serial controls, "Serial Current",
    // "Re-Serial All" and the numbering of fresh bridge chips during a scan.
    std::unique_ptr<TSerialNumbering> Serials;
    // What the Units window shows: every listed unit's last register block read and its part in the last
    // "Update All Devices"; kept from the start, so that the window shows what was read before it opened.
    std::unique_ptr<TUnitsOverview> Units;
    TUnitsWindow* Units_Window = nullptr;  // created by MM_UnitsClick

    // --- controls ---
    QMenuBar* MenuBar1 = nullptr;
    QMenu* MM_File = nullptr;
    QAction* MM_LoadSettings = nullptr;
    QAction* MM_SaveSettings = nullptr;
    QMenu* MM_QuickLoad = nullptr;  // "&Quick Load": F1 to F12 with the file each would load
    QAction* MM_N1 = nullptr;
    QAction* MM_SYA_LoadLayouts = nullptr;
    QAction* MM_SYA_SaveLayouts = nullptr;
    QAction* MM_N2 = nullptr;
    QAction* MM_Exit1 = nullptr;
    QMenu* MM_Options = nullptr;
    QAction* MM_UpdateAllDevices = nullptr;
    QAction* MM_LoadDefaultsForAllDevices = nullptr;
    QAction* MM_VerifyProgram = nullptr;
    QAction* MM_GenerateIncDat = nullptr;
    QMenu* MM_View = nullptr;
    QAction* MM_Units = nullptr;
    QMenu* MM_Help = nullptr;
    QAction* MM_SaveDiagnosticLog = nullptr;
    QObject* ActionList1 = nullptr;
    QAction* MAC_Command_Q_Action = nullptr;
    std::array<QAction*, 12> F_Settings_Load_Actions{};  // F1_Settings_Load_Action ... F12_...
    QObject* StyleBook1 = nullptr;
    QTimer* Timer1 = nullptr;
    FileDialogRequest OpenDialog1;
    FileDialogRequest SaveDialog1;

    QStatusBar* MFStatusBar = nullptr;
    QLabel* MFStatusLabel = nullptr;
    QFrame* MFStatusLine = nullptr;
    QProgressBar* MFProgressBar = nullptr;
    TScaledLayout* MFScaledLayout = nullptr;
    QLabel* Kalvorine_Logo_Image1 = nullptr;
    QLabel* Kalvorine_Website_Label1 = nullptr;
    QGroupBox* DevicesGroupBox = nullptr;
    QComboBox* DevicesComboBox = nullptr;
    QPushButton* LoadDefaultsButton = nullptr;
    QPushButton* UpdateDeviceButton = nullptr;
    QPushButton* UpdateMCUButton = nullptr;
    QPushButton* ResetFPGAButton = nullptr;
    QPushButton* ReSerialAllButton = nullptr;
    QPushButton* SerialCurrentButton = nullptr;
    QCheckBox* NewDeviceSerialCheckBox = nullptr;
    QComboBox* NewDeviceSerialComboBox = nullptr;
    QLineEdit* NewDeviceSerialEdit = nullptr;
    QLineEdit* NewDeviceNameEdit = nullptr;
    QLabel* SYA_GPI_Image1 = nullptr;

    // Completed polling cycles (read phases that handed a block over or switched the panels off).
    uint64_t Cycles() const { return cycles_; }
    // Lines describing the device list and the panel shown (the self-test prints them).
    QStringList DescribeState() const;

  signals:
    // A polling cycle completed (after ReadStep finished its phase).
    void CycleCompleted(quint64 cycles);
    // The status line shows a new text (on the window's thread; a long command's text is emitted while
    // the command waits for it to be shown).
    void StatusTextShown(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void CreateControls();
    void CreateMenu();
    void CreateActions();
    void CreateStatusBar();
    void FormCreate();
    // The controls FormCreate hides, shown again in the factory configuration.
    void ShowFactoryControls();
    // Places a row of buttons across `width` design units so that every text fits.
    void FitButtonRow(const std::vector<QPushButton*>& row, float x, float y, float width, float height);
    void LayoutStatusBar();
    // Logs the units that came and went between the list shown and the scan's list of `found` units.
    void LogArrivalsAndRemovals(const std::vector<USB_DEVICE_LIST_TYPE>& scanned);
    // Says once a run, for each unit the system would not let this user open, which unit and what to
    // do.
    void ReportRefusedUnits();
    // The remembered choices: read at the end of FormCreate, written when they change and at close.
    void RestoreChoices();
    void SaveChoices();

    MainFormOptions options_;
    std::unique_ptr<Clock> own_clock_;
    std::unique_ptr<DialogService> own_dialogs_;
    std::unique_ptr<DialogService> logging_dialogs_;
    std::unique_ptr<FolderMemoryDialogService> folder_dialogs_;
    // Keeps the folder last chosen for a kind of file in the remembered choices.
    void RememberFolder(const QString& kind, const QString& folder);
    std::set<std::string> refused_reported_;
    Clock* clock_ = nullptr;
    DialogService* dialogs_ = nullptr;
    // The progress bar as the link last set it. An operation's thread only posts it here and wakes the
    // window, which shows the latest state when it next runs (ShowPostedProgress); a status text, being
    // rarer and read by the user, is handed over and shown at once.
    struct ProgressState {
        float min = 0, max = 1, value = 0;
        bool visible = false;
    };
    mutable std::mutex progress_mutex_;
    ProgressState progress_;
    std::atomic<bool> progress_posted_{false};
    // A status text was shown for an operation's thread since its last checkpoint.
    std::atomic<bool> text_since_checkpoint_{false};
    void PostProgress(const std::function<void(ProgressState&)>& change);
    void ShowPostedProgress();
    bool closed_ = false;
    bool closing_ = false;
    // Closing was asked for during a long command: the window closes when the command has finished.
    bool close_when_done_ = false;
    bool close_retry_pending_ = false;  // a close is tried again shortly
    bool list_emptied_ = false;
    // The worker's last status text, picked up on the user-interface thread when the pipe wakes it.
    void TakeWorkerLabel();
    std::mutex label_mutex_;
    std::string label_mailbox_;
    bool label_posted_ = false;  // under label_mutex_
    // Writes a byte into the pipe the window watches (a full pipe is awake already).
    void WakeWindow();
    // The worker's call waiting for the window's thread (RunOnWindowThread), run when the pipe wakes the
    // window or at the next timer tick.
    void RunWorkerCall();
    std::mutex worker_call_mutex_;
    std::condition_variable worker_call_done_;
    const std::function<void()>* worker_call_ = nullptr;
    bool worker_call_running_ = false;  // the window's thread only
    // Callers from other threads take turns: one call waits in the mailbox at a time.
    std::mutex worker_call_turn_;
    bool operation_running_ = false;  // the window's thread only
    // The message boxes and file dialogs of the window, reached from any thread.
    std::unique_ptr<DialogService> thread_dialogs_;
    int label_pipe_[2] = {-1, -1};
    QSocketNotifier* label_notifier_ = nullptr;  // DevicesOff emptied the list: the next scan rebuilds it
    uint64_t cycles_ = 0;
    // The polling's "Scan" / "Read" leave the status line alone until then (the clock's milliseconds):
    // a command's result or error stays kStatusHoldMs in view.
    static constexpr uint64_t kStatusHoldMs = 5000;
    uint64_t status_held_until_ms_ = 0;
    // What a command needs to act: only that no long operation holds the window (Free), a listed unit,
    // a selected unit the catalogue knows, a selected multiviewer; or it is not part of this build.
    // GeneratorFolders: the factory configuration with a settings file naming the generator's folders.
    enum class Needs { Free, Unit, KnownUnit, Multiviewer, GeneratorFolders };
    struct CommandRule {
        const char* control;  // the action's or button's name
        Needs needs;
    };
    static const CommandRule kCommandRules[];
    // The controls UpdateCommandStates looks after, with what each needs.
    std::vector<std::pair<QObject*, Needs>> command_rules_;
};

}  // namespace vantrel
