// Building the multiviewer panel: the tabs the framework builds from the layout description, then the
// controls the panel places itself (status edits, the Layouts lists, the per-window grids of the UMDs,
// Audio Meters, Graticules and Flip tabs, the GPI pins), the register field table and the handlers.
#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QCheckBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QScrollArea>
#include <string>

#include "panels/common/design_geometry.h"
#include "panels/multiviewer/sya_format.h"
#include "panels/multiviewer/sya_gpi.h"
#include "panels/multiviewer/sya_panel.h"
#include "panels/multiviewer/sya_panel_layout.h"

namespace vantrel {

namespace {

// The editor checks overlaps only while the tab control is enabled, and every read made while the panel
// is switched off (Panel_On, Reset All, Write, a loaded layout file) happens with it disabled: when the
// tab control comes back on, the editor checks the layout it shows again (red windows, "Write").
class EditorEnableWatch : public QObject {
  public:
    // The watch is parented to the editor, so Qt deletes it along with the editor. It then filters
    // the editor's own events. No other object keeps a pointer to it.
    explicit EditorEnableWatch(TSYA_LayoutEditor* editor) : QObject(editor), editor_(editor) {
        editor->installEventFilter(this);
    }
    // This acts only on an EnabledChange of the watched editor, and only when the editor is
    // enabled afterwards. The repaint request is what makes the editor check the layout it shows
    // again. Returning false lets the event go on to the editor, so its normal enable handling
    // still runs.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == editor_ && event->type() == QEvent::EnabledChange && editor_->isEnabled())
            editor_->SYA_RequestWindowRepaint();
        return false;
    }

  private:
    // This is the editor being watched, which is also the watch's parent. Because of that, it
    // lives at least as long as the watch does.
    TSYA_LayoutEditor* editor_;
};

// The 8-pin terminal block with the labels of pins 1 to 8 as the pin rows show them.
class GpiTerminalBlock : public QWidget {
  public:
    // Only a reference to the label array is kept, not a copy. The array must therefore outlive
    // this widget. BuildGPITab passes the panel's own GPI_PinDescLabels member.
    GpiTerminalBlock(QWidget* parent, const std::array<QLabel*, TSYA_Panel::kGpiPins>& pins)
        : QWidget(parent), pins_(pins) {}

  protected:
    // The text of the first eight labels is read again on each paint. A changed pin description
    // shows in the picture only after the widget is repainted.
    void paintEvent(QPaintEvent*) override {
        std::vector<QString> labels;
        for (int p = 0; p < 8; ++p) labels.push_back(pins_[size_t(p)]->text());
        QPainter painter(this);
        sya::PaintGpiConnector(painter, QRectF(rect()), labels);
    }

  private:
    // This refers to the panel's description labels, which pins_[0] to pins_[7] cover. The labels
    // themselves are not owned here.
    const std::array<QLabel*, TSYA_Panel::kGpiPins>& pins_;
};

// The conversion uses the view's data and size together, so the view does not need a terminating
// null. An empty view gives an empty QString.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
// Items are converted in order, so list positions match the combo indices. An empty ItemList gives
// an empty QStringList.
QStringList Items(sya::ItemList items) {
    QStringList list;
    for (std::string_view s : items) list << Q(s);
    return list;
}
// The result is an object name in the style the framework gives array controls. For example,
// Indexed("UMDs_TextEdit", 3) gives "UMDs_TextEdit[3]", which is the kind of name findChild
// searches for.
QString Indexed(std::string_view base, int i) {
    return QString("%1[%2]").arg(Q(base)).arg(i);
}
QString Number(int n) {
    return QString::number(n);
}
// The accessible name of a per-window control whose column caption stands far above it.
QString WindowName(int n, const QString& what) {
    return QString("Window %1 %2").arg(n).arg(what);
}

// Input status rows: inputs 1-8 in a first column, 9-16 in a second, from row 2 down.
constexpr float kColumnLabelX[2] = {5, 355};
// The first column's edits start at 125 and the second's at 475. Input 10 (index 9) therefore goes
// in column 1 at x 475.
constexpr float kColumnEditX[2] = {125, 475};
constexpr float kColumnLabelW = 115;
constexpr float kColumnEditW = 220;

// Per-window grids: a header line, then one line per window.
constexpr float kGridTop = 8, kGridPitch = 21, kGridH = 20;
// Every per-window grid starts its row with the window number at x 5, 24 wide.
constexpr float kWindowLabelX = 5, kWindowLabelW = 24;
// Window 1 sits at 34, leaving 26 for the header line that starts at kGridTop. Window 16 sits at 8
// + 26 + 15 × 21 = 349.
constexpr float GridY(int n) {
    return kGridTop + 26 + (n - 1) * kGridPitch;  // window n (1 to 16)
}

// GPI tab: pin rows from kGpiPinTop, then the 37-pin connector picture (drawn 640 x 170) below them.
constexpr float kGpiPinTop = 56, kGpiPinPitch = 20;
// The picture keeps its 640:170 proportions at a height of 74. That makes it about 278.6 wide.
constexpr float kGpiConnectorHeight = 74, kGpiConnectorAspect = 640.0f / 170.0f;

// These counts are checked against the sizes of the label arrays by the static_asserts in the
// constructor. A count that drifts from its array stops the build.
constexpr int kControlRows = 14, kMultiViewRows = 11, kColoursRows = 10, kSetupRows = 5;

}  // namespace

// The order of steps matters. The tabs come first, because every page and every looked-up combo is
// a child they create. Next come the hand-placed controls, then the field table, and last the
// handlers, which need both the buttons and Fields().
TSYA_Panel::TSYA_Panel(QWidget* AOwner, PanelUnits units, QComboBox* ADevicesComboBox, QWidget* AGPIImage,
                       PanelHost& Ahost)
    : TPanelBase(AOwner, units, ADevicesComboBox, Ahost, "TSYA_Panel", VariantTaking::AtOnce),
      GPIImage(AGPIImage) {
    // This check fails the build if the Control tab's label array and kControlRows ever disagree.
    static_assert(kControlRows == std::tuple_size_v<decltype(Control_Labels)>);
    BuildTabs(sya::PanelTabs());
    // A tooltip is set only for tabs that have a non-empty hint. Tabs without a hint keep none.
    for (int t = 0; t < sya::kTabCount; ++t) {
        if (!sya::kTabs[size_t(t)].hint.empty()) MainTabControl->setTabToolTip(t, Q(sya::kTabs[size_t(t)].hint));
    }
    // Pages are taken by tab index from MainTabControl, so the sya::k*Tab constants must match the
    // order BuildTabs used.
    auto page = [this](int t) { return MainTabControl->widget(t); };
    Control_TabItem = page(sya::kControlTab);
    MultiView_TabItem = page(sya::kMultiViewTab);
    Layouts_TabItem = page(sya::kLayoutsTab);
    Routing_TabItem = page(sya::kRoutingTab);
    UMDs_TabItem = page(sya::kUMDsTab);
    AudioMeters_TabItem = page(sya::kAudioMetersTab);
    Graticules_TabItem = page(sya::kGraticulesTab);
    Flip_TabItem = page(sya::kFlipTab);
    Colours_TabItem = page(sya::kColoursTab);
    GPI_TabItem = page(sya::kGPITab);
    Setup_TabItem = page(sya::kSetupTab);
    CollectLabels(sya::kControlTab, Control_Labels);
    CollectLabels(sya::kMultiViewTab, MultiView_Labels);
    CollectLabels(sya::kColoursTab, Colours_Labels);
    CollectLabels(sya::kSetupTab, Setup_Labels);
    static_assert(kMultiViewRows == std::tuple_size_v<decltype(MultiView_Labels)> &&
                  kColoursRows == std::tuple_size_v<decltype(Colours_Labels)> &&
                  kSetupRows == std::tuple_size_v<decltype(Setup_Labels)>);

    // findChild returns nullptr when no child has the name, and the member then stays null. Each
    // name must match the object name the layout description gives the combo.
    auto combo = [this](const char* name) { return MainTabControl->findChild<QComboBox*>(name); };
    MultiView_OutputSelectComboBox = combo("MultiView_OutputSelectComboBox");
    MultiView_OutFormatComboBox = combo("MultiView_OutFormatComboBox");
    MultiView_NumWindowsComboBox = combo("MultiView_NumWindowsComboBox");
    MultiView_AudioSourceComboBox = combo("MultiView_AudioSourceComboBox");
    MultiView_ApplyTallyToComboBox = combo("MultiView_ApplyTallyToComboBox");
    // The routing lists are found by indexed name, from 0 to kMaxWindows - 1, one per window.
    for (int n = 0; n < kMaxWindows; ++n)
        Routing_WindowSourceComboBox[size_t(n)] =
            MainTabControl->findChild<QComboBox*>(Indexed("Routing_WindowSourceComboBox", n));
    // The five output-source buttons fit the row.
    for (int k = 0; k < 4; ++k) {
        // Each button keeps its design y and height but is laid out again horizontally. Buttons
        // are 88 wide, 92 apart, starting at kControlX. Button 4 therefore starts at kControlX +
        // 368 and ends at kControlX + 456.
        for (int b = 0; b < 5; ++b) {
            auto* button = MainTabControl->findChild<QRadioButton*>(
                QString("%1[%2]").arg(Indexed("Control_HO_Source_RadioButtons", k)).arg(b));
            const QRectF r = DesignRect(button);
            PlaceDesign(button, float(RowGeometry::kControlX + b * 92), float(r.y()), 88, float(r.height()));
        }
    }
    // The demo cycle time starts at 10, but only if the spin box exists in the description.
    if (auto* spin = MainTabControl->findChild<QSpinBox*>("Setup_DemoCycleTimeSpinBox")) spin->setValue(10);

    // Status: the input status edits.
    Status_Labels[0] = Status_TabItem->findChild<QLabel*>("Status_Labels[0]");
    Status_Labels[1] = Status_TabItem->findChild<QLabel*>("Status_Labels[1]");
    // Inputs are split into two columns of eight, starting at row 2. For example, n = 12 gives
    // column 1 (12 / 8) and row 2 + 12 % 8 = 6. The edit's tag is the 0-based input index n.
    for (int n = 0; n < kMaxWindows; ++n) {
        const int column = n / 8;
        const int row = 2 + n % 8;
        auto* edit = NewEdit(Status_TabItem, Indexed("Status_InputStatusEdits", n), "", kColumnEditX[column],
                             RowGeometry::Y(row), kColumnEditW, RowGeometry::kHeight, true, 0, n);
        Status_InputStatusEdits[size_t(n)] = edit;
        // The caption asks for the 1-based input number, and the label is positioned against its
        // edit in the same row.
        Status_InputStatusLabels[size_t(n)] =
            NewRowLabel(Status_TabItem, Indexed("Status_InputStatusLabels", n),
                        Q(sya::InputStatusCaption(n + 1)), row, edit, kColumnLabelX[column], kColumnLabelW);
        // Passing window n + 1 hides both the edit and its label on models with fewer windows than
        // this input number.
        ShowFor(edit, sya::Shown{}, n + 1);
        ShowFor(Status_InputStatusLabels[size_t(n)], sya::Shown{}, n + 1);
    }

    // The tab builders must run before DeclareFields. The UMD text fields declared below point at
    // UMDs_TextEdit, which BuildUMDsTab fills.
    BuildLayoutsTab();
    BuildUMDsTab();
    BuildAudioMetersTab();
    BuildGraticulesTab();
    BuildFlipTab();
    BuildGPITab();

    DeclareFields(sya::RegisterMap());
    // Each window's UMD text edit becomes a text field at that window's register address, with
    // length kUmdTextLength. It is declared only for models that have that window.
    for (int n = 1; n <= kMaxWindows; ++n)
        DeclareTextField(UMDs_TextEdit[size_t(n - 1)], sya::UmdTextAddress(n), sya::kUmdTextLength,
                         sya::ModelsWithWindows(n));
    // The handlers are connected last. They walk Fields(), which DeclareFields has just filled.
    ConnectHandlers();
}

// The model mask is built as follows. A zero when_any counts as "all models", and it is then
// narrowed to the models that have this window. An empty intersection becomes kNever rather than
// 0, because a zero mask is treated here as no restriction. With window 0 or below, the mask is
// kept as given. Every call adds one entry to hand_built_, so calling twice for the same widget
// records it twice.
void TSYA_Panel::ShowFor(QWidget* w, sya::Shown shown, int window) {
    uint32_t any = shown.when_any;
    if (window > 0) {
        any = (any ? any : sya::kAllModels) & sya::ModelsWithWindows(window);
        if (!any) any = sya::kNever;
    }
    hand_built_.push_back({w, any, shown.when_none});
}

// The rule is looked up by control name with ShownOf, so a widget can share the visibility rule of
// a named control.
void TSYA_Panel::ShowFor(QWidget* w, std::string_view name, int window) {
    ShowFor(w, sya::ShownOf(name), window);
}

// The three lists are built first, and then the editor. The editor reads the lists, the device and
// the model state only through the Host callbacks, each time it needs them.
void TSYA_Panel::BuildLayoutsTab() {
    QWidget* tab = Layouts_TabItem;
    const float w = 140;
    Layouts_ModeComboBox = NewComboBox(tab, "Layouts_ModeComboBox", 60, 8, w, 22, sya::kLayoutModePreselect,
                                       Items(sya::kLayoutModeItems), 0);
    NewLabel(tab, "Layouts_Labels[0]", "Mode", 5, 8, 50, 22)->setBuddy(Layouts_ModeComboBox);
    Layouts_WindowsComboBox = NewComboBox(tab, "Layouts_WindowsComboBox", 270, 8, 60, 22, 0, {}, 0);
    NewLabel(tab, "Layouts_Labels[1]", "Windows", 205, 8, 60, 22)->setBuddy(Layouts_WindowsComboBox);
    Layouts_LayoutsComboBox =
        NewComboBox(tab, "Layouts_LayoutsComboBox", 400, 8, 240, 22, 0, Items(sya::kLayoutNames), 0);
    NewLabel(tab, "Layouts_Labels[2]", "Layout", 335, 8, 60, 22)->setBuddy(Layouts_LayoutsComboBox);

    // currentIndex is -1 when nothing is selected. The helper clamps that to 0 so the editor
    // always gets a valid index.
    auto item = [](QComboBox* list) { return uint32_t(std::max(0, list->currentIndex())); };
    TSYA_LayoutEditor::Host editor_host;
    editor_host.selected_device = [this] { return SelectedDevice(); };
    editor_host.mode = [this, item] { return item(Layouts_ModeComboBox); };
    // The windows list is 0-based but the count is 1-based. Index 3 means 4 windows. select below
    // applies the inverse, windows - 1.
    editor_host.windows = [this, item] { return item(Layouts_WindowsComboBox) + 1; };
    editor_host.layout = [this, item] { return item(Layouts_LayoutsComboBox); };
    // A fresh Model is built on every call, so the editor sees the current window count, variant
    // bits and detection flags, not values captured when the tab was built.
    editor_host.model = [this] {
        return TSYA_LayoutEditor::Model{Num_Windows, (VariantBits() & sya::kLITE) != 0, bool(JUC_detect),
                                        SECTOR_4K, SECTOR_256K};
    };
    editor_host.dev_loading = [this] { return dev_loading; };
    editor_host.tab_enabled = [this] { return MainTabControl->isEnabled(); };
    editor_host.panel_enable = [this](bool enable) { Panel_Enable(enable); };
    // The three indices are set together inside Quietly. Each setCurrentIndex would otherwise emit
    // currentIndexChanged, which the connection below turns into a Layouts_Change call unless
    // dev_loading is set.
    editor_host.select = [this](uint32_t mode, uint32_t windows, uint32_t layout) {
        Quietly([&] {
            Layouts_ModeComboBox->setCurrentIndex(int(mode));
            Layouts_WindowsComboBox->setCurrentIndex(int(windows) - 1);
            Layouts_LayoutsComboBox->setCurrentIndex(int(layout));
        });
    };
    // The editor is created after the three lists because its callbacks read them. The host
    // callbacks are moved into it.
    LayoutEditor = new TSYA_LayoutEditor(tab, {session, io}, host, std::move(editor_host));
    // The watch is parented to the editor, so it needs no separate owner.
    new EditorEnableWatch(LayoutEditor);
    // A change in any of the three lists makes the editor update from the new selection. The
    // exception is while a device is loading, when dev_loading holds the call back.
    for (QComboBox* list : {Layouts_ModeComboBox, Layouts_WindowsComboBox, Layouts_LayoutsComboBox}) {
        connect(list, &QComboBox::currentIndexChanged, this, [this] {
            if (!dev_loading) LayoutEditor->Layouts_Change();
        });
    }
}

void TSYA_Panel::BuildUMDsTab() {
    QWidget* tab = UMDs_TabItem;
    // The All On and All Off buttons carry tags 0 and 1. They share one handler, which tells them
    // apart by that tag.
    UMDs_All_On_Button = NewButton(tab, "UMDs_All_On_Button", Q(sya::kAllOnOffCaptions[0]), 35, kGridTop, 60, kGridH, 0);
    UMDs_All_Off_Button =
        NewButton(tab, "UMDs_All_Off_Button", Q(sya::kAllOnOffCaptions[1]), 100, kGridTop, 60, kGridH, 1);
    NewLabelEx(tab, "UMDs_EnableCaption", "Enable", 165, kGridTop, 50, kGridH, TextAlign::Leading, kLabelColour);
    NewLabelEx(tab, "UMDs_TextCaption", "Text", 220, kGridTop, 150, kGridH, TextAlign::Leading, kLabelColour);
    // The TSL Address caption follows the same rule as the TSL address spin boxes, so it hides on
    // the models that lack them.
    ShowFor(NewLabelEx(tab, "UMDs_TSL_AddressCaption", "TSL Address", 380, kGridTop, 100, kGridH,
                       TextAlign::Leading, kLabelColour),
            "UMDs_TSL_Address_SpinBox");
    // Rows are numbered from window 1, but controls are tagged and indexed from 0. For example,
    // window 5's controls are named [4] and carry tag 4.
    for (int n = 1; n <= kMaxWindows; ++n) {
        const float y = GridY(n);
        const int tag = n - 1;
        ShowFor(NewLabel(tab, Indexed("UMDs_WindowLabels", tag), Number(n), kWindowLabelX, y, kWindowLabelW, kGridH),
                sya::Shown{}, n);
        QCheckBox* enable = NewCheckBox(tab, Indexed("UMDs_EnableCheckBox", tag), 180, y, 22, kGridH, "", false, tag);
        enable->setAccessibleName(WindowName(n, "UMD enable"));
        ShowFor(enable, sya::Shown{}, n);
        // The edit's maximum length is kUmdTextLength, which is the length DeclareTextField gives
        // the same edit's register field.
        QLineEdit* edit = NewEdit(tab, Indexed("UMDs_TextEdit", tag), Q(sya::UmdInitialText(n)), 220, y, 150,
                                  kGridH, false, sya::kUmdTextLength, tag);
        edit->setAccessibleName(WindowName(n, "UMD text"));
        UMDs_TextEdit[size_t(tag)] = edit;
        ShowFor(edit, sya::Shown{}, n);
        QSpinBox* tsl = NewSpinBox(tab, Indexed("UMDs_TSL_Address_SpinBox", tag), 380, y, 80, kGridH, 0, 127, 127, tag);
        tsl->setAccessibleName(WindowName(n, "TSL address"));
        // The spin box follows both its named rule and the window count. It shows only where TSL
        // is offered and the model has window n.
        ShowFor(tsl, "UMDs_TSL_Address_SpinBox", n);
        UMDs_TSL_TX_Button[size_t(tag)] =
            NewButton(tab, Indexed("UMDs_TSL_TX_Button", tag), Q(sya::TslTestCaption(n)), 470, y, 120, kGridH, tag);
        ShowFor(UMDs_TSL_TX_Button[size_t(tag)], "UMDs_TSL_TX_Button", n);
    }
    // The justify row sits 28 below the last window line, at 349 + 28 = 377.
    const float y = GridY(kMaxWindows) + 28;
    QComboBox* justify = NewComboBox(tab, "UMDs_Justify", 220, y, 150, kGridH, 0, Items(sya::kUmdJustifyItems), 0);
    NewLabel(tab, "UMDs_Labels[0]", "UMD Justify", 5, y, 210, kGridH)->setBuddy(justify);
    ShowFor(NewCheckBox(tab, "UMDs_TSL_RXTX_CheckBox", 380, y, 200, kGridH, "Test Receive / Transmit", false, 0),
            "UMDs_TSL_RXTX_CheckBox");
}

void TSYA_Panel::BuildAudioMetersTab() {
    QWidget* tab = AudioMeters_TabItem;
    // Left: the "All" rows and the per-window radio buttons; right: the meter settings.
    const float bx = 110, bw = 24, gap = 2;
    const float sideX[2] = {40, 180};
    NewLabel(tab, "AudioMeters_Labels[0]", "Pairs on Left", 5, kGridTop, 100, kGridH);
    NewLabel(tab, "AudioMeters_Labels[1]", "Pairs on Right", 5, kGridTop + 22, 100, kGridH);
    for (int k = 0; k < 5; ++k) {
        // Left buttons carry tags 0 to 4 and right buttons 5 to 9. The one shared handler reads
        // the side and the pair count from the tag.
        AudioMeters_Left_Button[size_t(k)] =
            NewButton(tab, Indexed("AudioMeters_Left_Button", k), Q(sya::kMeterPairButtonCaptions[size_t(k)]),
                      bx + k * (bw + gap), kGridTop, bw, kGridH, k);
        AudioMeters_Right_Button[size_t(k)] =
            NewButton(tab, Indexed("AudioMeters_Right_Button", k), Q(sya::kMeterPairButtonCaptions[size_t(k)]),
                      bx + k * (bw + gap), kGridTop + 22, bw, kGridH, 5 + k);
        ShowFor(AudioMeters_Left_Button[size_t(k)], sya::MeterPairButtonShown(k));
        ShowFor(AudioMeters_Right_Button[size_t(k)], sya::MeterPairButtonShown(k));
    }
    // Column headings over the per-window buttons: the side, and the pair count of each button.
    const float top = kGridTop + 48 + 36;
    const float pitch = 19;
    for (sya::Side side : {sya::Side::Left, sya::Side::Right}) {
        const bool left = side == sya::Side::Left;
        const float x = sideX[left ? 0 : 1];
        // Each side caption is 5 × 26 = 130 wide, so it spans the five radio buttons beneath it.
        NewLabelEx(tab, left ? "AudioMeters_LeftColumnCaption" : "AudioMeters_RightColumnCaption",
                   left ? "Left Pairs" : "Right Pairs", x, top - 36, 5 * 26, 18, TextAlign::Centre, kLabelColour);
        for (int k = 0; k < 5; ++k) {
            ShowFor(NewLabelEx(tab, Indexed(left ? "AudioMeters_LeftPairCaptions" : "AudioMeters_RightPairCaptions", k),
                               Number(k), x + k * 26, top - 18, 22, 18, TextAlign::Centre, kLabelColour),
                    sya::MeterPairButtonShown(k));
        }
    }
    for (int n = 1; n <= kMaxWindows; ++n) {
        // Rows are 19 apart from y 92. Window 16 sits at 92 + 15 × 19 = 377.
        const float y = top + (n - 1) * pitch;
        ShowFor(NewLabel(tab, Indexed("AudioMeters_WindowLabels", n - 1), Number(n), kWindowLabelX, y,
                         kWindowLabelW, 18),
                sya::Shown{}, n);
        for (sya::Side side : {sya::Side::Left, sya::Side::Right}) {
            const bool left = side == sya::Side::Left;
            TRadioButtonArray buttons;
            const QString name = Indexed(left ? "AudioMeters_Left_Enable_RadioButtons"
                                              : "AudioMeters_Right_Enable_RadioButtons",
                                         n - 1);
            // Five empty captions give five buttons, for 0 to 4 pairs, in a group named by
            // MeterPairGroup(n, side). The number passed after them, 10 × (n - 1) plus 5 on the
            // right, differs for each window and side. For window 3 right it is 25.
            NewRadioButtonArray(tab, name, sideX[left ? 0 : 1], y, 22, 18, 4, Q(sya::MeterPairGroup(n, side)), 0,
                                QStringList{"", "", "", "", ""}, 10 * (n - 1) + (left ? 0 : 5), true, buttons);
            // Each button is named for its window, pair count and side. For example, "Window 2 3
            // pairs on the left".
            for (int k = 0; k < 5; ++k) {
                buttons[size_t(k)]->setAccessibleName(
                    WindowName(n, QString("%1 pairs on the %2").arg(k).arg(left ? "left" : "right")));
                // A pair-count button hides when its count is not offered, or when the model lacks
                // window n.
                ShowFor(buttons[size_t(k)], sya::MeterPairButtonShown(k), n);
            }
        }
    }
    // The settings, in a column on the right.
    struct Setting {
        const char* caption;
        const char* control;
    };
    // The kind of control each row gets is chosen from the suffix of its name, so a new row needs
    // a name ending in the right suffix.
    const Setting settings[] = {
        {"Combination", "AudioMeters_CombinationComboBox"},
        {"Transparency", "AudioMeters_TransparencyComboBox"},
        {"Show Bar Scale", "AudioMeters_ScaleEnableCheckBox"},
        {"Bar Scale", "AudioMeters_BarScaleComboBox"},
        {"Bar Ballistics", "AudioMeters_BarBalasticsCombinationComboBox"},
        {"Float Ballistics", "AudioMeters_FloatBalasticsComboBox"},
        {"Reference Level", "AudioMeters_RefComboBox"},
        {"Yellow Start (-dBFS)", "AudioMeters_Yellow_ComboTrackBar"},
        {"Green Start (-dBFS)", "AudioMeters_Green_ComboTrackBar"},
    };
    const float lx = 320, lw = 140, cx = 465, cw = 230;
    // Rows go down from RowGeometry::Y(0) in table order. Label names continue from
    // AudioMeters_Labels[2], after the two "Pairs" labels.
    for (int i = 0; i < int(std::size(settings)); ++i) {
        const float y = RowGeometry::Y(i);
        const QString name = settings[i].control;
        QWidget* control = nullptr;
        // Names ending in CheckBox get a check box, and names ending in ComboTrackBar get a float
        // track bar over 0 to 100. Any other name gets a combo whose items come from
        // ItemsOf(name).
        if (name.endsWith("CheckBox")) {
            control = NewCheckBox(tab, name, cx, y, 22, RowGeometry::kHeight, "", false, 0);
        } else if (name.endsWith("ComboTrackBar")) {
            control = NewComboTrackBarFloat(tab, name, cx, y, 120, RowGeometry::kHeight, 0, 100, 0, 1, 0);
        } else {
            control = NewComboBox(tab, name, cx, y, cw, RowGeometry::kHeight, 0,
                                  Items(sya::ItemsOf(settings[i].control)), 0);
        }
        NewLabel(tab, Indexed("AudioMeters_Labels", 2 + i), settings[i].caption, lx, y, lw, RowGeometry::kHeight)
            ->setBuddy(control);
    }
}

// The columns do not fit the tab, so they are placed on a content widget inside a 704 × 400 scroll
// box.
void TSYA_Panel::BuildGraticulesTab() {
    Graticules_ScrollBox = NewScrollBox(Graticules_TabItem, "Graticules_ScrollBox", 0, 0, 704, 400);
    auto* box = new QWidget();
    box->setObjectName("Graticules_ScrollContent");
    // Columns: window, three on/off boxes, three presets, four safe action and four safe title bars.
    const float boxX = 30, boxW = 50, presetX = 185, presetW = 95, barX = 475, barW = 70, barGap = 2;
    const float headerH = 60, pitch = 26, rowH = 22;
    // The width is 475 + 8 × 72 + 10 = 1061 and the height is 60 + 16 × 26 + 10 = 486. Both exceed
    // the view, so it can scroll both ways.
    const float width = barX + 8 * (barW + barGap) + 10;
    const float height = headerH + 16 * pitch + 10;
    // The minimum size stops the scroll area from shrinking the content below what the columns
    // need.
    box->setMinimumSize(int(width), int(height));
    box->resize(int(width), int(height));
    PlaceDesign(box, 0, 0, width, height);
    Graticules_ScrollBox->setWidget(box);

    // These are pointers to the member pointers, so the loop below writes the created buttons into
    // the panel's own members.
    QPushButton** allOn[3] = {&Graticules_All_SA_On_Button, &Graticules_All_ST_On_Button,
                              &Graticules_All_CC_On_Button};
    QPushButton** allOff[3] = {&Graticules_All_SA_Off_Button, &Graticules_All_ST_Off_Button,
                               &Graticules_All_CC_Off_Button};
    const char* groups[3] = {"SA", "ST", "CC"};
    for (int g = 0; g < 3; ++g) {
        // The on/off columns are 50 wide from x 30. The On buttons are tagged 0 to 2 and the Off
        // buttons 3 to 5, so the shared handler gets both the group and the direction.
        const float x = boxX + g * boxW;
        NewLabelEx(box, Indexed("Graticules_ColumnLabels", g), Q(sya::kGraticuleColumnCaptions[size_t(g)]), x, 0,
                   boxW, 18, TextAlign::Centre, kLabelColour);
        *allOn[g] = NewButton(box, QString("Graticules_All_%1_On_Button").arg(groups[g]),
                              Q(sya::kAllOnOffCaptions[0]), x, 18, boxW - 2, 20, g);
        *allOff[g] = NewButton(box, QString("Graticules_All_%1_Off_Button").arg(groups[g]),
                               Q(sya::kAllOnOffCaptions[1]), x, 39, boxW - 2, 20, 3 + g);
    }
    QPushButton** allPreset[3] = {&Graticules_All_AN_Button, &Graticules_All_LB_Button, &Graticules_All_PB_Button};
    const char* presets[3] = {"AN", "LB", "PB"};
    // The preset buttons are 95 apart from x 185. At 40 high, each spans the header's two button
    // lines.
    for (int p = 0; p < 3; ++p) {
        *allPreset[p] = NewButton(box, QString("Graticules_All_%1_Button").arg(presets[p]),
                                  Q(sya::kGraticuleAllPresetCaptions[size_t(p)]), presetX + p * presetW, 18,
                                  presetW - 3, 40, p);
    }
    // Each bar caption spans four bar columns, 4 × 72 = 288 wide. Safe Title therefore starts at
    // 475 + 288 = 763.
    NewLabelEx(box, "Graticules_SafeActionCaption", "Safe Action", barX, 0, 4 * (barW + barGap), 18,
               TextAlign::Centre, kLabelColour);
    NewLabelEx(box, "Graticules_SafeTitleCaption", "Safe Title", barX + 4 * (barW + barGap), 0,
               4 * (barW + barGap), 18, TextAlign::Centre, kLabelColour);
    // The four coordinate captions repeat for the second group through k % 4.
    for (int k = 0; k < 8; ++k) {
        NewLabelEx(box, Indexed("Graticules_BarColumnLabels", k), Q(sya::kGraticuleBarColumnCaptions[size_t(k % 4)]),
                   barX + k * (barW + barGap), 39, barW, 20, TextAlign::Centre, kLabelColour);
    }
    static constexpr std::string_view kOnBoxes[3] = {"Graticules_SA_CheckBox", "Graticules_ST_CheckBox",
                                                     "Graticules_CC_CheckBox"};
    static constexpr std::string_view kPresetButtons[3] = {"Graticules_AN_Button", "Graticules_LB_Button",
                                                           "Graticules_PB_Button"};
    static constexpr std::string_view kBars[8] = {
        "Graticules_SA_XS_ComboTrackBar", "Graticules_SA_YS_ComboTrackBar", "Graticules_SA_XE_ComboTrackBar",
        "Graticules_SA_YE_ComboTrackBar", "Graticules_ST_XS_ComboTrackBar", "Graticules_ST_YS_ComboTrackBar",
        "Graticules_ST_XE_ComboTrackBar", "Graticules_ST_YE_ComboTrackBar"};
    // These are pointers to the three per-window preset arrays, so the row loop fills them by
    // preset index.
    std::array<QPushButton*, kMaxWindows>* presetArrays[3] = {&Graticules_AN_Button, &Graticules_LB_Button,
                                                             &Graticules_PB_Button};
    for (int n = 1; n <= kMaxWindows; ++n) {
        // Window rows are 26 apart below the 60-high header. Window 16 sits at 450.
        const float y = headerH + (n - 1) * pitch;
        QLabel* number = NewLabel(box, Indexed("Graticules_WindowLabels", n - 1), Number(n), 0, y, kWindowLabelW, rowH);
        number->setAutoFillBackground(true);  // stays over the columns scrolled beneath it
        // The number labels are kept so that the scroll handler below can move them.
        graticule_numbers_[size_t(n - 1)] = number;
        ShowFor(number, sya::Shown{}, n);
        static constexpr const char* kOnNames[3] = {"safe action on", "safe title on", "centre cross on"};
        for (int g = 0; g < 3; ++g) {
            // Each check box is offset 15 into its 50-wide column.
            QCheckBox* on = NewCheckBox(box, Indexed(kOnBoxes[g], n - 1), boxX + g * boxW + 15, y, 22, rowH, "",
                                        false, sya::GraticulePresetTag(n, g));
            on->setAccessibleName(WindowName(n, kOnNames[g]));
            ShowFor(on, sya::Shown{}, n);
        }
        for (int p = 0; p < 3; ++p) {
            QPushButton* b = NewButton(box, Indexed(kPresetButtons[p], n - 1), Q(sya::kGraticulePresetCaptions[size_t(p)]),
                                       presetX + p * presetW, y, presetW - 3, rowH, sya::GraticulePresetTag(n, p));
            (*presetArrays[p])[size_t(n - 1)] = b;
            ShowFor(b, sya::Shown{}, n);
        }
        // Eight bars per window, four safe action then four safe title, are stored in
        // graticule_bars_ by window and bar index.
        for (int k = 0; k < 8; ++k) {
            TComboTrackBar* bar = NewComboTrackBarFloat(box, Indexed(kBars[k], n - 1), barX + k * (barW + barGap), y,
                                                        barW, rowH, 0, 100, 0, 1, sya::GraticuleBarTag(n, k));
            graticule_bars_[size_t(n - 1)][size_t(k)] = bar;
            // An example name is "Window 2 safe title" followed by the caption of column k % 4.
            // Both the bar and its inner edit get that name.
            const QString name = WindowName(n, QString("%1 %2").arg(k < 4 ? "safe action" : "safe title")
                                                   .arg(Q(sya::kGraticuleBarColumnCaptions[size_t(k % 4)])));
            bar->setAccessibleName(name);
            bar->Edit()->setAccessibleName(name);
            ShowFor(bar, sya::Shown{}, n);
        }
    }
    // The window numbers keep to the left edge of the view when the columns scroll sideways.
    auto keep_numbers = [this](int x) {
        for (QLabel* number : graticule_numbers_) {
            number->move(x, number->y());
            number->raise();
        }
    };
    connect(Graticules_ScrollBox->horizontalScrollBar(), &QScrollBar::valueChanged, this, keep_numbers);
}

void TSYA_Panel::BuildFlipTab() {
    QWidget* tab = Flip_TabItem;
    // "All On" horizontal and vertical (tags 0, 1), "All Off" horizontal and vertical (2, 3).
    const float colX[2] = {40, 200};
    // The x is colX[t % 2] + (t / 2) × 65. Tags 0 to 3 land at 40, 200, 105 and 265, and tags 2
    // and 3 take the Off caption.
    for (int t = 0; t < 4; ++t) {
        Flip_All_Buttons[size_t(t)] = NewButton(tab, Indexed("Flip_All_Buttons", t), Q(sya::kAllOnOffCaptions[size_t(t / 2)]),
                                                colX[t % 2] + (t / 2) * 65, kGridTop, 60, kGridH, t);
    }
    for (int c = 0; c < 2; ++c) {
        NewLabelEx(tab, Indexed("Flip_Labels", c), Q(sya::kFlipColumnCaptions[size_t(c)]), colX[c], kGridTop + 22,
                   140, 18, TextAlign::Leading, kLabelColour);
    }
    for (int n = 1; n <= kMaxWindows; ++n) {
        // Rows are shifted 16 down to clear the column captions at 30 to 48. Window 1 sits at 50.
        const float y = GridY(n) + 16;
        ShowFor(NewLabel(tab, Indexed("Flip_WindowLabels", n - 1), Number(n), kWindowLabelX, y, kWindowLabelW, 18),
                sya::Shown{}, n);
        // Tags interleave by window: 2(n - 1) for horizontal and 2(n - 1) + 1 for vertical. Window
        // 3 gets 4 and 5.
        QCheckBox* h = NewCheckBox(tab, Indexed("Flip_HF_CheckBox", n - 1), colX[0] + 40, y, 22, 18, "", false, 2 * (n - 1));
        h->setAccessibleName(WindowName(n, "horizontal flip"));
        ShowFor(h, sya::Shown{}, n);
        QCheckBox* v = NewCheckBox(tab, Indexed("Flip_VF_CheckBox", n - 1), colX[1] + 40, y, 22, 18, "", false,
                                   2 * (n - 1) + 1);
        v->setAccessibleName(WindowName(n, "vertical flip"));
        ShowFor(v, sya::Shown{}, n);
    }
}

void TSYA_Panel::BuildGPITab() {
    QWidget* tab = GPI_TabItem;
    GPI_ConfigComboBox = NewComboBox(tab, "GPI_ConfigComboBox", 245, 8, 80, 22, 0, {}, 0);
    GPI_Labels = NewLabel(tab, "GPI_Labels", Q(sya::kGpiConfigCaption), 5, 8, 235, 22);
    GPI_Labels->setBuddy(GPI_ConfigComboBox);
    ShowFor(GPI_ConfigComboBox, "GPI_ConfigComboBox");
    ShowFor(GPI_Labels, "GPI_Labels");
    GPI_NoteLabel = NewLabelEx(tab, "GPI_NoteLabel", Q(sya::kGpiNote), 5, 34, 690, 20, TextAlign::Leading, kLabelColour);
    const float colX[3] = {5, 235, 465};
    // Each pin's column and row come from GpiPinPlaceOf. Rows are 20 apart from 56, so row 3 sits
    // at 116.
    for (int p = 1; p <= kGpiPins; ++p) {
        const sya::GpiPinPlace place = sya::GpiPinPlaceOf(p);
        const float x = colX[place.column];
        const float y = kGpiPinTop + place.row * kGpiPinPitch;
        GPI_PinNameLabels[size_t(p - 1)] =
            NewLabel(tab, Indexed("GPI_PinNameLabels", p - 1), Q(sya::GpiPinCaption(p)), x, y, 65, 20);
        // The description labels start empty. The terminal block paints whatever text they hold
        // when it draws.
        GPI_PinDescLabels[size_t(p - 1)] = NewLabelEx(tab, Indexed("GPI_PinDescLabels", p - 1), "", x + 70, y,
                                                      float(sya::GpiPinDescWidth(p, 16)), 20, TextAlign::Leading,
                                                      kLabelColour);
    }
    // This must follow the loop above, because the block keeps a reference to GPI_PinDescLabels
    // and reads its first eight labels on every paint.
    GPI_TerminalBlockImage = new GpiTerminalBlock(tab, GPI_PinDescLabels);
    GPI_TerminalBlockImage->setObjectName("GPI_TerminalBlockImage");
    GPI_TerminalBlockImage->setAccessibleName("GPI terminal block, pins 1 to 8");
    PlaceDesign(GPI_TerminalBlockImage, 420, 150, float(sya::kGpiPictureWidth), float(sya::kGpiPictureHeight));
    ShowFor(GPI_TerminalBlockImage, "GPI_TerminalBlockImage");
    // The 37-pin connector below the three pin columns, as wide as its proportions let it be there.
    if (GPIImage) {
        GPIImage->setParent(tab);
        GPIImage->setAccessibleName("GPI connector, pins 1 to 37");
        // The picture sits below thirteen pin rows at 56 + 13 × 20 + 2 = 318. It is about 278.6
        // wide and centred in 700 at an x of about 210.7.
        const float top = kGpiPinTop + 13 * kGpiPinPitch + 2, height = kGpiConnectorHeight;
        const float width = height * kGpiConnectorAspect;
        PlaceDesign(GPIImage, (700 - width) / 2, top, width, height);
        ShowFor(GPIImage, "GPI_Image1");
    }
}

void TSYA_Panel::ConnectHandlers() {
    // The tag is read once, when connecting, and captured by value. A tag changed after
    // ConnectHandlers does not reach the handler.
    auto click = [this](QPushButton* b, void (TSYA_Panel::*handler)(int)) {
        const int tag = Tag(b);
        connect(b, &QPushButton::clicked, this, [this, handler, tag] { (this->*handler)(tag); });
    };
    // Both UMD buttons share one handler, which tells On (tag 0) from Off (tag 1).
    click(UMDs_All_On_Button, &TSYA_Panel::UMDs_All_On_Off_ButtonClick);
    click(UMDs_All_Off_Button, &TSYA_Panel::UMDs_All_On_Off_ButtonClick);
    for (QPushButton* b : UMDs_TSL_TX_Button) click(b, &TSYA_Panel::UMDs_TSL_TX_ButtonClick);
    for (QPushButton* b : AudioMeters_Left_Button) click(b, &TSYA_Panel::AudioMeters_All_ButtonClick);
    for (QPushButton* b : AudioMeters_Right_Button) click(b, &TSYA_Panel::AudioMeters_All_ButtonClick);
    for (QPushButton* b : {Graticules_All_SA_On_Button, Graticules_All_ST_On_Button, Graticules_All_CC_On_Button,
                           Graticules_All_SA_Off_Button, Graticules_All_ST_Off_Button, Graticules_All_CC_Off_Button})
        click(b, &TSYA_Panel::Graticules_All_On_Off_ButtonClick);
    for (QPushButton* b : {Graticules_All_AN_Button, Graticules_All_LB_Button, Graticules_All_PB_Button})
        click(b, &TSYA_Panel::Graticules_All_Aspect_ButtonClick);
    for (auto* presets : {&Graticules_AN_Button, &Graticules_LB_Button, &Graticules_PB_Button})
        for (QPushButton* b : *presets) click(b, &TSYA_Panel::Graticules_Aspect_ButtonClick);
    for (QPushButton* b : Flip_All_Buttons) click(b, &TSYA_Panel::Flip_All_On_Off_ButtonClick);
    // A change of GPI configuration calls GPI_ConfigComboBoxChange, whatever the new index is.
    connect(GPI_ConfigComboBox, &QComboBox::currentIndexChanged, this, [this] { GPI_ConfigComboBoxChange(); });

    // The graticule bars: their own handler (Enter commits through Change), and their tags by row.
    bar_tag_of_row_.assign(Fields().size(), -1);
    for (size_t row = 0; row < Fields().size(); ++row) {
        const BoundField& f = Fields()[row];
        // Only rows with a track bar and the kFieldOwnHandler flag are routed to
        // GraticuleBarChange. All other rows are left to the framework.
        if (!f.bar || !(f.row.flags & kFieldOwnHandler)) continue;
        bar_tag_of_row_[row] = Tag(f.bar);
        // The field row is captured by value. GraticuleBarChange gets that row and can map it back
        // to the bar's tag through bar_tag_of_row_.
        connect(f.bar, &TComboTrackBar::Change, this, [this, row] { GraticuleBarChange(row); });
    }
}

}  // namespace vantrel
