#include "app/main_form.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QResizeEvent>
#include <QSettings>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>

#include "app/artwork.h"
#include "app/commands.h"
#include "app/generator_command.h"
#include "app/diagnostics.h"
#include "app/dialog_folders.h"
#include "app/layout_commands.h"
#include "app/serial_numbering.h"
#include "app/settings_commands.h"
#include "app/settings_file.h"
#include "app/ui_clock.h"
#include "app/units_overview.h"
#include "app/units_window.h"
#include "firmware/catalogue.h"
#include "firmware/container_images.h"
#include "firmware/device_table.h"
#include "session/link_hold.h"
#include "panels/common/cutils.h"
#include "panels/common/design_geometry.h"
#include "panels/common/ui_ids.h"
#include "panels/converter/zna_panel.h"
#include "panels/extended/yra_panel.h"
#include "panels/multiviewer/sya_panel.h"

namespace vantrel {

namespace {

// Hands every box and file dialog asked for on another thread to the window's thread, and the answer
// back; on the window's thread it is the dialogs it wraps.
class WindowThreadDialogs : public DialogService {
  public:
    WindowThreadDialogs(TMainForm& form, DialogService& inner) : form_(form), inner_(inner) {}
    DialogButton MessageDlg(const QString& text, DialogKind kind, const std::vector<DialogButton>& buttons,
                            DialogButton defaultButton) override {
        return form_.OnWindow([&] { return inner_.MessageDlg(text, kind, buttons, defaultButton); });
    }
    std::optional<QString> OpenFile(const FileDialogRequest& request) override {
        return form_.OnWindow([&] { return inner_.OpenFile(request); });
    }
    std::optional<QString> SaveFile(const FileDialogRequest& request) override {
        return form_.OnWindow([&] { return inner_.SaveFile(request); });
    }

  private:
    TMainForm& form_;
    DialogService& inner_;
};

}  // namespace

namespace {

constexpr int kDesignWidth = 720;
constexpr int kDesignHeight = 526;
constexpr int kStatusBarHeight = 22;
// The design surface's font size at scale 1 (TScaledLayout's base).
constexpr int kDesignFontPixels = 12;
constexpr int kProgressLeft = 226;
// The progress bar shows float ranges (counts of bytes, seconds) on an integer bar of this resolution.
constexpr int kProgressSteps = 10000;
constexpr int kVersion[3] = {3, 0, 6};
const char* const kCloseWhenDoneQuestion =
    "A command is still working on the devices.\r\n"
    " - Click Yes to close the window when it has finished\r\n"
    " - Click No to keep the window open";

}  // namespace

// One line per command of the window that may be unable to act, with what it needs.
const TMainForm::CommandRule TMainForm::kCommandRules[] = {
    {"MM_LoadSettings", Needs::KnownUnit},
    {"MM_SaveSettings", Needs::KnownUnit},
    {"MM_SYA_LoadLayouts", Needs::Multiviewer},
    {"MM_SYA_SaveLayouts", Needs::Multiviewer},
    {"MM_UpdateAllDevices", Needs::Unit},
    {"MM_LoadDefaultsForAllDevices", Needs::Unit},
    {"MM_VerifyProgram", Needs::Free},
    {"MM_Exit1", Needs::Free},
    {"MM_GenerateIncDat", Needs::GeneratorFolders},
    {"ReSerialAllButton", Needs::Unit},
    {"SerialCurrentButton", Needs::Unit},
};

TMainForm::TMainForm(MainFormOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
    setObjectName("TMainForm");
    StyleBook1 = new QObject(this);
    StyleBook1->setObjectName("StyleBook1");
    if (qApp && !qApp->property("vantrelLook").toBool()) {
        ApplyVantrelLook();
        qApp->setProperty("vantrelLook", true);
    }
    CreateControls();
    FormCreate();
}

TMainForm::~TMainForm() {
    FormClose();
}

// ---------------------------------------------------------------------------------------------------
// Controls

void TMainForm::CreateControls() {
    auto* client = new QWidget(this);
    client->setObjectName("MFClient");
    setCentralWidget(client);
    client->installEventFilter(this);  // the design surface follows the client area's size
    MFScaledLayout = new TScaledLayout(client, kDesignWidth, kDesignHeight);
    MFScaledLayout->setObjectName("MFScaledLayout");

    Kalvorine_Logo_Image1 = new QLabel(MFScaledLayout);
    Kalvorine_Logo_Image1->setObjectName("Kalvorine_Logo_Image1");
    Kalvorine_Logo_Image1->setPixmap(DrawMakerLogo(QSize(400, 124)));
    Kalvorine_Logo_Image1->setScaledContents(true);
    Kalvorine_Logo_Image1->setAccessibleName("KALVORINE DESIGN");
    PlaceDesign(Kalvorine_Logo_Image1, 5, 4, 200, 62);
    Kalvorine_Website_Label1 = NewLabelEx(MFScaledLayout, "Kalvorine_Website_Label1", kMakerWebAddress, 5, 68,
                                          200, 20, TextAlign::Centre, 0xFFE0E0E0);

    DevicesGroupBox = new QGroupBox("Available Devices = 0 ", MFScaledLayout);
    DevicesGroupBox->setObjectName("DevicesGroupBox");
    PlaceDesign(DevicesGroupBox, 212, 2, 503, 90);
    DevicesComboBox = NewComboBox(DevicesGroupBox, "DevicesComboBox", 8, 22, 487, 26, 0, {"None"}, 0);
    DevicesComboBox->setAccessibleName("Available Devices");
    LoadDefaultsButton = NewButton(DevicesGroupBox, "LoadDefaultsButton", "Load Defaults", 8, 56, 120, 26, 0);
    UpdateDeviceButton =
        NewButton(DevicesGroupBox, "UpdateDeviceButton", "Update Firmware", 134, 56, 120, 26, 0);
    UpdateMCUButton = NewButton(DevicesGroupBox, "UpdateMCUButton", "Update MCU", 260, 56, 100, 26, 0);
    ResetFPGAButton = NewButton(DevicesGroupBox, "ResetFPGAButton", "RST", 366, 56, 40, 26, 0);
    // Factory controls (serial numbering); hidden at start unless the window runs in its factory configuration.
    ReSerialAllButton = NewButton(DevicesGroupBox, "ReSerialAllButton", "Re-Serial All", 260, 56, 110, 26, 0);
    SerialCurrentButton =
        NewButton(DevicesGroupBox, "SerialCurrentButton", "Serial Current", 376, 56, 119, 26, 0);
    NewDeviceSerialCheckBox =
        NewCheckBox(DevicesGroupBox, "NewDeviceSerialCheckBox", 250, 22, 20, 26, "", false, 0);
    NewDeviceSerialComboBox =
        NewComboBox(DevicesGroupBox, "NewDeviceSerialComboBox", 272, 22, 70, 26, -1, {}, 0);
    NewDeviceSerialEdit =
        NewEdit(DevicesGroupBox, "NewDeviceSerialEdit", "00000", 344, 22, 60, 26, false, 5, 1000);
    NewDeviceNameEdit =
        NewEdit(DevicesGroupBox, "NewDeviceNameEdit", "INVALID!", 406, 22, 89, 26, false, 0, 1001);

    SYA_GPI_Image1 = new QLabel(MFScaledLayout);
    SYA_GPI_Image1->setObjectName("SYA_GPI_Image1");
    SYA_GPI_Image1->setPixmap(DrawGpiConnector(QSize(640, 170)));
    SYA_GPI_Image1->setScaledContents(true);
    PlaceDesign(SYA_GPI_Image1, 150, 300, 420, 112);
    SYA_GPI_Image1->hide();  // shown on the multiviewer panel's GPI tab only

    connect(DevicesComboBox, &QComboBox::currentIndexChanged, this, [this] {
        DevicesComboBoxChange();
        UpdateCommandStates();
    });
    Commands = std::make_unique<TDeviceCommands>(*this);
    Settings = std::make_unique<TSettingsCommands>(*this);
    connect(LoadDefaultsButton, &QPushButton::clicked, this, [this] { Commands->LoadDefaultsButtonClick(); });
    connect(UpdateDeviceButton, &QPushButton::clicked, this, [this] { Commands->UpdateDeviceButtonClick(); });
    connect(UpdateMCUButton, &QPushButton::clicked, this, [this] { Commands->UpdateMCUButtonClick(); });
    connect(ResetFPGAButton, &QPushButton::clicked, this, [this] { Commands->ResetFPGAButtonClick(); });
    Serials = std::make_unique<TSerialNumbering>(*this);
    Units = std::make_unique<TUnitsOverview>();
    Commands->UpdateAllProgress = [this](const UpdateAccount& account, const QString& serial, const QString& step,
                                         bool running) {
        Units->UpdateProgress(account, serial, step, running);
        if (Units_Window) Units_Window->Refresh();
    };
    connect(ReSerialAllButton, &QPushButton::clicked, this, [this] { Serials->ReSerialAllButtonClick(); });
    connect(SerialCurrentButton, &QPushButton::clicked, this, [this] { Serials->SerialCurrentButtonClick(); });
    connect(NewDeviceSerialEdit, &QLineEdit::textChanged, this, [this] { Serials->NewDeviceSerialEditChange(); });

    for (QPushButton* b : {LoadDefaultsButton, UpdateDeviceButton, UpdateMCUButton, ResetFPGAButton,
                           ReSerialAllButton, SerialCurrentButton}) {
        connect(b, &QPushButton::clicked, this,
                [b] { log::Write(log::Kind::Command, "button " + b->text().toStdString()); });
    }

    CreateMenu();
    CreateActions();
    CreateStatusBar();
    for (const CommandRule& rule : kCommandRules) {
        QObject* control = nullptr;
        for (QObject* o : findChildren<QObject*>(rule.control)) {
            if (qobject_cast<QAction*>(o) || qobject_cast<QWidget*>(o)) control = o;
        }
        if (control) command_rules_.emplace_back(control, rule.needs);
    }
    // A menu opened during a long operation shows what can act at that moment.
    for (QMenu* menu : {MM_File, MM_Options})
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    OpenDialog1 = {"Load Settings for Device", "kds", "", "", ""};
    SaveDialog1 = {"Save Settings for Device", "kds", "", "", ""};
}

void TMainForm::CreateMenu() {
    MenuBar1 = new QMenuBar(this);
    MenuBar1->setObjectName("MenuBar1");
    setMenuBar(MenuBar1);
    auto item = [this](QMenu* menu, const char* name, const QString& text, auto handler) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [text] {
            log::Write(log::Kind::Command, "menu " + QString(text).remove('&').toStdString());
        });
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // A separator is "-" in the menu's design; as a Qt action it carries no text, which some styles
    // would draw as a section title (a stray glyph before the line).
    auto separator = [](QMenu* menu, const char* name) {
        QAction* a = menu->addSeparator();
        a->setObjectName(name);
        a->setProperty("designText", "-");
        return a;
    };
    MM_File = MenuBar1->addMenu("&File");
    MM_File->setObjectName("MM_File");
    MM_File->menuAction()->setObjectName("MM_File");
    MM_LoadSettings =
        item(MM_File, "MM_LoadSettings", "&Load Settings", [this] { Settings->MM_LoadSettingsClick(); });
    MM_SaveSettings =
        item(MM_File, "MM_SaveSettings", "&Save Settings", [this] { Settings->MM_SaveSettingsClick(); });
    // The quick-load keys with the file each would load for the selected unit.
    MM_QuickLoad = MM_File->addMenu("&Quick Load");
    MM_QuickLoad->setObjectName("MM_QuickLoad");
    MM_QuickLoad->menuAction()->setObjectName("MM_QuickLoad");
    for (int n = 1; n <= 12; ++n) {
        QAction* a = MM_QuickLoad->addAction(QString("F%1").arg(n));
        a->setObjectName(QString("MM_QuickLoad_F%1").arg(n));
        connect(a, &QAction::triggered, this, [this, n] {
            log::Write(log::Kind::Command, "menu Quick Load F" + std::to_string(n));
            Settings->Settings_Load_Action(F_Settings_Load_Actions[size_t(n - 1)]);
        });
    }
    connect(MM_QuickLoad, &QMenu::aboutToShow, this, [this] { FillQuickLoadMenu(); });
    MM_N1 = separator(MM_File, "MM_N1");
    MM_SYA_LoadLayouts =
        item(MM_File, "MM_SYA_LoadLayouts", "L&oad Layouts", [this] { MM_SYA_LoadLayoutsClick(*this); });
    MM_SYA_SaveLayouts =
        item(MM_File, "MM_SYA_SaveLayouts", "S&ave Layouts", [this] { MM_SYA_SaveLayoutsClick(*this); });
    MM_N2 = separator(MM_File, "MM_N2");
    MM_Exit1 = item(MM_File, "MM_Exit1", "E&xit", [this] { MM_Exit1Click(); });

    MM_Options = MenuBar1->addMenu("&Options");
    MM_Options->setObjectName("MM_Options");
    MM_Options->menuAction()->setObjectName("MM_Options");
    MM_UpdateAllDevices = item(MM_Options, "MM_UpdateAllDevices", "&Update All Devices",
                               [this] { Commands->MM_UpdateAllDevicesClick(); });
    MM_LoadDefaultsForAllDevices =
        item(MM_Options, "MM_LoadDefaultsForAllDevices", "&Reset All Devices to their Defaults",
             [this] { Commands->MM_LoadDefaultsForAllDevicesClick(); });
    MM_VerifyProgram =
        item(MM_Options, "MM_VerifyProgram", "&Verify after program", [this] { MM_VerifyProgramClick(); });
    MM_VerifyProgram->setCheckable(true);
    MM_GenerateIncDat = item(MM_Options, "MM_GenerateIncDat", "&Generate INC+DAT",
                             [this] { MM_GenerateIncDatClick(*this); });
    MM_View = MenuBar1->addMenu("&View");
    MM_View->setObjectName("MM_View");
    MM_View->menuAction()->setObjectName("MM_View");
    MM_Units = item(MM_View, "MM_Units", "&Units", [this] { MM_UnitsClick(); });
    MM_Help = MenuBar1->addMenu("&Help");
    MM_Help->setObjectName("MM_Help");
    MM_Help->menuAction()->setObjectName("MM_Help");
    MM_SaveDiagnosticLog = item(MM_Help, "MM_SaveDiagnosticLog", "&Save Diagnostic Log\u2026",
                                [this] { MM_SaveDiagnosticLogClick(); });
    // The check mark is ours to set (MM_VerifyProgramClick), not the menu's.
    disconnect(MM_VerifyProgram, &QAction::triggered, nullptr, nullptr);
    connect(MM_VerifyProgram, &QAction::triggered, this,
            [] { log::Write(log::Kind::Command, "menu Verify after program"); });
    connect(MM_VerifyProgram, &QAction::triggered, this, [this](bool checked) {
        MM_VerifyProgram->setChecked(!checked);  // undo the automatic toggle
        MM_VerifyProgramClick();
    });
}

void TMainForm::CreateActions() {
    ActionList1 = new QObject(this);
    ActionList1->setObjectName("ActionList1");
    MAC_Command_Q_Action = new QAction(this);
    MAC_Command_Q_Action->setObjectName("MAC_Command_Q_Action");
    MAC_Command_Q_Action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    MAC_Command_Q_Action->setProperty("shortcutValue", 4177);
    MAC_Command_Q_Action->setProperty("actionList", "ActionList1");
    addAction(MAC_Command_Q_Action);
    connect(MAC_Command_Q_Action, &QAction::triggered, this, [this] { MAC_Command_Q_ActionExecute(); });
    for (int i = 0; i < 12; ++i) {
        auto* a = new QAction(this);
        a->setObjectName(QString("F%1_Settings_Load_Action").arg(i + 1));
        a->setShortcut(QKeySequence(Qt::Key_F1 + i));
        a->setProperty("tag", i);
        a->setProperty("actionList", "ActionList1");
        addAction(a);
        connect(a, &QAction::triggered, this, [this, a, i] {
            log::Write(log::Kind::Command, "key F" + std::to_string(i + 1));
            Settings->Settings_Load_Action(a);
        });
        F_Settings_Load_Actions[i] = a;
    }
}

void TMainForm::CreateStatusBar() {
    MFStatusBar = new QStatusBar(this);
    MFStatusBar->setObjectName("MFStatusBar");
    MFStatusBar->setSizeGripEnabled(false);
    MFStatusBar->setFixedHeight(kStatusBarHeight);
    setStatusBar(MFStatusBar);
    MFStatusLabel = new QLabel(MFStatusBar);
    MFStatusLabel->setObjectName("MFStatusLabel");
    MFStatusLabel->setGeometry(4, 0, kProgressLeft - 10, kStatusBarHeight);
    MFStatusLine = new QFrame(MFStatusBar);
    MFStatusLine->setObjectName("MFStatusLine");
    MFStatusLine->setFrameShape(QFrame::VLine);
    MFStatusLine->setGeometry(kProgressLeft - 4, 2, 2, kStatusBarHeight - 4);
    QPalette grey = MFStatusLine->palette();
    grey.setColor(QPalette::WindowText, QColor(0x90, 0x90, 0x90));
    MFStatusLine->setPalette(grey);
    MFProgressBar = new QProgressBar(MFStatusBar);
    MFProgressBar->setObjectName("MFProgressBar");
    MFProgressBar->setTextVisible(false);
    MFProgressBar->setRange(0, kProgressSteps);
}

void TMainForm::LayoutStatusBar() {
    const int w = centralWidget() ? centralWidget()->width() : width();
    MFProgressBar->setGeometry(kProgressLeft, 2, std::max(0, w - 230), 19);
}

// ---------------------------------------------------------------------------------------------------
// Start and close

void TMainForm::FormCreate() {
    for (QWidget* w : std::initializer_list<QWidget*>{
             NewDeviceSerialCheckBox, NewDeviceSerialComboBox, NewDeviceSerialEdit, NewDeviceNameEdit,
             ReSerialAllButton, SerialCurrentButton, UpdateMCUButton, ResetFPGAButton}) {
        w->hide();
    }
    MM_GenerateIncDat->setVisible(false);
    if (options_.factory.enabled) ShowFactoryControls();

    if (options_.clock) {
        clock_ = options_.clock;
    } else {
        own_clock_ = std::make_unique<UiClock>(QThread::currentThread());
        clock_ = own_clock_.get();
    }
    if (options_.dialogs) {
        dialogs_ = options_.dialogs;
    } else {
        own_dialogs_ = std::make_unique<QtDialogService>(this);
        dialogs_ = own_dialogs_.get();
    }
    // Every box and file dialog also goes to the diagnostic log.
    logging_dialogs_ = std::make_unique<LoggingDialogService>(*dialogs_);
    dialogs_ = logging_dialogs_.get();
    // File dialogs start where a file of their kind was last chosen, else in the documents folder.
    folder_dialogs_ = std::make_unique<FolderMemoryDialogService>(
        *dialogs_, options_.documents_folder.isEmpty() ? FolderMemoryDialogService::DocumentsFolder()
                                                       : options_.documents_folder,
        [this](const QString& kind, const QString& folder) { RememberFolder(kind, folder); });
    dialogs_ = folder_dialogs_.get();
    // A box asked for on another thread (an operation's question) is shown by the window's thread while
    // the asking thread waits for the answer.
    thread_dialogs_ = std::make_unique<WindowThreadDialogs>(*this, *dialogs_);
    dialogs_ = thread_dialogs_.get();

    session = std::make_unique<UnitSession>(*clock_);
    // While the window waits for the worker to pause, it answers what the worker asks of it.
    session->SetPauseWait([this] { ProcessMessages(); });
    usb = new TUSB(*this, *clock_, *session, options_.library);  // a missing driver library ends FormCreate here
    // Firmware comes from the container beside the program; the readers' messages go to the error box.
    usb->Images = std::make_shared<ContainerImages>(options_.firmware_directory, this);

    ZNA_Panel = new TZNA_Panel(MFScaledLayout, {*session, *usb}, DevicesComboBox, *this);
    SYA_Panel = new TSYA_Panel(MFScaledLayout, {*session, *usb}, DevicesComboBox, SYA_GPI_Image1, *this);
    YRA_Panel = new TYRA_Panel(MFScaledLayout, {*session, *usb}, DevicesComboBox, *this);

    centralWidget()->resize(kDesignWidth, kDesignHeight);
    resize(kDesignWidth, MenuBar1->sizeHint().height() + kDesignHeight + kStatusBarHeight);
    MFScaledLayout->SetScale(1);
    MFScaledLayout->move(0, 0);
    // Below three quarters of the design size the scaled text is no longer legible.
    setMinimumSize(static_cast<int>(std::ceil(kDesignWidth * kMinimumScale)),
                   MenuBar1->sizeHint().height() + static_cast<int>(std::ceil(kDesignHeight * kMinimumScale)) +
                       kStatusBarHeight);

    SetProgressRange(0, 1);
    SetProgressValue(1);
    MFProgressBar->hide();
    LayoutStatusBar();

    DevicesOff(false);

    for (const DEVICE_CODE_TYPE& row : DEVICE_CODE_TABLE) NewDeviceSerialComboBox->addItem(row.code);
    NewDeviceSerialComboBox->setCurrentIndex(27);
    // The start-up selection takes effect as a change of the selection does: model name and radix.
    Serials->NewDeviceSerialComboBoxChange();
    connect(NewDeviceSerialComboBox, &QComboBox::currentIndexChanged, this,
            [this] { Serials->NewDeviceSerialComboBoxChange(); });

    setWindowTitle(QString("KALVORINE DESIGN Vantrel Version %1.%2.%3")
                       .arg(kVersion[0])
                       .arg(kVersion[1])
                       .arg(kVersion[2]));

    session->Flags.Read_Index_Req = 0;
    session->Flags.Pause_Req = false;
    session->Flags.Scan_Req = false;
    session->Flags.Read_Req = false;

    // The worker's "Scan" / "Read" are posted to the window and shown there later. The worker calls
    // nothing of the toolkit: it leaves the text in a mailbox and writes a byte into a pipe whose read
    // end the window watches.
    if (pipe2(label_pipe_, O_NONBLOCK | O_CLOEXEC) == 0) {
        label_notifier_ = new QSocketNotifier(label_pipe_[0], QSocketNotifier::Read, this);
        connect(label_notifier_, &QSocketNotifier::activated, this, [this] { TakeWorkerLabel(); });
    }
    Serials->InstallFactoryNumbering(*usb);
    MyThread = new TMyThread(
        options_.factory.enabled, *usb, *session,
        [this](const char* text) {
            {
                const std::lock_guard<std::mutex> lock(label_mutex_);
                label_mailbox_ = text;
                label_posted_ = true;
            }
            WakeWindow();
        },
        options_.worker_pace);

    ApplyUiIds(this);
    InstallUiIds();
    RestoreChoices();
    UpdateCommandStates();

    Timer1Timer();
    if (options_.start_timer) Timer1->start();
}

void TMainForm::ShowFactoryControls() {
    // The device list makes room for the new-serial controls beside it, and the button row for the
    // four factory buttons.
    PlaceDesign(DevicesComboBox, 8, 22, 238, 26);
    FitButtonRow({LoadDefaultsButton, UpdateDeviceButton, UpdateMCUButton, ResetFPGAButton, ReSerialAllButton,
                  SerialCurrentButton},
                 8, 56, 487, 26);
    for (QWidget* w : std::initializer_list<QWidget*>{
             NewDeviceSerialCheckBox, NewDeviceSerialComboBox, NewDeviceSerialEdit, NewDeviceNameEdit,
             ReSerialAllButton, SerialCurrentButton, UpdateMCUButton, ResetFPGAButton}) {
        w->show();
    }
    MM_GenerateIncDat->setVisible(true);
}

void TMainForm::FitButtonRow(const std::vector<QPushButton*>& row, float x, float y, float width, float height) {
    // Each button gets its text's width and a margin; the row's room left over is shared out. Where the
    // texts do not fit at the surface's font, the letters of the row are set closer together (the font
    // size itself stays the surface's, so it still scales with the window).
    constexpr float kGap = 4, kMargin = 12;
    const float room = width - kGap * float(row.size() - 1);
    std::vector<float> need(row.size());
    float total = 0;
    for (const int spacing : {100, 96, 92, 88, 84}) {
        total = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            QFont own;  // nothing set but the spacing: size and family are inherited
            if (spacing != 100) own.setLetterSpacing(QFont::PercentageSpacing, spacing);
            row[i]->setFont(own);
            QFont measured = row[i]->font();
            measured.setPixelSize(kDesignFontPixels);
            need[i] = float(QFontMetricsF(measured).horizontalAdvance(row[i]->text())) + kMargin;
            total += need[i];
        }
        if (total <= room) break;
    }
    const float extra = std::max(0.0f, (room - total) / float(row.size()));
    for (size_t i = 0; i < row.size(); ++i) {
        PlaceDesign(row[i], x, y, need[i] + extra, height);
        x += need[i] + extra + kGap;
    }
}

void TMainForm::FormClose() {
    if (closed_ || closing_) return;
    closing_ = true;
    Timer1->stop();
    SaveChoices();
    if (usb && MyThread) {
        session->Flags.Pause_Req = true;
        while (!session->Flags.Pause_Ack.load()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            clock_->SleepMs(1);
        }
    }
    if (MyThread) {
        MyThread->WaitFor();
        delete MyThread;
        MyThread = nullptr;
    }
    if (label_pipe_[0] >= 0) {
        TakeWorkerLabel();
        delete label_notifier_;
        label_notifier_ = nullptr;
        ::close(label_pipe_[0]);
        ::close(label_pipe_[1]);
        label_pipe_[0] = label_pipe_[1] = -1;
    }
    disconnect(DevicesComboBox, nullptr, this, nullptr);
    delete usb;  // unloads the driver library
    usb = nullptr;
    delete ZNA_Panel;
    delete SYA_Panel;
    delete YRA_Panel;
    ZNA_Panel = nullptr;
    SYA_Panel = nullptr;
    YRA_Panel = nullptr;
    closed_ = true;
    closing_ = false;
}

void TMainForm::WakeWindow() {
    if (label_pipe_[1] < 0) return;
    const char wake = 1;
    [[maybe_unused]] ssize_t n = ::write(label_pipe_[1], &wake, 1);
}

bool TMainForm::OnWindowThread() const {
    return QThread::currentThread() == thread();
}

void TMainForm::RunOnWindowThread(const std::function<void()>& work) {
    if (OnWindowThread()) {
        work();
        return;
    }
    const std::lock_guard<std::mutex> turn(worker_call_turn_);
    std::exception_ptr failure;
    const std::function<void()> call = [&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::unique_lock<std::mutex> lock(worker_call_mutex_);
    worker_call_ = &call;
    lock.unlock();
    WakeWindow();
    lock.lock();
    worker_call_done_.wait(lock, [this] { return worker_call_ == nullptr; });
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
}

void TMainForm::RunOperation(const std::function<void()>& work) {
    if (!OnWindowThread()) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    const bool was_running = operation_running_;
    operation_running_ = true;
    std::thread operation([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        WakeWindow();
    });
    // The pipe wakes the loop for the operation's calls and its end; the timer is there for a window
    // whose pipe could not be made.
    QTimer backstop;
    backstop.start(20);
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        RunWorkerCall();
    }
    operation.join();
    operation_running_ = was_running;
    if (failure) std::rethrow_exception(failure);
}

void TMainForm::RunWorkerCall() {
    // What the caller posted before its call is shown first.
    ShowPostedProgress();
    // A box the call opens runs the event loop, which comes back here: the call runs once.
    if (worker_call_running_) return;
    const std::function<void()>* call = nullptr;
    {
        const std::lock_guard<std::mutex> lock(worker_call_mutex_);
        call = worker_call_;
    }
    if (!call) return;
    // The worker waits until the call has run, so `call` lives on its stack until then. It is released
    // however the call ends, an exception included.
    struct Release {
        TMainForm& form;
        ~Release() {
            form.worker_call_running_ = false;
            {
                const std::lock_guard<std::mutex> lock(form.worker_call_mutex_);
                form.worker_call_ = nullptr;
            }
            form.worker_call_done_.notify_all();
        }
    } release{*this};
    worker_call_running_ = true;
    (*call)();
}

void TMainForm::TakeWorkerLabel() {
    char drain[64];
    while (::read(label_pipe_[0], drain, sizeof drain) > 0) {
    }
    RunWorkerCall();
    // The pipe also wakes the window for an operation's calls: only a label posted since is shown.
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(label_mutex_);
        if (!label_posted_) return;
        label_posted_ = false;
        text = label_mailbox_;
    }
    if (!MFStatusLabel) return;
    if (clock_ && clock_->NowMs() < status_held_until_ms_ && !MFStatusLabel->text().isEmpty()) return;
    const QString shown = QString::fromLocal8Bit(text.c_str());
    if (MFStatusLabel->text() == shown) return;
    MFStatusLabel->setText(shown);
    emit StatusTextShown(shown);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A command or handler that holds the link is still on the stack (it processes events while it
    // waits): the window cannot go under it.
    if (!closed_ && usb && (!session->Busy().UnitsFree() || closing_)) {
        event->ignore();
        // A long command (an update, a numbering, a layout write) asks, once; a handler that only holds
        // the link for a moment is waited for.
        if (!close_when_done_ && session->Busy().UnitHeld()) {
            if (!dialogs_->AskYesNo(kCloseWhenDoneQuestion, DialogKind::Confirmation)) return;
            close_when_done_ = true;
            const QString note = "The window closes when the running command has finished";
            SetStatusText(StatusPrefix.isEmpty() ? note : StatusPrefix + note, false);
        }
        if (!close_retry_pending_) {
            close_retry_pending_ = true;
            QTimer::singleShot(50, this, [this] {
                close_retry_pending_ = false;
                close();
            });
        }
        return;
    }
    FormClose();
    event->accept();
}

void TMainForm::MM_Exit1Click() {
    if (CommandRunning()) return;
    close();
}

void TMainForm::MM_VerifyProgramClick() {
    if (CommandRunning()) return;
    MM_VerifyProgram->setChecked(!MM_VerifyProgram->isChecked());
    SaveChoices();
}

// ---------------------------------------------------------------------------------------------------
// Remembered choices

namespace {
constexpr const char* kVerifyKey = "Options/VerifyAfterProgram";
constexpr const char* kGeometryKey = "Window/Geometry";
constexpr const char* kFolderKey = "Folders/";
}  // namespace

void TMainForm::RememberFolder(const QString& kind, const QString& folder) {
    if (options_.settings_file.isEmpty() || kind.isEmpty()) return;
    QSettings settings(options_.settings_file, QSettings::IniFormat);
    settings.setValue(kFolderKey + kind, folder);
    settings.sync();
}

void TMainForm::RestoreChoices() {
    if (options_.settings_file.isEmpty()) return;
    const QSettings settings(options_.settings_file, QSettings::IniFormat);
    MM_VerifyProgram->setChecked(settings.value(kVerifyKey, false).toBool());
    const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    for (const QString& key : settings.allKeys())
        if (key.startsWith(kFolderKey))
            folder_dialogs_->SetFolder(key.mid(int(std::strlen(kFolderKey))), settings.value(key).toString());
}

void TMainForm::SaveChoices() {
    if (options_.settings_file.isEmpty()) return;
    // QSettings writes the whole file to a temporary file and renames it into place: a failed write
    // leaves the choices of the last good one.
    QSettings settings(options_.settings_file, QSettings::IniFormat);
    settings.setValue(kVerifyKey, MM_VerifyProgram->isChecked());
    settings.setValue(kGeometryKey, saveGeometry());
    settings.sync();
    if (settings.status() != QSettings::NoError && MFStatusLabel)
        SetStatusText("Could not save the options to " + options_.settings_file, false);
}

// ---------------------------------------------------------------------------------------------------
// Commands that can act

void TMainForm::UpdateCommandStates() {
    if (closed_ || !usb) return;
    PanelFamily family = PanelFamily::None;
    bool known = false;
    const int item = DevicesComboBox->currentIndex();
    const uint32_t index = item > 0 ? static_cast<uint32_t>(item) : 0u;
    if (session->NumDevices > 0 && index < session->NumDevices && index < session->DevInfo.size()) {
        const char* serial = session->DevInfo[index].Serial;
        const DeviceRow* row = FindDevice(std::string_view(serial, strnlen(serial, 3)));
        known = row != nullptr;
        if (row) family = row->family;
    }
    for (const auto& [control, needs] : command_rules_) {
        bool can = !CommandRunning();
        switch (needs) {
            case Needs::Free:
                break;
            case Needs::Unit:
                can = can && session->NumDevices > 0;
                break;
            case Needs::KnownUnit:
                can = can && known;
                break;
            case Needs::Multiviewer:
                can = can && family == PanelFamily::Multiviewer;
                break;
            case Needs::GeneratorFolders:
                can = can && options_.factory.generator.has_value();
                break;
        }
        // Set every time: a hidden action reads as disabled without having been disabled.
        control->setProperty("enabled", can);
    }
}

void TMainForm::FillQuickLoadMenu() {
    const int item = DevicesComboBox->currentIndex();
    const uint32_t index = item > 0 ? static_cast<uint32_t>(item) : 0u;
    const bool unit = usb && !CommandRunning() && session->NumDevices > 0 && index < session->NumDevices &&
                      SettingsHeaderForSerial(session->DevInfo[index].Serial).has_value();
    const QString code = unit ? QString::fromLatin1(session->DevInfo[index].Serial, 3) : QString();
    const QList<QAction*> keys = MM_QuickLoad->actions();
    for (int n = 1; n <= keys.size(); ++n) {
        QAction* a = keys[n - 1];
        const std::optional<QString> path = unit ? Settings->FindQuickLoadFile(code, n) : std::nullopt;
        QString text = QString("F%1: ").arg(n);
        if (!unit)
            text += "no device selected";
        else if (path)
            text += QDir::toNativeSeparators(*path);
        else
            text += "no " + TSettingsCommands::QuickLoadFileName(code, n);
        a->setText(QString(text).replace("&", "&&"));
        a->setEnabled(path.has_value());
    }
}

void TMainForm::MM_UnitsClick() {
    if (closed_) return;
    if (!Units_Window) {
        Units_Window = new TUnitsWindow(*this);
        // It follows every polling cycle and every change of the selection.
        connect(this, &TMainForm::CycleCompleted, Units_Window, [this] { Units_Window->Refresh(); });
        connect(DevicesComboBox, &QComboBox::currentIndexChanged, Units_Window, [this] { Units_Window->Refresh(); });
    }
    Units_Window->Refresh();
    Units_Window->show();
    Units_Window->raise();
    Units_Window->activateWindow();
}

void TMainForm::MM_SaveDiagnosticLogClick() {
    if (CommandRunning() || closed_) return;
    if (!options_.log_file) {
        dialogs_->Error("THIS RUN KEEPS NO DIAGNOSTIC LOG!");
        return;
    }
    const FileDialogRequest request{"Save Diagnostic Log", "txt", "Text files (*.txt)|*.txt",
                                    "vantrel-log.txt", ""};
    const std::optional<QString> path = dialogs_->SaveFile(request);
    if (!path) return;
    std::string error;
    if (!options_.log_file->SaveCopy(path->toStdString(), error))
        dialogs_->Error(QString("SAVING THE DIAGNOSTIC LOG FAILED!\n%1").arg(QString::fromStdString(error)));
    else
        SetStatusText("Diagnostic log saved to " + *path, false);
}

// ---------------------------------------------------------------------------------------------------
// Scaling

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize) FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormResize() {
    if (!MFScaledLayout || !centralWidget()) return;
    const double W = centralWidget()->width();
    const double S = MFStatusBar->height();
    const double H = centralWidget()->height() + S;
    const double f = std::min(W / MFScaledLayout->DesignWidth(), (H - S) / MFScaledLayout->DesignHeight());
    if (f > 0) {
        MFScaledLayout->SetScale(f);
        MFScaledLayout->move(static_cast<int>(std::lround((W - f * MFScaledLayout->DesignWidth()) / 2)), 0);
    }
    LayoutStatusBar();
}

// ---------------------------------------------------------------------------------------------------
// Polling

void TMainForm::Timer1Timer() {
    if (!usb || closed_) return;
    RunWorkerCall();  // a worker's call the pipe could not announce
    if (session->Busy().Polling() || session->Flags.Pause_Req || session->Flags.Pause_Ack) return;
    bool completed = false;
    {
        const BusyState::Scope polling(session->Busy(), Activity::Polling);
        if (!session->Read_Now) {
            if (ScanStep()) session->Read_Now = true;
        } else if (ReadStep()) {
            session->Read_Now = false;
            ++cycles_;
            completed = true;
        }
    }
    if (completed) emit CycleCompleted(cycles_);
}

bool TMainForm::ScanStep() {
    PollHandshake& f = session->Flags;
    if (f.Scan_Req != f.Scan_Ack) return false;
    if (f.Read_Req || f.Read_Ack) return false;
    if (!f.Scan_Ack) {
        f.Scan_Req = true;
        return false;
    }
    // The scan counts a fresh bridge chip met in the factory configuration without writing its slot
    // (it comes back numbered after its port cycle): such a slot, blank or still holding a unit listed
    // elsewhere, is not a unit to list.
    const ScanResult& scan = session->Scanned();
    std::vector<USB_DEVICE_LIST_TYPE> scanned;
    const uint32_t counted = std::min<uint32_t>(scan.count.load(), kMaxDevices);
    for (uint32_t i = 0; i < counted; ++i) {
        const USB_DEVICE_LIST_TYPE& d = scan.units[i];
        const bool blank = d.Serial[0] == 0;
        const bool twice = std::any_of(scanned.begin(), scanned.end(), [&](const USB_DEVICE_LIST_TYPE& e) {
            return std::strncmp(e.Serial, d.Serial, 9) == 0;
        });
        if (!blank && !twice) scanned.push_back(d);
    }
    const uint32_t found = static_cast<uint32_t>(scanned.size());
    uint32_t sel = 0;
    if (found > 0) {
        const int item = DevicesComboBox->currentIndex();
        const uint32_t cur = item >= 1 ? static_cast<uint32_t>(item) : 0u;
        if (session->NumDevices > 0 && cur < session->DevInfo.size()) {
            for (uint32_t i = 0; i < found; ++i) {
                if (std::strncmp(scanned[i].Serial, session->DevInfo[cur].Serial, 9) == 0) {
                    sel = i;
                    break;
                }
            }
        }
    }
    LogArrivalsAndRemovals(scanned);
    if (found > 0) std::copy_n(scanned.begin(), found, session->DevInfo.begin());
    session->NumDevices = found;
    FillDeviceList(sel);
    f.Scan_Req = false;
    ReportRefusedUnits();
    return true;
}

void TMainForm::LogArrivalsAndRemovals(const std::vector<USB_DEVICE_LIST_TYPE>& scanned) {
    auto serial = [](const USB_DEVICE_LIST_TYPE& d) { return std::string(d.Serial, strnlen(d.Serial, 8)); };
    auto describe = [&](const USB_DEVICE_LIST_TYPE& d) {
        return std::string(d.Name, strnlen(d.Name, 20)) + " " + serial(d);
    };
    auto in = [&](auto first, auto last, const std::string& s) {
        return std::any_of(first, last, [&](const auto& d) { return serial(d) == s; });
    };
    const uint32_t shown = std::min<uint32_t>(session->NumDevices, kMaxDevices);
    const auto shownEnd = session->DevInfo.begin() + shown;
    for (uint32_t i = 0; i < shown; ++i)
        if (!in(scanned.begin(), scanned.end(), serial(session->DevInfo[i])))
            log::Write(log::Kind::Device, "removed: " + describe(session->DevInfo[i]));
    for (const USB_DEVICE_LIST_TYPE& d : scanned)
        if (!in(session->DevInfo.begin(), shownEnd, serial(d))) log::Write(log::Kind::Device, "arrived: " + describe(d));
}

void TMainForm::ReportRefusedUnits() {
    for (const USB_DEVICE_LIST_TYPE& unit : session->Scanned().refused) {
        const std::string serial(unit.Serial, strnlen(unit.Serial, 8));
        if (!refused_reported_.insert(serial).second) continue;
        const QString model = BytesToStr(unit.Name, 20);
        log::Write(log::Kind::Device, "no permission to open " + model.toStdString() + " " + serial);
        SetStatusText(QString("No permission to open %1").arg(QString::fromStdString(serial)), false);
        dialogs_->Error(RefusedUnitText(model, QString::fromStdString(serial)));
    }
}

void TMainForm::FillDeviceList(uint32_t select) {
    // Rebuilt when the scan changed the list, when the list is empty, and after DevicesOff emptied it
    // to "None" (the units may still be there with nothing changed).
    QStringList items;
    for (uint32_t i = 0; i < session->NumDevices; ++i) {
        const USB_DEVICE_LIST_TYPE& d = session->DevInfo[i];
        QString text = BytesToStr(d.Name, 20) + " (" + BytesToStr(d.Serial, 8);
        if (d.CustomName[0] != 0) text += " / " + BytesToStr(d.CustomName, 16);
        items.append(text + ")");
    }
    QStringList current;
    for (int i = 0; i < DevicesComboBox->count(); ++i) current << DevicesComboBox->itemText(i);
    // A scan that met a fresh chip in the factory configuration reports a change every time; a list
    // that reads the same is left alone (an open drop-down and the selection with it).
    const bool same = session->NumDevices > 0 && items == current && !list_emptied_ &&
                      DevicesComboBox->currentIndex() == static_cast<int>(std::min(select, session->NumDevices - 1));
    std::atomic<bool>& changed = session->Scanned().changed;
    if (same) changed = false;
    if (changed || DevicesComboBox->count() < 1 || list_emptied_) {
        DevicesComboBox->setEnabled(false);
        const BusyState::Scope filling(session->Busy(), Activity::Refreshing);
        DevicesComboBox->clear();
        if (session->NumDevices > 0) {
            DevicesComboBox->addItems(items);
            DevicesComboBox->setCurrentIndex(static_cast<int>(std::min(select, session->NumDevices - 1)));
        } else {
            DevicesComboBox->addItem("None");
            DevicesComboBox->setCurrentIndex(0);
        }
        changed = false;
        list_emptied_ = false;
        DevicesComboBox->setEnabled(true);
        DevicesComboBox->update();
    }
    DevicesGroupBox->setTitle(QString("Available Devices = %1 ").arg(session->NumDevices));
    UpdateCommandStates();
}

bool TMainForm::ReadStep() {
    PollHandshake& f = session->Flags;
    if (f.Read_Req != f.Read_Ack) return false;
    if (f.Scan_Req || f.Scan_Ack) return false;
    if (f.Read_Ack) {
        const UnitSession::BlockRead read = session->TakeBlock();
        if (read.index < session->NumDevices && read.index < session->DevInfo.size())
            Units->BlockRead(session->DevInfo[read.index], session->rx_reg, read.result);
        ShowDevicePanel(read);
        f.Read_Req = false;
        return true;
    }
    const int item = DevicesComboBox->currentIndex();
    if (session->NumDevices > 0 && item >= 0) {
        f.Read_Index_Req = static_cast<uint32_t>(item);
        f.Read_Req = true;
        return false;
    }
    DevicesOff(true);
    return true;
}

void TMainForm::DevicesComboBoxChange() {
    if (closed_ || !usb) return;
    // A command, or the list being filled; or a command holding the link, which processes events while
    // it waits: jumping to a read now would give the link back to the worker under its feet. The next
    // cycle reads the new selection anyway.
    if (!session->Busy().UnitsFree()) return;
    const LinkHold hold(*session, LinkHold::LinkOnly);  // pauses the worker and clears the scan/read flags
    const int item = DevicesComboBox->currentIndex();
    if (session->NumDevices > 0 && item >= 0) {
        session->Flags.Read_Index_Req = static_cast<uint32_t>(item);
        session->Read_Now = true;
        session->Flags.Read_Req = true;
    }
}

void TMainForm::DevicesOff(bool noDevice) {
    if (!OnWindowThread()) {
        RunOnWindowThread([&] { DevicesOff(noDevice); });
        return;
    }
    if (noDevice) {
        session->NumDevices = 0;
        const BusyState::Scope filling(session->Busy(), Activity::Refreshing);
        DevicesComboBox->clear();
        DevicesComboBox->addItem("None");
        DevicesComboBox->setCurrentIndex(0);
        DevicesComboBox->update();
        list_emptied_ = true;
        UpdateDeviceButton->setEnabled(false);
    } else {
        UpdateDeviceButton->setEnabled(true);
    }
    LoadDefaultsButton->setEnabled(false);
    ZNA_Panel->Panel_Off();
    SYA_Panel->Panel_Off();
    YRA_Panel->Panel_Off();
    UpdateCommandStates();
}

void TMainForm::ShowDevicePanel(const UnitSession::BlockRead& read) {
    // The panels are handed the unit's block: their handlers see the unit held and write nothing.
    BusyState::Scope refreshing(session->Busy(), Activity::Refreshing);
    if (read.result != READ_DONE && read.result != READ_NO_SIGNATURE) {
        DevicesOff(true);
    } else {
        const uint32_t index = read.index;
        const DeviceRow* row = index < session->DevInfo.size()
                                   ? FindDevice(std::string_view(session->DevInfo[index].Serial,
                                                                 strnlen(session->DevInfo[index].Serial, 3)))
                                   : nullptr;
        switch (row ? row->family : PanelFamily::None) {
            case PanelFamily::Converter:
                SYA_Panel->Panel_Off();
                YRA_Panel->Panel_Off();
                ZNA_Panel->UpdateControls(index, row->unit_version);
                break;
            case PanelFamily::Extended:
                SYA_Panel->Panel_Off();
                ZNA_Panel->Panel_Off();
                YRA_Panel->UpdateControls(index, row->unit_version);
                break;
            case PanelFamily::Multiviewer:
                ZNA_Panel->Panel_Off();
                YRA_Panel->Panel_Off();
                SYA_Panel->UpdateControls(index, row->mv.windows, row->mv.model, row->mv.rev);
                break;
            case PanelFamily::None:
                // No panel knows this unit: none may keep showing another unit's settings.
                ZNA_Panel->Panel_Off();
                SYA_Panel->Panel_Off();
                YRA_Panel->Panel_Off();
                break;
        }
        UpdateDeviceButton->setEnabled(row != nullptr);
        LoadDefaultsButton->setEnabled(row != nullptr);
    }
    UpdateCommandStates();
}

// ---------------------------------------------------------------------------------------------------
// Status

void TMainForm::SetStatusText(const QString& text, bool process) {
    if (!OnWindowThread()) {
        RunOnWindowThread([&] { SetStatusText(text, process); });
        return;
    }
    if (MFStatusLabel->text() != text) {
        // The steps of long operations (firmware updates among them) are their status texts.
        if (!text.isEmpty()) log::Write(log::Kind::Update, text.toStdString());
        MFStatusLabel->setText(text);
        // A text longer than the status line is read whole by hovering over it.
        MFStatusLabel->setToolTip(text);
        emit StatusTextShown(text);
    }
    // A result or an error stays readable a while before the polling's "Scan" / "Read" replaces it.
    if (!text.isEmpty() && clock_) status_held_until_ms_ = clock_->NowMs() + kStatusHoldMs;
    if (process) ProcessMessages();
}

void TMainForm::SetStatusText(const std::string& text) {
    if (!OnWindowThread()) {
        RunOnWindowThread([&] { SetStatusText(text); });
        text_since_checkpoint_ = true;
        return;
    }
    const QString t = QString::fromStdString(text);
    SetStatusText(t.isEmpty() || StatusPrefix.isEmpty() ? t : StatusPrefix + t, false);
}

QString TMainForm::BackupFolder() const {
    if (!options_.backup_folder.isEmpty()) return options_.backup_folder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("backups");
}

std::string TMainForm::StatusText() const {
    if (!OnWindowThread()) {
        std::string text;
        const_cast<TMainForm*>(this)->RunOnWindowThread([&] { text = StatusText(); });
        return text;
    }
    return MFStatusLabel->text().toStdString();
}

void TMainForm::PostProgress(const std::function<void(ProgressState&)>& change) {
    {
        const std::lock_guard<std::mutex> lock(progress_mutex_);
        change(progress_);
    }
    if (OnWindowThread()) {
        progress_posted_ = true;
        ShowPostedProgress();
    } else if (!progress_posted_.exchange(true)) {
        WakeWindow();  // once until the window has shown it: a fast operation does not flood the pipe
    }
}

void TMainForm::ShowPostedProgress() {
    if (!progress_posted_.exchange(false)) return;
    ProgressState p;
    {
        const std::lock_guard<std::mutex> lock(progress_mutex_);
        p = progress_;
    }
    const double span = p.max - p.min;
    const double frac = span > 0 ? std::clamp((p.value - p.min) / span, 0.0, 1.0) : 0.0;
    MFProgressBar->setValue(static_cast<int>(std::lround(frac * kProgressSteps)));
    MFProgressBar->setVisible(p.visible);
}

void TMainForm::SetProgressRange(float min, float max) {
    PostProgress([&](ProgressState& p) {
        p.min = min;
        p.max = max;
    });
}

void TMainForm::SetProgressValue(float value) {
    PostProgress([&](ProgressState& p) { p.value = value; });
}

float TMainForm::ProgressValue() const {
    const std::lock_guard<std::mutex> lock(progress_mutex_);
    return progress_.value;
}

void TMainForm::SetProgressVisible(bool visible) {
    PostProgress([&](ProgressState& p) { p.visible = visible; });
}

void TMainForm::ProcessMessages() {
    if (OnWindowThread())
        QCoreApplication::processEvents();
    else
        Checkpoint();
}

void TMainForm::Checkpoint() {
    // On the window's own thread the link's checkpoints run no events: the window's event loop shows
    // what it was told once the short work in hand returns.
    if (OnWindowThread()) return;
    // On an operation's thread: the window shows posted progress by itself. After a new status text the
    // operation waits here while the window handles what that text caused (it is painted, and whoever
    // watches the status line sees it) before it goes on.
    if (text_since_checkpoint_.exchange(false)) RunOnWindowThread([] { QCoreApplication::processEvents(); });
}

void TMainForm::Error(const std::string& text) {
    dialogs_->Error(QString::fromStdString(text));
}

QStringList TMainForm::DescribeState() const {
    QStringList lines;
    lines << QString("TITLE %1").arg(windowTitle());
    lines << QString("GROUP %1").arg(DevicesGroupBox->title());
    if (options_.factory.enabled)
        lines << QString("FACTORY %1").arg(options_.factory.settings_file.empty()
                                               ? QString("without settings file")
                                               : QString::fromStdString(options_.factory.settings_file));
    for (int i = 0; i < DevicesComboBox->count(); ++i) {
        lines << QString("DEVICE %1%2 %3")
                     .arg(i)
                     .arg(i == DevicesComboBox->currentIndex() ? "*" : "")
                     .arg(DevicesComboBox->itemText(i));
    }
    for (TPanelBase* p : std::initializer_list<TPanelBase*>{ZNA_Panel, SYA_Panel, YRA_Panel}) {
        if (p && !p->MainTabControl->isHidden()) {
            lines << QString("PANEL %1 NAME %2 FIRMWARE %3 COLOUR %4 ENABLED %5")
                         .arg(p->objectName(), p->Status_CustomNameEdit->text(),
                              p->Status_FirmwareVersionEdit->text())
                         .arg(p->FirmwareColour(), 8, 16, QChar('0'))
                         .arg(p->MainTabControl->isEnabled() ? 1 : 0);
        }
    }
    return lines;
}

}  // namespace vantrel
