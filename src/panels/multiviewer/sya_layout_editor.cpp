#include "panels/multiviewer/sya_layout_editor.h"

#include <QApplication>
#include <QKeySequence>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "panels/common/design_geometry.h"
#include "panels/multiviewer/sya_preview_drag.h"
#include "session/link_hold.h"

namespace vantrel {

// The preview: a rectangle whose paint event draws the editor's preview elements, scaled from the
// preview's design size to the size it has on screen.
class TSYA_LayoutPreview : public QFrame {
  public:
    TSYA_LayoutPreview(QWidget* parent, const TSYA_LayoutEditor& editor) : QFrame(parent), editor_(editor) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter ground(this);
            ground.fillRect(rect(), QColor::fromRgba(sya_colour::kPreviewBackground));
        }
        QFrame::paintEvent(event);
        QPainter painter(this);
        const QRectF design = DesignRect(this);
        if (design.width() > 0 && design.height() > 0)
            painter.scale(width() / design.width(), height() / design.height());
        editor_.PaintPreview(painter);
    }

  private:
    const TSYA_LayoutEditor& editor_;
};

namespace {

using Editor = TSYA_LayoutEditor;
using Bars = std::array<TComboTrackBar*, kSyaMaxWindows>;
using Combos = std::array<QComboBox*, kSyaMaxWindows>;

constexpr std::string_view kAspectHdItems[] = {"16:9", "FILL"};
constexpr std::string_view kAspectSdItems[] = {"16:9", "FILL", "4:3"};
constexpr std::string_view kTextSizeItems[] = {"8", "16", "32"};
constexpr std::string_view kMeterHeightItems[] = {"50",  "100", "150", "200", "250", "300", "350", "400",
                                                  "450", "500", "550", "600", "650", "700", "750", "800"};
constexpr std::string_view kSubTabCaptions[] = {"Windows", "Aspects", "UMDs", "Status", "Tallies", "Meters"};
constexpr std::string_view kSubTabNames[] = {"Layouts_WindowsTabItem", "Layouts_AspectsTabItem",
                                             "Layouts_UMDsTabItem",    "Layouts_StatusTabItem",
                                             "Layouts_TalliesTabItem", "Layouts_MetersTabItem"};
constexpr std::string_view kSubTabLabels[] = {"Layouts_Windows_Labels", "Layouts_Aspects_Labels",
                                              "Layouts_UMDs_Labels",    "Layouts_Status_Labels",
                                              "Layouts_Tallies_Labels", "Layouts_Meters_Labels"};
constexpr int kSubTabCount = 6;

// A record field as a whole number.
struct FieldAccess {
    uint32_t (*get)(const SYA_LAYOUT_TYPE&) = nullptr;
    void (*set)(SYA_LAYOUT_TYPE&, uint32_t) = nullptr;
};
template <auto Member>
constexpr FieldAccess F() {
    using T = std::remove_reference_t<decltype(std::declval<SYA_LAYOUT_TYPE&>().*Member)>;
    return {[](const SYA_LAYOUT_TYPE& r) { return uint32_t(r.*Member); },
            [](SYA_LAYOUT_TYPE& r, uint32_t v) {
                r.*Member = T(std::min<uint32_t>(v, std::numeric_limits<T>::max()));
            }};
}
using L = SYA_LAYOUT_TYPE;

// Editor layout, design units relative to the editor.
constexpr float kButtonW = 75, kButtonH = 22;
constexpr float kTabsX = 5, kTabsY = 64, kTabsW = 390, kTabsH = 274;
constexpr float kNoteY = 26, kNoteH = 36;
constexpr float kRowPitch = 24, kRowH = 22, kNumberW = 24, kColumnX = 28, kColumnW = 58;
// Columns whose captions need more than a number's width: the two of "Aspects" ("HD In Aspect") and
// the five of "Meters" ("Bar Width").
constexpr float ColumnWidth(SyaSubTab tab) {
    return tab == SyaSubTab::Aspects ? 2 * kColumnW : tab == SyaSubTab::Meters ? 66 : kColumnW;
}
constexpr float kPreviewX = 402, kPreviewY = 0;
constexpr float kSideX = 402, kSideCaptionW = 176, kSideControlX = 582;

}  // namespace

// One column of a sub-tab: caption, control array, kind and range, and the record field it shows.
struct TSYA_LayoutEditor::Column {
    SyaSubTab tab;
    const char* caption;
    const char* name;
    Bars Editor::*bars;      // a bar column, or
    Combos Editor::*combos;  // a list column
    std::span<const std::string_view> items;
    double min, max, init;
    FieldAccess field;
    uint32_t shown_offset;  // the control shows field + offset (sizes 1..n of codes 0..n-1)
    SyaRange SyaEditRanges::*range;
};

namespace {

using Col = TSYA_LayoutEditor::Column;
constexpr std::span<const std::string_view> kNoItems{};

// The editor's columns, sub-tab by sub-tab, left to right.
const Col kColumns[] = {
    {SyaSubTab::Windows, "X", "Layouts_Windows_X_ComboTrackBar", &Editor::Layouts_Windows_X_ComboTrackBar,
     nullptr, kNoItems, 0, 100, 0, F<&L::q_x>(), 0, &SyaEditRanges::x},
    {SyaSubTab::Windows, "Y", "Layouts_Windows_Y_ComboTrackBar", &Editor::Layouts_Windows_Y_ComboTrackBar,
     nullptr, kNoItems, 0, 100, 0, F<&L::q_y>(), 0, &SyaEditRanges::y},
    {SyaSubTab::Windows, "Width", "Layouts_Windows_W_ComboTrackBar", &Editor::Layouts_Windows_W_ComboTrackBar,
     nullptr, kNoItems, 32, 100, 32, F<&L::q_w>(), 0, &SyaEditRanges::w},
    {SyaSubTab::Windows, "Height", "Layouts_Windows_H_ComboTrackBar",
     &Editor::Layouts_Windows_H_ComboTrackBar, nullptr, kNoItems, 32, 100, 32, F<&L::q_h>(), 0,
     &SyaEditRanges::h},
    {SyaSubTab::Windows, "Border X", "Layouts_Windows_BW_ComboTrackBar",
     &Editor::Layouts_Windows_BW_ComboTrackBar, nullptr, kNoItems, 0, 100, 0, F<&L::b_w>(), 0,
     &SyaEditRanges::bw},
    {SyaSubTab::Windows, "Border Y", "Layouts_Windows_BH_ComboTrackBar",
     &Editor::Layouts_Windows_BH_ComboTrackBar, nullptr, kNoItems, 0, 100, 0, F<&L::b_h>(), 0,
     &SyaEditRanges::bh},
    {SyaSubTab::Aspects, "HD In Aspect", "Layouts_Aspects_HDInAspect_ComboBox", nullptr,
     &Editor::Layouts_Aspects_HDInAspect_ComboBox, kAspectHdItems, 0, 0, 0, F<&L::hd_in_aspect>(), 0,
     nullptr},
    {SyaSubTab::Aspects, "SD In Aspect", "Layouts_Aspects_SDInAspect_ComboBox", nullptr,
     &Editor::Layouts_Aspects_SDInAspect_ComboBox, kAspectSdItems, 0, 0, 0, F<&L::sd_in_aspect>(), 0,
     nullptr},
    {SyaSubTab::UMDs, "X", "Layouts_UMDs_X_ComboTrackBar", &Editor::Layouts_UMDs_X_ComboTrackBar, nullptr,
     kNoItems, 0, 100, 0, F<&L::umd_x>(), 0, &SyaEditRanges::umd_x},
    {SyaSubTab::UMDs, "Y", "Layouts_UMDs_Y_ComboTrackBar", &Editor::Layouts_UMDs_Y_ComboTrackBar, nullptr,
     kNoItems, 0, 100, 0, F<&L::umd_y>(), 0, &SyaEditRanges::umd_y},
    {SyaSubTab::UMDs, "Size", "Layouts_UMDs_Size_ComboBox", nullptr, &Editor::Layouts_UMDs_Size_ComboBox,
     kTextSizeItems, 0, 0, 0, F<&L::umd_s>(), 0, nullptr},
    {SyaSubTab::Status, "X", "Layouts_Status_X_ComboTrackBar", &Editor::Layouts_Status_X_ComboTrackBar,
     nullptr, kNoItems, 0, 100, 0, F<&L::fs_x>(), 0, &SyaEditRanges::fs_x},
    {SyaSubTab::Status, "Y", "Layouts_Status_Y_ComboTrackBar", &Editor::Layouts_Status_Y_ComboTrackBar,
     nullptr, kNoItems, 0, 100, 0, F<&L::fs_y>(), 0, &SyaEditRanges::fs_y},
    {SyaSubTab::Status, "Size", "Layouts_Status_Size_ComboBox", nullptr,
     &Editor::Layouts_Status_Size_ComboBox, kTextSizeItems, 0, 0, 0, F<&L::fs_s>(), 0, nullptr},
    {SyaSubTab::Tallies, "X", "Layouts_Tallies_X_ComboTrackBar", &Editor::Layouts_Tallies_X_ComboTrackBar,
     nullptr, kNoItems, 0, 100, 0, F<&L::tally_x>(), 0, &SyaEditRanges::tally_x},
    {SyaSubTab::Tallies, "Y", "Layouts_Tallies_Y_ComboTrackBar", &Editor::Layouts_Tallies_Y_ComboTrackBar,
     nullptr, kNoItems, 0, 100, 0, F<&L::tally_y>(), 0, &SyaEditRanges::tally_y},
    {SyaSubTab::Tallies, "Size", "Layouts_Tallies_Size_ComboTrackBar",
     &Editor::Layouts_Tallies_Size_ComboTrackBar, nullptr, kNoItems, 1, 64, 1, F<&L::tally_s>(), 1, nullptr},
    {SyaSubTab::Meters, "Left X", "Layouts_AudioMeters_X1_ComboTrackBar",
     &Editor::Layouts_AudioMeters_X1_ComboTrackBar, nullptr, kNoItems, 0, 100, 0, F<&L::am_x1>(), 0,
     &SyaEditRanges::am_x1},
    {SyaSubTab::Meters, "Right X", "Layouts_AudioMeters_X2_ComboTrackBar",
     &Editor::Layouts_AudioMeters_X2_ComboTrackBar, nullptr, kNoItems, 0, 100, 0, F<&L::am_x2>(), 0,
     &SyaEditRanges::am_x2},
    {SyaSubTab::Meters, "Y", "Layouts_AudioMeters_Y_ComboTrackBar",
     &Editor::Layouts_AudioMeters_Y_ComboTrackBar, nullptr, kNoItems, 0, 100, 0, F<&L::am_y1>(), 0,
     &SyaEditRanges::am_y},
    {SyaSubTab::Meters, "Bar Width", "Layouts_AudioMeters_BarWidth_ComboTrackBar",
     &Editor::Layouts_AudioMeters_BarWidth_ComboTrackBar, nullptr, kNoItems, 1, 32, 1, F<&L::am_thickness>(),
     1, nullptr},
    {SyaSubTab::Meters, "Height", "Layouts_AudioMeters_H_ComboBox", nullptr,
     &Editor::Layouts_AudioMeters_H_ComboBox, kMeterHeightItems, 0, 0, 0, F<&L::am_length>(), 0, nullptr},
};

QStringList ItemsOf(std::span<const std::string_view> items) {
    QStringList list;
    for (std::string_view s : items) list << QString::fromLatin1(s.data(), int(s.size()));
    return list;
}

QString Indexed(const char* name, int k) {
    return QString("%1[%2]").arg(name).arg(k);
}

}  // namespace

TSYA_LayoutEditor::TSYA_LayoutEditor(QWidget* page, PanelUnits units, PanelHost& panel_host, Host host, QRectF area)
    : QWidget(page), session_(units.session), io_(units.io), panel_host_(panel_host), host_(std::move(host)) {
    setObjectName("TSYA_LayoutEditor");
    Build(area);
}

void TSYA_LayoutEditor::Build(QRectF area) {
    PlaceDesign(this, float(area.x()), float(area.y()), float(area.width()), float(area.height()));

    Layouts_ReadButton = NewButton(this, "Layouts_ReadButton", "Read", 5, 0, kButtonW, kButtonH, 0);
    Layouts_WriteButton =
        NewButton(this, "Layouts_WriteButton", "Write", 5 + (kButtonW + 5), 0, kButtonW, kButtonH, 0);
    Layouts_DefaultButton =
        NewButton(this, "Layouts_DefaultButton", "Default", 5 + 2 * (kButtonW + 5), 0, kButtonW, kButtonH, 0);
    connect(Layouts_ReadButton, &QPushButton::clicked, this, [this] { Layouts_Change(); });
    connect(Layouts_WriteButton, &QPushButton::clicked, this, [this] { Layouts_WriteButtonClick(); });
    connect(Layouts_DefaultButton, &QPushButton::clicked, this, [this] { Layouts_DefaultButtonClick(); });
    Layouts_UndoButton =
        NewButton(this, "Layouts_UndoButton", "Undo", 5 + 3 * (kButtonW + 5), 0, kButtonW, kButtonH, 0);
    Layouts_RedoButton =
        NewButton(this, "Layouts_RedoButton", "Redo", 5 + 4 * (kButtonW + 5), 0, kButtonW, kButtonH, 0);
    Layouts_UndoButton->setToolTip("Undo the last edit (Ctrl+Z)");
    Layouts_RedoButton->setToolTip("Redo the edit undone (Ctrl+Shift+Z)");
    connect(Layouts_UndoButton, &QPushButton::clicked, this, [this] { Undo(); });
    connect(Layouts_RedoButton, &QPushButton::clicked, this, [this] { Redo(); });
    for (auto [keys, redo] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Z), false},
                              std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), true}}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, redo = redo] { redo ? Redo() : Undo(); });
    }
    UpdateHistoryButtons();
    Layouts_NoteLabel = NewLabelEx(this, "Layouts_NoteLabel", "", 5, kNoteY, kTabsW, kNoteH, TextAlign::Leading,
                                   kLabelColour);
    Layouts_NoteLabel->setWordWrap(true);
    Layouts_NoteLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    LayoutsTabControl = new QTabWidget(this);
    LayoutsTabControl->setObjectName("LayoutsTabControl");
    PlaceDesign(LayoutsTabControl, kTabsX, kTabsY, kTabsW, kTabsH);
    for (int t = 0; t < kSubTabCount; ++t) BuildSubTab(t);
    connect(LayoutsTabControl, &QTabWidget::currentChanged, this, [this] { SYA_RequestWindowRepaint(); });

    preview_place_ = QRectF(kPreviewX, kPreviewY, kSyaPreviewWide, kSyaPreviewHeight);
    auto* preview = new TSYA_LayoutPreview(this, *this);
    preview->setObjectName("Layouts_LayoutRectangle");
    preview->setFrameShape(QFrame::Box);
    PlaceDesign(preview, kPreviewX, kPreviewY, kSyaPreviewWide, kSyaPreviewHeight);
    Layouts_LayoutRectangle = preview;
    drag_ = new TSYA_PreviewDrag(*this, preview);
    // A Windows row taking the focus selects its window on the preview.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (!now) return;
            for (int k = 0; k < kSyaMaxWindows; ++k)
                for (const Bars* bars : {&Layouts_Windows_X_ComboTrackBar, &Layouts_Windows_Y_ComboTrackBar,
                                         &Layouts_Windows_W_ComboTrackBar, &Layouts_Windows_H_ComboTrackBar,
                                         &Layouts_Windows_BW_ComboTrackBar, &Layouts_Windows_BH_ComboTrackBar})
                    if ((*bars)[k] && ((*bars)[k] == now || (*bars)[k]->isAncestorOf(now))) {
                        if (selected_ != k) SelectWindow(k);
                        return;
                    }
        });

    // Options under the preview: one row each, caption and control.
    auto rowY = [](int row) { return float(kPreviewY + kSyaPreviewHeight + 6 + row * 26); };
    Layouts_ShowBorderCheckBox =
        NewCheckBox(this, "Layouts_ShowBorderCheckBox", kSideX, rowY(0), 140, kRowH, "Show Border", true, 0);
    Layouts_ShowAspectCheckBox = NewCheckBox(this, "Layouts_ShowAspectCheckBox", kSideX + 145, rowY(0), 140,
                                             kRowH, "Show Aspect", true, 0);
    connect(Layouts_ShowBorderCheckBox, &QCheckBox::toggled, this, [this] { SYA_RequestWindowRepaint(); });
    connect(Layouts_ShowAspectCheckBox, &QCheckBox::toggled, this, [this] { SYA_RequestWindowRepaint(); });

    NewLabelEx(this, "Layouts_ShowInputAspectLabel", "Show Input Aspect", kSideX, rowY(1), kSideCaptionW,
               kRowH, TextAlign::Trailing, kLabelColour);
    NewRadioButtonArray(this, "Layouts_ShowInputAspectRadioButtons", kSideControlX, rowY(1), 50, kRowH, 5,
                        "SYA_Layouts_ShowInputAspectGroup", 0, {"HD", "SD"}, 0, true,
                        Layouts_ShowInputAspectRadioButtons);
    for (QRadioButton* b : Layouts_ShowInputAspectRadioButtons)
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) SYA_RequestWindowRepaint();
        });

    NewLabelEx(this, "Layouts_DefaultSDOutAspectLabel", "Default SD Output Aspect", kSideX, rowY(2),
               kSideCaptionW, kRowH, TextAlign::Trailing, kLabelColour);
    NewRadioButtonArray(this, "Layouts_DefaultSDOutAspectRadioButtons", kSideControlX, rowY(2), 50, kRowH, 5,
                        "SYA_Layouts_DefaultSDOutAspectGroup", 0, {"4:3", "16:9"}, 0, true,
                        Layouts_DefaultSDOutAspectRadioButtons);
    for (QRadioButton* b : Layouts_DefaultSDOutAspectRadioButtons)
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) SYA_GetSDOutAspect();
        });

    NewLabelEx(this, "Layouts_DefaultGapLabel", "Default Gap Size", kSideX, rowY(3), kSideCaptionW, kRowH,
               TextAlign::Trailing, kLabelColour);
    Layouts_DefaultGapSpinBox =
        NewSpinBox(this, "Layouts_DefaultGapSpinBox", kSideControlX, rowY(3), 70, kRowH, 0, 32, 2, 0);
    connect(Layouts_DefaultGapSpinBox, &QSpinBox::valueChanged, this, [this] { SYA_RequestWindowRepaint(); });

    Layouts_ResetAllButton =
        NewButton(this, "Layouts_ResetAllButton", "Reset All", kSideControlX, rowY(4), kButtonW, kButtonH, 0);
    connect(Layouts_ResetAllButton, &QPushButton::clicked, this, [this] { Layouts_ResetAllButtonClick(); });
}

void TSYA_LayoutEditor::BuildSubTab(int t) {
    const SyaSubTab tab = SyaSubTab(t);
    auto* page = new QWidget(LayoutsTabControl);
    page->setObjectName(QString::fromLatin1(kSubTabNames[t].data(), int(kSubTabNames[t].size())));
    LayoutsTabControl->addTab(page,
                              QString::fromLatin1(kSubTabCaptions[t].data(), int(kSubTabCaptions[t].size())));
    sub_tabs_[t] = page;

    // Column captions above a scroll box with one row per window.
    int column = 0;
    for (const Column& c : kColumns) {
        if (c.tab != tab) continue;
        NewLabelEx(page, QString("%1Caption").arg(c.name), c.caption, kColumnX + column * ColumnWidth(tab), 2,
                   ColumnWidth(tab) - 2, kRowH, TextAlign::Centre, kLabelColour);
        ++column;
    }
    QScrollArea* box = NewScrollBox(page, QString("%1ScrollBox").arg(kSubTabNames[t].data()), 0, kRowPitch,
                                    kTabsW - 6, kTabsH - kRowPitch - 28);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    rows->setObjectName(QString("%1Rows").arg(kSubTabNames[t].data()));
    box->setWidget(rows);
    PlaceDesign(rows, 0, 0, kTabsW - 24, kSyaMaxWindows * kRowPitch + 4);

    for (int k = 0; k < kSyaMaxWindows; ++k) {
        const float y = 2 + k * kRowPitch;
        row_labels_[t][k] = NewLabelEx(rows, Indexed(kSubTabLabels[t].data(), k), QString::number(k + 1), 0,
                                       y, kNumberW, kRowH, TextAlign::Trailing, kLabelColour);
        column = 0;
        for (const Column& c : kColumns) {
            if (c.tab != tab) continue;
            const float x = kColumnX + column * ColumnWidth(tab);
            const float width = ColumnWidth(tab) - 4;
            const QString accessible = QString("Window %1 %2 %3")
                                           .arg(k + 1)
                                           .arg(QString::fromLatin1(kSubTabCaptions[t].data(),
                                                                    int(kSubTabCaptions[t].size())))
                                           .arg(c.caption);
            ++column;
            if (c.bars) {
                TComboTrackBar* bar = NewComboTrackBar(rows, Indexed(c.name, k), x, y, width, kRowH,
                                                       c.min, c.max, c.init, k);
                (this->*c.bars)[k] = bar;
                bar->setAccessibleName(accessible);
                bar->Edit()->setAccessibleName(accessible);
                connect(bar, &TComboTrackBar::Change, this, [this, tab] { Edit(tab); });
            } else {
                QComboBox* combo =
                    NewComboBox(rows, Indexed(c.name, k), x, y, width, kRowH, 0, ItemsOf(c.items), k);
                (this->*c.combos)[k] = combo;
                combo->setAccessibleName(accessible);
                connect(combo, &QComboBox::currentIndexChanged, this, [this, tab] { Edit(tab); });
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Options

bool TSYA_LayoutEditor::DefaultSD43() const {
    return CheckedIndex(Layouts_DefaultSDOutAspectRadioButtons) == 0;
}

uint32_t TSYA_LayoutEditor::DefaultGap() const {
    return uint32_t(std::max(0, Layouts_DefaultGapSpinBox->value()));
}

void TSYA_LayoutEditor::SelectFirstSubTab() {
    LayoutsTabControl->setCurrentIndex(0);
}

void TSYA_LayoutEditor::ArrangeModel() {
    const Model m = host_.model();
    SetTabShown(LayoutsTabControl, int(SyaSubTab::Tallies), !m.lite);
    SetRowsShown(std::min<uint32_t>(host_.windows(), m.num_windows));
}

void TSYA_LayoutEditor::SetRowsShown(uint32_t windows) {
    for (int t = 0; t < kSubTabCount; ++t)
        for (int k = 0; k < kSyaMaxWindows; ++k) row_labels_[t][k]->setVisible(uint32_t(k) < windows);
    for (const Column& c : kColumns) {
        for (int k = 0; k < kSyaMaxWindows; ++k) {
            QWidget* w = c.bars ? static_cast<QWidget*>((this->*c.bars)[k]) : (this->*c.combos)[k];
            w->setVisible(uint32_t(k) < windows);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Reading and showing

bool TSYA_LayoutEditor::SelectsLastRead() const {
    return last_read_.Is(host_.mode(), host_.windows(), host_.layout());
}

template <typename Work>
bool TSYA_LayoutEditor::Held(bool with_panel_switch, Work&& work) {
    std::optional<QString> failure;
    {
        const LinkHold hold(session_);
        // A write or reset runs as a command on the unit, its panel switched off meanwhile.
        std::optional<BusyState::Scope> command;
        if (with_panel_switch) {
            command.emplace(session_.Busy(), Activity::Command, host_.selected_device());
            host_.panel_enable(false);
        }
        try {
            work(host_.selected_device());
        } catch (const std::exception& e) {
            failure = QString::fromStdString(e.what());
        }
        if (with_panel_switch) host_.panel_enable(true);
    }
    // Shown once the link is given back.
    if (failure) panel_host_.Dialogs().Error(*failure);
    return true;
}

TSYA_LayoutEditor::LayoutRead TSYA_LayoutEditor::PrepareRead() const {
    return {host_.model(),
            host_.selected_device(),
            host_.mode(),
            std::min<uint32_t>(host_.windows(), kSyaMaxWindows),
            host_.layout(),
            SYA_layout,
            last_read_,
            false};
}

void TSYA_LayoutEditor::RunRead(LayoutRead& r, bool status_update) {
    r.ok = SYA_ReadLayout(io_, r.index, r.mode, r.windows, r.layout, r.model.num_windows, r.records, r.selection,
                          status_update, r.model.juc);
}

void TSYA_LayoutEditor::TakeRead(const LayoutRead& r) {
    if (!r.ok) return;
    SYA_layout = r.records;
    last_read_ = r.selection;
    edited_ = false;
    blank_ = last_read_.erased;
    ClearHistory();
    if (selected_ >= int(r.windows)) SelectWindow(-1);
}

void TSYA_LayoutEditor::ReadSelected(bool status_update) {
    LayoutRead r = PrepareRead();
    RunRead(r, status_update);
    TakeRead(r);
}

void TSYA_LayoutEditor::LoadLayout(bool status_update) {
    SYA_GetSDOutAspect();
    ReadSelected(status_update);
    SYA_ShowLayout(host_.mode(), host_.windows(), host_.layout());
}

bool TSYA_LayoutEditor::LeaveEdits() {
    if (!edited_ || SelectsLastRead() || last_read_.mode < 0) return true;
    asking_ = true;
    const bool leave = panel_host_.Dialogs().AskYesNo(
        "The layout shown has changes that are not written to the unit. Discard them and show the layout "
        "chosen?",
        DialogKind::Warning);
    asking_ = false;
    if (!leave && host_.select)
        host_.select(uint32_t(last_read_.mode), uint32_t(last_read_.windows), uint32_t(last_read_.layout));
    return leave;
}

void TSYA_LayoutEditor::Layouts_Change() {
    if (asking_ || !host_.tab_enabled() || host_.dev_loading() || session_.Busy().UnitHeld()) return;
    if (!LeaveEdits()) return;
    Held(false, [&](uint32_t) {
        if (session_.NumDevices != 0) LoadLayout(true);
    });
}

void TSYA_LayoutEditor::ReadLayout(bool status_update) {
    if (session_.Busy().UnitHeld()) return;
    Held(false, [&](uint32_t) {
        if (session_.NumDevices != 0) LoadLayout(status_update);
    });
}

void TSYA_LayoutEditor::RefreshLayout() {
    if (!asking_ && !SelectsLastRead()) ReadLayout(true);
}

void TSYA_LayoutEditor::SYA_ShowLayout(uint32_t mode, uint32_t windows, uint32_t layout) {
    if (!last_read_.Is(mode, windows, layout)) return;
    using_dev_layout = true;
    const uint32_t shown = std::min<uint32_t>(windows, kSyaMaxWindows);
    for (uint32_t k = 0; k < shown; ++k) {
        const SYA_LAYOUT_TYPE& r = SYA_layout[k];
        const SyaEditRanges ranges = SYA_EditRanges(mode, r);
        for (const Column& c : kColumns) {
            const uint32_t value = c.field.get(r) + c.shown_offset;
            if (c.bars) {
                TComboTrackBar* bar = (this->*c.bars)[k];
                if (c.range) {
                    const SyaRange g = ranges.*c.range;
                    // Widen first so that neither limit is ever set across the other.
                    bar->SetMin(double(std::min<int64_t>(g.min, int64_t(bar->Min()))));
                    bar->SetMax(double(g.max));
                    bar->SetMin(double(g.min));
                }
                bar->SetValue(value);
            } else {
                QComboBox* combo = (this->*c.combos)[k];
                combo->setCurrentIndex(int(std::min<uint32_t>(value, uint32_t(combo->count() - 1))));
            }
        }
    }
    SetRowsShown(blank_ ? 0 : shown);
    SYA_RequestWindowRepaint();
    using_dev_layout = false;
}

void TSYA_LayoutEditor::SYA_GetLayout(std::span<SYA_LAYOUT_TYPE> records) const {
    const size_t n = std::min<size_t>(host_.windows(), records.size());
    for (size_t k = 0; k < n; ++k) {
        SYA_LAYOUT_TYPE& r = records[k];
        for (const Column& c : kColumns) {
            uint32_t value = 0;
            if (c.bars) {
                value = uint32_t(std::max(0.0, (this->*c.bars)[k]->Value()));
            } else {
                value = uint32_t(std::max(0, (this->*c.combos)[k]->currentIndex()));
            }
            c.field.set(r, value >= c.shown_offset ? value - c.shown_offset : 0);
        }
        r.tc_x = 0, r.tc_y = 0, r.tc_s = 0;
    }
}

// ---------------------------------------------------------------------------------------------------
// Editing

void TSYA_LayoutEditor::Edit(SyaSubTab tab) {
    if (using_dev_layout) return;
    using Fit = bool (*)(uint32_t, uint32_t, std::span<SYA_LAYOUT_TYPE>, std::span<const SYA_LAYOUT_TYPE>);
    static constexpr Fit kFits[] = {SYA_FitWindows, SYA_FitWindows, SYA_FitText,
                                    SYA_FitText,    SYA_FitTallies, SYA_FitMeters};
    const uint32_t mode = host_.mode(), windows = host_.windows(), layout = host_.layout();
    t_SYA_layout = SYA_layout;
    SYA_GetLayout(t_SYA_layout);
    if (kFits[int(tab)](mode, windows, t_SYA_layout, SYA_layout)) {
        const size_t n = std::min<size_t>(host_.model().num_windows, kSyaMaxWindows);
        if (!std::equal(t_SYA_layout.begin(), t_SYA_layout.begin() + n, SYA_layout.begin())) Remember();
        std::copy_n(t_SYA_layout.begin(), n, SYA_layout.begin());
        edited_ = true;
    }
    SYA_ShowLayout(mode, windows, layout);
}

void TSYA_LayoutEditor::Layouts_WindowsChange() {
    Edit(SyaSubTab::Windows);
}
void TSYA_LayoutEditor::Layouts_UMDsChange() {
    Edit(SyaSubTab::UMDs);
}
void TSYA_LayoutEditor::Layouts_TalliesChange() {
    Edit(SyaSubTab::Tallies);
}
void TSYA_LayoutEditor::Layouts_MetersChange() {
    Edit(SyaSubTab::Meters);
}

// ---------------------------------------------------------------------------------------------------
// Overlaps and the preview

void TSYA_LayoutEditor::SYA_GetSDOutAspect() {
    const float w = SYA_PreviewWidth(host_.mode(), !DefaultSD43());
    const float x = float(preview_place_.x()) + (kSyaPreviewWide - w) / 2;
    PlaceDesign(Layouts_LayoutRectangle, x, float(preview_place_.y()), w, kSyaPreviewHeight);
    Layouts_LayoutRectangle->update();
}

void TSYA_LayoutEditor::SYA_RequestWindowRepaint() {
    if (host_.tab_enabled()) {
        const uint32_t windows = std::min<uint32_t>(host_.windows(), kSyaMaxWindows);
        SYA_overlap_detect = SYA_FindOverlaps(SYA_overlap, windows, SYA_layout);
        SYA_TEXT_overlap_detect = SYA_FindTextOverlaps(SYA_TEXT_overlap, windows, SYA_layout);
        Layouts_WriteButton->setEnabled(!SYA_overlap_detect && !SYA_TEXT_overlap_detect && !blank_);
        UpdateNote();
    }
    Layouts_LayoutRectangle->update();
}

void TSYA_LayoutEditor::UpdateNote() {
    QString note;
    if (blank_ && SelectsLastRead()) {
        note = QString::fromLatin1(kSyaNoLayoutsNote.data(), qsizetype(kSyaNoLayoutsNote.size()));
    } else if (SelectsLastRead() && (SYA_overlap_detect || SYA_TEXT_overlap_detect)) {
        const uint32_t windows = std::min<uint32_t>(host_.windows(), kSyaMaxWindows);
        note = QString::fromStdString(SYA_OverlapNote(SYA_Overlaps(windows, SYA_layout)));
    }
    if (Layouts_NoteLabel->text() != note) Layouts_NoteLabel->setText(note);
}

std::vector<SyaPreviewElement> TSYA_LayoutEditor::PreviewElements() const {
    if (!host_.tab_enabled() || !SelectsLastRead() || blank_) return {};
    SyaPreviewOptions o;
    o.width = float(DesignRect(Layouts_LayoutRectangle).width());
    o.height = kSyaPreviewHeight;
    o.show_border = Layouts_ShowBorderCheckBox->isChecked();
    o.show_aspect = Layouts_ShowAspectCheckBox->isChecked();
    o.show_sd_aspect = CheckedIndex(Layouts_ShowInputAspectRadioButtons) == 1;
    o.sd_out_169 = !DefaultSD43();
    o.sub_tab = SyaSubTab(std::clamp(LayoutsTabControl->currentIndex(), 0, kSubTabCount - 1));
    return SYA_PreviewElements(host_.mode(), host_.windows(), SYA_layout, SYA_overlap, SYA_TEXT_overlap, o);
}

void TSYA_LayoutEditor::PaintPreview(QPainter& painter) const {
    for (const SyaPreviewElement& e : PreviewElements()) {
        const QColor colour = QColor::fromRgba(e.colour);
        const QRectF box(QPointF(e.x0, e.y0), QPointF(e.x1, e.y1));
        switch (e.kind) {
            case SyaPreviewElement::Kind::Outline:
                painter.setPen(QPen(colour, 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(box);
                break;
            case SyaPreviewElement::Kind::Fill:
                painter.fillRect(box, colour);
                break;
            case SyaPreviewElement::Kind::Text:
                painter.setPen(QPen(colour, 1));
                painter.drawText(box, Qt::AlignCenter, QString::fromStdString(e.text));
                break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Write, Default, Reset All

void TSYA_LayoutEditor::ShowFailure(bool ok) {
    if (!ok) panel_host_.Dialogs().Error("PROGRAMMING OF FLASH FAILED!");
}

void TSYA_LayoutEditor::Layouts_WriteButtonClick() {
    if (host_.dev_loading() || session_.Busy().UnitHeld()) return;
    // A layout whose windows or texts overlap is never stored (the button is disabled meanwhile).
    if (SYA_overlap_detect || SYA_TEXT_overlap_detect || blank_ || !SelectsLastRead()) return;
    Held(true, [&](uint32_t index) {
        if (session_.NumDevices == 0) return;
        const Model m = host_.model();
        SYA_GetLayout(SYA_layout);
        // The flash is written off the window's thread, from a copy of the rows and the lists as they
        // are now; the window keeps painting and answering.
        const SyaLayout records = SYA_layout;
        const uint32_t mode = host_.mode(), windows = host_.windows(), layout = host_.layout();
        const bool sd43 = DefaultSD43();
        bool written = false;
        panel_host_.RunOperation([&] {
            written = SYA_WriteLayout(io_, index, mode, windows, layout, m.num_windows, records, sd43, m.juc,
                                      m.sector_4k, m.sector_256k);
        });
        if (written) {
            edited_ = false;
            ClearHistory();
        }
        ShowFailure(written);
    });
}

void TSYA_LayoutEditor::Layouts_DefaultButtonClick() {
    if (!host_.tab_enabled()) return;
    const uint32_t mode = host_.mode(), windows = host_.windows(), layout = host_.layout();
    if (last_read_.Is(mode, windows, layout)) Remember();
    SYA_DefaultLayout(mode, windows, layout, SYA_layout,
                      std::min<uint32_t>(host_.model().num_windows, kSyaMaxWindows), DefaultSD43(),
                      DefaultGap());
    if (last_read_.Is(mode, windows, layout)) {
        blank_ = false;  // the rows now show the factory layout, to be written
        edited_ = true;
    }
    SYA_ShowLayout(mode, windows, layout);
}

void TSYA_LayoutEditor::Layouts_ResetAllButtonClick() {
    if (host_.dev_loading() || session_.Busy().UnitHeld()) return;
    Held(true, [&](uint32_t index) {
        if (!panel_host_.Dialogs().AskYesNo("Are you sure you want to reset all layouts to factory defaults?",
                                            DialogKind::Warning))
            return;
        if (session_.NumDevices == 0) return;
        const Model m = host_.model();
        const bool sd43 = DefaultSD43();
        const uint32_t gap = DefaultGap();
        // Every layout is rewritten and the selected one read back off the window's thread; the window
        // keeps painting and answering, shows the failure's box (through the host's dialogs, between the
        // writing and the read as before) and then the layout read.
        LayoutRead read = PrepareRead();
        panel_host_.RunOperation([&] {
            ShowFailure(SYA_ProgramAllLayouts(io_, index, false, m.num_windows, sd43, gap, m.juc, m.sector_4k,
                                              m.sector_256k));
            RunRead(read, false);
        });
        TakeRead(read);
        SYA_ShowLayout(host_.mode(), host_.windows(), host_.layout());
    });
}

// ---------------------------------------------------------------------------------------------------
// Direct editing and the edit history

void TSYA_LayoutEditor::SelectWindow(int k) {
    selected_ = (k >= 0 && uint32_t(k) < std::min<uint32_t>(host_.windows(), kSyaMaxWindows)) ? k : -1;
    MarkSelectedRow();
    Layouts_LayoutRectangle->update();
}

void TSYA_LayoutEditor::MarkSelectedRow() {
    for (int k = 0; k < kSyaMaxWindows; ++k) {
        QLabel* label = row_labels_[int(SyaSubTab::Windows)][k];
        QFont font = label->font();
        if (font.bold() != (k == selected_)) {
            font.setBold(k == selected_);
            label->setFont(font);
        }
    }
    if (selected_ < 0) return;
    QLabel* label = row_labels_[int(SyaSubTab::Windows)][selected_];
    for (QWidget* w = label->parentWidget(); w; w = w->parentWidget())
        if (auto* box = qobject_cast<QScrollArea*>(w)) {
            box->ensureWidgetVisible(label, 0, 0);
            break;
        }
}

void TSYA_LayoutEditor::SetWindowBox(int k, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (k < 0 || uint32_t(k) >= std::min<uint32_t>(host_.windows(), kSyaMaxWindows) || !SelectsLastRead() ||
        blank_)
        return;
    // As the user types a number into the bar and presses Enter.
    auto type = [](TComboTrackBar* bar, uint32_t value) {
        if (bar->Value() == double(value)) return;
        bar->SetValue(value);
        emit bar->Change();
    };
    auto axis = [&](const Bars& pos, const Bars& size, uint32_t p, uint32_t s) {
        if (double(s) < size[k]->Value()) {
            type(size[k], s);
            type(pos[k], p);
        } else {
            type(pos[k], p);
            type(size[k], s);
        }
    };
    axis(Layouts_Windows_X_ComboTrackBar, Layouts_Windows_W_ComboTrackBar, x, w);
    axis(Layouts_Windows_Y_ComboTrackBar, Layouts_Windows_H_ComboTrackBar, y, h);
}

void TSYA_LayoutEditor::BeginGesture() {
    in_gesture_ = true;
    gesture_remembered_ = false;
}

void TSYA_LayoutEditor::EndGesture() {
    in_gesture_ = false;
    gesture_remembered_ = false;
}

void TSYA_LayoutEditor::Remember() {
    if (in_gesture_ && gesture_remembered_) return;
    undo_.push_back({SYA_layout, blank_});
    redo_.clear();
    gesture_remembered_ = in_gesture_;
    UpdateHistoryButtons();
}

void TSYA_LayoutEditor::ClearHistory() {
    undo_.clear();
    redo_.clear();
    UpdateHistoryButtons();
}

void TSYA_LayoutEditor::Restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (from.empty() || !SelectsLastRead() || in_gesture_) return;
    to.push_back({SYA_layout, blank_});
    SYA_layout = from.back().layout;
    blank_ = from.back().blank;
    from.pop_back();
    edited_ = !undo_.empty();
    UpdateHistoryButtons();
    SYA_ShowLayout(host_.mode(), host_.windows(), host_.layout());
}

void TSYA_LayoutEditor::Undo() {
    Restore(undo_, redo_);
}

void TSYA_LayoutEditor::Redo() {
    Restore(redo_, undo_);
}

void TSYA_LayoutEditor::UpdateHistoryButtons() {
    if (Layouts_UndoButton) Layouts_UndoButton->setEnabled(!undo_.empty());
    if (Layouts_RedoButton) Layouts_RedoButton->setEnabled(!redo_.empty());
}

}  // namespace vantrel
